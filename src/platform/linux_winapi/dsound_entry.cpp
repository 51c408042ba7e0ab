// DirectSoundCreate8 for the native build: hands out the device of the installed factory.
#include <mutex>

#include "platform/linux_winapi/hooks.h"

namespace {
std::mutex factoryMutex;
orvo::platform::AudioDeviceFactory installedFactory = nullptr;
void *factoryContext = nullptr;
} // namespace

namespace orvo::platform {
// Both values change under one lock, so a create never pairs a new factory with an old context.
void SetAudioDeviceFactory(AudioDeviceFactory factory, void *context) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    installedFactory = factory;
    factoryContext = context;
}
} // namespace orvo::platform

extern "C" HRESULT DirectSoundCreate8(LPCGUID, LPDIRECTSOUND8 *sound, LPUNKNOWN outer) {
    if (!sound || outer) return E_INVALIDARG;
    *sound = nullptr;
    orvo::platform::AudioDeviceFactory factory;
    void *context;
    {
        // Copies the pair and releases the lock before the call, so a factory may itself install
        // another without deadlock. The context must therefore stay valid until creates already
        // under way return.
        std::lock_guard<std::mutex> lock(factoryMutex);
        factory = installedFactory;
        context = factoryContext;
    }
    if (!factory) return E_INVALIDARG;
    return factory(context, sound);
}
