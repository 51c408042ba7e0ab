// The library's worker thread (src/playback/worker.h): its cycle, its start by a hand-over,
// its end when no work is left, and its end at unload with the platform's mechanics
// (src/engine/unload.h). A cycle waits on the worker's event until the earliest due time of
// any kind, or until a hand-over sets the event; then, under the engine lock, it takes note
// of which kinds are due, and polls each of them without it.
#include "playback/worker.h"

#include <new>

#include "engine/state.h"
#include "engine/unload.h"
#include "playback/engine_hooks.h"

namespace orvo {

namespace {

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

bool Due(DWORD due, DWORD now) { return static_cast<LONG>(now - due) >= 0; }

// Under the engine lock.
bool HasWork(const CSoundPlay &engine, const Worker &worker) {
    for (int i = 0; i < worker.kindCount; ++i)
        if (worker.kinds[i].kind->hasWork(engine)) return true;
    return false;
}

// Milliseconds until the first kind is due: none for work handed over, INFINITE when no kind
// asked for a poll. Under the engine lock.
DWORD UntilFirstDue(const Worker &worker) {
    const DWORD now = WorkerClock();
    DWORD wait = INFINITE;
    for (int i = 0; i < worker.kindCount; ++i) {
        const RegisteredWork &work = worker.kinds[i];
        if (work.handedOver) return 0;
        if (!work.timed) continue;
        const LONG left = static_cast<LONG>(work.due - now);
        const DWORD until = left > 0 ? static_cast<DWORD>(left) : 0;
        if (until < wait) wait = until;
    }
    return wait;
}

// The kind's entry, registered if it is new; null when no room is left. Under the engine lock.
RegisteredWork *Registered(Worker &worker, const WorkKind &kind) {
    for (int i = 0; i < worker.kindCount; ++i)
        if (worker.kinds[i].kind == &kind) return &worker.kinds[i];
    if (worker.kindCount == kWorkKindSlots) return nullptr;
    RegisteredWork &work = worker.kinds[worker.kindCount];
    work = RegisteredWork{};
    work.kind = &kind;
    ++worker.kindCount;
    return &work;
}

// The worker's work until no work is left or the unload claims it.
void RunWorker(WorkerThread &self) {
    CSoundPlay &engine = *self.engine;
    Worker &worker = *engine.worker;
    DWORD wait = 0; // the hand-over that started this thread has set the event
    for (;;) {
        const bool signalled = WaitForSingleObject(worker.wake, wait) == WAIT_OBJECT_0;
        worker.wakes.fetch_add(1);
        if (signalled) worker.wakesBySignal.fetch_add(1);
        if (self.state.load() != kWorkerRunning) return; // claimed
        bool due[kWorkKindSlots];
        int kinds;
        {
            EngineLockGuard lock(engine.engineLock);
            kinds = worker.kindCount;
            const DWORD now = WorkerClock();
            for (int i = 0; i < kinds; ++i) {
                RegisteredWork &work = worker.kinds[i];
                due[i] = work.handedOver || (work.timed && Due(work.due, now));
                if (work.handedOver)
                    (signalled ? worker.handOversServedOnSignal : worker.handOversServedOnTimeOut).fetch_add(1);
                work.handedOver = false;
            }
        }
        for (int i = 0; i < kinds; ++i) {
            if (!due[i]) continue;
            RegisteredWork &work = worker.kinds[i];
            const DWORD next = work.kind->poll(engine);
            work.timed = next != INFINITE;
            work.due = WorkerClock() + next;
        }
        EngineLockGuard lock(engine.engineLock);
        if (!HasWork(engine, worker)) {
            // Decided under the engine lock, which a hand-over holds: work handed over
            // after this starts a new worker.
            for (int i = 0; i < worker.kindCount; ++i) worker.kinds[i].timed = false;
            worker.polling = false;
            return;
        }
        wait = UntilFirstDue(worker);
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
void ForgetEndedWorkers(Worker &worker) {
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
WorkerThread *CreateWorker(CSoundPlay &engine, Worker &worker) {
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

// The worker's bookkeeping and its event, made with the first hand-over; false when either
// cannot be had.
bool EnsureWorker(CSoundPlay &engine) {
    if (engine.worker) return true;
    auto *worker = new (std::nothrow) Worker;
    if (!worker) return false;
    worker->wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!worker->wake) {
        delete worker;
        return false;
    }
    AttachPlayback(engine);
    engine.worker = worker;
    return true;
}

// Ends one worker thread at unload, as its state word says, and frees its bookkeeping.
void EndWorkerAtUnload(Worker &worker, WorkerThread *thread) {
    int32_t state = kWorkerNotStarted;
    if (WaitForSingleObject(thread->handle, 0) == WAIT_OBJECT_0) {
        // gone already
    } else if (thread->state.compare_exchange_strong(state, kWorkerAbandoned)) {
        EndThreadByForce(thread->handle); // it never runs the library's code
    } else if (state == kWorkerRunning && thread->state.compare_exchange_strong(state, kWorkerClaimed)) {
        SetEvent(worker.wake); // it leaves at this wake rather than at the end of its wait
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

void MarkWorkDue(CSoundPlay &engine, const WorkKind &kind) {
    Worker &worker = *engine.worker;
    // Registered before any hand-over ran (HandToWorker), so there is room.
    if (RegisteredWork *work = Registered(worker, kind)) work->handedOver = true;
    SetEvent(worker.wake); // under the engine lock: a wake that finds the mark finds it set
}

bool HandToWorker(CSoundPlay &engine, const WorkKind &kind, void (*handOver)(CSoundPlay &engine, void *context),
                  void *context) {
    if (!EnsureWorker(engine)) return false;
    // Only a hand-over makes a worker poll, and hand-overs run one at a time (under the API
    // lock), so a worker seen not polling stays so until this one starts one; a polling one
    // may stop meanwhile, hence the second look.
    Worker &worker = *engine.worker;
    WorkerThread *started = nullptr;
    for (;;) {
        {
            EngineLockGuard lock(engine.engineLock);
            if (!Registered(worker, kind)) return false; // more kinds than the worker has room for
            if (worker.polling || started) {
                handOver(engine, context);
                MarkWorkDue(engine, kind);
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

void EndWorkerForTeardown(CSoundPlay &engine) {
    // At process exit the system has already ended every other thread: wait for nothing.
    if (g_processExiting.load() || !engine.worker) return;
    // Every loop ends at its next poll.
    for (auto &flag : g_stopFlags) flag.store(1);
    Worker &worker = *engine.worker;
    for (int i = 0; i < worker.threadCount; ++i) EndWorkerAtUnload(worker, worker.threads[i]);
    worker.threadCount = 0;
}

void FreeWorker(CSoundPlay &engine) {
    Worker *worker = engine.worker;
    if (!worker) return;
    // At process exit the worker threads are gone with the rest; only their memory is left.
    for (int i = 0; i < worker->threadCount; ++i) delete worker->threads[i];
    if (!g_processExiting.load()) CloseHandle(worker->wake);
    delete worker;
    engine.worker = nullptr;
}

} // namespace orvo
