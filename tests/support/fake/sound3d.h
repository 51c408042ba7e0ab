// The fake's IDirectSound3DBuffer and IDirectSound3DListener: as in DirectSound, further
// interfaces of one buffer object (a positional secondary buffer, or a primary buffer made
// with DSBCAPS_CTRL3D), sharing one reference count between them. Logged as "3dN" and
// "lisN", where bufN or primN is the buffer.
#pragma once

#include "support/fake/interfaces.h"

namespace orvo::fake {

class FakeBuffer;

class FakeBuffer3D final : public Buffer3DInterface {
public:
    explicit FakeBuffer3D(FakeBuffer &buffer) : buffer_(buffer) {}
    FakeBuffer3D(const FakeBuffer3D &) = delete;
    FakeBuffer3D &operator=(const FakeBuffer3D &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE distance, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE distance, DWORD apply) override;

private:
    FakeBuffer &buffer_;
};

class FakeListener final : public ListenerInterface {
public:
    explicit FakeListener(FakeBuffer &primary) : primary_(primary) {}
    FakeListener(const FakeListener &) = delete;
    FakeListener &operator=(const FakeListener &) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE factor, DWORD apply) override;
    HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE factor, DWORD apply) override;

private:
    FakeBuffer &primary_;
};

} // namespace orvo::fake
