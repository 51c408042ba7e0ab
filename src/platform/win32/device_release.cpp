// Releasing a device at unload, in the Windows build. The last Release of a DirectSound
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

#include "engine/state.h"

namespace orvo {

namespace {

constexpr DWORD kReleaseWaitMs = 5000; // for all of them together
constexpr int kMaxPending = 62;

// Its layout differs between the 32-bit and the 64-bit DLL (handles of 4 or 8 bytes), which
// never meet: every copy of the library in a process is of the process's architecture.
struct PendingReleases {
    volatile LONG lock;  // a spin lock: two differently named copies may meet here
    HANDLE keeper;       // the handle that keeps the mapping alive, left open by its maker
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
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(PendingReleases), name);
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
    HANDLE thread = CreateThread(nullptr, 0,
                                 reinterpret_cast<LPTHREAD_START_ROUTINE>(
                                     reinterpret_cast<void (*)()>(release)),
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
