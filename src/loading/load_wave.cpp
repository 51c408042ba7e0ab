// LoadWave: the engine operation behind LoadSoundDx. The file half (wav_reader) and the
// device half (buffer_creation) meet here, and a refused file's message is shown here.
#include "engine/sound_play.h"
#include "loading/buffer_creation.h"
#include "loading/wav_reader.h"
#include "playback/fades.h"

namespace orvo {

HRESULT CSoundPlay::LoadWave(const char *path, int slot, int mode) {
    // An invalid slot has no table entry to touch.
    if (!IsSlot(slot)) return E_FAIL;
    EndFade(*this, slot); // a load replaces the slot's sound, or means to
    // First, before the file is opened: a load that fails still changes the slot's mode.
    modes[slot].store(mode);
    loading::WaveData wave;
    {
        // The message is shown with the file still open, then the file is closed.
        const loading::WaveFile file(path);
        const loading::LoadStatus status = loading::ReadWaveFile(file, mode, *this, wave);
        if (!status.ok()) return loading::ReportFailure(status);
    }
    return loading::CreateSlotBuffer(*this, slot, wave.format, std::move(wave.samples), wave.dataLength);
}

} // namespace orvo
