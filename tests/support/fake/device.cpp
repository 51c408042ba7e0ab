/*
 * Creates the fake devices and, through them, the buffers. Objects go into the recorder's vectors,
 * which own them, and the caller gets a bare pointer whose references are only counted.
 * CreateSoundBuffer and SetCooperativeLevel run under the recorder's lock and give any pending
 * fault its chance before doing their work.
 */
#include "support/fake/device.h"

#include "support/fake/buffer.h"

namespace orvo::fake {

namespace {

const char *AlgorithmName(const GUID &algorithm) {
    if (algorithm == GUID{}) return "null";
    if (algorithm == DS3DALG_HRTF_FULL) return "hrtf_full";
    return "other";
}

} // namespace

HRESULT FakeDevice::Create(Recorder &recorder, IDirectSound8 **device) {
    Guard lock(recorder.mutex);
    HRESULT fault;
    // A refused creation returns before NextId, so it uses up no id and leaves *device as it was.
    if (recorder.Refuses(Fault::DirectSoundCreate8, "DirectSoundCreate8()", fault)) return fault;
    recorder.devices.push_back(std::make_unique<FakeDevice>(recorder, recorder.NextId()));
    FakeDevice *created = recorder.devices.back().get();
    recorder.Log("DirectSoundCreate8() -> " + created->name());
    *device = created;
    return DS_OK;
}

FakeDevice::FakeDevice(Recorder &recorder, int id) : recorder_(recorder), id_(id) {}

std::string FakeDevice::name() const { return Format("dev%d", id_); }

// Touches no shared state, so it takes no lock and leaves no trace in the log.
HRESULT STDMETHODCALLTYPE FakeDevice::QueryInterface(REFIID, void **object) {
    if (object) *object = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE FakeDevice::AddRef() {
    Guard lock(recorder_.mutex);
    return recorder_.AddRef(name(), refs_);
}

ULONG STDMETHODCALLTYPE FakeDevice::Release() {
    Guard lock(recorder_.mutex);
    return recorder_.Release(name(), refs_);
}

HRESULT STDMETHODCALLTYPE FakeDevice::SetCooperativeLevel(HWND window, DWORD level) {
    Guard lock(recorder_.mutex);
    const std::string text =
        name() + Format(".SetCooperativeLevel(%p,%u)", static_cast<void *>(window), static_cast<unsigned>(level));
    HRESULT fault;
    if (recorder_.Enter(text, refs_ > 0, Fault::SetCooperativeLevel, fault)) return fault;
    return DS_OK;
}

// The format pointer is tested before the fields behind it are read. A sample size must be whole
// bytes: 16 bits passes, while 12 leaves a remainder of 4 and is refused.
bool FakeDevice::Refused(const DSBUFFERDESC &desc) {
    const WAVEFORMATEX *f = desc.lpwfxFormat;
    return desc.dwBufferBytes < 4 || desc.dwBufferBytes > 0x0FFFFFFF || !f || f->nChannels == 0 ||
           f->wBitsPerSample == 0 || f->wBitsPerSample % 8 != 0;
}

HRESULT STDMETHODCALLTYPE FakeDevice::CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                                                        LPUNKNOWN outer) {
    Guard lock(recorder_.mutex);
    std::string text = name() + ".CreateSoundBuffer(";
    // Reporting does not end the call: it still goes on to create a buffer, and the violation is
    // what a test sees.
    if (refs_ <= 0) recorder_.Report("call on released " + text + ")");
    // This check comes before Refuses, so a call with a null argument is logged but neither
    // counted nor able to use up a fault.
    if (!desc || !buffer) {
        recorder_.Log(text + "null)");
        return E_INVALIDARG;
    }
    *buffer = nullptr;
    const bool primary = (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) != 0;
    text += Format("size=%u,flags=0x%X,bytes=%u,reserved=%u,format=%s,alg=%s)", static_cast<unsigned>(desc->dwSize),
                   static_cast<unsigned>(desc->dwFlags), static_cast<unsigned>(desc->dwBufferBytes),
                   static_cast<unsigned>(desc->dwReserved), desc->lpwfxFormat ? "yes" : "null",
                   AlgorithmName(desc->guid3DAlgorithm));
    HRESULT fault;
    // Refuses logs the refused call itself, so nothing is logged here. Calls with an outer object
    // or a bad format come later and are therefore counted.
    if (recorder_.Refuses(primary ? Fault::CreatePrimaryBuffer : Fault::CreateSoundBuffer, text, fault)) return fault;
    if (outer) {
        recorder_.Log(text + " -> outer");
        return E_INVALIDARG;
    }
    // Primary buffers are exempt, since DirectSound has them created with zero bytes and no
    // format.
    if (!primary && recorder_.strictFormats && Refused(*desc)) {
        recorder_.Log(text + " -> refused");
        return E_INVALIDARG;
    }
    recorder_.buffers.push_back(std::make_unique<FakeBuffer>(recorder_, recorder_.NextId(), id_, *desc));
    FakeBuffer *created = recorder_.buffers.back().get();
    recorder_.Log(text + " -> " + created->name());
    *buffer = AsBuffer(created);
    return DS_OK;
}

} // namespace orvo::fake
