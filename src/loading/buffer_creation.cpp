#include "loading/buffer_creation.h"

#include <cstring>

#include "engine/message_dispatch.h"
#include "engine/messages.h"
#include "engine/sound_play.h"
#include "engine/state.h"
#include "loading/format_limits.h"
#include "loading/silence.h"
#include "platform/address_space.h"

namespace orvo::loading {

namespace {

constexpr D3DVALUE kMinDistance = 1.0f;
constexpr D3DVALUE kMaxDistance = 3.0f;
constexpr D3DVALUE kDopplerFactor = 10.0f;
constexpr D3DVALUE kDistanceFactor = 1.0f;

HRESULT Fail(int message) {
    ShowMessage(message);
    return E_FAIL;
}

// Fills the first locked region: the working copy's bytes, never more than it holds, and
// silence for the one byte that an even voice length may add past it.
void FillRegion(void *region, DWORD regionBytes, const WorkingCopy &samples, uint16_t bitsPerSample) {
    if (!region || regionBytes == 0) return;
    DWORD copied = regionBytes < samples.size() ? regionBytes : samples.size();
    if (copied > 0) std::memcpy(region, samples.data(), copied);
    if (regionBytes > copied)
        std::memset(static_cast<uint8_t *>(region) + copied, SilenceByteForBits(bitsPerSample), regionBytes - copied);
}

// The one listener, from a primary buffer of device 0. Its failures leave it empty for the
// next positional load to try again.
void SetUpListener(IDirectSound8 *device) {
    DSBUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kBufferDescSize;
    desc.dwFlags = kListenerPrimaryFlags;
    desc.guid3DAlgorithm = GUID_NULL;
    IDirectSoundBuffer *primary = nullptr;
    if (SUCCEEDED(device->CreateSoundBuffer(&desc, &primary, nullptr)) && primary) {
        IDirectSound3DListener *listener = nullptr;
        if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void **>(&listener))))
            listener = nullptr;
        g_listener = listener;
        primary->Release();
    }
    if (g_listener) {
        g_listener->SetPosition(0.0f, 0.0f, 0.0f, DS3D_IMMEDIATE);
        g_listener->SetDopplerFactor(kDopplerFactor, DS3D_IMMEDIATE);
        g_listener->SetDistanceFactor(kDistanceFactor, DS3D_IMMEDIATE);
    }
}

} // namespace

SoundShape SoundShapeOf(const WAVEFORMATEX &format, DWORD dataLength) {
    SoundShape shape;
    shape.rate = format.nSamplesPerSec;
    shape.frameBytes = format.nBlockAlign;
    shape.frames = format.nBlockAlign ? dataLength / format.nBlockAlign : 0;
    return shape;
}

DSBUFFERDESC SlotBufferDesc(int mode, DWORD dataLength, WAVEFORMATEX *format) {
    DSBUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = kBufferDescSize;
    desc.dwFlags = mode == kPositionalMode ? kPositionalBufferFlags : kVoiceBufferFlags;
    desc.dwBufferBytes = dataLength;
    desc.dwReserved = 0;
    desc.lpwfxFormat = format;
    desc.guid3DAlgorithm = mode == kPositionalMode ? DS3DALG_HRTF_FULL : GUID_NULL;
    return desc;
}

HRESULT CreateSlotBuffer(CSoundPlay &engine, int slot, WAVEFORMATEX &format, WorkingCopy samples, DWORD dataLength,
                         DWORD extraFlags, WorkingCopy *keep) {
    // Read once: ChgSoundSeiteki may store slot 0's mode meanwhile, without a lock.
    const int mode = engine.modes[slot].load();
    const bool positional = mode == kPositionalMode;

    format.cbSize = 0;
    DSBUFFERDESC desc = SlotBufferDesc(mode, dataLength, &format);
    desc.dwFlags |= extraFlags;

    // The creation table is indexed by mode; only modes with an entry have one to drop.
    const bool hasEntry = mode >= 0 && mode < kModeCount;
    if (hasEntry) engine.ReleaseCreatedBuffer(mode);
    IDirectSoundBuffer **created = hasEntry ? &engine.createdBuffersByMode[mode] : nullptr;
    {
        EngineLockGuard lock(engine.engineLock);
        engine.ReleaseSlotBuffer(slot);
    }
    // A slot loaded in another mode than positional no longer needs the 3D interface of its
    // old buffer, which would keep that buffer alive; a positional load replaces it below.
    if (!positional) engine.ReleaseSlot3DBuffer(slot);

    IDirectSound8 *device = DeviceForMode(mode);
    if (!device || !created) return E_FAIL;
    // Refused as a device refuses a format: no buffer, no message.
    if (!DeviceMayPlay(format.wBitsPerSample, format.nSamplesPerSec) || dataLength > kMaxBufferBytes) return E_FAIL;
    // Refused as a device out of memory would refuse it, before the device gets that far.
    if (!platform::AddressSpaceHasRoom(dataLength, uint64_t{dataLength} + kAddressSpaceMargin)) return E_FAIL;
    if (FAILED(device->CreateSoundBuffer(&desc, created, nullptr)) || !*created) {
        *created = nullptr;
        return E_FAIL;
    }

    IDirectSoundBuffer8 *buffer = nullptr;
    if (FAILED((*created)->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void **>(&buffer))) || !buffer)
        return Fail(messages::kNoSoundBuffer8Number);
    {
        // Loop threads read the table under the engine lock.
        EngineLockGuard lock(engine.engineLock);
        engine.buffers[slot] = buffer;
        engine.shapes[slot] = SoundShapeOf(format, dataLength);
    }

    void *region = nullptr;
    DWORD regionBytes = 0;
    if (FAILED(buffer->Lock(0, dataLength, &region, &regionBytes, nullptr, nullptr, 0))) return E_FAIL;
    FillRegion(region, regionBytes, samples, format.wBitsPerSample);
    if (keep) {
        // What the buffer holds: the working copy may be longer (what trimming cut); a shorter
        // one would end in silence, as the buffer does. Without the memory, nothing is kept.
        const uint32_t held = samples.size();
        if (samples.Resize(dataLength)) {
            samples.FillFrom(held, SilenceByteForBits(format.wBitsPerSample));
            *keep = std::move(samples);
        }
    }
    samples.Free();
    buffer->Unlock(region, regionBytes, nullptr, 0);

    if (!positional) return S_OK;

    // The slot's previous 3D interface is dropped before the new one is stored, so a reload
    // leaks nothing.
    if (engine.buffers3D[slot]) {
        engine.buffers3D[slot]->Release();
        engine.buffers3D[slot] = nullptr;
    }
    IDirectSound3DBuffer *buffer3D = nullptr;
    if (FAILED((*created)->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void **>(&buffer3D))) || !buffer3D)
        return Fail(messages::kNo3DBuffer8Number);
    engine.buffers3D[slot] = buffer3D;
    buffer3D->SetMinDistance(kMinDistance, DS3D_IMMEDIATE);
    buffer3D->SetMaxDistance(kMaxDistance, DS3D_IMMEDIATE);

    if (!g_listener) SetUpListener(device);
    return S_OK;
}

} // namespace orvo::loading
