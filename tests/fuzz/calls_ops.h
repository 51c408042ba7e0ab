// The byte code of the calls fuzzer: an input is a sequence of operations, each one opcode
// byte (taken modulo kOpCount) followed by its argument bytes; a missing byte reads as 0.
// Arguments are indices into the tables below (taken modulo their size), so every input
// decodes to some valid sequence. Shared by the fuzzer and the tool that writes its seeds.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

#include "support/fake/fault.h"

namespace orvo::fuzz {

enum Op : uint8_t {
    kInit,        // flags: bit 0 a window, bit 1 the right caller code (else bit 2: 0, else code + 1)
    kLoad,        // file, slot, mode
    kPlay,        // slot
    kLoop,        // slot
    kStop,        // slot
    kStopLoop,    // slot
    kClear,       //
    kStatus,      // slot
    kPan,         // slot, value
    kVolume,      // slot, value
    kPitch,       // slot, value
    kSeiteki,     //
    kCutVoice,    // threshold
    kStubClass,   //
    kFault,       // method, how (bit 7: every call from now on, else skip = bits 0-1), result
    kClearFaults, //
    kDevice,      // setting (bits 0-2 which, bits 3-5 value), slot
    kWriteFile,   // format (bit 7: raw bytes, else bit 0 stereo, bits 1-3 bits, bits 4-6 rate), length, bytes
    kWait,        // milliseconds - 1 (up to 12)
    kSettle,      // waits until every loop that must end has ended
    kReload,      // unloads the library and loads it afresh
    kLoopBurst,   // slot, count: loop starts in a row, up to a full loop table and past it
    kThreads,     // bit 0: thread creation fails from now on, as with no address space left
    kFade,        // slot, volume, milliseconds, bit 0: stop at the end
    kGetPosition, // slot
    kSetPosition, // slot, milliseconds
    kGetLength,   // slot
    kStream,      // file, slot, mode, how (bit 0: from memory, bit 1: then its seamless loop)
    kOpCount
};

// Slot arguments: a few valid slots (so that operations meet on them) and invalid ones.
inline constexpr int kSlots[] = {0, 1, 2, 3, 999, 1, -1, 1000};
// Load modes: positional and voice most often, and modes no device has.
inline constexpr int kModes[] = {0, 1, 0, 1, 2, -1, 1000, INT_MIN};

// Files (see calls_fuzzer.cpp): what each one must give in each mode.
enum FileIndex : uint8_t {
    kMono16,    // loud 16-bit mono: loads in both modes
    kMono8,     // loud 8-bit mono: loads positional; voice only under a small threshold
    kStereo16,  // loud 16-bit stereo: loads in voice mode, never positional
    kVoice16,   // 16-bit mono with near-silence around a loud middle
    kNotRiff,   // not a RIFF file
    kEmpty,     // zero bytes
    kFuzzed,    // written by kWriteFile (a copy of kMono16 until then)
    kMissing,   // a path that does not exist
    kEmptyPath, // ""
    kFileCount
};

inline constexpr int kCutThresholds[] = {50, 0, -1, 1, 128, 30000, INT_MAX, INT_MIN};
inline constexpr long kPans[] = {0, -10000, 10000, 1, LONG_MIN, LONG_MAX, -1, 5000};
inline constexpr long kVolumes[] = {0, -10000, -1, 1, LONG_MIN, LONG_MAX, -5000, 100};
inline constexpr uint32_t kFadeMs[] = {0, 1, 10, 40, 100, 3, 0, 25}; // short: the worker waits for fades
inline constexpr uint32_t kPositionsMs[] = {0, 1, 9, 500, 0xFFFFFFFFu, 18, 2, 0x80000000u};
inline constexpr uint32_t kPitches[] = {22050, 0, 100, 44100, 200000, 0xFFFFFFFFu, 1, 3904515723u};

inline constexpr fake::Fault kFaultMethods[] = {fake::Fault::DirectSoundCreate8, fake::Fault::SetCooperativeLevel,
                                                fake::Fault::CreateSoundBuffer,  fake::Fault::CreatePrimaryBuffer,
                                                fake::Fault::QueryBuffer8,       fake::Fault::Query3DBuffer,
                                                fake::Fault::QueryListener,      fake::Fault::Lock,
                                                fake::Fault::GetStatus,          fake::Fault::Play,
                                                fake::Fault::GetFrequency};

// kDevice settings (bits 0-2 of its first argument).
enum DeviceSetting : uint8_t {
    kPlayDuration, // value: index into kPlayDurationsMs
    kFinish,       // ends the pass of every playing buffer
    kExtraStatus,  // value: index into kExtraStatusBits; bit 6 always on; the slot's buffer
    kLockLimit,    // value: index into kLockLimits
    kStrict,       // value bit 0: strict formats
    kLose,         // the slot's buffer is lost, as when the device is taken away
};
inline constexpr int kPlayDurationsMs[] = {-1, 0, 1, 3, 15};
inline constexpr uint32_t kExtraStatusBits[] = {0x4 /* looping */, 0x2 /* lost */, 0, 0x6};
inline constexpr uint32_t kLockLimits[] = {0xFFFFFFFFu, 0, 1, 2, 7};

inline constexpr uint16_t kFuzzBits[] = {8, 16, 24, 32, 12, 0, 48, 64};
inline constexpr uint32_t kFuzzRates[] = {22050, 8000, 44100, 192000, 1, 0, 0xFFFFFFFFu, 11025};

// Bounds that keep one input short: loops are polled every 10 ms.
inline constexpr int kMaxOps = 300;
inline constexpr int kMaxWaitMs = 20; // kWait in all per input
inline constexpr int kMaxReloads = 3; // kReload per input
inline constexpr int kSettleBoundMs = 3000;
// kLoopBurst starts 2 to 9 loops; with the count byte kFullTable, in the replay program, it
// starts 1001, enough to fill the loop table. At most this many loops per input come from
// bursts.
inline constexpr uint8_t kFullTable = 0xF1;
inline constexpr int kMaxBurstLoops = 1100;

template <typename T, size_t N> constexpr const T &Pick(const T (&table)[N], uint8_t index) { return table[index % N]; }

} // namespace orvo::fuzz
