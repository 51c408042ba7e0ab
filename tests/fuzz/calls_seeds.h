// Seed inputs of the calls fuzzer: short host sessions in its byte code (calls_ops.h), one per
// way the exports meet: loops stopped and restarted, voice slots that keep their loops,
// reloads of slots and of the library, device faults, calls before enabling, fuzzed files.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "fuzz/calls_ops.h"

namespace orvo::fuzz {

using Input = std::vector<uint8_t>;

// Indices into the argument tables.
enum : uint8_t { kSlot0 = 0, kSlot1 = 1, kSlot2 = 2, kSlot3 = 3, kSlot999 = 4, kBadSlot = 6, kBadSlotHigh = 7 };
enum : uint8_t { kPositional = 0, kVoice = 1, kNoDevice = 4 };
enum : uint8_t { kEnable = 3, kWindowOnly = 1, kCodeOnly = 2 };

inline std::vector<Input> CallSeeds() {
    auto ops = [](std::initializer_list<uint8_t> bytes) { return Input(bytes); };
    std::vector<Input> seeds;
    // Load, loop, stop the loop, wait for it to end, play once, loop again.
    seeds.push_back(ops({kInit,  kEnable,   kLoad,  kMono16, kSlot0, kPositional, kLoop,  kSlot0, kWait,
                         20,     kStopLoop, kSlot0, kSettle, kWait,  15,          kPlay,  kSlot0, kStatus,
                         kSlot0, kLoop,     kSlot0, kWait,   12,     kStopLoop,   kSlot0, kSettle}));
    // A voice slot above 0 keeps its loops through PlayStopLoopDx; slot 0 in voice mode does not.
    seeds.push_back(ops({kInit,     kEnable, kLoad,  kStereo16, kSlot1,   kVoice,  kLoop,    kSlot1,
                         kStopLoop, kSlot1,  kWait,  15,        kSeiteki, kLoad,   kVoice16, kSlot0,
                         kVoice,    kLoop,   kSlot0, kStopLoop, kSlot0,   kSettle, kClear,   kSettle}));
    // Reloading a looping slot, with good and broken files, then the whole library.
    seeds.push_back(
        ops({kInit,    kEnable, kLoad,       kMono8,      kSlot2,   kPositional, kLoop,   kSlot2,  kLoop,  kSlot2,
             kWait,    11,      kLoad,       kMono16,     kSlot2,   kPositional, kSettle, kLoop,   kSlot2, kLoad,
             kNotRiff, kSlot2,  kPositional, kLoad,       kMissing, kSlot2,      kVoice,  kReload, kInit,  kEnable,
             kLoad,    kMono16, kSlot2,      kPositional, kLoop,    kSlot2,      kWait,   11,      kReload}));
    // Device faults on the way to a buffer and while playing.
    seeds.push_back(ops({kInit,  kEnable,     kFault,       2,         0,      0,       kLoad,  kMono16,
                         kSlot3, kPositional, kFault,       7,         0,      0,       kLoad,  kMono16,
                         kSlot3, kPositional, kFault,       5,         0,      0,       kLoad,  kMono16,
                         kSlot3, kPositional, kFault,       8,         0x80,   1,       kLoop,  kSlot3,
                         kWait,  12,          kStatus,      kSlot3,    kFault, 9,       1,      0,
                         kPlay,  kSlot3,      kClearFaults, kStopLoop, kSlot3, kSettle, kPitch, kSlot3,
                         0,      kPitch,      kSlot3,       4}));
    // Devices that fail to open, and a window given only later.
    seeds.push_back(
        ops({kFault,      0,           0,     0,           kInit,   kEnable, kLoad,     kMono16,    kSlot0,
             kPositional, kFault,      1,     0,           0,       kInit,   kEnable,   kLoad,      kStereo16,
             kSlot1,      kVoice,      kPlay, kSlot1,      kReload, kInit,   kCodeOnly, kLoad,      kMono16,
             kSlot0,      kPositional, kInit, kWindowOnly, kLoad,   kMono16, kSlot0,    kPositional}));
    // Everything before enabling, with a wrong code, then enabled.
    seeds.push_back(
        ops({kLoad,     kMono16, kSlot0, kPositional, kPlay,  kSlot0,      kLoop,  kSlot0,      kStop,   kSlot0,
             kStopLoop, kSlot0,  kClear, kStatus,     kSlot0, kPan,        kSlot0, 1,           kVolume, kSlot0,
             1,         kPitch,  kSlot0, 0,           kInit,  kWindowOnly, kLoad,  kMono16,     kSlot0,  kPositional,
             kInit,     5,       kInit,  kEnable,     kLoad,  kMono16,     kSlot0, kPositional, kPlay,   kSlot0}));
    // The controls on every kind of slot, and the stub class.
    seeds.push_back(
        ops({kInit,    kEnable, kLoad,    kMono16,   kSlot999,   kPositional,  kLoad,   kStereo16,    kSlot1,
             kVoice,   kPan,    kSlot999, 1,         kPan,       kSlot1,       2,       kVolume,      kSlot1,
             1,        kVolume, kSlot999, 4,         kPitch,     kSlot1,       0,       kPitch,       kSlot999,
             5,        kPitch,  kBadSlot, 0,         kPlay,      kBadSlotHigh, kLoop,   kBadSlot,     kStatus,
             kBadSlot, kStop,   kSlot1,   kPlay,     kSlot2,     kLoad,        kMono16, kBadSlotHigh, kPositional,
             kLoad,    kMono16, kSlot0,   kNoDevice, kStubClass, kCutVoice,    5,       kLoad,        kVoice16,
             kSlot3,   kVoice}));
    // The device's settings: passes that never end or end at once, status bits, short locks.
    seeds.push_back(ops({kInit,
                         kEnable,
                         kDevice,
                         kPlayDuration | (1 << 3),
                         0,
                         kLoad,
                         kMono16,
                         kSlot0,
                         kPositional,
                         kLoop,
                         kSlot0,
                         kDevice,
                         kExtraStatus | (1 << 3),
                         kSlot0,
                         kWait,
                         12,
                         kStatus,
                         kSlot0,
                         kDevice,
                         kLockLimit | (2 << 3),
                         0,
                         kLoad,
                         kMono8,
                         kSlot1,
                         kPositional,
                         kDevice,
                         kPlayDuration,
                         0,
                         kPlay,
                         kSlot1,
                         kDevice,
                         kFinish,
                         0,
                         kDevice,
                         kStrict,
                         0,
                         kStopLoop,
                         kSlot0,
                         kSettle}));
    // A fuzzed file: a header around the input's bytes, then raw bytes.
    seeds.push_back(ops(
        {kInit, kEnable, kWriteFile, 0x03,    8,      1,           2,          3,      4,          5,    6, 7,   8,
         kLoad, kFuzzed, kSlot1,     kVoice,  kPlay,  kSlot1,      kWriteFile, 0x0C,   6,          0,    0, 0,   0,
         0,     0,       kLoad,      kFuzzed, kSlot0, kPositional, kLoop,      kSlot0, kWriteFile, 0x80, 4, 'R', 'I',
         'F',   'F',     kLoad,      kFuzzed, kSlot0, kPositional, kSettle}));
    // A full loop table: loops that ended make room, running ones do not.
    seeds.push_back(ops({kInit,      kEnable,     kLoad,      kMono16,    kSlot0,     kPositional, kLoad,  kMono16,
                         kSlot1,     kPositional, kLoopBurst, kSlot0,     kFullTable, kStopLoop,   kSlot0, kSettle,
                         kLoopBurst, kSlot1,      7,          kLoopBurst, kSlot1,     kFullTable,  kLoop,  kSlot0,
                         kStopLoop,  kSlot1,      kSettle,    kLoop,      kSlot1}));
    // Fades on looping and one-shot slots, ended by a volume, a reload and a clear; positions
    // set and read on both modes; the library unloaded with a fade running.
    seeds.push_back(ops({kInit,
                         kEnable,
                         kLoad,
                         kMono16,
                         kSlot0,
                         kPositional,
                         kLoad,
                         kStereo16,
                         kSlot1,
                         kVoice,
                         kLoop,
                         kSlot0,
                         kFade,
                         kSlot0,
                         1,
                         4,
                         1,
                         kPlay,
                         kSlot1,
                         kFade,
                         kSlot1,
                         6,
                         3,
                         0,
                         kVolume,
                         kSlot1,
                         0,
                         kGetLength,
                         kSlot1,
                         kSetPosition,
                         kSlot1,
                         3,
                         kGetPosition,
                         kSlot1,
                         kSetPosition,
                         kSlot0,
                         4,
                         kGetPosition,
                         kSlot0,
                         kFade,
                         kSlot0,
                         1,
                         0,
                         1,
                         kLoad,
                         kMono16,
                         kSlot0,
                         kPositional,
                         kFade,
                         kSlot0,
                         1,
                         4,
                         0,
                         kWait,
                         5,
                         kClear,
                         kGetPosition,
                         kSlot0,
                         kLoad,
                         kMono16,
                         kSlot2,
                         kPositional,
                         kFade,
                         kSlot2,
                         1,
                         4,
                         1,
                         kSettle,
                         kFade,
                         kSlot2,
                         1,
                         4,
                         0}));
    // Streams beside loops and reloads: a stream looped by the worker and seamlessly, stopped,
    // played again, reloaded whole, cleared, and a library reload with streams playing.
    seeds.push_back(
        ops({kInit,  kEnable, kStream,   kMono16, kSlot0,      kPositional, 0,       kLoop,       kSlot0,  kWait,
             5,      kStream, kStereo16, kSlot1,  kVoice,      3,           kStatus, kSlot1,      kStop,   kSlot1,
             kPlay,  kSlot1,  kStopLoop, kSlot0,  kStream,     kVoice16,    kSlot2,  kPositional, 1,       kPlay,
             kSlot2, kLoad,   kMono16,   kSlot2,  kPositional, kStream,     kMono8,  kSlot3,      kVoice,  2,
             kWait,  4,       kClear,    kStream, kMono16,     kSlot0,      kVoice,  3,           kReload, kSettle}));
    // A stream that cannot be refilled: no thread to be had.
    seeds.push_back(ops({kInit, kEnable, kThreads, 1, kStream, kMono16, kSlot0, kPositional, 2, kPlay, kSlot0, kThreads,
                         0, kPlay, kSlot0, kStatus, kSlot0, kSettle}));
    return seeds;
}

} // namespace orvo::fuzz
