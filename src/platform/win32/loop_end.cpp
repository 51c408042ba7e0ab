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
//   terminated there: the one case that needs force.
// - Running: claimed. With its stop flag raised it leaves its loop at its next poll, sees the
//   claim instead of returning, reports that it is leaving (holding no lock) and calls
//   ExitThread itself. That call never returns; the thread waits inside the system for the
//   loader lock and finishes exiting once the unload is done, so a thread ends as threads
//   normally do and the system keeps nothing of it (a terminated thread's stack is kept).
// - Exited on its own: it is returning from its routine into the system's thread exit.
//
// A leaving or exited thread may still be executing its last instructions in the library, so
// the unload looks at its instruction pointer (suspending it for the look) until it is
// outside the library; from there it never comes back. Only a thread that does not get that
// far within the bounds is terminated, since left alone it would run into unmapped code.
// Terminated threads are waited for (bounded) so that none is still executing when the
// library is unmapped. No thread holds a reference to the module, so FreeLibrary really
// unloads it and the teardown really stops every sound.
#include "engine/sound_play.h"
#include "platform/abi.h"
#include "playback/loop_thread.h"

extern "C" IMAGE_DOS_HEADER __ImageBase; // this module's base, from the linker

namespace orvo {

namespace {

constexpr DWORD kLeaveBound = 5000;     // ms for all claimed threads to leave their loops
constexpr DWORD kOutsideBound = 2000;   // ms for all leaving threads to get out of the library
constexpr DWORD kTerminateBound = 2000; // ms for a terminated thread to be gone

enum class Action { None, Terminate, AwaitLeave, AwaitOutside };

// Whether the thread's instruction pointer is inside this module. The thread is suspended for
// the look; a context that cannot be read counts as inside (ending it is the safe side).
bool ExecutingInLibrary(HANDLE handle) {
    if (SuspendThread(handle) == static_cast<DWORD>(-1)) return false; // already gone
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    bool inside = true;
    if (GetThreadContext(handle, &context)) {
        const void *ip = platform::InstructionPointer(context);
        MEMORY_BASIC_INFORMATION region{};
        inside = VirtualQuery(ip, &region, sizeof region) != 0 && region.AllocationBase == &__ImageBase;
    }
    ResumeThread(handle);
    return inside;
}

bool OutOfLibrary(HANDLE handle) {
    return WaitForSingleObject(handle, 0) == WAIT_OBJECT_0 || !ExecutingInLibrary(handle);
}

void Terminate(HANDLE handle) {
    TerminateThread(handle, 0);
    WaitForSingleObject(handle, kTerminateBound);
}

} // namespace

[[noreturn]] void LeaveClaimedLoopThread(LoopThread &thread, DWORD result) {
    // The last touch of the library's state: the unload frees this record once it sees it.
    thread.state.store(kLoopLeaving);
    ExitThread(result);
}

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
            actions[i] = Action::AwaitLeave;
        } else {
            actions[i] = Action::AwaitOutside; // it left its loop on its own
        }
    }

    // All stop flags are raised, so the claimed threads leave their loops together.
    DWORD start = GetTickCount();
    for (int i = 0; i < count; ++i) {
        if (actions[i] != Action::AwaitLeave) continue;
        while (threads[i]->state.load() != kLoopLeaving && GetTickCount() - start < kLeaveBound) Sleep(1);
        actions[i] = threads[i]->state.load() == kLoopLeaving ? Action::AwaitOutside : Action::Terminate;
    }

    start = GetTickCount();
    for (int i = 0; i < count; ++i) {
        LoopThread &thread = *threads[i];
        if (actions[i] == Action::AwaitOutside) {
            while (!OutOfLibrary(thread.handle) && GetTickCount() - start < kOutsideBound) Sleep(1);
            if (!OutOfLibrary(thread.handle)) actions[i] = Action::Terminate;
        }
        if (actions[i] == Action::Terminate) Terminate(thread.handle);
        if (thread.handle) CloseHandle(thread.handle);
        thread.handle = nullptr;
    }
}

} // namespace orvo
