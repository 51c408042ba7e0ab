// Unloading the library, native build. dlclose holds no lock that a thread of the library
// needs to leave its work or to return from its routine (threads run in the platform layer,
// which stays loaded, and report their end there), so every thread that the unload ends,
// also one that has not started yet, is simply waited for: told to end, it returns on its
// own. A device's release waits for nothing either, so it happens at once, and a later copy
// has no earlier release to wait for. The process never exits through the teardown here.
#include "engine/unload.h"

namespace orvo {

void NoteDetach(bool) {}

// Returning is safe here: the thread returns from its routine.
void LeaveThreadAtUnload(DWORD) {}

void AwaitThreadOutOfLibrary(HANDLE thread) { WaitForSingleObject(thread, INFINITE); }

void EndThreadByForce(HANDLE thread) { WaitForSingleObject(thread, INFINITE); }

void ReleaseDeviceAtUnload(IDirectSound8 *device) { device->Release(); }

void WaitForEarlierDeviceReleases() {}

} // namespace orvo
