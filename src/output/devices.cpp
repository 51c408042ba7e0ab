#include "output/devices.h"

#include "OrvoSoundDx.h"
#include "engine/message_dispatch.h"
#include "engine/messages.h"
#include "engine/state.h"
#include "engine/unload.h"

namespace orvo {

const int kCallerCode = ORVOSOUNDDX_CALLER_CODE;

void InitializeOutput(HWND window, int callerCode) {
    if (callerCode == kCallerCode) g_enabled.store(1);
    if (!window) return;

    // The walk ends at the first filled entry: a device table left half-filled by an
    // earlier failure stays that way.
    for (auto &entry : g_devices) {
        if (entry.load()) return;
        WaitForEarlierDeviceReleases();
        IDirectSound8 *device = nullptr;
        if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return;
        entry.store(device); // kept even when the cooperative level is refused
        if (FAILED(device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) {
            ShowMessage(messages::kCooperativeLevelFailedNumber);
            return;
        }
    }
}

} // namespace orvo
