#include "loading/compressed_decoders.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <FLAC/stream_decoder.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/messages.h"

namespace orvo::loading {

namespace {

LoadStatus Damaged() { return LoadStatus::Failed(messages::kDataDamagedNumber); }

// The codecs' seek requests in terms of the source: false where the target is out of range.
bool SeekSource(ByteSource &source, int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(source.Tell());
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(source.Size());
    else if (whence != SEEK_SET)
        return false;
    const int64_t target = base + offset;
    return target >= 0 && source.Seek(static_cast<uint64_t>(target));
}

// Vorbis and Opus name their channels in Vorbis order; the pipeline and DirectSound want the
// WAVE order that the speaker mask describes. For each WAVE position, the Vorbis channel.
struct ChannelLayout {
    uint8_t fromVorbis[8];
    uint32_t mask;
};
constexpr ChannelLayout kVorbisLayouts[9] = {
    {{0}, 0},
    {{0}, 0x4},
    {{0, 1}, 0x3},
    {{0, 2, 1}, 0x7},
    {{0, 1, 2, 3}, 0x33},
    {{0, 2, 1, 3, 4}, 0x37},
    {{0, 2, 1, 5, 3, 4}, 0x3F},
    {{0, 2, 1, 6, 5, 3, 4}, 0x70F},
    {{0, 2, 1, 7, 5, 6, 3, 4}, 0x63F},
};

void ReorderFromVorbis(int16_t *samples, size_t frames, uint32_t channels) {
    if (channels < 3 || channels > 8) return;
    const ChannelLayout &layout = kVorbisLayouts[channels];
    int16_t frame[8];
    for (size_t f = 0; f < frames; ++f, samples += channels) {
        std::memcpy(frame, samples, channels * sizeof(int16_t));
        for (uint32_t c = 0; c < channels; ++c) samples[c] = frame[layout.fromVorbis[c]];
    }
}

uint32_t VorbisOrderMask(uint32_t channels) { return channels <= 8 ? kVorbisLayouts[channels].mask : 0; }

// Once the stated length is decoded the decoder stops; a stream that ends before it is damaged,
// so that a cut file is never given as the whole sound. So is one with no sound at all: its
// audio pages or frames are missing.
LoadStatus EndOfStream(const PcmFormat &format, uint64_t decoded) {
    return decoded == 0 || (format.framesKnown && decoded < format.frames) ? Damaged() : LoadStatus::Ok();
}

class VorbisDecoder final : public Decoder {
public:
    explicit VorbisDecoder(ByteSource &source) : source_(source) {}
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);
    }
    VorbisDecoder(const VorbisDecoder &) = delete;
    VorbisDecoder &operator=(const VorbisDecoder &) = delete;

    LoadStatus Open() {
        ov_callbacks callbacks{};
        callbacks.read_func = [](void *out, size_t size, size_t count, void *source) -> size_t {
            return size == 0 ? 0 : static_cast<ByteSource *>(source)->Read(out, size * count) / size;
        };
        callbacks.seek_func = [](void *source, ogg_int64_t offset, int whence) -> int {
            return SeekSource(*static_cast<ByteSource *>(source), offset, whence) ? 0 : -1;
        };
        callbacks.tell_func = [](void *source) -> long {
            return static_cast<long>(static_cast<ByteSource *>(source)->Tell());
        };
        if (!source_.Seek(0) || ov_open_callbacks(&source_, &file_, nullptr, 0, callbacks) != 0) return Damaged();
        open_ = true;
        const vorbis_info *info = ov_info(&file_, 0);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0) return Damaged();
        // A chained stream whose links change rate or channels cannot be one buffer.
        for (long link = 1; link < ov_streams(&file_); ++link) {
            const vorbis_info *other = ov_info(&file_, static_cast<int>(link));
            if (!other || other->channels != info->channels || other->rate != info->rate) return Damaged();
        }
        format_.channels = static_cast<uint16_t>(info->channels);
        format_.samplesPerSec = static_cast<uint32_t>(info->rate);
        format_.bitsPerSample = 16;
        format_.channelMask = VorbisOrderMask(format_.channels);
        const ogg_int64_t total = ov_pcm_total(&file_, -1);
        if (total > 0) {
            format_.frames = static_cast<uint64_t>(total);
            format_.framesKnown = true;
        }
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    bool Seek(uint64_t frame) override {
        if (ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) != 0) return false;
        decoded_ = frame;
        return true;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        const size_t frameBytes = format_.BytesPerFrame();
        while (frames < maxFrames) {
            const size_t wanted = (maxFrames - frames) * frameBytes;
            const int ask = wanted > 65536 ? 65536 : static_cast<int>(wanted);
            int link = 0;
            uint8_t *to = destination + frames * frameBytes;
            const long got = ov_read(&file_, reinterpret_cast<char *>(to), ask, 0, 2, 1, &link);
            if (got < 0) return Damaged();
            if (got == 0) {
                if (frames == 0) return EndOfStream(format_, decoded_);
                break;
            }
            const vorbis_info *info = ov_info(&file_, link);
            if (!info || info->channels != format_.channels || static_cast<uint64_t>(got) % frameBytes != 0)
                return Damaged();
            const size_t gotFrames = static_cast<size_t>(got) / frameBytes;
            ReorderFromVorbis(reinterpret_cast<int16_t *>(to), gotFrames, format_.channels);
            frames += gotFrames;
            decoded_ += gotFrames;
        }
        return LoadStatus::Ok();
    }

