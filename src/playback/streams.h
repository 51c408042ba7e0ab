// Stream slots: a slot whose buffer is a ring of about a second, played with DSBPLAY_LOOPING and
// refilled ahead of its play cursor from a decoder by the library's worker. The same ring
// plays the seamless loop (intro, then the loop region for ever) of a slot loaded whole with
// loop points, its decoder reading the kept PCM.
//
// Locks: whoever decodes for a stream holds its decoder lock (the worker for a refill, a
// host's call for a restart from the start), and takes the engine lock only to look at the
// ring and to copy into it, never the other way round; the worker only tries the decoder lock,
// so it never waits for a host's call. Everything marked "engine lock" below is read and
// written under the engine lock; a stream's table entry changes only under the API lock too.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/sound_play.h"
#include "loading/byte_source.h"
#include "loading/decoder.h"
#include "loading/down_mix.h"
#include "loading/working_copy.h"

namespace orvo {

constexpr int kStreamSegments = 64;
// Frames one decode step gives: small enough that a step of every stream in one cycle keeps
// the loops' polls near their interval, large enough to keep well ahead of the cursor.
constexpr uint32_t kStreamStepFrames = 2048;
// The stretches of the sound one decode step may give (a loop jump starts a new one).
constexpr int kStreamStepPieces = 8;

// Where a stretch of the ring's queued bytes comes from in the sound: frames from
// `firstFrame` on, which, while a loop plays, run from the loop end on into the loop start.
struct StreamSegment {
    uint64_t firstFrame;
    uint32_t bytes;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // 0: no loop
    // Silence that stands before `firstFrame` (a refill that fell behind): the position holds there.
    bool still = false;

    // The frame `offset` frames after the first.
    uint64_t Frame(uint64_t offset) const {
        if (still) return firstFrame;
        const uint64_t frame = firstFrame + offset;
        if (loopEnd <= loopStart || frame < loopEnd) return frame;
        return loopStart + (frame - loopEnd) % (loopEnd - loopStart);
    }
};

enum class StreamRun : int32_t {
    Stopped, // loaded, or stopped by the host: the ring keeps its place
    Playing, // the ring plays and the worker refills it
    Ended,   // the last frame has been heard and the buffer is stopped
};

struct Stream {
    Stream();
    ~Stream();
    Stream(const Stream &) = delete;
    Stream &operator=(const Stream &) = delete;

    // Fixed once the stream is in its slot.
    int32_t slot = 0;
    IDirectSoundBuffer8 *buffer = nullptr; // the slot's; holds no reference of its own
    uint32_t generation = 0;               // the slot's buffer generation it belongs to
    WAVEFORMATEX format{};                 // what the ring plays
    uint32_t frameBytes = 0;
    uint32_t ringBytes = 0;
    uint8_t silence = 0;
    // A slot loaded whole whose seamless loop plays through the ring: its buffer is the whole
    // sound, so the ring's bytes are put back (from `pcm`) before it plays any other way.
    bool wholeSlot = false;

    // The source side: only the holder of the decoder lock touches it.
    CRITICAL_SECTION decoderLock;
    std::vector<uint8_t> ownedBytes; // the host's bytes, copied, for a stream from memory
    loading::WorkingCopy pcm;        // a whole slot's sound, as its buffer holds it
    std::unique_ptr<loading::ByteSource> source;
    std::unique_ptr<loading::Decoder> decoder;
    std::unique_ptr<loading::DownMix> mix; // when the slot plays fewer channels than decoded
    std::vector<uint8_t> decoded;          // one step of decoded frames before the down-mix
    std::vector<uint8_t> block;            // one step of frames as the ring plays them
    uint64_t nextFrame = 0;                // the frame of the sound the decoder gives next
    uint64_t length = 0;                   // frames, when the decoder could tell
    bool lengthKnown = false;
    loading::LoopPoints marked; // as the file marks them (judged against the length in use)
    // Frames decoded into `block` that a refill could not write (its Lock failed): the next
    // refill writes them before it decodes more; a restart drops them. `pendingDone`: the
    // sound's last frame is among them.
    uint32_t pendingBytes = 0;
    StreamSegment pendingSegments[kStreamStepPieces]{};
    int pendingSegmentCount = 0;
    bool pendingDone = false;

