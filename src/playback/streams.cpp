// Stream slots' refills, run by the library's worker, and the stream side of the slot
// controls. The ring's bookkeeping: the bytes from the play cursor to `writeOffset` are queued
// sound; the rest of the ring, from `writeOffset` round to the play cursor, is free and holds
// silence, so a refill that falls behind, and the end of the sound, play silence and never
// stale bytes. Each refill writes the next frames at `writeOffset` and silences what the
// cursor has played since the last look (the far end of the free stretch).
#include "playback/streams.h"

#include <cstring>
#include <new>

#include "engine/state.h"
#include "loading/silence.h"
#include "playback/worker.h"

namespace orvo {

namespace {

constexpr uint32_t kStepFrames = kStreamStepFrames;
// The worker's wake-up while every stream is topped up: a fraction of the ring's length, so
// a late wake still finds most of the ring queued.
constexpr DWORD kTopUpInterval = 20; // ms
// A restart queues a quarter of the ring before Play, in whole frames; the worker fills the rest.
uint32_t RestartLead(const Stream &stream) { return stream.ringBytes / 4 / stream.frameBytes * stream.frameBytes; }

uint32_t Gap(uint32_t from, uint32_t to, uint32_t ring) { return to >= from ? to - from : to + ring - from; }

StreamSet *Set(const CSoundPlay &engine) { return engine.streams; }

// A stream leaves the worker's list when it needs no refills: stopped, ended or let go.
bool NeedsPolls(const Stream &stream) {
    return stream.detached || stream.restartWanted || stream.run == StreamRun::Playing;
}

// The loop region in play for a stream that loops: the marked one when it fits the stated
// length, or (the length unknown) until the end shows it does not; none: the whole sound.
loading::LoopPoints LoopInPlay(const Stream &stream) {
    if (stream.lengthKnown) return loading::UsableLoop(stream.marked, stream.length);
    if (!stream.marked.present || stream.marked.start >= stream.marked.end) return {};
    return stream.marked;
}

// Frames decoded in a row that follow each other in the sound: a loop jump starts a new one.
struct Piece {
    uint64_t firstFrame;
    size_t frames;
    uint64_t loopStart, loopEnd; // the loop in play (the whole sound: 0 and its length), or 0 and 0
};
constexpr int kMaxPieces = kStreamStepPieces;

struct Decoded {
    Piece pieces[kMaxPieces];
    int pieceCount = 0;
};

// Decodes up to `maxFrames` frames as the ring plays them into `to`, following the loop when
// the stream loops, and notes in `out` which frames of the sound they are. Holds the decoder
// lock, not the engine lock. Sets `done` at the sound's end (or a fault that ends it) for a
// stream that does not loop.
size_t DecodeFrames(Stream &stream, bool seamless, uint8_t *to, size_t maxFrames, bool &done, Decoded &out) {
    size_t total = 0;
    int emptyTurns = 0; // a sound that gives nothing from its start would spin for ever
    while (total < maxFrames && !done) {
        const loading::LoopPoints loop = seamless ? LoopInPlay(stream) : loading::LoopPoints{};
        size_t want = maxFrames - total;
        if (loop.present && stream.nextFrame < loop.end && loop.end - stream.nextFrame < want)
            want = static_cast<size_t>(loop.end - stream.nextFrame);
        size_t got = 0;
        if (!loop.present || stream.nextFrame < loop.end) {
            uint8_t *target = stream.mix ? stream.decoded.data() : to + total * stream.frameBytes;
            const size_t fit = stream.mix ? stream.decoded.size() / stream.decoder->Format().BytesPerFrame() : want;
            if (want > fit) want = fit;
            if (!stream.decoder->Decode(target, want, got).ok()) {
                got = 0;
                emptyTurns = 1; // damaged: the sound cannot go on
            }
            if (stream.mix && got > 0)
                stream.mix->Mix(target, to + total * stream.frameBytes, got, stream.format.wBitsPerSample / 8u);
        }
        if (got > 0) {
            uint64_t loopStart = 0, loopEnd = 0;
            if (seamless) {
                loopStart = loop.present ? loop.start : 0;
                loopEnd = loop.present ? loop.end : stream.lengthKnown ? stream.length : 0;
            }
            Piece *last = out.pieceCount > 0 ? &out.pieces[out.pieceCount - 1] : nullptr;
            if (last && last->firstFrame + last->frames == stream.nextFrame && last->loopStart == loopStart &&
                last->loopEnd == loopEnd)
                last->frames += got;
            else
                out.pieces[out.pieceCount++] = {stream.nextFrame, got, loopStart, loopEnd};
            total += got;
            stream.nextFrame += got;
            emptyTurns = 0;
            continue;
        }
        // The loop end or the sound's end; a sound that states no length has told it now.
        if (emptyTurns == 0 && !stream.lengthKnown && (!loop.present || stream.nextFrame < loop.end)) {
            stream.length = stream.nextFrame;
            stream.lengthKnown = true;
        }
        if (!seamless || ++emptyTurns > 1) {
            done = true;
            break;
        }
        uint64_t back = loop.present ? loop.start : 0;
        if (loop.present && stream.nextFrame < loop.end) {
            // The sound ended before the marked end: the points lie outside it.
            stream.marked = {};
            back = 0;
        }
        if (!stream.decoder->Seek(back)) {
            done = true;
            break;
        }
        stream.nextFrame = back;
        if (out.pieceCount == kMaxPieces) break; // the next piece waits for the next step
    }
    return total;
}

void AddSegment(Stream &stream, const StreamSegment &piece) {
    if (piece.bytes == 0) return;
    if (stream.segmentCount > 0) {
        StreamSegment &last = stream.segments[stream.segmentCount - 1];
        const bool follows = !last.still && !piece.still && last.loopStart == piece.loopStart &&
                             last.loopEnd == piece.loopEnd &&
                             last.Frame(last.bytes / stream.frameBytes) == piece.firstFrame;
        if (follows || stream.segmentCount == kStreamSegments) {
            last.bytes += piece.bytes; // it follows on, or no room is left: the position stays near
            return;
        }
    }
    stream.segments[stream.segmentCount++] = piece;
}

StreamSegment Segment(const Stream &stream, const Piece &piece) {
    return {piece.firstFrame, static_cast<uint32_t>(piece.frames * stream.frameBytes), piece.loopStart, piece.loopEnd};
}

void DropHeard(Stream &stream, uint32_t bytes) {
    int first = 0;
    while (bytes > 0 && first < stream.segmentCount) {
        StreamSegment &segment = stream.segments[first];
        const uint32_t taken = bytes < segment.bytes ? bytes : segment.bytes;
        segment.firstFrame = segment.Frame(taken / stream.frameBytes);
        segment.bytes -= taken;
        bytes -= taken;
        if (segment.bytes == 0) ++first;
    }
    if (first > 0) {
        std::memmove(stream.segments, stream.segments + first, sizeof(StreamSegment) * (stream.segmentCount - first));
        stream.segmentCount -= first;
    }
}

// Copies `data` (of `dataBytes`) into the ring at `offset` and silences [offset + silenceFrom,
// offset + length). Engine lock held. A failure (of the Lock) has written nothing.
HRESULT WriteRing(Stream &stream, uint32_t offset, uint32_t length, const uint8_t *data, uint32_t dataBytes,
                  uint32_t silenceFrom) {
    if (length == 0) return DS_OK;
    void *part1 = nullptr;
    void *part2 = nullptr;
    DWORD bytes1 = 0;
    DWORD bytes2 = 0;
    const HRESULT locked = stream.buffer->Lock(offset, length, &part1, &bytes1, &part2, &bytes2, 0);
    if (FAILED(locked)) return locked;
    if (!part1) return E_FAIL;
    auto fill = [&](uint32_t at, uint8_t *region, uint32_t regionBytes) {
        const uint32_t copied = dataBytes > at ? (dataBytes - at < regionBytes ? dataBytes - at : regionBytes) : 0;
        if (copied > 0) std::memcpy(region, data + at, copied);
        uint32_t quiet = silenceFrom > at ? silenceFrom - at : 0;
        if (quiet < copied) quiet = copied;
        if (quiet < regionBytes) std::memset(region + quiet, stream.silence, regionBytes - quiet);
    };
    fill(0, static_cast<uint8_t *>(part1), bytes1);
    if (part2) fill(bytes1, static_cast<uint8_t *>(part2), bytes2);
    stream.buffer->Unlock(part1, bytes1, part2, bytes2);
    return DS_OK;
}

// The whole ring written from its start: a lost buffer is restored first, since nothing of
// what it held is kept. Engine lock held.
HRESULT WriteWholeRing(Stream &stream, const uint8_t *data, uint32_t dataBytes) {
    HRESULT written = WriteRing(stream, 0, stream.ringBytes, data, dataBytes, dataBytes);
    if (written == DSERR_BUFFERLOST && SUCCEEDED(stream.buffer->Restore()))
        written = WriteRing(stream, 0, stream.ringBytes, data, dataBytes, dataBytes);
    return written;
}

void ClearPending(Stream &stream) {
    stream.pendingBytes = 0;
    stream.pendingSegmentCount = 0;
    stream.pendingDone = false;
}

// The frame of the sound that the ring's next bytes hold. Decoder lock held.
uint64_t ComingFrame(const Stream &stream) {
    return stream.pendingSegmentCount > 0 ? stream.pendingSegments[0].firstFrame : stream.nextFrame;
}

// Whether the stream's slot still has the buffer it was made with. Engine lock held.
bool StillInSlot(const CSoundPlay &engine, const Stream &stream) {
    return !stream.detached && engine.bufferGenerations[stream.slot] == stream.generation;
}

// A restart that a stop took back: the sound had ended, and the decoder has moved since, so a
// later start plays it from its start again.
bool Abandon(Stream &stream) {
    stream.run = StreamRun::Ended;
    return false;
}

// A restart whose ring could not be written or played: the stream stops with nothing queued,
// as one that has ended (a polled loop asks for the restart again). Engine lock held.
bool Halt(Stream &stream) {
    stream.buffer->Stop();
    stream.run = StreamRun::Ended;
    stream.queued = 0;
    stream.segmentCount = 0;
    stream.decoderDone = true;
    stream.atStart = false;
    stream.ringDirty = stream.wholeSlot; // what the buffer holds is not known now
    stream.restartWanted = false;
    return false;
}

// A refill's write that failed: nothing was written and nothing of the bookkeeping changes,
// so the next cycle tries again; a lost buffer is restored there. Engine lock held.
template <typename Result> Result Unwritten(Stream &stream, HRESULT failure, Result result) {
    if (failure == DSERR_BUFFERLOST) stream.lost = true;
    return result;
}

// Whether the buffer says it is lost. Engine lock held.
bool BufferLost(Stream &stream) {
    DWORD status = 0;
    const HRESULT asked = stream.buffer->GetStatus(&status);
    return asked == DSERR_BUFFERLOST || (SUCCEEDED(asked) && (status & DSBSTATUS_BUFFERLOST));
}

// Restarts the stream at frame `from` of the sound: `lead` bytes decoded (outside the engine
// lock), then, under it, the ring rewritten from its start and, with `play`, played; without
// it the stream waits there, stopped. The decoder lock is held. The worker's restarts are
// made outside the engine lock, so a host's stop may come between: the one a loop poll asked
// for is then taken back, and a restored buffer's refill waits, stopped, where it was.
enum class RestartBy { Host, LoopPoll, Restore };
bool RestartAt(CSoundPlay &engine, Stream &stream, uint64_t from, bool seamless, bool play, uint32_t lead,
               RestartBy by = RestartBy::Host) {
    bool done = true; // a sound that cannot go back there has nothing more to give
    size_t frames = 0;
    ClearPending(stream); // frames from where the decoder was
    std::vector<uint8_t> first;
    std::vector<Piece> pieces;
    if (stream.decoder->Seek(from)) {
        done = false;
        stream.nextFrame = from;
        try {
            first.resize(lead);
        } catch (...) {
            return false;
        }
        while (frames * stream.frameBytes < lead && !done) {
            const size_t room = lead / stream.frameBytes - frames;
            const size_t step = room < kStepFrames ? room : kStepFrames;
            Decoded decoded;
            const size_t got =
                DecodeFrames(stream, seamless, first.data() + frames * stream.frameBytes, step, done, decoded);
            frames += got;
            pieces.insert(pieces.end(), decoded.pieces, decoded.pieces + decoded.pieceCount);
            if (got == 0) break;
        }
    }
    const auto bytes = static_cast<uint32_t>(frames * stream.frameBytes);
    EngineLockGuard lock(engine.engineLock);
    if (!StillInSlot(engine, stream)) return false;
    if (by == RestartBy::LoopPoll && !stream.restartWanted) return Abandon(stream);
    if (by == RestartBy::Restore && stream.run != StreamRun::Playing) play = false;
    stream.buffer->Stop();
    if (FAILED(WriteWholeRing(stream, first.data(), bytes))) return Halt(stream);
    stream.lost = false;
    stream.writeOffset = bytes % stream.ringBytes;
    stream.queued = bytes;
    stream.segmentCount = 0;
    for (const Piece &piece : pieces) AddSegment(stream, Segment(stream, piece));
    stream.decoderDone = done;
    stream.lastPlay = 0;
    stream.lastTick = GetTickCount();
    stream.atStart = false;
    stream.ringDirty = stream.wholeSlot;
    stream.seamless = seamless;
    stream.restartWanted = false;
    stream.buffer->SetCurrentPosition(0);
    if (!play) {
        stream.run = StreamRun::Stopped;
        return true;
    }
    const HRESULT played = stream.buffer->Play(0, 0, DSBPLAY_LOOPING);
    if (played == DSERR_BUFFERLOST)
        stream.lost = true; // lost since the write: the worker restores it and refills
    else if (FAILED(played))
        return Halt(stream);
    stream.run = StreamRun::Playing;
    return true;
}

bool RestartFromStart(CSoundPlay &engine, Stream &stream, bool seamless, uint32_t lead,
                      RestartBy by = RestartBy::Host) {
    return RestartAt(engine, stream, 0, seamless, true, lead, by);
}

// How far the cursor ran since the last look, from the cursor and, for a wrap the cursor
// cannot show, from the time. Engine lock held.
uint32_t HeardSinceLastLook(const Stream &stream, uint32_t play, DWORD now) {
    const uint32_t moved = Gap(stream.lastPlay, play, stream.ringBytes);
    const uint64_t elapsed = now - stream.lastTick;
    const uint64_t byTime = elapsed * stream.frequency / 1000u * stream.frameBytes;
    // A wait longer than the ring: the cursor has run past everything queued.
    if (byTime >= stream.ringBytes) return stream.ringBytes;
    return moved;
}

enum class Step { Idle, More, Drop };

// One refill of one stream; the decoder lock is held, the engine lock not.
Step Refill(CSoundPlay &engine, Stream &stream) {
    uint32_t writeAt = 0;
    uint32_t room = 0;
    bool seamless;
    bool restart;
    bool restore = false;
    uint64_t restoreAt = 0;
    {
        EngineLockGuard lock(engine.engineLock);
        if (!StillInSlot(engine, stream)) return Step::Drop;
        seamless = stream.seamless;
        restart = stream.restartWanted;
        DWORD play = 0;
        DWORD write = 0;
        bool cursorRead = false;
        if (!restart) {
            if (stream.run != StreamRun::Playing) return Step::Drop;
            cursorRead = SUCCEEDED(stream.buffer->GetCurrentPosition(&play, &write));
            // A lost buffer stops playing: a cursor that has not moved may be one.
            if (!stream.lost && (!cursorRead || play == stream.lastPlay)) stream.lost = BufferLost(stream);
            if (stream.lost) {
                // Nothing the ring held is kept: restored, it is filled again from the frame
                // that was playing (a failed Restore is tried again next cycle).
                if (FAILED(stream.buffer->Restore())) return Step::Idle;
                restore = true;
                restoreAt = StreamFrameAtCursor(stream, cursorRead ? play : stream.lastPlay);
            }
        }
        if (!restart && !restore) {
            if (!cursorRead || play >= stream.ringBytes) return Step::Idle;
            const DWORD now = GetTickCount();
            const uint32_t heard = HeardSinceLastLook(stream, play, now);
            const uint32_t mixing = Gap(play, write < stream.ringBytes ? write : play, stream.ringBytes);
            if (stream.decoderDone && heard >= stream.queued) {
                // The last frame has been heard: what plays now is the silence after it.
                stream.buffer->Stop();
                stream.run = StreamRun::Ended;
                stream.queued = 0;
                stream.segmentCount = 0;
                return Step::Drop;
            }
            if (!stream.decoderDone && (heard >= stream.queued || stream.queued - heard < mixing)) {
                // Fell behind: the cursor plays the ring's silence. The frames go on from just
                // past the part the device is mixing, with the rest of the ring silenced.
                const uint32_t lead = mixing > stream.frameBytes ? mixing : stream.frameBytes;
                const uint32_t resume = (play + lead) % stream.ringBytes;
                const HRESULT silenced = WriteRing(stream, resume, stream.ringBytes - lead, nullptr, 0, 0);
                if (FAILED(silenced)) return Unwritten(stream, silenced, Step::Idle);
                ++stream.underruns;
                ++Set(engine)->underruns;
                stream.writeOffset = resume;
                stream.queued = lead;
                stream.segmentCount = 0;
                // The part being mixed is silence before the frames to come: the position
                // holds there meanwhile, never stepping back.
                AddSegment(stream, {ComingFrame(stream), lead, 0, 0, true});
            } else {
                // Silence what was heard since the last look: the far end of the free stretch.
                if (heard > 0) {
                    const HRESULT silenced =
                        WriteRing(stream, (play + stream.ringBytes - heard) % stream.ringBytes, heard, nullptr, 0, 0);
                    if (FAILED(silenced)) return Unwritten(stream, silenced, Step::Idle);
                }
                stream.queued -= heard;
                DropHeard(stream, heard);
            }
            stream.lastPlay = play;
            stream.lastTick = now;
            room = stream.ringBytes - stream.queued;
            // A frame short of full, so that a full ring and an empty one never look alike.
            room = room > stream.frameBytes ? room - stream.frameBytes : 0;
            room -= room % stream.frameBytes;
            writeAt = stream.writeOffset;
            if (stream.decoderDone || room < stream.frameBytes || stream.pendingBytes > room) return Step::Idle;
        }
    }
    // The restart a loop poll asked for, or the refill of a restored buffer.
    if (restart) {
        const bool restarted =
            RestartFromStart(engine, stream, seamless, RestartLead(stream), RestartBy::LoopPoll);
        return restarted ? Step::More : Step::Drop;
    }
    if (restore) {
        const bool restarted =
            RestartAt(engine, stream, restoreAt, seamless, true, RestartLead(stream), RestartBy::Restore);
        return restarted ? Step::More : Step::Drop;
    }

    // Decoded outside the engine lock, into the stream's own block, unless the block still
    // holds frames that an earlier write could not put in the ring.
    if (stream.pendingBytes == 0) {
        size_t want = room / stream.frameBytes;
        if (want > kStepFrames) want = kStepFrames;
        bool done = false;
        Decoded decoded;
        const size_t frames = DecodeFrames(stream, seamless, stream.block.data(), want, done, decoded);
        stream.pendingBytes = static_cast<uint32_t>(frames * stream.frameBytes);
        for (int i = 0; i < decoded.pieceCount; ++i) stream.pendingSegments[i] = Segment(stream, decoded.pieces[i]);
        stream.pendingSegmentCount = decoded.pieceCount;
        stream.pendingDone = done;
    }
    const uint32_t bytes = stream.pendingBytes;
    const bool done = stream.pendingDone;

    EngineLockGuard lock(engine.engineLock);
    if (!StillInSlot(engine, stream)) return Step::Drop;
    if (stream.run != StreamRun::Playing || stream.restartWanted) return Step::Idle;
    // The cursor only moved on meanwhile, so the stretch found free above still is.
    if (bytes > 0) {
        const HRESULT written = WriteRing(stream, writeAt, bytes, stream.block.data(), bytes, bytes);
        if (FAILED(written)) return Unwritten(stream, written, Step::Idle); // the block waits for the next cycle
        stream.writeOffset = (writeAt + bytes) % stream.ringBytes;
        stream.queued += bytes;
        for (int i = 0; i < stream.pendingSegmentCount; ++i) AddSegment(stream, stream.pendingSegments[i]);
    }
    ClearPending(stream);
    if (done) stream.decoderDone = true;
    return !done && room - bytes >= stream.frameBytes * kStepFrames ? Step::More : Step::Idle;
}

// Frees a stream its slot let go; nothing else refers to it.
void FreeStream(Stream *stream) { delete stream; }

constexpr int kListRoom = static_cast<int>(sizeof(StreamSet::active) / sizeof(StreamSet::active[0]));

// Whether the worker's list takes the stream: always, by the list's bound (StreamSet::active);
// checked all the same, so that no call sequence can write past it. Engine lock held.
bool ListTakes(const StreamSet &set, const Stream &stream) { return stream.polled || set.activeCount < kListRoom; }

// Under the engine lock; the worker is running (a hand-over or the worker itself).
bool AddToWorker(StreamSet &set, Stream &stream) {
    if (!ListTakes(set, stream)) return false;
    if (stream.polled) return true;
    stream.polled = true;
    set.active[set.activeCount++] = &stream;
    return true;
}

// Plays the ring from its start, where the caller has put its cursor; false when the buffer
// refuses. A lost one plays once the worker has restored it. Engine lock held.
bool PlayRingFromStart(Stream &stream) {
    const HRESULT played = stream.buffer->Play(0, 0, DSBPLAY_LOOPING);
    if (FAILED(played) && played != DSERR_BUFFERLOST) return false;
    if (played == DSERR_BUFFERLOST) stream.lost = true;
    stream.run = StreamRun::Playing;
    stream.atStart = false;
    stream.lastPlay = 0;
    stream.lastTick = GetTickCount();
    return true;
}

struct PreparedStart {
    Stream *stream;
    bool started = false;
};

// Under the engine lock, with a worker sure to poll: the prepared ring starts playing.
void StartPreparedStream(CSoundPlay &engine, void *context) {
    PreparedStart &start = *static_cast<PreparedStart *>(context);
    Stream &stream = *start.stream;
    if (!StillInSlot(engine, stream) || !AddToWorker(*Set(engine), stream)) return;
    start.started = PlayRingFromStart(stream);
}

} // namespace

Stream::Stream() { InitializeCriticalSection(&decoderLock); }
Stream::~Stream() {
    decoder.reset(); // before the source it reads
    source.reset();
    DeleteCriticalSection(&decoderLock);
}

int PlayStream(CSoundPlay &engine, Stream &stream, bool seamless) {
    // The ring is made ready stopped, and plays only once a worker is sure to refill it: a
    // start that cannot have one is never heard, not even for a moment.
    EnterCriticalSection(&stream.decoderLock);
    bool fresh;
    {
        EngineLockGuard lock(engine.engineLock);
        // The ring as loaded holds the sound's start; a seamless start may use it only when
        // the loop does not jump inside what is queued.
        const loading::LoopPoints loop = LoopInPlay(stream);
        const uint64_t queuedFrames = stream.queued / stream.frameBytes;
        fresh = stream.atStart && (!seamless || (!stream.decoderDone && (!loop.present || queuedFrames <= loop.end)));
        if (fresh) {
            stream.buffer->Stop();
            stream.buffer->SetCurrentPosition(0);
            stream.seamless = seamless;
        }
    }
    const bool ready = fresh || RestartAt(engine, stream, 0, seamless, false, RestartLead(stream));
    LeaveCriticalSection(&stream.decoderLock);
    if (!ready) return 0;
    PreparedStart start{&stream};
    return HandToWorker(engine, kStreamWork, StartPreparedStream, &start) && start.started ? 1 : 0;
}

bool EndRingPlay(CSoundPlay &engine, Stream &stream) {
    EngineLockGuard lock(engine.engineLock);
    if (!stream.wholeSlot || !stream.ringDirty || !StillInSlot(engine, stream)) return true;
    stream.buffer->Stop();
    // The sound goes on from the frame the ring stood at (where the host stopped or put it),
    // as a buffer that holds its whole sound keeps its place; an ended ring is back at 0.
    DWORD play = 0;
    uint64_t frame = 0;
    if (stream.run != StreamRun::Ended && SUCCEEDED(stream.buffer->GetCurrentPosition(&play, nullptr)))
        frame = StreamFrameAtCursor(stream, play);
    stream.run = StreamRun::Stopped;
    // Not written (a failed Lock): the next start that needs the sound tries again.
    if (FAILED(WriteWholeRing(stream, stream.pcm.data(), static_cast<uint32_t>(stream.pcm.size())))) return false;
    stream.ringDirty = false;
    stream.buffer->SetCurrentPosition(frame < stream.length ? static_cast<DWORD>(frame * stream.frameBytes) : 0);
    return true;
}

bool RestoreWholeSlot(CSoundPlay &engine, int slot) {
    Stream *stream = SlotStream(engine, slot);
    if (!stream || !stream->wholeSlot || !StillInSlot(engine, *stream)) return false;
    if (FAILED(stream->buffer->Restore())) return false;
    stream->run = StreamRun::Stopped;
    stream->ringDirty = true; // until its sound is back
    if (FAILED(WriteWholeRing(*stream, stream->pcm.data(), static_cast<uint32_t>(stream->pcm.size())))) return false;
    stream->ringDirty = false;
    return true;
}

void NoteStreamStopped(Stream &stream) {
    if (stream.run == StreamRun::Playing) stream.run = StreamRun::Stopped;
    stream.restartWanted = false; // a loop poll's restart not yet made is taken back
}

void NoteStreamFrequency(Stream &stream, DWORD frequency) {
    if (frequency > 0) stream.frequency = frequency;
}

bool LoopPollStream(CSoundPlay &engine, int slot) {
    Stream *stream = RingStream(engine, slot);
    if (!stream) return false;
    if (stream->run == StreamRun::Playing || stream->restartWanted) return true;
    // Whatever stops it from playing now, the loop's next poll tries again.
    if (!ListTakes(*Set(engine), *stream)) return true;
    if (stream->atStart) {
        // The ring holds the sound's start as loaded.
        stream->buffer->SetCurrentPosition(0);
        stream->seamless = false;
        if (!PlayRingFromStart(*stream)) return true;
    } else if (stream->run == StreamRun::Stopped && !stream->wholeSlot) {
        // Stopped by the host: on from where it stopped, as a stopped buffer plays on.
        const HRESULT played = stream->buffer->Play(0, 0, DSBPLAY_LOOPING);
        if (FAILED(played) && played != DSERR_BUFFERLOST) return true;
        if (played == DSERR_BUFFERLOST) stream->lost = true;
        stream->run = StreamRun::Playing;
        stream->lastTick = GetTickCount();
    } else {
        stream->restartWanted = true;
    }
    AddToWorker(*Set(engine), *stream);
    MarkWorkDue(engine, kStreamWork);
    return true;
}

void DetachSlotStream(CSoundPlay &engine, int slot) {
    StreamSet *set = Set(engine);
    if (!set || !IsSlot(slot) || !set->bySlot[slot]) return;
    Stream *stream = set->bySlot[slot];
    set->bySlot[slot] = nullptr;
    // The ring plays with DSBPLAY_LOOPING, and another reference may keep the buffer alive.
    if (engine.buffers[slot] == stream->buffer && engine.bufferGenerations[slot] == stream->generation)
        stream->buffer->Stop();
    stream->run = StreamRun::Stopped;
    if (stream->polled) {
        // Listed past the entries the worker's cycle reads: nothing else refers to it.
        for (int i = set->inCycle; i < set->activeCount; ++i) {
            if (set->active[i] != stream) continue;
            for (int j = i + 1; j < set->activeCount; ++j) set->active[j - 1] = set->active[j];
            --set->activeCount;
            FreeStream(stream);
            return;
        }
        stream->detached = true; // the worker may be decoding for it: it frees it
        return;
    }
    FreeStream(stream);
}

uint64_t StreamFrameNow(CSoundPlay &engine, const Stream &stream) {
    EngineLockGuard lock(engine.engineLock);
    if (stream.run == StreamRun::Ended) return 0; // as a buffer that played to its end
    DWORD play = 0;
    if (FAILED(stream.buffer->GetCurrentPosition(&play, nullptr))) play = stream.lastPlay;
    // A cursor that has run past everything queued (round the ring, perhaps, while a refill
    // is late) plays silence before the next frame to come: the position waits there.
    // A lost buffer's cursor stands where the sound stopped, and plays on from there.
    if (stream.run == StreamRun::Playing && !stream.lost &&
        HeardSinceLastLook(stream, play, GetTickCount()) >= stream.queued)
        return FrameAfterQueued(stream);
    return StreamFrameAtCursor(stream, play);
}

bool StreamLength(Stream &stream, uint64_t &frames) {
    EnterCriticalSection(&stream.decoderLock);
    const bool known = stream.lengthKnown;
    frames = stream.length;
    LeaveCriticalSection(&stream.decoderLock);
    return known;
}

bool SeekStream(CSoundPlay &engine, Stream &stream, uint64_t frame) {
    EnterCriticalSection(&stream.decoderLock);
    if (stream.lengthKnown && stream.length > 0 && frame >= stream.length) frame = stream.length - 1;
    bool playing;
    bool seamless;
    {
        EngineLockGuard lock(engine.engineLock);
        playing = stream.run == StreamRun::Playing || stream.restartWanted;
        seamless = stream.seamless;
    }
    const bool moved = RestartAt(engine, stream, frame, seamless, playing, RestartLead(stream));
    LeaveCriticalSection(&stream.decoderLock);
    // A playing stream goes on being refilled by the worker, which polls it already.
    return moved;
}

DWORD PollStreams(CSoundPlay &engine) {
    StreamSet *set;
    int listed;
    {
        // The first stream load sets the pointer under this lock.
        EngineLockGuard lock(engine.engineLock);
        set = Set(engine);
        listed = set ? set->activeCount : 0;
        if (set) set->inCycle = listed;
    }
    if (listed == 0) return INFINITE;
    bool more = false;
    bool drop[2 * kSlotCount];
    const int first = set->nextTurn < listed ? set->nextTurn : 0;
    for (int n = 0; n < listed; ++n) {
        const int i = (first + n) % listed;
        Stream &stream = *set->active[i];
        drop[i] = false;
        // A host's call that restarts it holds the lock: its turn comes next cycle.
        if (!TryEnterCriticalSection(&stream.decoderLock)) continue;
        const Step step = Refill(engine, stream);
        LeaveCriticalSection(&stream.decoderLock);
        if (step == Step::More) more = true;
        if (step == Step::Drop) drop[i] = true;
    }
    set->nextTurn = first + 1;

    Stream *toFree[2 * kSlotCount];
    int freeCount = 0;
    {
        EngineLockGuard lock(engine.engineLock);
        int kept = 0;
        for (int i = 0; i < set->activeCount; ++i) {
            Stream *stream = set->active[i];
            if (i < listed && drop[i] && !NeedsPolls(*stream)) {
                stream->polled = false;
            } else if (i < listed && stream->detached) {
                toFree[freeCount++] = stream;
            } else {
                set->active[kept++] = stream;
            }
        }
        set->activeCount = kept;
        set->inCycle = 0;
    }
    for (int i = 0; i < freeCount; ++i) FreeStream(toFree[i]);
    return more ? 1 : kTopUpInterval;
}

bool StreamsHaveWork(const CSoundPlay &engine) {
    const StreamSet *set = Set(engine);
    return set && set->activeCount > 0;
}

const WorkKind kStreamWork{PollStreams, StreamsHaveWork};

void FreeStreams(CSoundPlay &engine) {
    StreamSet *set = Set(engine);
    if (!set) return;
    engine.streams = nullptr;
    // At process exit a thread that the system ended may have been inside a decoder.
    if (g_processExiting.load()) return;
    for (Stream *&stream : set->bySlot) {
        if (stream && !stream->polled) FreeStream(stream);
        stream = nullptr;
    }
    for (int i = 0; i < set->activeCount; ++i) FreeStream(set->active[i]);
    delete set;
}

} // namespace orvo
