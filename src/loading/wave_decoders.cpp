/*
 * Turns the data chunk of a WAV file into PCM frames on demand. OpenWaveDecoder reads the fmt
 * bytes, refuses what it cannot decode, moves the source to the data and builds one of two kinds
 * of decoder: one for fixed-size frames, one for ADPCM blocks. PCM passes through at its container
 * width, while float, companded and ADPCM sound comes out as 16-bit samples. A decoder keeps a
 * reference to the source and takes the source's position at construction as frame 0, so the
 * source must outlive it and must not be moved by others between calls. Seek and Decode share the
 * count of frames left, which ends the sound.
 */
#include "loading/wave_decoders.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/messages.h"

namespace orvo::loading {

namespace {

constexpr uint16_t kTagPcm = 0x0001;
constexpr uint16_t kTagMsAdpcm = 0x0002;
constexpr uint16_t kTagFloat = 0x0003;
constexpr uint16_t kTagALaw = 0x0006;
constexpr uint16_t kTagMuLaw = 0x0007;
constexpr uint16_t kTagImaAdpcm = 0x0011;
constexpr uint16_t kTagExtensible = 0xFFFE;
// The subformat GUID's last 14 bytes, common to every format tag turned into a GUID.
constexpr uint8_t kSubformatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The bound also serves BlockDecoder::Seek, whose 256-byte scratch must hold at least one 16-bit
// frame: 64 channels take 128 bytes, so two frames fit.
constexpr uint16_t kMaxChannels = 64;
// Bytes of the source taken per read where a format is converted sample by sample.
constexpr size_t kStagingBytes = 16384;

uint16_t Le16(const uint8_t *bytes) { return static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)); }
int16_t Le16Signed(const uint8_t *bytes) { return static_cast<int16_t>(Le16(bytes)); }
uint32_t Le32(const uint8_t *bytes) {
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}
void Put16(uint8_t *at, int16_t value) {
    const auto bits = static_cast<uint16_t>(value);
    at[0] = static_cast<uint8_t>(bits);
    at[1] = static_cast<uint8_t>(bits >> 8);
}
int16_t Clamp16(int32_t value) { return static_cast<int16_t>(value < -32768 ? -32768 : value > 32767 ? 32767 : value); }

// For a format that is unsupported or contradicts itself; Damaged is for data that cannot be
// reached or a block whose header is invalid.
LoadStatus NotDecoded() { return LoadStatus::Failed(messages::kFormatNotDecodedNumber); }
LoadStatus Damaged() { return LoadStatus::Failed(messages::kDataDamagedNumber); }

// The fields of the fmt chunk, with an EXTENSIBLE header's subformat in place of its tag.
struct FmtFields {
    uint16_t tag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint32_t channelMask = 0;
    // Points into the fmt vector given to ParseFmt, so it is valid only while that vector lives
    // unchanged.
    const uint8_t *extra = nullptr; // the bytes after cbSize
    size_t extraBytes = 0;
};

// Reads the first 16 bytes without a size check, so the caller must pass at least that many. False
// means an EXTENSIBLE header that is too short, contradicts itself or names a subformat other than
// PCM and float.
bool ParseFmt(const std::vector<uint8_t> &fmt, FmtFields &out) {
    const uint8_t *f = fmt.data();
    out.tag = Le16(f);
    out.channels = Le16(f + 2);
    out.samplesPerSec = Le32(f + 4);
    out.blockAlign = Le16(f + 12);
    out.bitsPerSample = Le16(f + 14);
    if (fmt.size() >= 18) {
        const size_t cbSize = Le16(f + 16);
        out.extra = f + 18;
        // The stated size is cut to the bytes present: a 40-byte chunk that claims 100 extra bytes
        // gives 22. Later checks on extraBytes can therefore rely on it as a read limit.
        out.extraBytes = cbSize < fmt.size() - 18 ? cbSize : fmt.size() - 18;
    }
    if (out.tag != kTagExtensible) return true;
    // wValidBitsPerSample, dwChannelMask, SubFormat: 22 bytes.
    if (out.extraBytes < 22 || std::memcmp(out.extra + 8, kSubformatTail, sizeof kSubformatTail) != 0) return false;
    const uint16_t validBits = Le16(out.extra);
    if (validBits > out.bitsPerSample) return false;
    out.channelMask = Le32(out.extra + 2);
    // The GUID starts at offset 6 and its first two bytes are the ordinary format tag; the other
    // 14, from offset 8, were compared above.
    out.tag = Le16(out.extra + 6);
    return out.tag == kTagPcm || out.tag == kTagFloat;
}