    // Engine lock.
    StreamRun run = StreamRun::Stopped;
    bool seamless = false;      // loops: the decoder runs on from the loop end into the loop start
    bool polled = false;        // in the worker's list
    bool detached = false;      // its slot let it go: the worker frees it
    bool restartWanted = false; // a loop poll found it ended: the worker restarts it
    bool atStart = false;       // the ring holds the sound from its first frame, not yet played
    bool ringDirty = false;     // a whole slot's buffer holds ring bytes, not the sound
    bool decoderDone = false;   // the last frame is in the ring (or the sound cannot go on)
    uint32_t writeOffset = 0;   // where the next bytes go
    uint32_t queued = 0;        // bytes ahead of the play cursor not heard yet
    uint32_t lastPlay = 0;      // the play cursor at the last look
    DWORD lastTick = 0;
    DWORD frequency = 0; // as last set, for how far the cursor may have run meanwhile
    StreamSegment segments[kStreamSegments]{};
    int segmentCount = 0;
    uint32_t underruns = 0;
    // The buffer was lost (DSERR_BUFFERLOST): the worker restores it and refills the ring from
    // the frame that was playing.
    bool lost = false;
};

struct StreamSet {
    // Each slot's stream. API lock and engine lock.
    Stream *bySlot[kSlotCount] = {};
    // The streams the worker polls: appended by hand-overs and by loop polls, compacted by
    // the worker, all under the engine lock. The worker's cycle reads the first `inCycle`
    // entries without it; a stream let go past those is freed at once, the others by the
    // worker at the cycle's end. So the list holds at most the streams of the slots (one each)
    // and those let go among the cycle's entries (at most a slot count): never more than its room.
    Stream *active[2 * kSlotCount] = {};
    int activeCount = 0;
    int inCycle = 0;
    // Where the worker's next cycle starts in the list, so every stream gets its turn.
    int nextTurn = 0;
    // Refills that fell behind the play cursor, every stream's; for the tests and the benchmarks.
    std::atomic<uint32_t> underruns{0};
};

// The slot's stream, or null. Under the API lock or the engine lock.
inline Stream *SlotStream(const CSoundPlay &engine, int slot) {
    return engine.streams && IsSlot(slot) ? engine.streams->bySlot[slot] : nullptr;
}
// The slot's stream when its ring is what the slot plays now: a stream slot's always, a whole
// slot's while its seamless loop has the buffer. Under the API lock or the engine lock.
inline Stream *RingStream(const CSoundPlay &engine, int slot) {
    Stream *stream = SlotStream(engine, slot);
    return stream && (!stream->wholeSlot || stream->ringDirty) ? stream : nullptr;
}

// The stream loaders' operation (LoadStreamDx, LoadStreamMemoryDx). The caller holds the API lock.
HRESULT LoadStream(CSoundPlay &engine, const loading::SoundOrigin &origin, int slot, int mode);

// After a whole load of the slot: keeps `pcm` for the seamless loop with `loop` (usable, in
// frames of the buffer's sound). False, and nothing kept, when memory is short.
bool KeepWholeSlotLoop(CSoundPlay &engine, int slot, const WAVEFORMATEX &format, loading::WorkingCopy pcm,
                       uint32_t dataLength, const loading::LoopPoints &loop);

// Plays the slot's stream from its start, once or (seamless) for ever with its loop region.
// 1 when it plays. The caller holds the API lock and not the engine lock.
int PlayStream(CSoundPlay &engine, Stream &stream, bool seamless);

// Before a whole slot with a kept loop plays any other way: its buffer gets its sound back,
// its cursor at the frame the ring stood at (0 once the ring has ended). False when the
// device refused the write (the slot then plays nothing until a start that needs its sound
// succeeds). The caller holds the API lock and not the engine lock.
bool EndRingPlay(CSoundPlay &engine, Stream &stream);

// Engine lock held. The buffer of a slot loaded whole with loop points was lost: it is
// restored and given its sound again from what the library keeps. False for any other slot
// (its sound is not kept: it plays nothing until loaded again) or when the device refuses.
bool RestoreWholeSlot(CSoundPlay &engine, int slot);
// Engine lock held. The host stopped the slot (PlayStopDx, PlayStopLoopDx, a fade's stop).
void NoteStreamStopped(Stream &stream);
// Engine lock held. The slot's frequency was set.
void NoteStreamFrequency(Stream &stream, DWORD frequency);
// Engine lock held, on the worker. A polled loop of the slot found it not playing: a stream
// that was stopped plays on from where it stopped, one that ended starts again from the
// start. False when the slot's buffer is not a stream's ring (the loop plays it as ever).
bool LoopPollStream(CSoundPlay &engine, int slot);
// Engine lock held. The slot's buffer is about to be released: its stream stops and goes.
void DetachSlotStream(CSoundPlay &engine, int slot);

// Streams' refills as one kind of the worker's work (src/playback/worker.h). The poll runs on
// the worker without the engine lock held and returns the milliseconds until it next wants to
// run; the question runs under the engine lock; the free runs at teardown, after the worker
// has ended.
DWORD PollStreams(CSoundPlay &engine);
bool StreamsHaveWork(const CSoundPlay &engine);
extern const struct WorkKind kStreamWork;
void FreeStreams(CSoundPlay &engine);

// Positions and lengths of a slot whose ring is what it plays, in frames of its sound. The
// caller holds the API lock and neither the decoder lock nor the engine lock.
// The frame heard now (0 once the stream has ended, as a buffer that played to its end).
uint64_t StreamFrameNow(CSoundPlay &engine, const Stream &stream);
// The sound's length, when the file states it or the decoder has reached its end.
bool StreamLength(Stream &stream, uint64_t &frames);
// The next frame played is `frame` (kept inside a known length): the ring is refilled from
// there; a playing stream plays on from it, a stopped one waits there. False when the decoder
// cannot seek there; then the stream holds silence and ends.
bool SeekStream(CSoundPlay &engine, Stream &stream, uint64_t frame);

// The frame after the last one queued: what a cursor past everything queued waits for.
// Engine lock held.
inline uint64_t FrameAfterQueued(const Stream &stream) {
    if (stream.segmentCount == 0) return 0;
    const StreamSegment &last = stream.segments[stream.segmentCount - 1];
    return last.Frame(last.bytes / stream.frameBytes);
}

// The frame of the sound under the play cursor, as the ring's queued bytes say (the first
// queued stretch starts at the cursor of the last look); engine lock held.
inline uint64_t StreamFrameAtCursor(const Stream &stream, uint32_t playCursor) {
    if (stream.ringBytes == 0 || playCursor >= stream.ringBytes)
        return stream.segmentCount > 0 ? stream.segments[0].firstFrame : 0;
    uint32_t into =
        playCursor >= stream.lastPlay ? playCursor - stream.lastPlay : playCursor + stream.ringBytes - stream.lastPlay;
    for (int i = 0; i < stream.segmentCount; ++i) {
        const StreamSegment &segment = stream.segments[i];
        if (into < segment.bytes) return segment.Frame(into / stream.frameBytes);
        into -= segment.bytes;
    }
    return FrameAfterQueued(stream); // past the queued: the next to come
}

} // namespace orvo
