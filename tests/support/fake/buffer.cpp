/*
 * Stands in for a DirectSound buffer, primary or secondary, with plain memory and flags in place
 * of sound. Calls take the recorder's mutex, give the recorder a chance to refuse them with a
 * planned fault, and only then touch the state, so a refused call changes nothing. What tests look
 * at is kept in record_, while playing, looping and lost are flags that Status turns into
 * DirectSound bits when asked. Time never moves the play cursor here; it can only end a pass that
 * does not loop. The buffer and its 3D side share one record but count their references apart.
 */
#include "support/fake/buffer.h"

#include <algorithm>

namespace orvo::fake {

namespace {

// DWORD is an unsigned long on Windows, while %u in a format string takes an unsigned int.
unsigned U(DWORD value) { return static_cast<unsigned>(value); }

const char *IidName(REFIID iid) {
    if (iid == IID_IDirectSoundBuffer8) return "IDirectSoundBuffer8";
    if (iid == IID_IDirectSoundBuffer) return "IDirectSoundBuffer";
    if (iid == IID_IDirectSound3DBuffer) return "IDirectSound3DBuffer";
    if (iid == IID_IDirectSound3DListener) return "IDirectSound3DListener";
    if (iid == IID_IUnknown) return "IUnknown";
    return "unknown";
}

// The fault that applies to a query for `iid`, if one does.
bool QueryFault(REFIID iid, Fault &method) {
    // On false `method` stays unset, so a caller must test the result before reading it.
    if (iid == IID_IDirectSoundBuffer8)
        method = Fault::QueryBuffer8;
    else if (iid == IID_IDirectSound3DBuffer)
        method = Fault::Query3DBuffer;
    else if (iid == IID_IDirectSound3DListener)
        method = Fault::QueryListener;
    else
        return false;
    return true;
}

} // namespace

FakeBuffer::FakeBuffer(Recorder &recorder, int id, int deviceId, const DSBUFFERDESC &desc)
    : recorder_(recorder), primary_((desc.dwFlags & DSBCAPS_PRIMARYBUFFER) != 0) {
    record_.id = id;
    record_.deviceId = deviceId;
    record_.desc = desc;
    // The format pointer is the creator's memory and may not outlive the call, so the record drops
    // it and keeps a copy of the format instead.
    record_.desc.lpwfxFormat = nullptr;
    if (desc.lpwfxFormat) {
        record_.hasFormat = true;
        record_.format = *desc.lpwfxFormat;
        record_.frequency = desc.lpwfxFormat->nSamplesPerSec;
    }
    // The filler is not silence, so bytes nobody has written stand out from a cleared buffer. A
    // primary buffer gets no data: its size counts as 0 in Lock and GetCurrentPosition.
    if (!primary_) record_.data.assign(desc.dwBufferBytes, 0xEE);
    record_.refs = 1;
}

// Both names carry the same id, so buffer 4 logs as "buf4" and its 3D interface as "3d4".
std::string FakeBuffer::name() const { return Format("%s%d", primary_ ? "prim" : "buf", record_.id); }
std::string FakeBuffer::name3D() const { return Format("%s%d", primary_ ? "lis" : "3d", record_.id); }

DWORD FakeBuffer::Status(Clock::time_point now) {
    // No timer ends a pass: the flag drops here, at the first status request at or after playEnd_.
    // A default playEnd_ means there is no end by time.
    if (playing_ && !looping_ && playEnd_ != Clock::time_point{} && now >= playEnd_) playing_ = false;
    // Loss hides every other bit, the extra ones included.
    if (lost_) return DSBSTATUS_BUFFERLOST;
    DWORD bits = playing_ ? DSBSTATUS_PLAYING : 0;
    if (playing_ && looping_) bits |= DSBSTATUS_LOOPING;
    if (playing_ || extraAlways_) bits |= extraStatus_;
    return bits;
}

void FakeBuffer::EndPass() {
    if (!looping_) playing_ = false;
}

// The buffer stays lost until Restore, and Lock and Play give DSERR_BUFFERLOST meanwhile.
// Overwriting the data shows up a caller that restores the buffer without filling it again.
void FakeBuffer::Lose() {
    lost_ = true;
    record_.lost = true;
    playing_ = false;
    std::fill(record_.data.begin(), record_.data.end(), 0xEE);
}

void FakeBuffer::SetExtraStatus(DWORD bits, bool alwaysOn) {
    extraStatus_ = bits;
    extraAlways_ = alwaysOn;
}

// A call through IDirectSoundBuffer8: logged as "bufN.<call>", faultable as `method`; `work`
// runs, with the lock held, unless the call is refused.
template <typename Work> HRESULT FakeBuffer::Call(Fault method, const std::string &call, Work work) {
    // The lock is held through `work`, so the state a call checks cannot change before it acts on
    // it.
    Guard lock(recorder_.mutex);
    HRESULT fault;
    if (recorder_.Enter(name() + "." + call, record_.refs > 0, method, fault)) return fault;
    return work();
}

HRESULT STDMETHODCALLTYPE FakeBuffer::QueryInterface(REFIID iid, void **object) {
    Guard lock(recorder_.mutex);
    const std::string text = name() + ".QueryInterface(" + IidName(iid) + ")";
    // Either count keeps the object usable: a query through the 3D interface is still valid after
    // the last plain reference has gone.
    if (record_.refs <= 0 && record_.refs3D <= 0) recorder_.Report("call on released " + text);
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    Fault method;
    HRESULT fault;
    // The order matters: QueryFault sets `method` only when it returns true. The out pointer is
    // already null, so a refused caller is left with no stale interface.
    if (QueryFault(iid, method) && recorder_.Refuses(method, text, fault)) return fault;
    const bool has3D = (record_.desc.dwFlags & DSBCAPS_CTRL3D) != 0;
    if (iid == IID_IDirectSoundBuffer8 || iid == IID_IDirectSoundBuffer || iid == IID_IUnknown) {
        // As in DirectSound, a primary buffer offers only the older buffer interface.
        if (primary_ && iid == IID_IDirectSoundBuffer8) {
            recorder_.Log(text + " -> E_NOINTERFACE");
            return E_NOINTERFACE;
        }
        record_.refs++;
        *object = static_cast<IDirectSoundBuffer8 *>(this);
    } else if (iid == IID_IDirectSound3DBuffer && !primary_ && has3D) {
        record_.refs3D++;
        *object = static_cast<IDirectSound3DBuffer *>(&buffer3D_);
    } else if (iid == IID_IDirectSound3DListener && primary_ && has3D) {
        record_.refs3D++;
        *object = static_cast<IDirectSound3DListener *>(&listener_);
    } else {
        recorder_.Log(text + " -> E_NOINTERFACE");
        return E_NOINTERFACE;
    }
    recorder_.Log(text);
    return DS_OK;
}

ULONG STDMETHODCALLTYPE FakeBuffer::AddRef() {
    Guard lock(recorder_.mutex);
    return recorder_.AddRef(name(), record_.refs);
}

ULONG STDMETHODCALLTYPE FakeBuffer::Release() {
    Guard lock(recorder_.mutex);
    const bool held = record_.refs > 0;
    const ULONG refs = recorder_.Release(name(), record_.refs);
    // Playing ends when both counts are zero: with one 3D reference left, dropping the last plain
    // one lets the sound go on. `held` keeps a Release too many from counting as the last one.
    if (held && record_.refs + record_.refs3D == 0) playing_ = false;
    return refs;
}

ULONG FakeBuffer::AddRef3D() {
    Guard lock(recorder_.mutex);
    return recorder_.AddRef(name3D(), record_.refs3D);
}

ULONG FakeBuffer::Release3D() {
    Guard lock(recorder_.mutex);
    const bool held = record_.refs3D > 0;
    const ULONG refs = recorder_.Release(name3D(), record_.refs3D);
    if (held && record_.refs + record_.refs3D == 0) playing_ = false;
    return refs;
}

HRESULT FakeBuffer::Call3D(const std::string &call) {
    Guard lock(recorder_.mutex);
    recorder_.Enter(name3D() + "." + call, record_.refs3D > 0);
    return DS_OK;
}

HRESULT STDMETHODCALLTYPE FakeBuffer::GetCurrentPosition(LPDWORD playCursor, LPDWORD writeCursor) {
    Guard lock(recorder_.mutex);
    HRESULT fault;
    // Bypasses Call so that a successful look at the cursor leaves no log entry; a worker polling
    // it would otherwise crowd out the calls tests search for.
    if (record_.refs <= 0) recorder_.Report("call on released " + name() + ".GetCurrentPosition()");
    if (recorder_.Refuses(Fault::GetCurrentPosition, name() + ".GetCurrentPosition()", fault)) return fault;
    if (playCursor) *playCursor = record_.position;
    const size_t size = record_.data.size();
    // The write cursor wraps with the ring: size 16000, position 15000 and lead 2000 give 1000. An
    // empty buffer must not reach the modulo.
    if (writeCursor) *writeCursor = size ? static_cast<DWORD>((record_.position + record_.writeLead) % size) : 0;
    return DS_OK;
}

HRESULT STDMETHODCALLTYPE FakeBuffer::GetFrequency(LPDWORD frequency) {
    return Call(Fault::GetFrequency, "GetFrequency()", [&]() -> HRESULT {
        if (!frequency) return E_INVALIDARG;
        *frequency = record_.frequency;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::GetStatus(LPDWORD status) {
    return Call(Fault::GetStatus, "GetStatus()", [&]() -> HRESULT {
        if (!status) return E_INVALIDARG;
        *status = Status(Clock::now());
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::GetVolume(LPLONG volume) {
    return Call(Fault::GetVolume, "GetVolume()", [&]() -> HRESULT {
        if (!volume) return E_INVALIDARG;
        *volume = record_.volume;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1, LPVOID *audio2,
                                           LPDWORD bytes2, DWORD flags) {
    Guard lock(recorder_.mutex);
    const std::string text = name() + Format(".Lock(%u,%u,%s,%s,%u)", U(offset), U(bytes), audio2 ? "p" : "null",
                                             bytes2 ? "p" : "null", U(flags));
    if (record_.refs <= 0) recorder_.Report("call on released " + text);
    HRESULT fault;
    if (recorder_.Refuses(Fault::Lock, text, fault)) return fault;
    if (lost_) {
        recorder_.Log(text + " -> DSERR_BUFFERLOST");
        return DSERR_BUFFERLOST;
    }
    auto &data = record_.data;
    const size_t size = data.size();
    // As DirectSound: a region that runs past the end goes on at the start, in a second part.
    const bool wraps = audio2 && bytes2 && offset < size && bytes <= size && bytes > size - offset;
    // Running past the end is valid only if the caller passed both second-part pointers. Testing
    // offset > size first keeps size - offset from wrapping below zero.
    if (!audio1 || !bytes1 || offset > size || (bytes > size - offset && !wraps)) {
        recorder_.Log(text + " -> E_INVALIDARG");
        return E_INVALIDARG;
    }
    // The byte under the play cursor of a playing buffer is being heard: a lock over it
    // would change what is heard now.
    const DWORD play = record_.position;
    // Distance from the region's start forward to the play cursor, round the ring: size 16000,
    // offset 15000 and cursor 500 give 1500, so a lock of 3000 bytes covers it and one of 1000
    // does not.
    const DWORD into = play >= offset ? play - offset : static_cast<DWORD>(play + size - offset);
    if (playing_ && bytes > 0 && into < bytes && play < size)
        recorder_.Report(Format("lock over the play cursor %u: ", U(play)) + text);
    // With size 16000, a lock of 3000 at 15000 splits into 1000 at the end and 2000 from the
    // start. lockLimit can cut the first part short, so callers must go by the returned count.
    const DWORD first = wraps ? static_cast<DWORD>(size - offset) : bytes;
    *audio1 = data.data() + offset;
    *bytes1 = std::min(first, recorder_.lockLimit);
    if (audio2) *audio2 = wraps ? data.data() : nullptr;
    if (bytes2) *bytes2 = wraps ? bytes - first : 0;
    record_.locked = true;
    record_.lockCount++;
    recorder_.Log(text);
    return DS_OK;
}

HRESULT STDMETHODCALLTYPE FakeBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    return Call(Fault::Play, Format("Play(%u,%u,%u)", U(reserved), U(priority), U(flags)), [&]() -> HRESULT {
        // This check sits inside the work, so the attempt on a lost buffer is logged but not
        // counted in playCount.
        if (lost_) return DSERR_BUFFERLOST;
        playing_ = true;
        // As DirectSound: a Play on a playing buffer changes its flags and keeps its position.
        looping_ = (flags & DSBPLAY_LOOPING) != 0;
        record_.playCount++;
        const auto duration = recorder_.playDuration;
        // A negative duration plays with no end by time; zero ends a pass without looping at the
        // next status request.
        playEnd_ = duration.count() < 0 ? Clock::time_point{} : Clock::now() + duration;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::SetCurrentPosition(DWORD position) {
    return Call(Fault::SetCurrentPosition, Format("SetCurrentPosition(%u)", U(position)), [&] {
        record_.position = position;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::SetVolume(LONG volume) {
    return Call(Fault::SetVolume, Format("SetVolume(%d)", static_cast<int>(volume)), [&] {
        record_.volume = volume;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::SetPan(LONG pan) {
    return Call(Fault::SetPan, Format("SetPan(%d)", static_cast<int>(pan)), [&] {
        record_.pan = pan;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::SetFrequency(DWORD frequency) {
    return Call(Fault::SetFrequency, Format("SetFrequency(%u)", U(frequency)), [&] {
        record_.frequency = frequency;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::Stop() {
    return Call(Fault::Stop, "Stop()", [&] {
        // The position stays, so a later Play goes on from there unless the caller rewinds first.
        playing_ = false;
        record_.stopCount++;
        return DS_OK;
    });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::Unlock(LPVOID audio1, DWORD bytes1, LPVOID audio2, DWORD bytes2) {
    return Call(Fault::Unlock,
                Format("Unlock(%s,%u,%s,%u)", audio1 ? "p" : "null", U(bytes1), audio2 ? "p" : "null", U(bytes2)), [&] {
                    // Nothing is copied: Lock handed out pointers into the record's own data, so
                    // the bytes are already in place. unlockedBytes holds the first part's size
                    // only.
                    record_.locked = false;
                    record_.unlockCount++;
                    record_.unlockedBytes = bytes1;
                    return DS_OK;
                });
}

HRESULT STDMETHODCALLTYPE FakeBuffer::Restore() {
    return Call(Fault::Restore, "Restore()", [&] {
        // Only the loss is undone: the data is still filler and the buffer stays stopped until the
        // caller writes and plays it again.
        lost_ = false;
        record_.lost = false;
        record_.restoreCount++;
        return DS_OK;
    });
}

} // namespace orvo::fake