// The frames of whole, fixed-size frames in the data chunk: PCM, float and companded sound.
class FrameDecoder final : public Decoder {
public:
    enum class Kind { Pcm, Float32, Float64, MuLaw, ALaw };

    // The source must already stand at the first data byte, because Tell() fixes the origin for
    // later seeks.
    FrameDecoder(ByteSource &source, Kind kind, uint32_t inputFrameBytes, const PcmFormat &format)
        : source_(source), kind_(kind), inputFrameBytes_(inputFrameBytes), format_(format), remaining_(format.frames),
          dataStart_(source.Tell()) {}

    const PcmFormat &Format() const override { return format_; }

    // A frame equal to the total is accepted and leaves nothing to decode. When the source cannot
    // seek, the count of frames left is unchanged.
    bool Seek(uint64_t frame) override {
        if (frame > format_.frames || !source_.Seek(dataStart_ + frame * inputFrameBytes_)) return false;
        remaining_ = format_.frames - frame;
        return true;
    }

    // May give fewer frames than asked before the sound ends, since converted formats are limited
    // to one staging buffer per call. With room for at least one frame, Ok with zero frames means
    // the end.
    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        size_t want = maxFrames < remaining_ ? maxFrames : static_cast<size_t>(remaining_);
        if (kind_ == Kind::Pcm) {
            // PCM needs no conversion and is read straight into the caller's buffer, which must
            // hold maxFrames frames at the container width. The division drops a frame cut short:
            // with 4-byte frames, 399 bytes count as 99.
            const size_t got = source_.Read(destination, want * inputFrameBytes_) / inputFrameBytes_;
            return Took(got, want, frames);
        }
        if (staging_.empty()) {
            try {
                // Sized on the first conversion, so PCM never allocates it. The larger of the two
                // sizes keeps room for at least one frame, without which Decode could make no
                // progress.
                staging_.resize(kStagingBytes < inputFrameBytes_ ? inputFrameBytes_ : kStagingBytes);
            } catch (...) {
                return LoadStatus::Failed(messages::kSoundTooLargeNumber);
            }
        }
        // For example, stereo 32-bit float has 8-byte frames, so 16384 bytes hold 2048 frames per
        // call.
        const size_t fit = staging_.size() / inputFrameBytes_;
        if (want > fit) want = fit;
        const size_t got = source_.Read(staging_.data(), want * inputFrameBytes_) / inputFrameBytes_;
        const size_t samples = got * format_.channels;
        const uint8_t *in = staging_.data();
        // The index runs over interleaved samples, not frames, so the channel order is kept
        // without a loop over channels.
        for (size_t i = 0; i < samples; ++i) Put16(destination + 2 * i, Convert(in, i));
        return Took(got, want, frames);
    }

private:
    // A read that ends early means the file ended (or failed) under us: the sound ends there.
    LoadStatus Took(size_t got, size_t want, size_t &frames) {
        frames = got;
        remaining_ = got < want ? 0 : remaining_ - got;
        return LoadStatus::Ok();
    }

    int16_t Convert(const uint8_t *in, size_t i) const {
        switch (kind_) {
        case Kind::Float32: {
            float value;
            // Copied bytewise because the staging buffer holds plain bytes; reading them through a
            // float pointer would break aliasing rules. The host's byte order must match the
            // file's little-endian order.
            std::memcpy(&value, in + 4 * i, sizeof value);
            return FloatToPcm16(static_cast<double>(value));
        }
        case Kind::Float64: {
            double value;
            std::memcpy(&value, in + 8 * i, sizeof value);
            return FloatToPcm16(value);
        }
        case Kind::MuLaw: return MuLawToLinear(in[i]);
        case Kind::ALaw: return ALawToLinear(in[i]);
        // Not reached from Decode, which returns for PCM before it converts.
        case Kind::Pcm: break;
        }
        return 0;
    }

    ByteSource &source_;
    Kind kind_;
    uint32_t inputFrameBytes_;
    PcmFormat format_;
    uint64_t remaining_;
    uint64_t dataStart_; // where the data chunk's first frame is in the source
    std::vector<uint8_t> staging_;
};

