// Loop playback: the loops' whole life in one place. Every loop start adds a record; the
// library's worker (src/playback/worker.h) polls each record as a loop of its own would (a
// pause of 10 ms before every poll; its stop flag; under the engine lock, its buffer
// generation and stop flag again, GetStatus, and Play when the buffer is not exactly playing),
// until a raised stop flag, an empty buffer or a released one ends that loop. The loops are
// one kind of the worker's work: it polls them while any is left. A poll takes only the engine
// lock, one record's poll at a time, so a host's call waits for one poll at most.

#include "playback/loops.h"

#include <new>

#include "engine/state.h"
#include "playback/streams.h"
#include "playback/worker.h"

namespace orvo {

namespace {

constexpr DWORD kPollInterval = 10; // milliseconds before every poll of a loop

bool Due(const LoopRecord &record, DWORD now) { return static_cast<LONG>(now - record.nextPoll) >= 0; }

// One poll of one loop; false when its loop is over. Every way out leaves the engine lock free.
bool PollLoop(CSoundPlay &engine, const LoopRecord &record) {
    std::atomic<int32_t> &stopFlag = g_stopFlags[record.slot];
    if (stopFlag.load() || !record.buffer) return false;
    EngineLockGuard lock(*record.engineLock);
    // Only this check, under the lock that every release of a slot buffer holds, decides
    // whether the buffer may be called. A changed generation means the buffer was released,
    // even if a newer loop start lowered the flag again.
    if (stopFlag.load() || *record.slotGeneration != record.generation) return false;
    // A stream's ring always plays looping: the stream says whether its sound plays.
    if (LoopPollStream(engine, record.slot)) return true;
    DWORD status = 0;
    record.buffer->GetStatus(&status);
    // A lost buffer of a slot whose sound the library keeps gets it back; any other stays lost.
    if (status != DSBSTATUS_PLAYING && record.buffer->Play(0, 0, 0) == DSERR_BUFFERLOST &&
        RestoreWholeSlot(engine, record.slot))
        record.buffer->Play(0, 0, 0);
    return true;
}

// Polls every active record that is due and returns the milliseconds until the next one is
// (INFINITE once none is left). Records whose loops ended leave the active list, under the
// engine lock, and only then count as ended, so a start that reuses a record's entry never
// frees one still listed.
DWORD PollLoops(CSoundPlay &engine) {
    int listed;
    LoopSet *set;
    {
        EngineLockGuard lock(engine.engineLock);
        set = engine.loops;
        listed = set ? set->activeCount : 0;
    }
    if (listed == 0) return INFINITE;
    LoopSet &loops = *set;
    DWORD now = WorkerClock();
    bool anyEnded = false;
    for (int i = 0; i < listed; ++i) {
        LoopRecord *record = loops.active[i];
        if (!Due(*record, now)) continue;
        if (!PollLoop(engine, *record)) {
            loops.ended[i] = true;
            anyEnded = true;
            continue;
        }
        now = WorkerClock();
        record->nextPoll = now + kPollInterval;
    }
    // Until the first of them is due again.
    now = WorkerClock();
    DWORD wait = kPollInterval;
    bool anyLeft = false;
    for (int i = 0; i < listed; ++i) {
        if (loops.ended[i]) continue;
        anyLeft = true;
        const LONG left = static_cast<LONG>(loops.active[i]->nextPoll - now);
        if (left < static_cast<LONG>(wait)) wait = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    if (anyEnded) {
        EngineLockGuard lock(engine.engineLock);
        int kept = 0;
        for (int i = 0; i < loops.activeCount; ++i) {
            if (i < listed && loops.ended[i]) {
                loops.ended[i] = false;
                loops.active[i]->ended.store(true);
            } else {
                loops.active[kept++] = loops.active[i];
            }
        }
        loops.activeCount = kept;
    }
    return anyLeft ? wait : INFINITE;
}

// Under the engine lock.
bool LoopsHaveWork(const CSoundPlay &engine) { return engine.loops && engine.loops->activeCount > 0; }

const WorkKind kLoopWork{PollLoops, LoopsHaveWork};

// The table entry a new loop start may use: the next free one, or once the table is full the
// entry of a record whose loop has ended; -1 if every loop in the table still runs.
int FreeLoopEntry(const CSoundPlay &engine) {
    if (engine.loopCount < kLoopRecordCount) return engine.loopCount;
    for (int i = 0; i < kLoopRecordCount; ++i) {
        const LoopRecord *record = engine.loopRecords[i];
        if (!record || LoopEnded(*record)) return i;
    }
    return -1;
}

struct LoopStart {
    LoopRecord *record;
    int index;
    LoopSet *set; // the engine's, or one made for the first start
};

// Under the engine lock, with a worker polling.
void StartLoop(CSoundPlay &engine, void *context) {
    const LoopStart &start = *static_cast<const LoopStart *>(context);
    // Nothing changes before this point: without a worker, a start leaves the table and the
    // stop flag (which other loops of the slot may watch) alone.
    if (start.index < engine.loopCount) delete engine.loopRecords[start.index]; // its loop has ended
    engine.loopRecords[start.index] = start.record;
    g_stopFlags[start.record->slot].store(0);
    if (start.index == engine.loopCount) ++engine.loopCount;
    if (!engine.loops) engine.loops = start.set;
    LoopSet &set = *engine.loops;
    set.active[set.activeCount++] = start.record;
}

} // namespace

int CSoundPlay::PlaySoundLoop(int slot) {
    if (!IsSlot(slot)) return 0;
    // A whole slot's seamless loop through the ring ends: the loop plays the sound itself.
    if (Stream *stream = SlotStream(*this, slot); stream && stream->wholeSlot && !EndRingPlay(*this, *stream))
        return 0;
    const int index = FreeLoopEntry(*this);
    if (index < 0) return 0; // all loops in the table still run: start nothing
    auto *record = new (std::nothrow) LoopRecord;
    if (!record) return 0;
    // The buffer table and the generations change only under the API lock, which the caller
    // holds, so they are read here without the engine lock.
    record->buffer = buffers[slot];
    record->slot = slot;
    record->engineLock = &engineLock;
    record->generation = bufferGenerations[slot];
    record->slotGeneration = &bufferGenerations[slot];
    record->nextPoll = WorkerClock() + kPollInterval;

    // Made outside the engine lock; handed to the engine under it, where the worker reads it.
    LoopSet *set = loops;
    if (!set) {
        set = new (std::nothrow) LoopSet;
        if (!set) {
            delete record;
            return 0;
        }
    }
    LoopStart start{record, index, set};
    const bool started = HandToWorker(*this, kLoopWork, StartLoop, &start);
    if (set != loops) delete set; // the hand-over did not take it
    if (!started) {
        delete record;
        return 0;
    }
    return 1;
}

void CSoundPlay::PlayStopLoop(int slot) {
    if (!IsSlot(slot)) return;
    // A voice-mode slot other than slot 0 keeps its loops.
    if (modes[slot].load() == kVoiceMode && slot > 0) return;
    if (!buffers[slot]) return;
    // Raised before the lock: a poll under way finishes, the Stop follows, and at the loop's
    // next poll the worker sees the flag and ends the loop.
    g_stopFlags[slot].store(1);
    EngineLockGuard lock(engineLock);
    if (Stream *stream = RingStream(*this, slot)) NoteStreamStopped(*stream);
    buffers[slot]->Stop();
}

void FreeLoopRecords(CSoundPlay &engine) {
    for (int i = 0; i < engine.loopCount; ++i) {
        delete engine.loopRecords[i];
        engine.loopRecords[i] = nullptr;
    }
    engine.loopCount = 0;
    delete engine.loops;
    engine.loops = nullptr;
}

} // namespace orvo
