/*
 * Routes device creation to whichever FakeAudio was installed last, held in one atomic pointer.
 */
#include "support/fake/win32/install.h"

#include <atomic>

#include "support/fake/fake_audio.h"

namespace orvo::fake {

namespace {
std::atomic<FakeAudio *> installed{nullptr};
} // namespace

void FakeAudio::Install() {
    installed = this;
    installed_ = true;
}

void FakeAudio::Uninstall() {
    if (installed_) {
        FakeAudio *self = this;
        // Clears the pointer only if it still names this object, so a fake installed later stays
        // in place.
        installed.compare_exchange_strong(self, nullptr);
    }
    installed_ = false;
}

HRESULT WINAPI FakeDirectSoundCreate8(LPCGUID, LPDIRECTSOUND8 *sound, LPUNKNOWN outer) {
    if (!sound || outer) return E_INVALIDARG;
    *sound = nullptr;
    FakeAudio *fake = installed;
    return fake ? fake->CreateDevice(sound) : E_INVALIDARG;
}

} // namespace orvo::fake
