// The engine's bookkeeping for one loop thread (its loop records hold them), shared by the
// loop code and the two builds' ways of ending loop threads when the library is unloaded.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/platform.h"

namespace orvo {

struct LoopRecord;

// Where a loop thread stands. The thread and the unload move it on with compare-and-swap, so
// exactly one of them decides how the thread ends.
enum LoopThreadState : int32_t {
    kLoopNotStarted, // created, has not reached its loop yet
    kLoopRunning,    // in its loop
    kLoopExited,     // left its loop on its own and is returning; touches nothing of ours again
    kLoopClaimed,    // the unload wants it to end: it ends itself instead of returning
    kLoopLeaving,    // claimed and out of its loop: holds no lock, touches nothing of ours again
    kLoopAbandoned,  // the unload came before it started: it must never run its loop
};

struct LoopThread {
    HANDLE handle = nullptr; // null when the thread could not be created
    std::atomic<int32_t> state{kLoopNotStarted};
};

// Whether the thread is gone for good (or never existed), so its record may be reused.
inline bool LoopThreadEnded(const LoopThread &thread) {
    return !thread.handle || WaitForSingleObject(thread.handle, 0) == WAIT_OBJECT_0;
}

// Returns once the thread runs its routine, or after a bound. Under Wine a thread that the
// process exit ends while the system is still setting it up takes the whole process down
// with a segmentation fault, and a host may well exit right after a loop start; a thread
// that has reached its routine is ended cleanly. The bound is for a caller that holds the
// loader lock, which a new thread needs before it can start.
inline void AwaitLoopThreadStart(const LoopThread &thread) {
    constexpr int kYields = 100;  // a start is usually over within a few
    constexpr int kSleeps = 1000; // then 1 ms naps: the bound, about a second
    for (int polls = 0; thread.handle && thread.state.load() == kLoopNotStarted; ++polls) {
        if (polls >= kYields + kSleeps) return;
        Sleep(polls < kYields ? 0 : 1);
    }
}

// Closes the record's thread handle and frees the record and its thread's bookkeeping.
void FreeLoopRecord(LoopRecord *record);

} // namespace orvo
