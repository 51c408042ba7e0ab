// The stream loaders (LoadStreamDx, LoadStreamMemoryDx) and the kept loop of a slot loaded
// whole: a stream's source stays open (a file) or copied (memory) for the slot's life, its
// buffer is a ring of about a second, and the load decodes only what fills that ring.
#include <cstring>
#include <new>

#include "engine/messages.h"
#include "engine/sound_play.h"
#include "loading/buffer_creation.h"
#include "loading/format_limits.h"
#include "loading/silence.h"
#include "loading/sound_pipeline.h"
#include "playback/engine_hooks.h"
#include "playback/fades.h"
#include "playback/streams.h"

namespace orvo {

namespace {

using loading::LoadStatus;

// The ring: a second of sound, but never more than this, so a stream's memory stays small
// whatever its rate, depth and channels.
constexpr uint32_t kMaxRingBytes = 768 * 1024;
constexpr uint32_t kStepFrames = kStreamStepFrames;

// A whole slot's sound, as its buffer plays it, read back for the ring.
class PcmDecoder final : public loading::Decoder {
public:
    PcmDecoder(const uint8_t *data, uint32_t bytes, const WAVEFORMATEX &format) : data_(data) {
        format_.channels = format.nChannels;
        format_.samplesPerSec = format.nSamplesPerSec;
        format_.bitsPerSample = format.wBitsPerSample;
        format_.frames = bytes / format.nBlockAlign;
        format_.framesKnown = true;
    }
    const loading::PcmFormat &Format() const override { return format_; }
    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        const uint64_t left = format_.frames - next_;
        frames = maxFrames < left ? maxFrames : static_cast<size_t>(left);
        const uint32_t frameBytes = format_.BytesPerFrame();
        if (frames > 0) std::memcpy(destination, data_ + next_ * frameBytes, frames * frameBytes);
        next_ += frames;
        return LoadStatus::Ok();
    }
    bool Seek(uint64_t frame) override {
        if (frame > format_.frames) return false;
        next_ = frame;
        return true;
    }

private:
    const uint8_t *data_;
    loading::PcmFormat format_;
    uint64_t next_ = 0;
};

StreamSet *EnsureStreamSet(CSoundPlay &engine) {
    if (engine.streams) return engine.streams;
    auto *set = new (std::nothrow) StreamSet;
    if (!set) return nullptr;
    AttachPlayback(engine); // a released slot buffer lets its stream go; the teardown frees them
    // The worker reads the pointer under the engine lock.
    EngineLockGuard lock(engine.engineLock);
    engine.streams = set;
    return set;
}

LoadStatus OpenSource(const loading::SoundOrigin &origin, Stream &stream) {
    using Kind = loading::SoundOrigin::Kind;
    if (origin.kind == Kind::Memory) {
        if (!origin.data) return LoadStatus::Failed(messages::kCannotOpenFileNumber);
        // The host may free its bytes once the load returns.
        try {
            stream.ownedBytes.assign(static_cast<const uint8_t *>(origin.data),
                                     static_cast<const uint8_t *>(origin.data) + origin.bytes);
        } catch (...) {
            return LoadStatus::Failed(messages::kSoundTooLargeNumber);
        }
        stream.source.reset(new (std::nothrow) loading::MemorySource(stream.ownedBytes.data(), origin.bytes));
    } else {
        platform::OpenedFile *file = origin.kind == Kind::Utf8Path ? platform::OpenReadFileUtf8(origin.utf8Path)
                                                                   : platform::OpenReadFileWide(origin.widePath);
        if (!file) return LoadStatus::Failed(messages::kCannotOpenFileNumber);
        stream.source.reset(new (std::nothrow) loading::FileSource(file));
        // The source closes the file once it has it; without a source it is closed here.
        if (!stream.source) platform::CloseReadFile(file);
    }
    if (!stream.source) return LoadStatus::Failed(messages::kSoundTooLargeNumber);
    return LoadStatus::Ok();
}

// The stream's output format (the channels of a whole load in the same mode) and its blocks.
LoadStatus SetUpFormat(Stream &stream, int mode) {
    const loading::PcmFormat &in = stream.decoder->Format();
    const uint32_t outputChannels = mode == kPositionalMode ? 1u : in.channels < 2 ? in.channels : 2u;
    const uint32_t sampleBytes = in.bitsPerSample / 8u;
    stream.frameBytes = outputChannels * sampleBytes;
    if (stream.frameBytes == 0) return LoadStatus::Failed(messages::kFormatNotDecodedNumber);
    WAVEFORMATEX &format = stream.format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = static_cast<WORD>(outputChannels);
    format.nSamplesPerSec = in.samplesPerSec;
    format.wBitsPerSample = in.bitsPerSample;
    format.nBlockAlign = static_cast<WORD>(stream.frameBytes);
    format.nAvgBytesPerSec = static_cast<DWORD>(uint64_t{in.samplesPerSec} * stream.frameBytes);
    format.cbSize = 0;
    stream.silence = loading::SilenceByteForBits(in.bitsPerSample);
    stream.frequency = in.samplesPerSec;
    stream.length = in.frames;
    stream.lengthKnown = in.framesKnown;
    stream.marked = in.loop;

    uint64_t ring = format.nAvgBytesPerSec;
    if (ring > kMaxRingBytes) ring = kMaxRingBytes;
    if (ring < 4u * stream.frameBytes) ring = 4u * stream.frameBytes;
    stream.ringBytes = static_cast<uint32_t>(ring - ring % stream.frameBytes);
    try {
        stream.block.resize(size_t{kStepFrames} * stream.frameBytes);
        if (outputChannels != in.channels) {
            stream.decoded.resize(size_t{kStepFrames} * in.BytesPerFrame());
            stream.mix.reset(new loading::DownMix(in.channels, outputChannels, in.channelMask));
            if (!stream.mix->Ready()) return LoadStatus::Failed(messages::kSoundTooLargeNumber);
        }
    } catch (...) {
        return LoadStatus::Failed(messages::kSoundTooLargeNumber);
    }
    return LoadStatus::Ok();
}

// Decodes the ring's first fill into `ring` (all of it but a frame). A fault in the first
// frames refuses the load, as a whole load refuses it; one later ends the sound there.
LoadStatus Prime(Stream &stream, loading::WorkingCopy &ring, uint32_t &bytes, bool &done) {
    if (!ring.Allocate(stream.ringBytes)) return LoadStatus::Failed(messages::kSoundTooLargeNumber);
    const size_t capacity = stream.ringBytes / stream.frameBytes - 1;
    size_t frames = 0;
    done = false;
    while (frames < capacity) {
        size_t want = capacity - frames < kStepFrames ? capacity - frames : kStepFrames;
        uint8_t *to = ring.data() + frames * stream.frameBytes;
        size_t got = 0;
        const LoadStatus status = stream.decoder->Decode(stream.mix ? stream.decoded.data() : to, want, got);
        if (!status.ok()) {
            if (frames == 0) return status;
            done = true;
            break;
        }
        if (got == 0) {
            done = true;
            break;
        }
        if (stream.mix) stream.mix->Mix(stream.decoded.data(), to, got, stream.format.wBitsPerSample / 8u);
        frames += got;
    }
    stream.nextFrame = frames;
    bytes = static_cast<uint32_t>(frames * stream.frameBytes);
    return LoadStatus::Ok();
}

// Puts the stream in the slot, whose buffer the creation just made. Under the API lock.
void Install(CSoundPlay &engine, StreamSet &set, int slot, Stream *stream) {
    EngineLockGuard lock(engine.engineLock);
    stream->slot = slot;
    stream->buffer = engine.buffers[slot];
    stream->generation = engine.bufferGenerations[slot];
    set.bySlot[slot] = stream;
}

} // namespace

