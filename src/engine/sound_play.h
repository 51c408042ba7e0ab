// The engine object: every per-slot table of the library, the loop records, the engine lock
// and the engine's settings, in one static instance. It includes nothing of the rooms above
// it (loading, playback): what it must tell playback goes through PlaybackHooks.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace orvo {

constexpr int kSlotCount = 1000; // slots 0..999
constexpr int kTableSize = 1001; // per-slot tables keep one spare entry past the last slot
constexpr int kLoopRecordCount = 1001;

constexpr int kPositionalMode = 0;
constexpr int kVoiceMode = 1;
constexpr int kModeCount = 2; // the modes with a device, and with a creation-table entry

inline bool IsSlot(int slot) { return slot >= 0 && slot < kSlotCount; }

// The polled loops' bookkeeping, playback's own (src/playback/loops.h).
struct LoopRecord;
struct LoopSet;
namespace loading {
struct SoundOrigin;
}
// The library's worker thread (src/playback/worker.h).
struct Worker;
// Stream slots' and fades' state, each kind's own (src/playback/streams.cpp, fades.cpp).
struct StreamSet;
struct FadeSet;
class CSoundPlay;

// Playback's part in the engine's own steps. The engine stands below playback and reaches it
// only through these, which playback sets (src/playback/engine_hooks.h) before it keeps
// anything of its own on the engine; until then there is nothing of playback's to tell.
struct PlaybackHooks {
    // The slot's buffer is about to be released. The engine lock is held.
    void (*slotBufferReleasing)(CSoundPlay &engine, int slot);
    // The teardown's first step: ends the worker (no thread of the library runs the library's
    // code once it returns) and frees what it worked on.
    void (*endWork)(CSoundPlay &engine);
    // The teardown's last step, once the engine lock is gone: frees the loop records and the
    // worker's bookkeeping.
    void (*freeBookkeeping)(CSoundPlay &engine);
};

// What a slot's buffer holds, in the sound's own terms: set with the buffer by a load, so
// positions and lengths are in the sound's time whatever frequency it plays at.
struct SoundShape {
    uint32_t frames = 0;     // whole frames in the buffer (after voice trimming)
    uint32_t rate = 0;       // the sound's own frames per second
    uint32_t frameBytes = 0; // bytes per frame (the format's block align)
};

class CSoundPlay {
public:
    CSoundPlay();
    ~CSoundPlay();
    CSoundPlay(const CSoundPlay &) = delete;
    CSoundPlay &operator=(const CSoundPlay &) = delete;

    // Loading (src/loading/).
    HRESULT LoadWave(const char *path, int slot, int mode);
    // The loaders of UTF-8 and wide paths and memory, with every format they decode.
    HRESULT LoadSound(const loading::SoundOrigin &origin, int slot, int mode);

    // Playback controls (src/playback/controls.cpp).
    int PlaySound(int slot);
    void PlayStop(int slot);
    int PlayGetStatus(int slot);
    void PlayPan(int slot, LONG pan);
    void PlayVolume(int slot, LONG volume);
    void PlayPitch(int slot, DWORD frequency);
    void PlayClear();

    // Loop playback (src/playback/loops.cpp).
    int PlaySoundLoop(int slot);
    void PlayStopLoop(int slot);

    // Seamless loops (src/playback/seamless_loop.cpp).
    int PlaySoundLoopSeamless(int slot);

    // Fades (src/playback/fades.cpp).
    int PlayFade(int slot, LONG volume, DWORD milliseconds, int stopAtEnd);

    // Positions and lengths (src/playback/positions.cpp).
    int GetPosition(int slot);
    int SetPosition(int slot, DWORD milliseconds);
    int GetLength(int slot);

    // Fields, in declaration order.
    std::atomic<int32_t> cutThreshold;
    LoopRecord *loopRecords[kLoopRecordCount];
    int32_t loopCount;
    CRITICAL_SECTION engineLock;
    IDirectSoundBuffer8 *buffers[kTableSize];
    IDirectSound3DBuffer *buffers3D[kTableSize];
    std::atomic<int32_t> modes[kTableSize];
    // The latest buffer created for each mode, as the creation returned it.
    IDirectSoundBuffer *createdBuffersByMode[kModeCount];
    DWORD rememberedFrequency;
    // Advanced under the engine lock whenever a slot's buffer-table entry is released, so a
    // loop thread can tell that the buffer it was started with is gone.
    uint32_t bufferGenerations[kTableSize];
    // Set while the slot's current start came from PlaySoundLoopSeamlessDx: its buffer was
    // played with DSBPLAY_LOOPING, so "playing and looping" counts as playing. Changed only
    // under the API lock.
    bool seamlessStarts[kTableSize];
    // The library's worker; null until the first hand-over of work, freed at teardown.
    Worker *worker;
    // Null until their first use; freed at teardown once the worker has ended.
    LoopSet *loops; // the loops the worker polls
    StreamSet *streams;
    FadeSet *fades;
    // Null until playback sets them; read under the API lock.
    const PlaybackHooks *playback;
    // Written with the buffer-table entry, under the engine lock.
    SoundShape shapes[kTableSize];

    // Releases the slot's buffer (without stopping it) and empties its entry, telling playback
    // first. The caller holds the engine lock.
    void ReleaseSlotBuffer(int slot);
    // Releases the slot's 3D interface, which keeps its buffer alive on its own.
    void ReleaseSlot3DBuffer(int slot);
    // Releases the creation-table entry of `mode` (0 or 1).
    void ReleaseCreatedBuffer(int mode);
};

// Holds the engine lock for a scope.
class EngineLockGuard {
public:
    explicit EngineLockGuard(CRITICAL_SECTION &lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~EngineLockGuard() { LeaveCriticalSection(&lock_); }
    EngineLockGuard(const EngineLockGuard &) = delete;
    EngineLockGuard &operator=(const EngineLockGuard &) = delete;

private:
    CRITICAL_SECTION &lock_;
};

} // namespace orvo
