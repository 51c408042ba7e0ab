// The polled loops' bookkeeping: the loop records and the list the library's worker polls
// (src/playback/worker.h). src/playback/loops.cpp is the only code that changes any of it
// (start, poll, the end of a loop, the free at teardown); the tests read it.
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

// The loops the worker polls; made with the first loop start, freed at teardown.
struct LoopSet {
    // The records the worker polls, in start order: appended by starts and compacted by the
    // worker, both under the engine lock. The worker reads the first entries without the lock.
    LoopRecord *active[kLoopRecordCount] = {};
    int activeCount = 0;
    // The worker's own note of which listed records' loops ended during its current poll.
    bool ended[kLoopRecordCount] = {};
};

// The teardown's part of the loops, once the worker has ended: frees the records and the set.
void FreeLoopRecords(CSoundPlay &engine);

} // namespace orvo
