// Seamless loops: the buffer itself loops (DSBPLAY_LOOPING), so passes follow each other
// sample-exactly and nothing polls. This is the one place that plays with that flag.
#include "engine/sound_play.h"
#include "engine/state.h"
#include "playback/streams.h"

namespace orvo {

int CSoundPlay::PlaySoundLoopSeamless(int slot) {
    if (!IsSlot(slot) || !buffers[slot] || !DeviceForMode(modes[slot].load())) return 0;
    // This start replaces the slot's polled loops: raised before the engine lock, so a poll
    // under way finishes first and no poll plays the buffer again after this.
    g_stopFlags[slot].store(1);
    // A stream, or a sound with loop points: the ring plays the intro, then the region for ever.
    if (Stream *stream = SlotStream(*this, slot)) {
        seamlessStarts[slot] = false;
        return PlayStream(*this, *stream, true);
    }
    EngineLockGuard lock(engineLock);
    IDirectSoundBuffer8 *buffer = buffers[slot];
    buffer->SetCurrentPosition(0);
    // A lost buffer plays nothing until the slot is loaded again (a slot whose sound the
    // library keeps loops through its ring, above).
    if (buffer->Play(0, 0, DSBPLAY_LOOPING) == DSERR_BUFFERLOST) return 0;
    seamlessStarts[slot] = true;
    return 1;
}

} // namespace orvo
