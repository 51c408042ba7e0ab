/*
 * Turns 3D buffer and listener calls into text and passes them to the buffer object they belong
 * to. Neither class holds a count or setting of its own, only a reference to that buffer, which
 * must outlive it.
 */
#include "support/fake/sound3d.h"

#include "support/fake/buffer.h"

namespace orvo::fake {

namespace {
double D(D3DVALUE value) { return static_cast<double>(value); }
// DWORD is an unsigned long on Windows, so it is converted to match the %u in the patterns.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }
} // namespace

// Answered by the buffer, so both interfaces give the same reply to the same query.
HRESULT STDMETHODCALLTYPE FakeBuffer3D::QueryInterface(REFIID iid, void **object) {
    return buffer_.QueryInterface(iid, object);
}
ULONG STDMETHODCALLTYPE FakeBuffer3D::AddRef() { return buffer_.AddRef3D(); }
ULONG STDMETHODCALLTYPE FakeBuffer3D::Release() { return buffer_.Release3D(); }

HRESULT STDMETHODCALLTYPE FakeBuffer3D::SetMinDistance(D3DVALUE distance, DWORD apply) {
    // The distance is only written into the text: 1.5 with apply 0 becomes
    // "SetMinDistance(1.5,0)".
    return buffer_.Call3D(Format("SetMinDistance(%g,%u)", D(distance), U(apply)));
}

HRESULT STDMETHODCALLTYPE FakeBuffer3D::SetMaxDistance(D3DVALUE distance, DWORD apply) {
    return buffer_.Call3D(Format("SetMaxDistance(%g,%u)", D(distance), U(apply)));
}

HRESULT STDMETHODCALLTYPE FakeListener::QueryInterface(REFIID iid, void **object) {
    return primary_.QueryInterface(iid, object);
}
ULONG STDMETHODCALLTYPE FakeListener::AddRef() { return primary_.AddRef3D(); }
ULONG STDMETHODCALLTYPE FakeListener::Release() { return primary_.Release3D(); }

HRESULT STDMETHODCALLTYPE FakeListener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD apply) {
    return primary_.Call3D(Format("SetPosition(%g,%g,%g,%u)", D(x), D(y), D(z), U(apply)));
}

HRESULT STDMETHODCALLTYPE FakeListener::SetDopplerFactor(D3DVALUE factor, DWORD apply) {
    return primary_.Call3D(Format("SetDopplerFactor(%g,%u)", D(factor), U(apply)));
}

HRESULT STDMETHODCALLTYPE FakeListener::SetDistanceFactor(D3DVALUE factor, DWORD apply) {
    return primary_.Call3D(Format("SetDistanceFactor(%g,%u)", D(factor), U(apply)));
}

} // namespace orvo::fake
