// Releasing a device at unload, in the Windows build. The last Release of a DirectSound
// device waits for the device's mixer thread to end, and no thread can end while the loader
// lock is held, which it is for the whole of FreeLibrary: a Release from here would never
// return. So the release runs on a thread of its own, which starts once the unload is done.
// Its start routine is the device's own Release (a thread routine's shape: one pointer in,
// 32 bits out, stdcall), because this library's code is unmapped by then; dsound.dll is
// pinned so that its code stays mapped too.
#include "engine/state.h"

namespace orvo {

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
    if (thread) CloseHandle(thread);
}

} // namespace orvo
