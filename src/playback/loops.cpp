// Loop playback: the loops' whole life in one place. Every loop start adds a record; the
// library's one worker thread polls each record as a loop of its own would (a pause of 10 ms
// before every poll; its stop flag; under the engine lock, its buffer generation and stop flag
// again, GetStatus, and Play when the buffer is not exactly playing), until a raised stop flag,
// an empty buffer or a released one ends that loop. The worker starts with the first loop,
// leaves when no loop is left, and is ended here at unload with the platform's mechanics
// (src/engine/unload.h). It takes only the engine lock, one record's poll at a time, so a
// host's call waits for one poll at most.
//
// Other background work of the library joins this worker rather than starting threads of its
// own: its poll goes into the worker's cycle beside PollLoops (RunWorker), and what is left of
// it into HasWork, so that the start, the end when nothing is left and the end at unload stay
// the ones below.

#include "playback/loops.h"

#include <new>

#include "engine/state.h"
#include "engine/unload.h"
#include "playback/background_work.h"
#include "playback/streams.h"

namespace orvo {

namespace {

constexpr DWORD kPollInterval = 10; // milliseconds before every poll of a loop

// The worker needs some stack: its own frames, the sound system's GetStatus and Play, and the
// codecs a stream's refill decodes with (Opus keeps its work arrays of a frame on the stack).
// A reservation of its own costs little address space in a 32-bit host (the default one costs
// megabytes); a loop's polls peaked near 3 KB on Wine's 64-bit DLL, under 2 KB in the 32-bit.
constexpr SIZE_T kWorkerStackReservation = 256 * 1024;

// Unload bounds: for a claimed worker to leave its work, and for a new one to reach its
// routine (a start by a caller that holds the loader lock waits for nothing longer).
constexpr DWORD kLeaveBound = 5000; // ms
constexpr int kStartYields = 100;   // a start is usually over within a few
constexpr int kStartSleeps = 1000;  // then 1 ms naps: about a second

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

// Under the engine lock.
bool HasWork(const CSoundPlay &engine, const LoopWorker &worker) {
    return worker.activeCount > 0 || StreamsHaveWork(engine) || FadesHaveWork(engine);
}

// Polls every active record that is due and returns the milliseconds until the next one is.
// Records whose loops ended leave the active list, under the engine lock, and only then
// count as ended, so a start that reuses a record's entry never frees one still listed.
DWORD PollLoops(CSoundPlay &engine, LoopWorker &worker) {
    int listed;
    {
        EngineLockGuard lock(engine.engineLock);
        listed = worker.activeCount;
    }
    DWORD now = WorkerClock();
    bool anyEnded = false;
    for (int i = 0; i < listed; ++i) {
        LoopRecord *record = worker.active[i];
        if (!Due(*record, now)) continue;
        if (!PollLoop(engine, *record)) {
            worker.ended[i] = true;
            anyEnded = true;
            continue;
        }
        now = WorkerClock();
        record->nextPoll = now + kPollInterval;
    }
    // Until the first of them is due again.
    now = WorkerClock();
    DWORD wait = kPollInterval;
    for (int i = 0; i < listed; ++i) {
        if (worker.ended[i]) continue;
        const LONG left = static_cast<LONG>(worker.active[i]->nextPoll - now);
        if (left < static_cast<LONG>(wait)) wait = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    if (anyEnded) {
        EngineLockGuard lock(engine.engineLock);
        int kept = 0;
        for (int i = 0; i < worker.activeCount; ++i) {
            if (i < listed && worker.ended[i]) {
                worker.ended[i] = false;
                worker.active[i]->ended.store(true);
            } else {
                worker.active[kept++] = worker.active[i];
            }
        }
        worker.activeCount = kept;
    }
    return wait;
}

// The worker's work until no work is left or the unload claims it.
void RunWorker(WorkerThread &self) {
    CSoundPlay &engine = *self.engine;
    LoopWorker &worker = *engine.loopWorker;
    DWORD pause = kPollInterval;
    for (;;) {
        Sleep(pause > 0 ? pause : 1);
        if (self.state.load() != kWorkerRunning) return; // claimed
        pause = PollLoops(engine, worker);
        const DWORD streams = PollStreams(engine);
        const DWORD fades = PollFades(engine);
        if (streams < pause) pause = streams;
        if (fades < pause) pause = fades;
        EngineLockGuard lock(engine.engineLock);
        if (!HasWork(engine, worker)) {
            // Decided under the engine lock, which a hand-over holds: work handed over
            // after this starts a new worker.
            worker.polling = false;
            return;
        }
    }
}

DWORD WINAPI WorkerRoutine(LPVOID parameter) {
    WorkerThread &self = *static_cast<WorkerThread *>(parameter);
    int32_t expected = kWorkerNotStarted;
    // Abandoned by an unload before it started: the unload ends it; do nothing.
    if (!self.state.compare_exchange_strong(expected, kWorkerRunning)) return 0;

    RunWorker(self);

    expected = kWorkerRunning;
    // Nothing may be touched after this change: the unload relies on a thread in this state
    // never coming back into the library once its instruction pointer has left it.
    if (self.state.compare_exchange_strong(expected, kWorkerExited)) return 1;
    // Claimed by the unload: it must not return into code that may be unmapped meanwhile.
    self.state.store(kWorkerLeaving); // the last touch of the library's state
    LeaveThreadAtUnload(1);
    return 1;
}

// Returns once the thread runs its routine, or after a bound. Under Wine a thread that the
// process exit ends while the system is still setting it up takes the whole process down
// with a segmentation fault, and a host may well exit right after a loop start; a thread
// that has reached its routine is ended cleanly. The bound is for a caller that holds the
// loader lock, which a new thread needs before it can start.
void AwaitWorkerStart(const WorkerThread &thread) {
    for (int polls = 0; thread.state.load() == kWorkerNotStarted; ++polls) {
        if (polls >= kStartYields + kStartSleeps) return;
        Sleep(polls < kStartYields ? 0 : 1);
    }
}

// Closes and forgets the worker threads that are gone for good.
void ForgetEndedWorkers(LoopWorker &worker) {
    int kept = 0;
    for (int i = 0; i < worker.threadCount; ++i) {
        WorkerThread *thread = worker.threads[i];
        if (WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0) {
            CloseHandle(thread->handle);
            delete thread;
        } else {
            worker.threads[kept++] = thread;
        }
    }
    worker.threadCount = kept;
}

// A new worker thread, created held back and listed; null when none can be had, and then
// nothing has changed.
WorkerThread *CreateWorker(CSoundPlay &engine, LoopWorker &worker) {
    ForgetEndedWorkers(worker);
    if (worker.threadCount == kWorkerThreadSlots) return nullptr; // earlier ones still exiting
    auto *thread = new (std::nothrow) WorkerThread;
    if (!thread) return nullptr;
    thread->engine = &engine;
    thread->handle = CreateThread(nullptr, kWorkerStackReservation, WorkerRoutine, thread,
                                  CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread->handle) {
        delete thread;
        return nullptr;
    }
    worker.threads[worker.threadCount++] = thread;
    return thread;
}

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

// Ends one worker thread at unload, as its state word says, and frees its bookkeeping.
void EndWorkerAtUnload(WorkerThread *thread) {
    int32_t state = kWorkerNotStarted;
    if (WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0) {
        // gone already
    } else if (thread->state.compare_exchange_strong(state, kWorkerAbandoned)) {
        EndThreadByForce(thread->handle); // it never runs the library's code
    } else if (state == kWorkerRunning && thread->state.compare_exchange_strong(state, kWorkerClaimed)) {
        const DWORD start = GetTickCount();
        while (thread->state.load() != kWorkerLeaving && GetTickCount() - start < kLeaveBound) Sleep(1);
        if (thread->state.load() == kWorkerLeaving)
            AwaitThreadOutOfLibrary(thread->handle);
        else
            EndThreadByForce(thread->handle);
    } else {
        AwaitThreadOutOfLibrary(thread->handle); // it left on its own
    }
    CloseHandle(thread->handle);
    delete thread;
}

} // namespace

bool HandToWorker(CSoundPlay &engine, void (*handOver)(CSoundPlay &engine, void *context), void *context) {
    if (!engine.loopWorker) {
        engine.loopWorker = new (std::nothrow) LoopWorker;
        if (!engine.loopWorker) return false;
    }
    // Only a hand-over makes a worker poll, and hand-overs run one at a time (under the API
    // lock), so a worker seen not polling stays so until this one starts one; a polling one
    // may stop meanwhile, hence the second look.
    LoopWorker &worker = *engine.loopWorker;
    WorkerThread *started = nullptr;
    for (;;) {
        {
            EngineLockGuard lock(engine.engineLock);
            if (worker.polling || started) {
                handOver(engine, context);
                worker.polling = true;
                break;
            }
        }
        started = CreateWorker(engine, worker);
        if (!started) return false;
    }
    if (started) {
        ResumeThread(started->handle);
        AwaitWorkerStart(*started);
    }
    return true;
}

namespace {

struct LoopStart {
    LoopRecord *record;
    int index;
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
    LoopWorker &worker = *engine.loopWorker;
    worker.active[worker.activeCount++] = start.record;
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

    LoopStart start{record, index};
    if (!HandToWorker(*this, StartLoop, &start)) {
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

void CSoundPlay::EndLoopsForTeardown() {
    // At process exit the system has already ended every other thread: wait for nothing.
    if (g_processExiting.load() || !loopWorker) return;
    for (auto &flag : g_stopFlags) flag.store(1);
    LoopWorker &worker = *loopWorker;
    for (int i = 0; i < worker.threadCount; ++i) EndWorkerAtUnload(worker.threads[i]);
    worker.threadCount = 0;
}

void CSoundPlay::FreeLoopRecords() {
    for (int i = 0; i < loopCount; ++i) {
        delete loopRecords[i];
        loopRecords[i] = nullptr;
    }
    loopCount = 0;
    if (loopWorker) {
        // At process exit the worker threads are gone with the rest; only their memory is left.
        for (int i = 0; i < loopWorker->threadCount; ++i) delete loopWorker->threads[i];
        delete loopWorker;
        loopWorker = nullptr;
    }
}

} // namespace orvo
