// The library's one worker thread, which does all of its background work: the polled loops
// (src/playback/loops.cpp), the streams' refills (streams.cpp) and the fades' steps
// (fades.cpp). Each kind keeps its state in a unit of its own, never starts a thread, and
// gives the worker its poll, when it is next due and whether it has work left. The worker
// waits on an event until the earliest due time of any kind; a hand-over sets the event, so
// that new work is served at once and not at the end of a wait. It starts with the first
// hand-over, leaves when no kind has work left, and is ended at unload before anything of
// theirs is freed (src/engine/unload.h gives the platform's mechanics).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sound_play.h"

namespace orvo {

// The clock of the worker's due times, in milliseconds. WinMM's clock counts every
// millisecond under Wine, where GetTickCount moves in steps of 16 ms: due times 10 ms ahead
// on that clock came round only every 16 to 20 ms, however punctually the worker woke.
inline DWORD WorkerClock() { return timeGetTime(); }

// One kind of background work, registered with the worker by its first hand-over.
struct WorkKind {
    // Runs on the worker without the engine lock: serves what is due and returns the
    // milliseconds until the kind is next due on WorkerClock() (INFINITE: only once work is
    // handed over).
    DWORD (*poll)(CSoundPlay &engine);
    // Under the engine lock: whether the kind has work left.
    bool (*hasWork)(const CSoundPlay &engine);
};

// Makes sure a worker thread polls, starting one if none does, and runs `handOver` under the
// engine lock while that worker is sure to poll again afterwards (it decides to leave only
// under the engine lock, after asking each kind whether work is left); `kind` is polled at
// the worker's next wake, which comes at once. False when no worker could be had; then
// `handOver` has not run. The caller holds the API lock.
bool HandToWorker(CSoundPlay &engine, const WorkKind &kind, void (*handOver)(CSoundPlay &engine, void *context),
                  void *context);
// Work of `kind` handed over on the worker itself (a loop's poll hands a stream its refills),
// under the engine lock: polled in the worker's next cycle, without a wait.
void MarkWorkDue(CSoundPlay &engine, const WorkKind &kind);

// The teardown's part of the worker. The first ends every worker thread: none runs the
// library's code once it returns. The second frees the worker's bookkeeping.
void EndWorkerForTeardown(CSoundPlay &engine);
void FreeWorker(CSoundPlay &engine);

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
// Kinds of work: loops, streams, fades, and room for more.
constexpr int kWorkKindSlots = 8;

struct RegisteredWork {
    const WorkKind *kind = nullptr;
    bool timed = false;      // `due` holds: the kind's last poll asked for another; the worker's own
    DWORD due = 0;           // WorkerClock() time of its next poll; the worker's own
    bool handedOver = false; // work was handed over since its last poll: due at once. Engine lock.
};

struct Worker {
    // Set while a worker thread polls (or is about to); cleared by that thread, under the
    // engine lock, when it leaves. Under the engine lock.
    bool polling = false;
    // Set by every hand-over; the worker thread waits on it. Auto-reset, made with the worker.
    HANDLE wake = nullptr;
    // The kinds in the order of their first hand-overs, polled in that order. Appended under
    // the engine lock; never removed before teardown.
    RegisteredWork kinds[kWorkKindSlots];
    int kindCount = 0;
    // Every worker thread started and not yet seen gone. Changed only by starts (under the API
    // lock) and by the unload.
    WorkerThread *threads[kWorkerThreadSlots] = {};
    int threadCount = 0;
    // Counted by the worker threads, for the tests and the benchmarks: the waits they came out
    // of, those the event ended, and the hand-overs whose kind the next wake polled, by whether
    // the event or the wait's time-out ended that wake.
    std::atomic<uint32_t> wakes{0};
    std::atomic<uint32_t> wakesBySignal{0};
    std::atomic<uint32_t> handOversServedOnSignal{0};
    std::atomic<uint32_t> handOversServedOnTimeOut{0};
};

} // namespace orvo