// ADPCM: blocks of blockAlign bytes, each decoded whole into 16-bit frames that are then
// handed out; the last block may be cut short and gives the whole samples it holds.
class BlockDecoder : public Decoder {
public:
    // Both buffers stay empty here; the first Decode sizes them, where a failed allocation can be
    // returned as a status.
    BlockDecoder(ByteSource &source, uint16_t blockAlign, uint32_t framesPerBlock, const PcmFormat &format)
        : source_(source), blockAlign_(blockAlign), framesPerBlock_(framesPerBlock), format_(format),
          remaining_(format.frames), dataStart_(source.Tell()) {}

    const PcmFormat &Format() const override { return format_; }

    // To the start of the frame's block, whose frames before it are then skipped.
    bool Seek(uint64_t frame) override {
        // Blocks can only be decoded from their header, so the seek lands on a block start. With
        // 505 frames per block, frame 1200 lies in block 2, which starts at frame 1010, and 190
        // frames are skipped.
        if (frame > format_.frames) return false;
        const uint64_t block = frame / framesPerBlock_;
        if (!source_.Seek(dataStart_ + block * blockAlign_)) return false;
        // Counted from the block's start, not from the target frame, because the skipping Decode
        // calls below subtract the skipped frames themselves.
        remaining_ = format_.frames - block * framesPerBlock_;
        // Drops what is left of the block decoded before the seek; otherwise Decode would hand out
        // those old frames first.
        next_ = 0;
        available_ = 0;
        uint64_t skip = frame - block * framesPerBlock_;
        while (skip > 0) {
            uint8_t scratch[256];
            // In stereo 64 frames fit, so a skip of 190 takes rounds of 64, 64 and 62.
            const size_t fit = sizeof scratch / (size_t{format_.channels} * 2);
            const size_t want = skip < fit ? static_cast<size_t>(skip) : fit;
            size_t got = 0;
            // No frames before the target means the data ended early, so the position does not
            // exist; without this test the loop would never end.
            if (fit == 0 || !Decode(scratch, want, got).ok() || got == 0) return false;
            skip -= got;
        }
        return true;
    }

    // Fills the destination across as many blocks as it takes. When it returns Damaged, `frames`
    // may already count good frames written from earlier blocks in the same call.
    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        if (block_.empty()) {
            try {
                block_.resize(blockAlign_);
                decoded_.resize(size_t{framesPerBlock_} * format_.channels);
            } catch (...) {
                return LoadStatus::Failed(messages::kSoundTooLargeNumber);
            }
        }
        const uint32_t channels = format_.channels;
        while (frames < maxFrames && remaining_ > 0) {
            // A new block is read only once the last one is fully handed out, so a call may stop
            // mid-block and the next one resumes there.
            if (next_ == available_) {
                const size_t got = source_.Read(block_.data(), blockAlign_);
                next_ = 0;
                available_ = got == 0 ? 0 : DecodeBlock(block_.data(), got, decoded_.data());
                if (available_ == 0) {
                    remaining_ = 0;
                    break;
                }
                // Must be tested before the value is used as a count. Clearing both counters makes
                // later calls report the end of the sound until a Seek.
                if (available_ == kDamaged) {
                    available_ = 0;
                    remaining_ = 0;
                    return Damaged();
                }
            }
            size_t take = available_ - next_;
            if (take > maxFrames - frames) take = maxFrames - frames;
            // The total may end inside a block, when the fact chunk states fewer frames than the
            // blocks hold; the surplus decoded frames are never handed out.
            if (take > remaining_) take = static_cast<size_t>(remaining_);
            const int16_t *from = decoded_.data() + next_ * channels;
            uint8_t *to = destination + frames * channels * 2;
            for (size_t i = 0; i < take * channels; ++i) Put16(to + 2 * i, from[i]);
            next_ += take;
            frames += take;
            remaining_ -= take;
        }
        return LoadStatus::Ok();
    }

