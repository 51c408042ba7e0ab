// The fake's IDirectSound8: creates secondary and primary buffers, and takes a cooperative
// level. Logged as "devN".
#pragma once

#include <string>

#include "support/fake/recorder.h"

namespace orvo::fake {

class FakeDevice final : public DeviceInterface {
public:
    // DirectSoundCreate8 on this recorder: a new device with one reference in *device, or
    // the result of the fault that is due.
    static HRESULT Create(Recorder &recorder, IDirectSound8 **device);

    FakeDevice(Recorder &recorder, int id);
    FakeDevice(const FakeDevice &) = delete;
    FakeDevice &operator=(const FakeDevice &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                                                LPUNKNOWN outer) override;
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND window, DWORD level) override;

    // With the recorder's lock held.
    int id() const { return id_; }
    int refs() const { return refs_; }
    std::string name() const;

private:
    // Whether DirectSound refuses this secondary buffer's size or format.
    static bool Refused(const DSBUFFERDESC &desc);

    Recorder &recorder_;
    const int id_;
    int refs_ = 1;
};

} // namespace orvo::fake
