// Unloading the library, native build. dlclose holds no lock that a loop thread needs to
// leave its loop or to return from its routine (threads run in the platform layer, which
// stays loaded, and report their end there), so every loop thread, also one that has not
// started yet, is simply waited for: with its stop flag raised it ends at its next poll. A
// device's release waits for nothing either, so it happens at once, and a later copy has no
// earlier release to wait for. The process never exits through the teardown here.
#include <cstdlib>

#include "engine/loop_thread.h"
#include "engine/unload.h"

namespace orvo {

void NoteDetach(bool) {}

// Nothing claims a thread here: every one is waited for and returns on its own.
[[noreturn]] void LeaveClaimedLoopThread(LoopThread &, DWORD) { std::abort(); }

void EndLoopThreadsAtUnload(LoopThread *const *threads, int count) {
    for (int i = 0; i < count; ++i) {
        LoopThread &thread = *threads[i];
        if (!thread.handle) continue;
        WaitForSingleObject(thread.handle, INFINITE);
        CloseHandle(thread.handle);
        thread.handle = nullptr;
    }
}

void ReleaseDeviceAtUnload(IDirectSound8 *device) { device->Release(); }

void WaitForEarlierDeviceReleases() {}

} // namespace orvo