HRESULT LoadStream(CSoundPlay &engine, const loading::SoundOrigin &origin, int slot, int mode) {
    // The slot and mode rules of every load: nothing for an invalid slot, the mode stored first.
    if (!IsSlot(slot)) return E_FAIL;
    EndFade(engine, slot); // a load replaces the slot's sound, or means to
    engine.modes[slot].store(mode);
    StreamSet *set = EnsureStreamSet(engine);
    std::unique_ptr<Stream> stream(new (std::nothrow) Stream);
    if (!set || !stream) return loading::ReportFailure(LoadStatus::Failed(messages::kSoundTooLargeNumber));

    LoadStatus status = OpenSource(origin, *stream);
    if (status.ok()) status = loading::OpenDecoder(*stream->source, stream->decoder);
    if (status.ok()) status = SetUpFormat(*stream, mode);
    loading::WorkingCopy ring;
    uint32_t primed = 0;
    bool done = false;
    if (status.ok()) status = Prime(*stream, ring, primed, done);
    if (!status.ok()) return loading::ReportFailure(status);
    stream->queued = primed;
    stream->writeOffset = primed % stream->ringBytes;
    stream->decoderDone = done;
    stream->atStart = true;
    stream->segments[0] = {0, primed, 0, 0};
    stream->segmentCount = primed > 0 ? 1 : 0;

    // The ring's bytes past the first fill are silence (the creation fills them so).
    WAVEFORMATEX format = stream->format;
    const uint32_t ringBytes = stream->ringBytes;
    if (primed < ring.size()) std::memset(ring.data() + primed, stream->silence, ring.size() - primed);
    const HRESULT result =
        loading::CreateSlotBuffer(engine, slot, format, std::move(ring), ringBytes, DSBCAPS_GETCURRENTPOSITION2);
    // A buffer made but for a later step (a 3D interface refused) is still the slot's sound.
    if (engine.buffers[slot]) Install(engine, *set, slot, stream.release());
    return result;
}

bool KeepWholeSlotLoop(CSoundPlay &engine, int slot, const WAVEFORMATEX &format, loading::WorkingCopy pcm,
                       uint32_t dataLength, const loading::LoopPoints &loop) {
    StreamSet *set = EnsureStreamSet(engine);
    std::unique_ptr<Stream> stream(new (std::nothrow) Stream);
    if (!set || !stream || !engine.buffers[slot] || format.nBlockAlign == 0) return false;
    stream->wholeSlot = true;
    stream->format = format;
    stream->frameBytes = format.nBlockAlign;
    stream->ringBytes = dataLength - dataLength % format.nBlockAlign;
    stream->silence = loading::SilenceByteForBits(format.wBitsPerSample);
    stream->frequency = format.nSamplesPerSec;
    stream->pcm = std::move(pcm);
    stream->decoder.reset(new (std::nothrow) PcmDecoder(stream->pcm.data(), stream->ringBytes, format));
    stream->length = stream->ringBytes / stream->frameBytes;
    stream->lengthKnown = true;
    stream->marked = loop;
    try {
        stream->block.resize(size_t{kStepFrames} * stream->frameBytes);
    } catch (...) {
        return false;
    }
    if (!stream->decoder || stream->ringBytes == 0) return false;
    Install(engine, *set, slot, stream.release());
    return true;
}

} // namespace orvo
