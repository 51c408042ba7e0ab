// Placeholder until WAV loading lands: records the mode and fails.
#include "engine/sound_play.h"

namespace orvo {

HRESULT CSoundPlay::LoadWave(const char *, int slot, int mode) {
    if (!IsSlot(slot)) return E_FAIL;
    modes[slot].store(mode);
    return E_FAIL;
}

} // namespace orvo
