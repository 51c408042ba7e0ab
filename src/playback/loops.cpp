// Loop playback: one thread per loop start replays the slot's buffer whenever it has stopped,
// until the slot's stop flag is raised. Loop threads take only the engine lock.

#include <new>

#include "engine/sound_play.h"
#include "engine/state.h"
#include "engine/loop_thread.h"
#include "engine/unload.h"

namespace orvo {

namespace {

constexpr DWORD kPollInterval = 10; // milliseconds before every poll

// A loop needs little stack: its own frames, the sound system's GetStatus and Play, and an
// exception's unwinding. A small reservation lets a 32-bit host run many more loops than the
// default one (which costs megabytes of address space per thread). The 64-bit DLL keeps the
// same reservation: its larger frames still leave it ample (a loop there peaks near 3 KB on
// Wine, against under 2 KB in the 32-bit DLL).
constexpr SIZE_T kLoopStackReservation = 64 * 1024;

[[noreturn]] void ParkForever() {
    for (;;) Sleep(INFINITE);
}

// The loop proper: 1 when a stop flag, an empty buffer or a released buffer ends it, 0 when
// an exception does. Every way out leaves the engine lock free.
DWORD RunLoop(const LoopRecord &record) {
    std::atomic<int32_t> &stopFlag = g_stopFlags[record.slot];
    bool holding = false;
    try {
        for (;;) {
            Sleep(kPollInterval);
            if (stopFlag.load() || !record.buffer) return 1;
            EnterCriticalSection(record.engineLock);
            holding = true;
            // Only this check, under the lock that every release of a slot buffer holds,
            // decides whether the buffer may be called. A changed generation means the
            // buffer was released, even if a newer loop start lowered the flag again.
            if (stopFlag.load() || *record.slotGeneration != record.generation) {
                holding = false;
                LeaveCriticalSection(record.engineLock);
                return 1;
            }
            DWORD status = 0;
            record.buffer->GetStatus(&status);
            if (status != DSBSTATUS_PLAYING) record.buffer->Play(0, 0, 0);
            holding = false;
            LeaveCriticalSection(record.engineLock);
        }
    } catch (...) {
        if (holding) LeaveCriticalSection(record.engineLock);
        return 0;
    }
}

DWORD WINAPI LoopThreadRoutine(LPVOID parameter) {
    const LoopRecord &record = *static_cast<const LoopRecord *>(parameter);
    LoopThread &thread = *record.thread;
    int32_t expected = kLoopNotStarted;
    // Abandoned by an unload before it started: it is about to be ended, so run nothing.
    if (!thread.state.compare_exchange_strong(expected, kLoopRunning)) ParkForever();

    DWORD result = RunLoop(record);

    expected = kLoopRunning;
    // Nothing may be called after this change: the unload relies on a thread in this state
    // whose instruction pointer has left the library never coming back to it.
    if (thread.state.compare_exchange_strong(expected, kLoopExited)) return result;
    // The unload claimed this thread while it looped: it must not return into code that is
    // about to be unmapped, so it ends itself where it stands.
    LeaveClaimedLoopThread(thread, result);
}

// The table entry a new loop start may use: the next free one, or once the table is full the
// entry of a record whose thread has ended; -1 if every thread in the table still runs.
int FreeLoopEntry(CSoundPlay &engine) {
    if (engine.loopCount < kLoopRecordCount) return engine.loopCount;
    for (int i = 0; i < kLoopRecordCount; ++i) {
        LoopRecord *record = engine.loopRecords[i];
        if (!record || !record->thread->handle) return i;
        // The state word first: asking the system about each running thread would make a
        // start on a full table cost a system call per entry.
        if (record->thread->state.load() == kLoopExited && LoopThreadEnded(*record->thread)) return i;
    }
    return -1;
}

} // namespace

int CSoundPlay::PlaySoundLoop(int slot) {
    if (!IsSlot(slot)) return 0;
    int index = FreeLoopEntry(*this);
    if (index < 0) return 0; // all loops in the table are still running: start nothing

    auto *thread = new (std::nothrow) LoopThread;
    auto *record = new (std::nothrow) LoopRecord;
    if (!thread || !record) {
        delete thread;
        delete record;
        return 0;
    }
    // The buffer table and the generations change only under the API lock, which the caller
    // holds, so they are read here without the engine lock.
    record->buffer = buffers[slot];
    record->slot = slot;
    record->engineLock = &engineLock;
    record->thread = thread;
    record->generation = bufferGenerations[slot];
    record->slotGeneration = &bufferGenerations[slot];

    // Created held back, so that a thread that cannot be had changes nothing: the table and
    // the stop flag (which other loops of the slot may be watching) are touched only once it
    // exists. The handle is kept so that the unload can make sure the thread is gone.
    thread->handle = CreateThread(nullptr, kLoopStackReservation, LoopThreadRoutine, record,
                                  CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread->handle) {
        FreeLoopRecord(record);
        return 0;
    }

    if (index < loopCount) FreeLoopRecord(loopRecords[index]); // its thread has ended
    loopRecords[index] = record;
    g_stopFlags[slot].store(0);
    if (index == loopCount) ++loopCount;
    ResumeThread(thread->handle);
    AwaitLoopThreadStart(*thread);
    return 1;
}

void CSoundPlay::PlayStopLoop(int slot) {
    if (!IsSlot(slot)) return;
    // A voice-mode slot other than slot 0 keeps its loops.
    if (modes[slot].load() == kVoiceMode && slot > 0) return;
    if (!buffers[slot]) return;
    // Raised before the lock: a loop thread inside its poll finishes it, the Stop follows,
    // and at its next poll the thread sees the flag and ends.
    g_stopFlags[slot].store(1);
    EngineLockGuard lock(engineLock);
    buffers[slot]->Stop();
}

} // namespace orvo
