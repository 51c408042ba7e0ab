// Junk after the sound: a compressed or WAV file followed by megabytes or gigabytes of zeros
// (as a tool that sets a file's size first leaves it). A whole decode reads the sound and a bounded stretch
// past it, whatever the tail's length, and gives what the file without the tail gives; offsets
// past 2 and 4 GB are taken right, and a seek reads the sound, not the tail. The tail is made up
// as it is read, so no test holds it.
#include <cstring>

#include "engine/messages.h"
#include "loading/byte_source.h"
#include "loading/decoder.h"
#include "loading/sound_pipeline.h"
#include "native/codec_tools.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

// A file's bytes, then `tail` zero bytes; counts what is read. Past `readLimit` bytes read in all
// it reads nothing more, so that a decoder that would read through the whole tail ends soon.
class TailedSource final : public loading::ByteSource {
public:
    TailedSource(const wav::Bytes &file, uint64_t tail, uint64_t readLimit)
        : file_(file), size_(file.size() + tail), readLimit_(readLimit) {}
    size_t Read(void *destination, size_t count) override {
        const uint64_t left = size_ - position_, allowed = readLimit_ > read_ ? readLimit_ - read_ : 0;
        const size_t taken = static_cast<size_t>(std::min<uint64_t>({count, left, allowed}));
        auto *to = static_cast<uint8_t *>(destination);
        const size_t fromFile = position_ < file_.size() ? std::min<size_t>(taken, file_.size() - position_) : 0;
        if (fromFile > 0) std::memcpy(to, file_.data() + position_, fromFile);
        std::memset(to + fromFile, 0, taken - fromFile);
        position_ += taken;
        read_ += taken;
        return taken;
    }
    bool Seek(uint64_t offset) override {
        if (offset > size_) return false;
        position_ = offset;
        return true;
    }
    uint64_t Tell() const override { return position_; }
    uint64_t Size() const override { return size_; }
    uint64_t BytesRead() const { return read_; }

private:
    const wav::Bytes &file_;
    uint64_t size_, position_ = 0, read_ = 0, readLimit_;
};

struct TailedDecode {
    loading::LoadStatus status = loading::LoadStatus::Ok();
    wav::Bytes samples;
    uint64_t bytesRead = 0;
};

TailedDecode DecodeWithTail(const wav::Bytes &file, uint64_t tail, uint64_t readLimit = UINT64_MAX) {
    TailedSource source(file, tail, readLimit);
    loading::DecodedSound sound;
    TailedDecode out;
    out.status = loading::DecodeSound(source, kVoiceMode, 0, sound);
    if (out.status.ok()) out.samples.assign(sound.samples.data(), sound.samples.data() + sound.dataLength);
    out.bytesRead = source.BytesRead();
    return out;
}

class JunkTails : public ::testing::TestWithParam<CodecCase> {
protected:
    TempDir dir;
};

// What a decode may read past the sound: Ogg's search for a page hidden in the tail, FLAC's
// search for a frame after the last, each within a read or two of the library's.
constexpr uint64_t kPastTheSound = 512 * 1024;

TEST_P(JunkTails, ADecodeReadsTheSoundNotTheTail) {
    const Encoded encoded = EncodeTone(dir.path(), GetParam().codec, 2, 0, 2.0);
    ASSERT_FALSE(encoded.file.empty()) << "an encoder or reference decoder failed";
    const wav::Bytes file = ReadAll(encoded.file);
    const TailedDecode clean = DecodeWithTail(file, 0);
    ASSERT_TRUE(clean.status.ok()) << "message " << clean.status.message();
    ASSERT_GT(clean.samples.size(), 100000u);
    const uint64_t bound = clean.bytesRead + kPastTheSound;
    for (const uint64_t tail : {uint64_t{128}, uint64_t{64} << 20, uint64_t{0x90000000}, uint64_t{0x110000000}}) {
        SCOPED_TRACE("a tail of " + std::to_string(tail) + " bytes");
        const TailedDecode tailed = DecodeWithTail(file, tail, 4 * bound);
        EXPECT_LE(tailed.bytesRead, bound) << "the sound's bytes are " << file.size();
        ASSERT_TRUE(tailed.status.ok()) << "message " << tailed.status.message();
        EXPECT_TRUE(tailed.samples == clean.samples) << tailed.samples.size() << " bytes against " << clean.samples.size();
    }
}