private:
    ByteSource &source_;
    OggVorbis_File file_{};
    bool open_ = false;
    PcmFormat format_;
    uint64_t decoded_ = 0;
};

class OpusDecoder final : public Decoder {
public:
    explicit OpusDecoder(ByteSource &source) : source_(source) {}
    ~OpusDecoder() override {
        if (file_) op_free(file_);
    }
    OpusDecoder(const OpusDecoder &) = delete;
    OpusDecoder &operator=(const OpusDecoder &) = delete;

    LoadStatus Open() {
        OpusFileCallbacks callbacks{};
        callbacks.read = [](void *source, unsigned char *out, int bytes) -> int {
            return bytes <= 0
                       ? 0
                       : static_cast<int>(static_cast<ByteSource *>(source)->Read(out, static_cast<size_t>(bytes)));
        };
        callbacks.seek = [](void *source, opus_int64 offset, int whence) -> int {
            return SeekSource(*static_cast<ByteSource *>(source), offset, whence) ? 0 : -1;
        };
        callbacks.tell = [](void *source) -> opus_int64 {
            return static_cast<opus_int64>(static_cast<ByteSource *>(source)->Tell());
        };
        if (!source_.Seek(0)) return Damaged();
        int error = 0;
        file_ = op_open_callbacks(&source_, &callbacks, nullptr, 0, &error);
        if (!file_) return Damaged();
        // The reference decoder's exact output: opusfile's dither is off.
        op_set_dither_enabled(file_, 0);
        const int channels = op_channel_count(file_, 0);
        if (channels < 1 || channels > 8) return Damaged();
        for (int link = 1; link < op_link_count(file_); ++link)
            if (op_channel_count(file_, link) != channels) return Damaged();
        format_.channels = static_cast<uint16_t>(channels);
        format_.samplesPerSec = 48000;
        format_.bitsPerSample = 16;
        format_.channelMask = VorbisOrderMask(format_.channels);
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (total > 0) {
            format_.frames = static_cast<uint64_t>(total);
            format_.framesKnown = true;
        }
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    // The decoder's state after opusfile's own seek (80 ms of pre-roll) still differs audibly
    // from a straight decode for a fifth of a second; half a second more, decoded and dropped,
    // brings it within a step of it, so a loop start sounds as the sound's first pass did.
    bool Seek(uint64_t frame) override {
        constexpr uint64_t kPreRoll = 24000;
        const uint64_t from = frame > kPreRoll ? frame - kPreRoll : 0;
        if (op_pcm_seek(file_, static_cast<ogg_int64_t>(from)) != 0) return false;
        std::vector<opus_int16> dropped;
        for (uint64_t left = frame - from; left > 0;) {
            const size_t ask = left < 2048 ? static_cast<size_t>(left) : 2048;
            dropped.resize(ask * format_.channels);
            int link = 0;
            const int got = op_read(file_, dropped.data(), static_cast<int>(dropped.size()), &link);
            if (got <= 0) return false;
            left -= static_cast<uint64_t>(got) < left ? static_cast<uint64_t>(got) : left;
        }
        decoded_ = frame;
        return true;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        const size_t channels = format_.channels;
        while (frames < maxFrames) {
            const size_t wanted = (maxFrames - frames) * channels;
            const int ask = wanted > 65536 ? 65536 : static_cast<int>(wanted);
            auto *to = reinterpret_cast<opus_int16 *>(destination) + frames * channels;
            int link = 0;
            const int got = op_read(file_, to, ask, &link);
            if (got < 0) return Damaged();
            if (got == 0) {
                if (frames == 0) return EndOfStream(format_, decoded_);
                break;
            }
            if (op_channel_count(file_, link) != format_.channels) return Damaged();
            ReorderFromVorbis(to, static_cast<size_t>(got), format_.channels);
            frames += static_cast<size_t>(got);
            decoded_ += static_cast<uint64_t>(got);
        }
        return LoadStatus::Ok();
    }

private:
    ByteSource &source_;
    OggOpusFile *file_ = nullptr;
    PcmFormat format_;
    uint64_t decoded_ = 0;
};

class FlacDecoder final : public Decoder {
public:
    explicit FlacDecoder(ByteSource &source) : source_(source) {}
    ~FlacDecoder() override {
        if (decoder_) FLAC__stream_decoder_delete(decoder_);
    }
    FlacDecoder(const FlacDecoder &) = delete;
    FlacDecoder &operator=(const FlacDecoder &) = delete;

