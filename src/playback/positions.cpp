// Where a slot plays in its sound, and how long the sound is: in milliseconds of the sound's
// own time (frames over the sound's own rate), so PlayPitchDx's frequency changes neither.
// A slot whose whole sound is in its buffer answers from the buffer's play cursor, which is
// what the device plays now, and from the sound's shape as loaded.
//
// These three are the one place where a slot's kind decides how its time is told: a slot whose
// buffer is a stream's ring (a stream slot, or a slot loaded whole while its loop points play
// through the ring) holds only a stretch of its sound, so its stream answers: its refills know
// which frame of the sound the play cursor stands on, and its seek is its decoder's (a slot
// loaded whole and stopped in its ring is set in its own buffer again).
#include <cstdint>

#include "engine/sound_play.h"
#include "playback/streams.h"

namespace orvo {

namespace {

int Milliseconds(uint64_t frames, uint32_t rate) {
    if (rate == 0) return 0;
    const uint64_t ms = frames * 1000 / rate;
    return ms > INT32_MAX ? INT32_MAX : static_cast<int>(ms);
}

// The first frame at or after `ms`.
uint64_t FirstFrameAt(DWORD ms, uint32_t rate) { return (uint64_t{ms} * rate + 999) / 1000; }

// The first frame at or after `ms`, kept inside the sound: its last frame at most.
uint32_t FrameAt(DWORD ms, const SoundShape &shape) {
    const uint64_t frame = FirstFrameAt(ms, shape.rate);
    if (shape.frames == 0) return 0;
    return frame >= shape.frames ? shape.frames - 1 : static_cast<uint32_t>(frame);
}

} // namespace

int CSoundPlay::GetPosition(int slot) {
    if (!IsSlot(slot) || !buffers[slot]) return -1;
    if (Stream *stream = RingStream(*this, slot))
        return Milliseconds(StreamFrameNow(*this, *stream), stream->format.nSamplesPerSec);
    const SoundShape &shape = shapes[slot];
    DWORD playCursor = 0;
    {
        EngineLockGuard lock(engineLock);
        if (FAILED(buffers[slot]->GetCurrentPosition(&playCursor, nullptr))) return -1;
    }
    uint64_t frame = shape.frameBytes ? playCursor / shape.frameBytes : 0;
    if (frame > shape.frames) frame = shape.frames;
    return Milliseconds(frame, shape.rate);
}

int CSoundPlay::SetPosition(int slot, DWORD milliseconds) {
    if (!IsSlot(slot) || !buffers[slot]) return 0;
    if (Stream *stream = RingStream(*this, slot)) {
        bool ringPlays;
        {
            EngineLockGuard lock(engineLock);
            ringPlays = stream->run == StreamRun::Playing;
        }
        if (!stream->wholeSlot || ringPlays) {
            SeekStream(*this, *stream, FirstFrameAt(milliseconds, stream->format.nSamplesPerSec));
            return 1;
        }
        // A whole slot stopped in its seamless loop: its buffer takes its sound back and is
        // set below as any, for the next start that does not restart it (a polled loop's).
        EndRingPlay(*this, *stream);
    }
    const SoundShape &shape = shapes[slot];
    const DWORD bytes = FrameAt(milliseconds, shape) * shape.frameBytes;
    EngineLockGuard lock(engineLock);
    buffers[slot]->SetCurrentPosition(bytes);
    return 1;
}

int CSoundPlay::GetLength(int slot) {
    if (!IsSlot(slot) || !buffers[slot]) return -1;
    // A stream slot's buffer is its ring; a slot loaded whole keeps its shape as loaded.
    Stream *stream = SlotStream(*this, slot);
    if (stream && !stream->wholeSlot) {
        uint64_t frames = 0;
        return StreamLength(*stream, frames) ? Milliseconds(frames, stream->format.nSamplesPerSec) : -1;
    }
    return Milliseconds(shapes[slot].frames, shapes[slot].rate);
}

} // namespace orvo