// A WAV file whose RIFF chunk claims the zeros too (as a recorder that sets the size first
// writes it): past the data chunk only a sampler chunk is looked for, and never through junk.
TEST(JunkTailsWave, AWaveDecodeReadsTheSoundNotTheTail) {
    std::vector<int16_t> samples(40000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(1 + i % 3000);
    const wav::Bytes file = wav::Simple(wav::Format{}, wav::Pcm16(samples)).Build();
    const TailedDecode clean = DecodeWithTail(file, 0);
    ASSERT_TRUE(clean.status.ok());
    for (const uint64_t tail : {uint64_t{64} << 20, uint64_t{0xF0000000}}) {
        SCOPED_TRACE("a tail of " + std::to_string(tail) + " bytes");
        wav::Bytes claimed = file;
        const uint64_t riff = file.size() + tail - 8;
        for (size_t b = 0; b < 4; ++b) claimed[4 + b] = static_cast<uint8_t>(riff >> (8 * b));
        const TailedDecode tailed = DecodeWithTail(claimed, tail, 4 * (clean.bytesRead + kPastTheSound));
        EXPECT_LE(tailed.bytesRead, clean.bytesRead + 64);
        ASSERT_TRUE(tailed.status.ok()) << "message " << tailed.status.message();
        EXPECT_TRUE(tailed.samples == clean.samples);
    }
}

// A seek (a stream's SetPositionDx, or its loop) reads as much whatever follows the sound, and
// never the tail: FLAC's bisection of the file from its first frame to its end guesses no
// further than the stated frames could take (stored verbatim), and once the last frame has been
// met, no further than it.
TEST_P(JunkTails, ASeekReadsTheSoundNotTheTail) {
    const Encoded encoded = EncodeTone(dir.path(), GetParam().codec, 2, 0, 2.0);
    ASSERT_FALSE(encoded.file.empty()) << "an encoder or reference decoder failed";
    const wav::Bytes file = ReadAll(encoded.file);
    constexpr uint64_t kTails[] = {0, uint64_t{64} << 20, uint64_t{0x110000000}};
    uint64_t seeks[2][3] = {};
    for (size_t t = 0; t < 3; ++t) {
        SCOPED_TRACE("a tail of " + std::to_string(kTails[t]) + " bytes");
        TailedSource source(file, kTails[t], uint64_t{256} << 20);
        std::unique_ptr<loading::Decoder> decoder;
        ASSERT_TRUE(loading::OpenDecoder(source, decoder).ok());
        std::vector<uint8_t> frames(4096 * decoder->Format().BytesPerFrame());
        for (int pass = 0; pass < 2; ++pass) { // from the start, then once every frame was decoded
            if (pass == 1) {
                size_t got = 1;
                while (got > 0) ASSERT_TRUE(decoder->Decode(frames.data(), 4096, got).ok());
            }
            const uint64_t before = source.BytesRead();
            ASSERT_TRUE(decoder->Seek(60000));
            seeks[pass][t] = source.BytesRead() - before;
            size_t got = 0;
            EXPECT_TRUE(decoder->Decode(frames.data(), 4096, got).ok());
            EXPECT_EQ(got, 4096u);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(seeks[pass][1], seeks[pass][2]) << "pass " << pass;
        EXPECT_LT(seeks[pass][1], kTails[1] / 8) << "pass " << pass;
    }
    EXPECT_LE(seeks[1][1], seeks[1][0] + file.size()) << "the sound's bytes are " << file.size();
}

INSTANTIATE_TEST_SUITE_P(Codecs, JunkTails, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
