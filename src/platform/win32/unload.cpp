// Unloading the library, Windows build: everything the unload does that only Windows needs.
//
// What FreeLibrary runs, in order, all under the loader lock:
//   1. DllMain's process detach: NoteDetach(false) records that this is no process exit; the
//      API lock is deleted (no export can be running: the host is unloading the library).
//   2. The static destructors, the engine's last (it was constructed first). Its teardown:
//      a. ends the library's worker (src/playback/worker.cpp decides how, with the mechanics
//         below): no thread of the library is still executing the library's code when it
//         returns. Nothing here waits for a thread to exit, which would deadlock: an exiting
//         thread needs the loader lock.
//      b. stops and releases the slot buffers, 3D buffers and creation entries: buffer calls
//         that wait for no thread.
//      c. deletes the engine lock and frees the loop records and the worker's bookkeeping.
//      d. releases the listener, and hands each device to ReleaseDeviceAtUnload (below):
//         a device's last Release waits for its mixer thread to end, so it runs on a thread
//         of its own once the loader lock is free, and the next copy of the library waits
//         for those threads before it opens a device.
// What process exit runs (DllMain's process detach with a non-null reserved): the system has
// already ended every other thread, and their locks may be held for ever. NoteDetach(true)
// records that, and the teardown then waits for nothing and calls nothing of the sound
// system's: no thread is ended, no buffer or device released; memory is freed.
//
// Ending the worker. The teardown runs inside the DLL's process-detach notification, under
// the loader lock. A thread cannot finish exiting without that lock, so waiting there for the
// worker to exit would deadlock, and a worker created just before FreeLibrary may not even
// have started: a new thread first waits for the loader lock too, and once the library is
// gone it would jump into unmapped code. So the worker's own unit decides each worker
// thread's end with its state word, and uses these mechanics:
//
// - Not started: it is still in the system's thread start-up, holding no lock of ours, and is
//   terminated there (EndThreadByForce): the one case that needs force.
// - Running: claimed, and woken. It leaves its work at that wake, reports that it is leaving
//   (holding no lock) and calls LeaveThreadAtUnload, which is ExitThread here. That call
//   never returns; the thread waits inside the system for the loader lock and finishes
//   exiting once the unload is done, so it ends as threads normally do and the system keeps
//   nothing of it (a terminated thread's stack is kept).
// - Exited on its own: it is returning from its routine into the system's thread exit.
//
// A leaving or exited thread may still be executing its last instructions in the library, so
// AwaitThreadOutOfLibrary looks at its instruction pointer (suspending it for the look) until
// it is outside the library; from there it never comes back. Only a thread that does not get
// that far within the bounds is terminated, since left alone it would run into unmapped code.
// Terminated threads are waited for (bounded) so that none is still executing when the
// library is unmapped. No thread holds a reference to the module, so FreeLibrary really
// unloads it and the teardown really stops every sound.
//
// Releasing the devices. The last Release of a DirectSound
// device waits for the device's mixer thread to end, and no thread can end while the loader
// lock is held, which it is for the whole of FreeLibrary: a Release from here would never
// return. So the release runs on a thread of its own, which starts once the unload is done.
// Its start routine is the device's own Release (a thread routine's shape: one pointer in,
// 32 bits out, stdcall on x86, x64's one convention there), because this library's code is
// unmapped by then; dsound.dll is pinned so that its code stays mapped too.
//
// The next copy of the library loaded into the process must not open a device while those
// releases run (DirectSound tears a device down under a new one created meanwhile), so the
// release threads' handles are handed on to it, through a channel private to the process:
// a page-file mapping in the session's local namespace, named after this process's id (so
// only this process looks for it), with no inheritable handle, and nothing in the
// environment that children copy. The unloading copy leaves one handle to it open so that
// it outlives the copy; the next copy's InitSoundDx takes the list, closes that handle and
// its own, and waits.
#include <cstdint>

#include "engine/sound_play.h"
#include "engine/state.h"
#include "engine/unload.h"
#include "platform/abi.h"

extern "C" IMAGE_DOS_HEADER __ImageBase; // this module's base, from the linker