protected:
    // Cannot collide with a real count, which is bounded by the frames per block.
    static constexpr size_t kDamaged = ~size_t{0};
    // Decodes a block of `bytes` bytes (blockAlign, or fewer for the last one) into frames;
    // gives how many, 0 when it holds no whole sample, kDamaged when its header is invalid.
    virtual size_t DecodeBlock(const uint8_t *block, size_t bytes, int16_t *out) = 0;
    uint32_t Channels() const { return format_.channels; }
    uint32_t FramesPerBlock() const { return framesPerBlock_; }

private:
    ByteSource &source_;
    uint16_t blockAlign_;
    uint32_t framesPerBlock_;
    PcmFormat format_;
    uint64_t remaining_;
    uint64_t dataStart_;
    std::vector<uint8_t> block_;
    std::vector<int16_t> decoded_;
    // Position and fill of decoded_, counted in frames rather than samples; next_ never exceeds
    // available_.
    size_t next_ = 0;
    size_t available_ = 0;
};

// Indexed by the step index, which DecodeBlock must keep within 0 to 88.
constexpr int16_t kImaSteps[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// The sign bit of the nibble plays no part, so both halves are equal: small magnitudes lower the
// step index by one, large ones raise it by up to 8.
constexpr int8_t kImaIndexSteps[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

// IMA ADPCM as WAV files hold it: per channel a 4-byte header (the first sample and the step
// index), then groups of 4 bytes per channel in turn, 8 samples each, low nibble first.
class ImaAdpcmDecoder final : public BlockDecoder {
public:
    using BlockDecoder::BlockDecoder;

    // One frame comes from the header and 8 from each complete group; an incomplete group is
    // dropped. A 2048-byte stereo block gives 1 + 255 * 8 = 2041.
    static uint32_t FramesInBlock(size_t bytes, uint32_t channels) {
        if (bytes < 4u * channels) return 0;
        return 1 + static_cast<uint32_t>((bytes - 4u * channels) / (4u * channels)) * 8u;
    }

private:
    size_t DecodeBlock(const uint8_t *block, size_t bytes, int16_t *out) override {
        const uint32_t channels = Channels();
        uint32_t frames = FramesInBlock(bytes, channels);
        // decoded_ has room for just the stated frames per block, which may be fewer than the
        // bytes could give.
        if (frames > FramesPerBlock()) frames = FramesPerBlock();
        if (frames == 0) return 0;
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t *header = block + 4 * c;
            int32_t predictor = Le16Signed(header);
            int32_t index = header[2];
            // Checked before the first table lookup; later values are kept in range by the clamp
            // at the end of the loop.
            if (index > 88) return kDamaged;
            out[c] = static_cast<int16_t>(predictor);
            // The channel's groups: 4 bytes of it in every 4 * channels bytes.
            for (uint32_t n = 1; n < frames; ++n) {
                const uint32_t group = (n - 1) / 8;
                const uint32_t within = (n - 1) % 8;
                // In stereo, frame 10 of channel 1 has group 1 and within 1: byte 8 + 8 + 4 + 0 =
                // 20, high nibble.
                const uint8_t byte = block[4 * channels + group * 4 * channels + 4 * c + within / 2];
                const int nibble = within % 2 == 0 ? byte & 0x0F : byte >> 4;
                const int32_t step = kImaSteps[index];
                // The low three bits add step, step/2 and step/4 to a base of step/8. With index 8
                // the step is 16, so nibble 5 gives 2 + 16 + 4 = 22 and moves the index to 12,
                // where the step is 23.
                int32_t delta = step >> 3;
                if (nibble & 4) delta += step;
                if (nibble & 2) delta += step >> 1;
                if (nibble & 1) delta += step >> 2;
                predictor = Clamp16(nibble & 8 ? predictor - delta : predictor + delta);
                index += kImaIndexSteps[nibble];
                index = index < 0 ? 0 : index > 88 ? 88 : index;
                out[n * channels + c] = static_cast<int16_t>(predictor);
            }
        }
        return frames;
    }
};

constexpr int32_t kMaxMsDelta = 1 << 24;
// Factors in 256ths, indexed by the raw unsigned nibble: 230 shrinks the step, 768 triples it.
constexpr int32_t kMsAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// MS ADPCM: per channel a predictor index, a delta and two samples (the second given first),
// then nibbles high first, the channels in turn; the coefficients come from the fmt chunk.
class MsAdpcmDecoder final : public BlockDecoder {
public:
    MsAdpcmDecoder(ByteSource &source, uint16_t blockAlign, uint32_t framesPerBlock, const PcmFormat &format,
                   std::vector<int16_t> coefficients)
        : BlockDecoder(source, blockAlign, framesPerBlock, format), coefficients_(std::move(coefficients)) {}

    // The header gives two frames and each later byte two samples: a 256-byte mono block holds 2 +
    // 249 * 2 = 500.
    static uint32_t FramesInBlock(size_t bytes, uint32_t channels) {
        if (bytes < 7u * channels) return 0;
        return 2 + static_cast<uint32_t>((bytes - 7u * channels) * 2 / channels);
    }

private:
    size_t DecodeBlock(const uint8_t *block, size_t bytes, int16_t *out) override {
        const uint32_t channels = Channels();
        uint32_t frames = FramesInBlock(bytes, channels);
        if (frames > FramesPerBlock()) frames = FramesPerBlock();
        if (frames == 0) return 0;
        // Two entries are enough because OpenWaveDecoder refuses this format with more than two
        // channels.
        int32_t c1[2], c2[2], delta[2], s1[2], s2[2];
        for (uint32_t c = 0; c < channels; ++c) {
            const uint8_t predictor = block[c];
            // The index comes from the data, so it is checked against the number of coefficient
            // pairs before use.
            if (predictor >= coefficients_.size() / 2) return kDamaged;
            c1[c] = coefficients_[2 * predictor];
            c2[c] = coefficients_[2 * predictor + 1];
            // Header fields are grouped by kind, not by channel. In stereo the predictor indices
            // take bytes 0-1, the deltas 2-5, the newer samples 6-9, the older ones 10-13, and the
            // nibbles start at 14.
            delta[c] = Le16Signed(block + channels + 2 * c);
            s1[c] = Le16Signed(block + 3 * channels + 2 * c);
            s2[c] = Le16Signed(block + 5 * channels + 2 * c);
            out[c] = static_cast<int16_t>(s2[c]);
            // With one frame per block, decoded_ has no room for a second.
            if (frames > 1) out[channels + c] = static_cast<int16_t>(s1[c]);
        }
        const uint8_t *nibbles = block + 7 * channels;
        // A block of one stated frame holds no nibbles to decode.
        const uint32_t coded = frames > 2 ? (frames - 2) * channels : 0;
        for (uint32_t i = 0; i < coded; ++i) {
            const uint32_t c = i % channels;
            const uint8_t byte = nibbles[i / 2];
            const int code = i % 2 == 0 ? byte >> 4 : byte & 0x0F;
            const int32_t signedCode = code >= 8 ? code - 16 : code;
            // With s1 1000, s2 900 and coefficients 512 and -256, the prediction is 1100. Nibble
            // 14 means -2, so a delta of 50 gives 1000, and the next delta is 230 * 50 >> 8 = 44.
            const int32_t predicted = (s1[c] * c1[c] + s2[c] * c2[c]) >> 8;
            const int32_t sample = Clamp16(predicted + signedCode * delta[c]);
            s2[c] = s1[c];
            s1[c] = sample;
            // The step grows by at most 3x a sample; a hostile block could make it overflow, so
            // it stops far above any step a real stream of 16-bit samples reaches.
            const int64_t next = (int64_t{kMsAdaptation[code]} * delta[c]) >> 8;
            // The floor of 16 matters as much as the ceiling: a delta of zero would stay zero, and
            // the nibbles would no longer have effect.
            delta[c] = next < 16 ? 16 : next > kMaxMsDelta ? kMaxMsDelta : static_cast<int32_t>(next);
            out[2 * channels + i] = static_cast<int16_t>(sample);
        }
        return frames;
    }

    std::vector<int16_t> coefficients_; // pairs
};

// A failed allocation becomes a status and leaves `decoder` null; whatever it held before is
// released either way.
template <typename T, typename... Args> LoadStatus Make(std::unique_ptr<Decoder> &decoder, Args &&...args) {
    decoder.reset(new (std::nothrow) T(std::forward<Args>(args)...));
    return decoder ? LoadStatus::Ok() : LoadStatus::Failed(messages::kSoundTooLargeNumber);
}

// The frames of an ADPCM data chunk: its whole blocks, the whole samples of a last block cut
// short, bounded by the fact chunk's count where there is one (0 taken as no count).
template <typename T>
uint64_t AdpcmFrames(const WaveChunks &chunks, uint16_t blockAlign, uint32_t framesPerBlock, uint32_t channels) {
    // With 256-byte mono MS blocks of 500 frames, 1000 bytes hold 3 blocks and a 232-byte tail of
    // 452 frames, 1952 in all. A fact count of 1900 lowers that; one of 3000 is ignored.
    const uint64_t blocks = chunks.dataBytes / blockAlign;
    uint32_t tail = T::FramesInBlock(static_cast<size_t>(chunks.dataBytes % blockAlign), channels);
    if (tail > framesPerBlock) tail = framesPerBlock;
    uint64_t frames = blocks * framesPerBlock + tail;
    if (chunks.hasFactFrames && chunks.factFrames > 0 && chunks.factFrames < frames) frames = chunks.factFrames;
    return frames;
}

} // namespace