    LoadStatus Open(bool inOgg) {
        decoder_ = FLAC__stream_decoder_new();
        if (!decoder_ || !source_.Seek(0)) return Damaged();
        const FLAC__StreamDecoderInitStatus init =
            inOgg ? FLAC__stream_decoder_init_ogg_stream(decoder_, ReadCallback, SeekCallback, TellCallback,
                                                         LengthCallback, EofCallback, WriteCallback, MetadataCallback,
                                                         ErrorCallback, this)
                  : FLAC__stream_decoder_init_stream(decoder_, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                                     EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this);
        if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) return Damaged();
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || failed_ || !haveInfo_) return Damaged();
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    // The library decodes the target's frame during the seek and hands over only the frames
    // from the target on, which then wait in the pending block.
    bool Seek(uint64_t frame) override {
        pending_.clear();
        pendingAt_ = 0;
        decoded_ = frame;
        if (FLAC__stream_decoder_seek_absolute(decoder_, frame) && !failed_) return true;
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush(decoder_);
        pending_.clear();
        return false;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        const size_t frameBytes = format_.BytesPerFrame();
        while (frames < maxFrames) {
            if (pendingAt_ == pending_.size()) {
                pending_.clear();
                pendingAt_ = 0;
                if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
                if (!FLAC__stream_decoder_process_single(decoder_) || failed_) return Damaged();
                if (pending_.empty()) {
                    if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
                    continue;
                }
            }
            const size_t available = (pending_.size() - pendingAt_) / frameBytes;
            const size_t take = available < maxFrames - frames ? available : maxFrames - frames;
            std::memcpy(destination + frames * frameBytes, pending_.data() + pendingAt_, take * frameBytes);
            pendingAt_ += take * frameBytes;
            frames += take;
        }
        if (frames == 0) return EndOfStream(format_, decoded_);
        return LoadStatus::Ok();
    }

private:
    static FlacDecoder &Self(void *client) { return *static_cast<FlacDecoder *>(client); }

    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                                      void *client) {
        if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = Self(client).source_.Read(buffer, *bytes);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client) {
        return Self(client).source_.Seek(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client) {
        *offset = Self(client).source_.Tell();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder *, FLAC__uint64 *length,
                                                          void *client) {
        *length = Self(client).source_.Size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool EofCallback(const FLAC__StreamDecoder *, void *client) {
        const ByteSource &source = Self(client).source_;
        return source.Tell() >= source.Size();
    }
    static void MetadataCallback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client) {
        FlacDecoder &self = Self(client);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self.haveInfo_) return;
        const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
        if (info.channels < 1 || info.channels > 8 || info.bits_per_sample < 4 || info.bits_per_sample > 24 ||
            info.sample_rate == 0) {
            self.failed_ = true;
            return;
        }
        self.haveInfo_ = true;
        self.sourceBits_ = info.bits_per_sample;
        self.format_.channels = static_cast<uint16_t>(info.channels);
        self.format_.samplesPerSec = info.sample_rate;
        self.format_.bitsPerSample = info.bits_per_sample <= 8 ? 8 : info.bits_per_sample <= 16 ? 16 : 24;
        self.format_.channelMask = 0;
        if (info.total_samples > 0) {
            self.format_.frames = info.total_samples;
            self.format_.framesKnown = true;
        }
    }
    static void ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client) {
        Self(client).failed_ = true;
    }
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                        const FLAC__int32 *const buffer[], void *client) {
        FlacDecoder &self = Self(client);
        const PcmFormat &format = self.format_;
        // A frame that contradicts STREAMINFO cannot go into the same buffer.
        if (!self.haveInfo_ || frame->header.channels != format.channels ||
            frame->header.bits_per_sample != self.sourceBits_) {
            self.failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const unsigned blocksize = frame->header.blocksize;
        const unsigned sampleBytes = format.bitsPerSample / 8u;
        const unsigned shift = format.bitsPerSample - self.sourceBits_;
        const size_t start = self.pending_.size();
        self.pending_.resize(start + size_t{blocksize} * format.BytesPerFrame());
        uint8_t *to = self.pending_.data() + start;
        for (unsigned i = 0; i < blocksize; ++i) {
            for (unsigned c = 0; c < format.channels; ++c) {
                const uint32_t value = static_cast<uint32_t>(buffer[c][i]) << shift;
                if (sampleBytes == 1) {
                    *to++ = static_cast<uint8_t>(value + 128u);
                } else {
                    for (unsigned b = 0; b < sampleBytes; ++b) *to++ = static_cast<uint8_t>(value >> (8 * b));
                }
            }
        }
        self.decoded_ += blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    ByteSource &source_;
    FLAC__StreamDecoder *decoder_ = nullptr;
    PcmFormat format_;
    unsigned sourceBits_ = 0;
    bool haveInfo_ = false;
    bool failed_ = false;
    std::vector<uint8_t> pending_; // one decoded frame, not yet handed on
    size_t pendingAt_ = 0;
    uint64_t decoded_ = 0;
};

} // namespace

