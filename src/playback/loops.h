// The polled loops' bookkeeping: the loop records and the library's worker thread that polls
// them. src/playback/loops.cpp is the only code that changes any of it (start, poll, the end
// of a loop, the worker's start and end, the end at unload); the tests read it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sound_play.h"

namespace orvo {

// One loop start: what its polls need besides the stop flag table. Filled before it is
// handed to the worker and, apart from the worker's own schedule, never changed afterwards.
struct LoopRecord {
    IDirectSoundBuffer8 *buffer; // the slot's buffer when the loop started; holds no reference
    int32_t slot;
    CRITICAL_SECTION *engineLock;
    // The slot's buffer generation when the loop started, and where the current one lives:
    // a loop whose slot buffer was released since (reload, clear) ends without touching it.
    uint32_t generation;
    const uint32_t *slotGeneration;
    DWORD nextPoll;                 // WorkerClock() time of its next poll; the worker's own
    std::atomic<bool> ended{false}; // its loop is over: the worker polls it no more
};

// Whether the record's loop is over (a stop flag, an empty or released buffer ended it).
inline bool LoopEnded(const LoopRecord &record) { return record.ended.load(); }

// Where a worker thread stands. The thread and the unload move it on with compare-and-swap,
// so exactly one of them decides how the thread ends.
enum WorkerState : int32_t {
    kWorkerNotStarted, // created, has not reached its routine's work yet
    kWorkerRunning,    // polling
    kWorkerExited,     // left on its own (no work left) and returning; touches nothing of ours again
    kWorkerClaimed,    // the unload wants it to end: it leaves at its next wake, without returning
    kWorkerLeaving,    // claimed and out of its work: holds no lock, touches nothing of ours again
    kWorkerAbandoned,  // the unload came before it started: it must never do its work
};

struct WorkerThread {
    HANDLE handle = nullptr;
    std::atomic<int32_t> state{kWorkerNotStarted};
    CSoundPlay *engine = nullptr;
};

// Worker threads that may still exist at once: the one that polls and those that left on
// their own a moment ago and have not finished exiting.
constexpr int kWorkerThreadSlots = 8;

struct LoopWorker {
    // Set while a worker thread polls the active records (or is about to); cleared by that
    // thread, under the engine lock, when it leaves. Under the engine lock.
    bool polling = false;
    // The records the worker polls, in start order: appended by starts and compacted by the
    // worker, both under the engine lock. The worker reads the first entries without the lock.
    LoopRecord *active[kLoopRecordCount] = {};
    int activeCount = 0;
    // The worker's own note of which listed records' loops ended during its current cycle.
    bool ended[kLoopRecordCount] = {};
    // Every worker thread started and not yet seen gone. Changed only by starts (under the API
    // lock) and by the unload.
    WorkerThread *threads[kWorkerThreadSlots] = {};
    int threadCount = 0;
};

} // namespace orvo
