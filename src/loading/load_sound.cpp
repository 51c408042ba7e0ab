// LoadSound: the engine operation behind LoadSoundFileDx, LoadSoundFileWDx and
// LoadSoundMemoryDx. The source, the decoding pipeline and buffer creation meet here, and
// this is the one place where a failure of the source or the decoder shows its message.
#include "engine/message_dispatch.h"
#include "engine/messages.h"
#include "engine/sound_play.h"
#include "loading/buffer_creation.h"
#include "loading/sound_pipeline.h"
#include "playback/fades.h"
#include "playback/streams.h"

namespace orvo {

HRESULT loading::ReportFailure(const LoadStatus &status) {
    if (status.message() != 0) ShowMessage(status.message());
    return E_FAIL;
}

namespace {

loading::LoadStatus DecodeFrom(const loading::SoundOrigin &origin, int mode, int32_t threshold,
                               loading::DecodedSound &sound) {
    using Kind = loading::SoundOrigin::Kind;
    if (origin.kind == Kind::Memory) {
        if (!origin.data) return loading::LoadStatus::Failed(messages::kCannotOpenFileNumber);
        loading::MemorySource source(origin.data, origin.bytes);
        return loading::DecodeSound(source, mode, threshold, sound);
    }
    loading::FileSource source(origin.kind == Kind::Utf8Path ? platform::OpenReadFileUtf8(origin.utf8Path)
                                                             : platform::OpenReadFileWide(origin.widePath));
    if (!source.IsOpen()) return loading::LoadStatus::Failed(messages::kCannotOpenFileNumber);
    return loading::DecodeSound(source, mode, threshold, sound);
}

} // namespace

HRESULT CSoundPlay::LoadSound(const loading::SoundOrigin &origin, int slot, int mode) {
    // The slot and mode rules of LoadWave: nothing for an invalid slot, the mode stored first.
    if (!IsSlot(slot)) return E_FAIL;
    EndFade(*this, slot); // a load replaces the slot's sound, or means to
    modes[slot].store(mode);
    loading::DecodedSound sound;
    const loading::LoadStatus status = DecodeFrom(origin, mode, cutThreshold.load(), sound);
    if (!status.ok()) return loading::ReportFailure(status);
    // A marked loop plays through a ring fed from the sound in memory: the working copy is kept
    // beside the buffer. Without the memory for it the slot loops whole, as without loop points.
    loading::WorkingCopy kept;
    const WAVEFORMATEX format = sound.format;
    const HRESULT result = loading::CreateSlotBuffer(*this, slot, sound.format, std::move(sound.samples),
                                                     sound.dataLength, 0, sound.loop.present ? &kept : nullptr);
    if (result == S_OK && kept.size() > 0)
        KeepWholeSlotLoop(*this, slot, format, std::move(kept), sound.dataLength, sound.loop);
    return result;
}

} // namespace orvo
