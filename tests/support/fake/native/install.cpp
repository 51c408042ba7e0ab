// Installing the fake in the native build: behind the platform layer's DirectSoundCreate8.
#include "support/fake/fake_audio.h"
#include "platform/linux_winapi/hooks.h"

namespace orvo::fake {

void FakeAudio::Install() {
    platform::SetAudioDeviceFactory(
        [](void *context, IDirectSound8 **device) { return static_cast<FakeAudio *>(context)->CreateDevice(device); },
        this);
    installed_ = true;
}

void FakeAudio::Uninstall() {
    if (installed_) platform::SetAudioDeviceFactory(nullptr, nullptr);
    installed_ = false;
}

} // namespace orvo::fake
