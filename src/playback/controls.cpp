// Playback controls: one-shot play, stop, status, pan, volume, frequency and clear. Every
// call on a slot buffer is made under the engine lock, since the loops' worker calls the
// same buffers. The buffer table itself changes only under the API lock, which every caller
// here holds, so it is read before the engine lock is taken.
#include "engine/sound_play.h"
#include "engine/state.h"
#include "playback/fades.h"
#include "playback/pitch.h"
#include "playback/streams.h"

namespace orvo {

int CSoundPlay::PlaySound(int slot) {
    if (!IsSlot(slot)) return 0;
    // An empty slot is "loaded" from the empty name: that records positional mode and fails.
    if (!buffers[slot]) LoadWave("", slot, kPositionalMode);
    if (!DeviceForMode(modes[slot].load()) || !buffers[slot]) return 0;
    if (Stream *stream = SlotStream(*this, slot)) {
        seamlessStarts[slot] = false;
        if (!stream->wholeSlot) return PlayStream(*this, *stream, false);
        if (!EndRingPlay(*this, *stream)) return 0; // a whole slot plays its sound once, as ever
    }

    EngineLockGuard lock(engineLock);
    IDirectSoundBuffer8 *buffer = buffers[slot];
    DWORD status = 0;
    buffer->GetStatus(&status);
    if (status == DSBSTATUS_PLAYING) {
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    // Rewound again even right after the rewind above: hosts and drivers get the same calls as ever.
    buffer->SetCurrentPosition(0);
    HRESULT played = buffer->Play(0, 0, 0);
    // A lost buffer: a slot whose sound the library keeps gets it back; any other plays
    // nothing until it is loaded again, and says so.
    if (played == DSERR_BUFFERLOST && RestoreWholeSlot(*this, slot)) {
        buffer->SetCurrentPosition(0);
        played = buffer->Play(0, 0, 0);
    }
    seamlessStarts[slot] = false; // one pass, no longer looping
    return played == DSERR_BUFFERLOST ? 0 : 1;
}

void CSoundPlay::PlayStop(int slot) {
    if (!IsSlot(slot) || !buffers[slot]) return;
    EngineLockGuard lock(engineLock);
    if (Stream *stream = RingStream(*this, slot)) NoteStreamStopped(*stream);
    buffers[slot]->Stop();
}

int CSoundPlay::PlayGetStatus(int slot) {
    if (!IsSlot(slot) || !buffers[slot]) return 0;
    DWORD status = 0;
    if (const Stream *stream = RingStream(*this, slot)) {
        // The ring always plays with DSBPLAY_LOOPING; whether the sound plays is the stream's.
        EngineLockGuard lock(engineLock);
        return stream->run == StreamRun::Playing ? 1 : 0;
    }
    {
        EngineLockGuard lock(engineLock);
        buffers[slot]->GetStatus(&status);
    }
    // Lost, looping or any other bit beside playing counts as not playing, except looping
    // for a slot whose current start asked for it.
    if (status == DSBSTATUS_PLAYING) return 1;
    return seamlessStarts[slot] && status == (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING) ? 1 : 0;
}

void CSoundPlay::PlayPan(int slot, LONG pan) {
    if (!IsSlot(slot) || !buffers[slot]) return;
    EngineLockGuard lock(engineLock);
    buffers[slot]->SetPan(pan);
}

void CSoundPlay::PlayVolume(int slot, LONG volume) {
    if (!IsSlot(slot) || !buffers[slot]) return;
    EngineLockGuard lock(engineLock);
    EndFade(*this, slot); // the host's volume holds from now on
    buffers[slot]->SetVolume(volume);
}

void CSoundPlay::PlayPitch(int slot, DWORD frequency) {
    if (!IsSlot(slot) || !buffers[slot]) return;
    EngineLockGuard lock(engineLock);
    // One remembered frequency for the whole engine: the first call reads it from its own
    // buffer and uses it instead of its argument. A failed read leaves it 0 and is retried.
    DWORD hertz = frequency;
    if (rememberedFrequency == 0) {
        buffers[slot]->GetFrequency(&rememberedFrequency);
        hertz = rememberedFrequency;
    }
    buffers[slot]->SetFrequency(ScaledFrequency(hertz));
    if (Stream *stream = SlotStream(*this, slot)) NoteStreamFrequency(*stream, ScaledFrequency(hertz));
    // The call has always yielded its time slice here, lock held: hosts see the same timing as ever.
    Sleep(0);
}

void CSoundPlay::PlayClear() {
    // One hold over all slots: each flag is raised before its buffer goes, and the loops'
    // worker checks a loop's flag under this lock before touching its buffer.
    EngineLockGuard lock(engineLock);
    EndAllFades(*this);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        g_stopFlags[slot].store(1);
        if (buffers[slot]) {
            buffers[slot]->Stop();
            seamlessStarts[slot] = false; // stopped already
            ReleaseSlotBuffer(slot);
        }
        // Each keeps a buffer alive that no slot can reach any more.
        ReleaseSlot3DBuffer(slot);
    }
    for (int mode = 0; mode < kModeCount; ++mode) ReleaseCreatedBuffer(mode);
}

} // namespace orvo