namespace orvo {

void NoteDetach(bool processExit) {
    if (processExit) g_processExiting.store(1);
}

namespace {

constexpr DWORD kOutsideBound = 2000;   // ms for a leaving thread to get out of the library
constexpr DWORD kTerminateBound = 2000; // ms for a terminated thread to be gone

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

void LeaveThreadAtUnload(DWORD result) { ExitThread(result); }

void AwaitThreadOutOfLibrary(HANDLE thread) {
    const DWORD start = GetTickCount();
    while (!OutOfLibrary(thread) && GetTickCount() - start < kOutsideBound) Sleep(1);
    if (!OutOfLibrary(thread)) Terminate(thread);
}

void EndThreadByForce(HANDLE thread) { Terminate(thread); }

namespace {

constexpr DWORD kReleaseWaitMs = 5000; // for all of them together
constexpr int kMaxPending = 62;

// Its layout differs between the 32-bit and the 64-bit DLL (handles of 4 or 8 bytes), which
// never meet: every copy of the library in a process is of the process's architecture.
struct PendingReleases {
    volatile LONG lock; // a spin lock: two differently named copies may meet here
    HANDLE keeper;      // the handle that keeps the mapping alive, left open by its maker
    LONG count;
    HANDLE threads[kMaxPending];
};

// "Local\OrvoSoundDx.DeviceRelease.<process id>"
void ChannelName(char (&name)[64]) {
    wsprintfA(name, "Local\\OrvoSoundDx.DeviceRelease.%lu", static_cast<unsigned long>(GetCurrentProcessId()));
}

class LockedChannel {
public:
    explicit LockedChannel(HANDLE mapping)
        : view_(static_cast<PendingReleases *>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, sizeof(PendingReleases)))) {
        if (view_)
            while (InterlockedCompareExchange(&view_->lock, 1, 0) != 0) Sleep(0);
    }
    ~LockedChannel() {
        if (!view_) return;
        InterlockedExchange(&view_->lock, 0);
        UnmapViewOfFile(view_);
    }
    LockedChannel(const LockedChannel &) = delete;
    LockedChannel &operator=(const LockedChannel &) = delete;
    PendingReleases *operator->() const { return view_; }
    explicit operator bool() const { return view_ != nullptr; }

private:
    PendingReleases *view_;
};

// Hands the release thread on to the next copy; without a channel the next copy cannot wait
// for it, which is no worse than a copy that never waits.
void RememberPendingRelease(HANDLE thread) {
    char name[64];
    ChannelName(name);
    HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PendingReleases), name);
    if (!mapping) {
        CloseHandle(thread);
        return;
    }
    bool keepOpen = false;
    {
        LockedChannel channel(mapping);
        if (!channel) {
            CloseHandle(thread);
        } else {
            if (!channel->keeper) {
                channel->keeper = mapping;
                keepOpen = true;
            }
            // Releases that have finished need no waiting for: room for the new one.
            LONG kept = 0;
            for (LONG i = 0; i < channel->count && i < kMaxPending; ++i) {
                if (WaitForSingleObject(channel->threads[i], 0) == WAIT_OBJECT_0)
                    CloseHandle(channel->threads[i]);
                else
                    channel->threads[kept++] = channel->threads[i];
            }
            channel->count = kept;
            if (kept < kMaxPending)
                channel->threads[channel->count++] = thread;
            else
                CloseHandle(thread);
        }
    }
    if (!keepOpen) CloseHandle(mapping);
}

} // namespace

void ReleaseDeviceAtUnload(IDirectSound8 *device) {
    HMODULE dsound = nullptr;
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "dsound.dll", &dsound)) return;
    // Release is the third entry of every COM object's function table.
    void *release = (*reinterpret_cast<void ***>(device))[2];
    HANDLE thread =
        CreateThread(nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void (*)()>(release)),
                     device, 0, nullptr);
    // Without a thread the device is left to the process: a leak, not a hang.
    if (thread) RememberPendingRelease(thread);
}

void WaitForEarlierDeviceReleases() {
    char name[64];
    ChannelName(name);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
    if (!mapping) return;
    HANDLE threads[kMaxPending];
    LONG count = 0;
    HANDLE keeper = nullptr;
    {
        LockedChannel channel(mapping);
        if (channel) {
            for (LONG i = 0; i < channel->count && i < kMaxPending; ++i) threads[count++] = channel->threads[i];
            channel->count = 0;
            keeper = channel->keeper;
            channel->keeper = nullptr;
        }
    }
    CloseHandle(mapping);
    if (keeper) CloseHandle(keeper);
    // Bounded: a release that never ends must not hang the host's InitSoundDx.
    DWORD start = GetTickCount();
    for (LONG i = 0; i < count; ++i) {
        DWORD waited = GetTickCount() - start;
        WaitForSingleObject(threads[i], waited < kReleaseWaitMs ? kReleaseWaitMs - waited : 0);
        CloseHandle(threads[i]);
    }
}

} // namespace orvo
