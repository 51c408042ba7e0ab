// Ending loop threads at unload, Windows build.
//
// The teardown runs inside the DLL's process-detach notification, under the loader lock.
// A thread cannot finish exiting without that lock, so waiting there for a loop thread to
// exit would deadlock, and a loop thread created just before FreeLibrary may not even have
// started: a new thread first waits for the loader lock too, and once the library is gone it
// would jump into unmapped code. So the unload decides each thread's end with its state word:
//
// - Not started: marked abandoned (the thread, should it ever get that far, would run no
//   loop). It is still in the system's thread start-up, holding no lock of ours, and is
//   terminated there.
// - Running: claimed. With its stop flag raised it leaves its loop at its next poll, sees the
//   claim instead of returning, reports that it is parked (holding no lock) and sleeps; it is
//   terminated there. A thread that does not park within the bound is terminated anyway:
//   left alone it would run into the unmapped library.
// - Exited on its own: it may still be executing its last instructions in the library. It is
//   suspended and its instruction pointer looked at: inside the library it holds no lock and
//   is terminated; outside, it has returned from its routine (which calls nothing after that
//   state change) into the system's thread exit and never comes back, so it is resumed and
//   left to finish once the loader lock is free. Terminating it there instead could kill it
//   while it holds a lock of the system's own.
//
// Terminated threads are waited for (bounded) so that none is still executing when the
// library is unmapped. No thread holds a reference to the module, so FreeLibrary really
// unloads it and the teardown really stops every sound.
#include "engine/sound_play.h"
#include "playback/loop_thread.h"

extern "C" IMAGE_DOS_HEADER __ImageBase; // this module's base, from the linker

namespace orvo {

namespace {

constexpr DWORD kParkBound = 5000;      // ms for all claimed threads to leave their loops
constexpr DWORD kTerminateBound = 2000; // ms for a terminated thread to be gone

enum class Action { None, Terminate, AwaitPark, CheckExit };

// Whether the thread's instruction pointer is inside this module. The thread is suspended for
// the look; a context that cannot be read counts as inside (ending it is the safe side).
bool ExecutingInLibrary(HANDLE handle) {
    if (SuspendThread(handle) == static_cast<DWORD>(-1)) return false; // already gone
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    bool inside = true;
    if (GetThreadContext(handle, &context)) {
#if defined(_WIN64)
        const void *ip = reinterpret_cast<const void *>(context.Rip);
#else
        const void *ip = reinterpret_cast<const void *>(context.Eip);
#endif
        MEMORY_BASIC_INFORMATION region{};
        inside = VirtualQuery(ip, &region, sizeof region) != 0 && region.AllocationBase == &__ImageBase;
    }
    if (!inside) ResumeThread(handle);
    return inside;
}

void Terminate(HANDLE handle) {
    TerminateThread(handle, 0);
    WaitForSingleObject(handle, kTerminateBound);
}

} // namespace

void EndLoopThreadsAtUnload(LoopThread *const *threads, int count) {
    Action actions[kLoopRecordCount];
    if (count > kLoopRecordCount) count = kLoopRecordCount;

    for (int i = 0; i < count; ++i) {
        LoopThread &thread = *threads[i];
        actions[i] = Action::None;
        if (LoopThreadEnded(thread)) continue;
        int32_t state = kLoopNotStarted;
        if (thread.state.compare_exchange_strong(state, kLoopAbandoned)) {
            actions[i] = Action::Terminate;
        } else if (state == kLoopRunning && thread.state.compare_exchange_strong(state, kLoopClaimed)) {
            actions[i] = Action::AwaitPark;
        } else {
            actions[i] = Action::CheckExit; // it left its loop on its own
        }
    }

    // All stop flags are raised, so the claimed threads leave their loops together.
    DWORD start = GetTickCount();
    for (int i = 0; i < count; ++i) {
        if (actions[i] != Action::AwaitPark) continue;
        while (threads[i]->state.load() != kLoopParked && GetTickCount() - start < kParkBound) Sleep(1);
    }

    for (int i = 0; i < count; ++i) {
        LoopThread &thread = *threads[i];
        switch (actions[i]) {
        case Action::None: break;
        case Action::Terminate:
        case Action::AwaitPark: Terminate(thread.handle); break;
        case Action::CheckExit:
            if (ExecutingInLibrary(thread.handle)) Terminate(thread.handle);
            break;
        }
        if (thread.handle) CloseHandle(thread.handle);
        thread.handle = nullptr;
    }
}

} // namespace orvo
