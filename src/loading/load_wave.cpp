// LoadWave: the engine operation behind LoadSoundDx. The file half (wav_reader) and the
// device half (buffer_creation) meet here.
#include "engine/sound_play.h"
#include "loading/buffer_creation.h"
#include "loading/wav_reader.h"

namespace orvo {

HRESULT CSoundPlay::LoadWave(const char *path, int slot, int mode) {
    // An invalid slot has no table entry to touch.
    if (!IsSlot(slot)) return E_FAIL;
    // First, before the file is opened: a load that fails still changes the slot's mode.
    modes[slot].store(mode);
    loading::WaveData wave;
    if (!loading::ReadWaveFile(path, mode, *this, wave)) return E_FAIL;
    return loading::CreateSlotBuffer(*this, slot, wave.format, std::move(wave.samples), wave.dataLength);
}

} // namespace orvo
