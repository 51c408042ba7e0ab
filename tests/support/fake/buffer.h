// The fake's IDirectSoundBuffer8, for secondary buffers ("bufN") and primary buffers
// ("primN"): it keeps the bytes and settings a test reads back (BufferRecord) and plays as
// the recorder's play duration says. A positional secondary buffer also answers as an
// IDirectSound3DBuffer, a primary buffer made with DSBCAPS_CTRL3D as the listener.
#pragma once

#include <string>

#include "support/fake/buffer_record.h"
#include "support/fake/recorder.h"
#include "support/fake/sound3d.h"

namespace orvo::fake {

class FakeBuffer final : public BufferInterface {
public:
    // A buffer as `desc` describes it, with one reference, made by device `deviceId`.
    FakeBuffer(Recorder &recorder, int id, int deviceId, const DSBUFFERDESC &desc);
    FakeBuffer(const FakeBuffer &) = delete;
    FakeBuffer &operator=(const FakeBuffer &) = delete;

    // Also the 3D buffer's and the listener's QueryInterface.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) override;
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD frequency) override;
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override;
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG volume) override;
    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1, LPVOID *audio2,
                                   LPDWORD bytes2, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE Play(DWORD reserved, DWORD priority, DWORD flags) override;
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD position) override;
    HRESULT STDMETHODCALLTYPE SetVolume(LONG volume) override;
    HRESULT STDMETHODCALLTYPE SetPan(LONG pan) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD frequency) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) override;
    // Gives a lost buffer its memory back, its bytes undefined (0xEE again); a no-op otherwise.
    HRESULT STDMETHODCALLTYPE Restore() override;

    // The 3D buffer's or the listener's own reference count and calls.
    ULONG AddRef3D();
    ULONG Release3D();
    HRESULT Call3D(const std::string &call);

    // With the recorder's lock held.
    int id() const { return record_.id; }
    bool primary() const { return primary_; }
    const BufferRecord &record() const { return record_; }
    std::string name() const;   // "bufN" or "primN"
    std::string name3D() const; // "3dN" or "lisN"
    // The status now; a pass that has run its time ends here.
    DWORD Status(Clock::time_point now);
    // Ends the current pass unless the buffer loops.
    void EndPass();
    void SetExtraStatus(DWORD bits, bool alwaysOn);
    // Moves the play cursor (the fake's cursor moves only when a test moves it).
    void SetPlayCursor(DWORD position) { record_.position = position; }
    void SetWriteLead(DWORD bytes) { record_.writeLead = bytes; }
    // As DirectSound when the device is taken away: the buffer stops, its bytes are gone, its
    // status says lost, and Lock and Play give DSERR_BUFFERLOST until Restore.
    void Lose();

private:
    template <typename Work> HRESULT Call(Fault method, const std::string &call, Work work);

    Recorder &recorder_;
    const bool primary_;
    BufferRecord record_;
    bool playing_ = false;
    bool looping_ = false; // played with DSBPLAY_LOOPING: no pass ends it
    bool lost_ = false;
    Clock::time_point playEnd_{};
    DWORD extraStatus_ = 0;
    bool extraAlways_ = false;
    FakeBuffer3D buffer3D_{*this};
    FakeListener listener_{*this};
};

} // namespace orvo::fake