// Codes are stored inverted, and 0x84 is the bias taken off after the shift. 0xFF gives 0; 0x00
// gives 252 << 7 = 32256, less 132 and negated, -32124.
int16_t MuLawToLinear(uint8_t code) {
    const int u = ~code & 0xFF;
    int t = ((u & 0x0F) << 3) + 0x84;
    t <<= (u & 0x70) >> 4;
    return static_cast<int16_t>(u & 0x80 ? 0x84 - t : t - 0x84);
}

// Every other bit is stored inverted, hence 0x55, and a set sign bit means positive. The added 8
// puts the result mid-step, so no code gives 0: 0xD5 gives 8 and 0x2A gives -32256.
int16_t ALawToLinear(uint8_t code) {
    const int a = code ^ 0x55;
    int t = (a & 0x0F) << 4;
    const int segment = (a & 0x70) >> 4;
    if (segment == 0) {
        t += 8;
    } else {
        t += 0x108;
        t <<= segment - 1;
    }
    return static_cast<int16_t>(a & 0x80 ? t : -t);
}

// Rounds to a 32-bit sample first and then to 16 bits, saturating at both ends: 0.5 gives 16384,
// 1.0 gives 32767 and -1.0 gives -32768.
int16_t FloatToPcm16(double value) {
    constexpr double kScale = 2147483648.0;
    int64_t wide;
    const double scaled = value * kScale;
    if (!(scaled == scaled)) {
        wide = 0; // NaN
    } else if (scaled < 0) {
        // The limits are tested before the cast, since converting an infinity or a value too large
        // for the integer type is undefined.
        wide = scaled <= -kScale - 0.5 ? -2147483647 - 1 : static_cast<int64_t>(scaled - 0.5);
    } else {
        wide = scaled >= kScale - 1 + 0.5 ? 2147483647 : static_cast<int64_t>(scaled + 0.5);
    }
    // Above this value the rounding below would reach 32768, which does not fit in 16 bits.
    if (wide > 2147483647 - 32768) return 32767;
    // Rounded half up: the floor of (wide + 2^15) / 2^16.
    const int64_t shifted = wide + 32768;
    // Integer division truncates toward zero, so negative values need their own form to get a
    // floor: -1 gives -1, not 0.
    return static_cast<int16_t>(shifted >= 0 ? shifted / 65536 : -((-shifted + 65535) / 65536));
}

