// The fake's interfaces in a Windows test program: DirectSound's own (MinGW's <dsound.h>),
// each with the methods that the library never calls answered E_NOTIMPL, so that the fake's
// objects implement the same methods here as in the native build.
#pragma once

// COM interfaces declare no destructor: their objects are released, never deleted through an
// interface, so the warning about deriving from them does not apply here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace orvo::fake {

// Stays abstract: the methods not answered here, such as CreateSoundBuffer, are left for
// FakeDevice. The stubs in this and the following classes take no lock and reach no recorder, so a
// call to one is neither logged nor counted, and is not reported when the interface has been
// released. If the library starts to use one of them, move it into the fake's own class and add it
// to the native declarations.
class DeviceInterface : public IDirectSound8 {
public:
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS) override { return E_NOTIMPL; }
    // The out pointer is not written, so a caller has to look at the result before using it.
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Compact() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE VerifyCertification(LPDWORD) override { return E_NOTIMPL; }

protected:
    // Protected, so that no one can delete through this base. The recorder deletes its objects as
    // the final class FakeDevice, which needs no virtual destructor; a virtual one would add
    // entries to the function table that the COM interface does not have.
    ~DeviceInterface() = default;
};

// The playback, locking and setting methods stay pure here and are implemented by FakeBuffer.
class BufferInterface : public IDirectSoundBuffer8 {
public:
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
    // SetPan is implemented by FakeBuffer, but its value cannot be read back through the
    // interface; a test reads it from BufferRecord::pan.
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return E_NOTIMPL; }
    // Fails for primary buffers as well, so their format cannot be changed through the fake.
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetFX(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AcquireResources(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID *) override { return E_NOTIMPL; }

protected:
    ~BufferInterface() = default;
};

// FakeBuffer3D adds only the reference methods and the setters for minimum and maximum distance;
// everything else about a 3D buffer ends in these stubs.
class Buffer3DInterface : public IDirectSound3DBuffer {
public:
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD, DWORD) override { return E_NOTIMPL; }
    // Only the listener can be moved in the fake: ListenerInterface leaves its own SetPosition to
    // FakeListener, while a sound's position is refused here.
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }

protected:
    ~Buffer3DInterface() = default;
};

// Position, Doppler factor and distance factor can be set through FakeListener, but their getters
// are answered here and give nothing back.
class ListenerInterface : public IDirectSound3DListener {
public:
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDistanceFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDopplerFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOrientation(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRolloffFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DLISTENER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE,
                                             DWORD) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return E_NOTIMPL; }
    // In DirectSound this applies the settings made with DS3D_DEFERRED. Here it does nothing and
    // returns an error, so code that checks the result takes it as a failure.
    HRESULT STDMETHODCALLTYPE CommitDeferredSettings() override { return E_NOTIMPL; }

protected:
    ~ListenerInterface() = default;
};

// std::mutex needs the posix thread model, and the Windows builds use the win32 one.
class Mutex {
public:
    // A critical section may be entered again by the thread that holds it, but the native build's
    // std::mutex may not. Code that takes the lock twice would pass here and hang or misbehave
    // there.
    Mutex() { InitializeCriticalSection(&section_); }
    ~Mutex() { DeleteCriticalSection(&section_); }
    // A CRITICAL_SECTION must stay at the address where it was initialized, so it can be neither
    // copied nor moved.
    Mutex(const Mutex &) = delete;
    Mutex &operator=(const Mutex &) = delete;
    // The lower-case names are what std::lock_guard calls, which lets Guard work on this class and
    // on std::mutex alike.
    void lock() { EnterCriticalSection(&section_); }
    void unlock() { LeaveCriticalSection(&section_); }

private:
    CRITICAL_SECTION section_;
};

// <dsound.h> declares IDirectSoundBuffer8 with IDirectSoundBuffer's methods repeated rather
// than derived; the function table is the same, so the one pointer serves as both.
inline IDirectSoundBuffer *AsBuffer(IDirectSoundBuffer8 *buffer) {
    // The two types are unrelated to the compiler, so static_cast would not do. The pointer keeps
    // its value and no reference is added.
    return reinterpret_cast<IDirectSoundBuffer *>(buffer);
}

} // namespace orvo::fake

#pragma GCC diagnostic pop
