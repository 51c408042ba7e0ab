// Releasing a device at unload, in the Windows build. The last Release of a DirectSound
// device waits for the device's mixer thread to end, and no thread can end while the loader
// lock is held, which it is for the whole of FreeLibrary: a Release from here would never
// return. So the release runs on a thread of its own, which starts once the unload is done.
// Its start routine is the device's own Release (a thread routine's shape: one pointer in,
// 32 bits out, stdcall), because this library's code is unmapped by then; dsound.dll is
// pinned so that its code stays mapped too.
#include <cstdint>
#include <cstdlib>

#include "engine/state.h"

namespace orvo {

namespace {

// The release threads of an unloaded copy of the library, kept for the next copy: Wine's
// DirectSound tears a device down under a new one that is created while the last Release of
// the old one runs. The process environment outlives the library, so it carries the thread
// handles (as hex) from one copy to the next.
constexpr char kPendingReleases[] = "ORVOSOUNDDX_PENDING_DEVICE_RELEASE";
constexpr DWORD kReleaseWaitMs = 5000;

void RememberPendingRelease(HANDLE thread) {
    char list[512] = "";
    DWORD length = GetEnvironmentVariableA(kPendingReleases, list, sizeof list);
    if (length >= sizeof list) length = 0; // not ours, or too long: start afresh
    char entry[24];
    wsprintfA(entry, length ? " %lx" : "%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(thread)));
    if (length + lstrlenA(entry) + 1 > sizeof list) {
        CloseHandle(thread);
        return;
    }
    lstrcatA(list, entry);
    SetEnvironmentVariableA(kPendingReleases, list);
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
    char list[512];
    DWORD length = GetEnvironmentVariableA(kPendingReleases, list, sizeof list);
    if (length == 0 || length >= sizeof list) return;
    SetEnvironmentVariableA(kPendingReleases, nullptr);
    for (char *at = list; *at;) {
        char *end = nullptr;
        unsigned long value = std::strtoul(at, &end, 16);
        if (end == at) break;
        HANDLE thread = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
        // Bounded: a release that never ends must not hang the host's InitSoundDx.
        WaitForSingleObject(thread, kReleaseWaitMs);
        CloseHandle(thread);
        at = end;
        while (*at == ' ') ++at;
    }
}

} // namespace orvo