// `decoder` is set only once all checks pass. Nothing in `chunks` is referred to afterwards, but
// `source` is kept by reference.
LoadStatus OpenWaveDecoder(ByteSource &source, const WaveChunks &chunks, std::unique_ptr<Decoder> &decoder) {
    FmtFields fmt;
    if (!ParseFmt(chunks.fmt, fmt)) return NotDecoded();
    if (fmt.channels == 0 || fmt.channels > kMaxChannels || fmt.blockAlign == 0) return NotDecoded();
    // Must come before a decoder is built, because the constructors record the source's position
    // as the start of the data.
    if (!source.Seek(chunks.dataOffset)) return Damaged();

    PcmFormat format;
    format.channels = fmt.channels;
    format.samplesPerSec = fmt.samplesPerSec;
    format.channelMask = fmt.channelMask;
    format.framesKnown = true;
    format.loop = chunks.loop;
    const uint32_t channels = fmt.channels;

    switch (fmt.tag) {
    case kTagPcm: {
        // The container is what a frame's bytes give each sample; the valid bits may be fewer.
        const uint32_t container = fmt.blockAlign / channels;
        // Stereo with a blockAlign of 8 and 24 bits per sample has 4-byte containers and is given
        // out as 32-bit PCM.
        if (fmt.blockAlign % channels != 0 || container < 1 || container > 4 || fmt.bitsPerSample == 0 ||
            fmt.bitsPerSample > container * 8)
            return NotDecoded();
        format.bitsPerSample = static_cast<uint16_t>(container * 8);
        format.frames = chunks.dataBytes / fmt.blockAlign;
        return Make<FrameDecoder>(decoder, source, FrameDecoder::Kind::Pcm, fmt.blockAlign, format);
    }
    case kTagFloat:
    case kTagMuLaw:
    case kTagALaw: {
        FrameDecoder::Kind kind;
        uint32_t bytes;
        if (fmt.tag == kTagFloat && fmt.bitsPerSample == 32) {
            kind = FrameDecoder::Kind::Float32;
            bytes = 4;
        } else if (fmt.tag == kTagFloat && fmt.bitsPerSample == 64) {
            kind = FrameDecoder::Kind::Float64;
            bytes = 8;
        } else if (fmt.tag != kTagFloat && fmt.bitsPerSample == 8) {
            kind = fmt.tag == kTagMuLaw ? FrameDecoder::Kind::MuLaw : FrameDecoder::Kind::ALaw;
            bytes = 1;
        } else {
            return NotDecoded();
        }
        // Decode steps by blockAlign and Convert by the sample width; unless they agree, samples
        // would be taken from the wrong bytes.
        if (fmt.blockAlign != bytes * channels) return NotDecoded();
        format.bitsPerSample = 16;
        format.frames = chunks.dataBytes / fmt.blockAlign;
        return Make<FrameDecoder>(decoder, source, kind, fmt.blockAlign, format);
    }
    case kTagImaAdpcm: {
        if (fmt.bitsPerSample != 4 || fmt.blockAlign % (4 * channels) != 0) return NotDecoded();
        uint32_t perBlock = ImaAdpcmDecoder::FramesInBlock(fmt.blockAlign, channels);
        // The header may state fewer frames than a block can hold, never more; without that field
        // the block size decides.
        if (fmt.extraBytes >= 2) {
            const uint16_t stated = Le16(fmt.extra);
            if (stated == 0 || stated > perBlock) return NotDecoded();
            perBlock = stated;
        }
        if (perBlock == 0) return NotDecoded();
        format.bitsPerSample = 16;
        format.frames = AdpcmFrames<ImaAdpcmDecoder>(chunks, fmt.blockAlign, perBlock, channels);
        return Make<ImaAdpcmDecoder>(decoder, source, fmt.blockAlign, perBlock, format);
    }
    case kTagMsAdpcm: {
        if (fmt.bitsPerSample != 4 || channels > 2 || fmt.extraBytes < 4) return NotDecoded();
        uint32_t perBlock = MsAdpcmDecoder::FramesInBlock(fmt.blockAlign, channels);
        const uint16_t stated = Le16(fmt.extra);
        // A block too small for its header makes perBlock 0, so this test refuses it as well.
        if (stated == 0 || stated > perBlock) return NotDecoded();
        perBlock = stated;
        const uint16_t count = Le16(fmt.extra + 2);
        // Each pair takes 4 bytes after the two counts: 7 pairs need 32 extra bytes.
        if (count == 0 || fmt.extraBytes < 4 + size_t{count} * 4) return NotDecoded();
        std::vector<int16_t> coefficients;
        try {
            coefficients.resize(size_t{count} * 2);
        } catch (...) {
            return LoadStatus::Failed(messages::kSoundTooLargeNumber);
        }
        for (size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = Le16Signed(fmt.extra + 4 + 2 * i);
        format.bitsPerSample = 16;
        format.frames = AdpcmFrames<MsAdpcmDecoder>(chunks, fmt.blockAlign, perBlock, channels);
        return Make<MsAdpcmDecoder>(decoder, source, fmt.blockAlign, perBlock, format, std::move(coefficients));
    }
    default: return NotDecoded();
    }
}

} // namespace orvo::loading
