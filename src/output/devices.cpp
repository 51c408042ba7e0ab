#include "output/devices.h"

#include "engine/message_dispatch.h"
#include "engine/messages.h"
#include "engine/state.h"
#include "engine/unload.h"

namespace orvo {

namespace {

// Held around the walk over the device table. Neither the API lock nor the engine lock is
// taken inside it, so it orders against neither.
class DeviceOpeningLock {
public:
    DeviceOpeningLock() { InitializeCriticalSection(&lock_); }
    ~DeviceOpeningLock() { DeleteCriticalSection(&lock_); }
    DeviceOpeningLock(const DeviceOpeningLock &) = delete;
    DeviceOpeningLock &operator=(const DeviceOpeningLock &) = delete;
    CRITICAL_SECTION *get() { return &lock_; }

private:
    CRITICAL_SECTION lock_;
};
// Constructed with the engine, before the entry point's attach work.
DeviceOpeningLock g_deviceOpening __attribute__((init_priority(101)));

// The walk; returns the message it ends with, or 0.
int OpenMissingDevices(HWND window) {
    // The walk ends at the first filled entry: a device table left half-filled by an
    // earlier failure stays that way.
    for (auto &entry : g_devices) {
        if (entry.load()) return 0;
        WaitForEarlierDeviceReleases();
        IDirectSound8 *device = nullptr;
        if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return 0;
        entry.store(device); // kept even when the cooperative level is refused
        if (FAILED(device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE)))
            return messages::kCooperativeLevelFailedNumber;
    }
    return 0;
}

} // namespace

void OpenOutputDevices(HWND window) {
    if (!window) return;
    EnterCriticalSection(g_deviceOpening.get());
    const int message = OpenMissingDevices(window);
    LeaveCriticalSection(g_deviceOpening.get());
    // With no lock held, as every message of InitSoundDx.
    if (message) ShowMessage(message);
}

} // namespace orvo