CompressedKind SniffCompressed(ByteSource &source) {
    // An Ogg page: 27 header bytes, its segment table, then the first packet's start, which
    // names the codec.
    uint8_t head[27 + 255 + 8] = {};
    if (!source.Seek(0)) return CompressedKind::None;
    const size_t got = source.Read(head, sizeof head);
    source.Seek(0);
    if (got >= 4 && std::memcmp(head, "fLaC", 4) == 0) return CompressedKind::Flac;
    if (got < 28 || std::memcmp(head, "OggS", 4) != 0) return CompressedKind::None;
    const size_t packet = 27u + head[26];
    if (got < packet + 8) return CompressedKind::None;
    const uint8_t *first = head + packet;
    if (std::memcmp(first, "\x01vorbis", 7) == 0) return CompressedKind::Vorbis;
    if (std::memcmp(first, "OpusHead", 8) == 0) return CompressedKind::Opus;
    if (std::memcmp(first,
                    "\x7F"
                    "FLAC",
                    5) == 0)
        return CompressedKind::OggFlac;
    return CompressedKind::None;
}

LoadStatus OpenCompressedDecoder(ByteSource &source, CompressedKind kind, std::unique_ptr<Decoder> &decoder) {
    LoadStatus status = Damaged();
    switch (kind) {
    case CompressedKind::Vorbis: {
        auto vorbis = std::make_unique<VorbisDecoder>(source);
        status = vorbis->Open();
        decoder = std::move(vorbis);
        break;
    }
    case CompressedKind::Opus: {
        auto opus = std::make_unique<OpusDecoder>(source);
        status = opus->Open();
        decoder = std::move(opus);
        break;
    }
    case CompressedKind::Flac:
    case CompressedKind::OggFlac: {
        auto flac = std::make_unique<FlacDecoder>(source);
        status = flac->Open(kind == CompressedKind::OggFlac);
        decoder = std::move(flac);
        break;
    }
    case CompressedKind::None: break;
    }
    if (!status.ok()) decoder.reset();
    return status;
}

} // namespace orvo::loading
