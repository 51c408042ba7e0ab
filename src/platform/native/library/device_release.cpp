// Releasing a device at unload, in the native build: nothing holds a lock that the release
// could wait for, so it happens at once.
#include "engine/state.h"

namespace orvo {

void ReleaseDeviceAtUnload(IDirectSound8 *device) { device->Release(); }

void WaitForEarlierDeviceReleases() {}

} // namespace orvo
