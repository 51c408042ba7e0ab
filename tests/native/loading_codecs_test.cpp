// Ogg Vorbis, Ogg Opus and FLAC (native and in Ogg), encoded at test time by Debian's encoders
// from a sox tone, loaded through the memory and UTF-8 loaders and compared with the reference
// decoders' output of the same file: flac -d and opusdec (dither off) byte for byte, oggdec
// within one step. The tools are build packages: a machine without them fails these tests.
#include <cmath>
#include <cstdlib>

#include "engine/messages.h"
#include "native/codec_tools.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;

// The stereo fold of 5.1 in WAVE order (FL FR FC LFE BL BR): front left and right at 1, the
// centre into both sides and each surround into its side at 1/sqrt(2), the LFE channel dropped,
// each side divided by 1 + 2/sqrt(2); summed in channel order, rounded half away from zero.
std::vector<int32_t> FoldFiveOneToStereo(const std::vector<int32_t> &in) {
    const double k = 1 / std::sqrt(2.0), scale = 1 + 2 * k;
    const double left[6] = {1 / scale, 0, k / scale, 0, k / scale, 0};
    const double right[6] = {0, 1 / scale, k / scale, 0, 0, k / scale};
    std::vector<int32_t> out;
    for (size_t f = 0; f + 6 <= in.size(); f += 6) {
        double l = 0, r = 0;
        for (size_t c = 0; c < 6; ++c) {
            l += in[f + c] * left[c];
            r += in[f + c] * right[c];
        }
        out.push_back(static_cast<int32_t>(std::lround(l)));
        out.push_back(static_cast<int32_t>(std::lround(r)));
    }
    return out;
}

class CodecLoads : public LoadingTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(CodecLoads, EqualTheReferenceDecoder) {
    const CodecCase &c = GetParam();
    lib->SetCutVoice(0); // voice loads keep every sample
    for (int channels : {1, 2, 6}) {
        SCOPED_TRACE(std::to_string(channels) + " channels");
        const Encoded encoded = EncodeTone(dir.path(), c.codec, channels);
        ASSERT_FALSE(encoded.file.empty()) << "an encoder or reference decoder is missing or failed";
        const std::vector<int32_t> reference = Samples(encoded.reference, 16);
        ASSERT_FALSE(reference.empty());
        const Bytes file = ReadAll(encoded.file);

        // Voice mode keeps mono and stereo as they are and folds more channels to stereo.
        ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 3, 1), 0);
        fake::BufferRecord buffer = fake.Buffer(fake.LastBuffer());
        EXPECT_EQ(+buffer.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(+buffer.format.wBitsPerSample, 16);
        EXPECT_EQ(+buffer.format.nSamplesPerSec, static_cast<unsigned>(encoded.rate));
        EXPECT_EQ(+buffer.format.nChannels, channels <= 2 ? channels : 2);
        if (channels <= 2) {
            if (c.tolerance == 0)
                EXPECT_TRUE(buffer.data == encoded.reference) << "not byte for byte";
            else
                EXPECT_LE(LargestDifference(Samples(buffer.data, 16), reference), c.tolerance);
        } else {
            // Folded from the reference's channels put in WAVE order: a channel in the wrong
            // place moves its tone to the wrong side or drops it with the LFE channel. Each
            // side's gains sum to 1, so a step apart before the fold is at most two after it.
            const int foldTolerance = c.tolerance == 0 ? 0 : c.tolerance + 1;
            const std::vector<int32_t> folded =
                FoldFiveOneToStereo(Samples(InWaveOrder(c.codec, encoded.reference, 6), 16));
            const int difference = LargestDifference(Samples(buffer.data, 16), folded);
            EXPECT_GE(difference, 0) << "the lengths differ";
            EXPECT_LE(difference, foldTolerance);
        }

        // A positional slot gets the mean of the channels, through the file loader too.
        ASSERT_EQ(lib->LoadSoundFileDx(encoded.file.c_str(), 4, 0), 0);
        buffer = fake.Buffer(fake.LastBuffer());
        EXPECT_EQ(+buffer.format.nChannels, 1);
        const int difference = LargestDifference(Samples(buffer.data, 16), Mean(reference, channels));
        EXPECT_GE(difference, 0) << "the lengths differ";
        EXPECT_LE(difference, c.tolerance);
    }
}

// Voice trimming cuts a silent lead-in of a compressed sound as of a WAV one.
TEST_P(CodecLoads, VoiceTrimsASilentLeadIn) {
    const CodecCase &c = GetParam();
    const Encoded encoded = EncodeTone(dir.path(), c.codec, 1, 0.2);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    lib->SetCutVoice(0);
    ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 3, 1), 0);
    const size_t whole = fake.Buffer(fake.LastBuffer()).data.size();
    lib->SetCutVoice(300);
    ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 3, 1), 0);
    const size_t trimmed = fake.Buffer(fake.LastBuffer()).data.size();
    // 0.2 s of lead-in gone, give or take the encoder's fade into the tone.
    const size_t leadIn = static_cast<size_t>(encoded.rate) * 2 / 10 * 2;
    EXPECT_LT(trimmed, whole - leadIn * 9 / 10);
    EXPECT_GT(trimmed, whole - leadIn * 11 / 10 - whole / 10);
}

// A stereo tone of `seconds` as FLAC, written by sox and flac (with `flacOptions`), and what
// flac -d gives of it (raw, little-endian, signed). Both empty when a tool failed.
struct FlacTone {
    std::string file;
    Bytes reference;
};
FlacTone MakeFlacTone(const std::string &folder, int rate, int bits, const char *seconds,
                      const std::string &flacOptions = "") {
    const std::string tone = folder + "/tone.wav", file = folder + "/sound.flac", raw = folder + "/reference.raw";
    if (!test::Run("sox -V1 -n -r " + std::to_string(rate) + " -c 2 -b " + std::to_string(bits) + " " + tone +
                   " synth " + seconds + " sine 300 sine 470 gain -1") ||
        !test::Run("flac -s -f " + flacOptions + " -o " + file + " " + tone) ||
        !test::Run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + raw + " " + file))
        return {};
    return {file, ReadAll(raw)};
}

// FLAC frames of 4608 samples are larger than the chunks of a down-mixed load, so the rest of
// each frame waits for the next chunk; in a voice load they go straight into the working copy.
// Both come out whole and in order.
TEST_F(LoadingTest, FlacFramesLargerThanAChunk) {
    const FlacTone flac = MakeFlacTone(dir.path(), 44100, 16, "0.5", "-b 4608");
    const std::string &file = flac.file;
    const Bytes &reference = flac.reference;
    ASSERT_FALSE(reference.empty());
    lib->SetCutVoice(0);
    ASSERT_EQ(lib->LoadSoundFileDx(file.c_str(), 3, 1), 0);
    EXPECT_TRUE(fake.Buffer(fake.LastBuffer()).data == reference) << "not byte for byte";
    ASSERT_EQ(lib->LoadSoundFileDx(file.c_str(), 4, 0), 0);
    EXPECT_EQ(LargestDifference(Samples(fake.Buffer(fake.LastBuffer()).data, 16), Mean(Samples(reference, 16), 2)), 0);
}

// FLAC of 8 and 24 bits keeps its depth: 24-bit as flac -d gives it, 8-bit unsigned (flac -d
// gives it signed: the top bit flipped).
TEST_F(LoadingTest, FlacKeepsEightAndTwentyFourBits) {
    lib->SetCutVoice(0);
    for (int bits : {8, 24}) {
        SCOPED_TRACE(std::to_string(bits) + " bits");
        const FlacTone flac = MakeFlacTone(dir.path(), 22050, bits, "0.2");
        Bytes reference = flac.reference;
        ASSERT_FALSE(reference.empty());
        if (bits == 8)
            for (auto &b : reference) b ^= 0x80;
        ASSERT_EQ(lib->LoadSoundFileDx(flac.file.c_str(), 3, 1), 0);
        const fake::BufferRecord buffer = fake.Buffer(fake.LastBuffer());
        EXPECT_EQ(+buffer.format.wBitsPerSample, bits);
        EXPECT_TRUE(buffer.data == reference) << "not byte for byte";
    }
}

// An ID3v2 tag in front of native FLAC, as some taggers write it, is skipped (as libFLAC and
// flac -d skip it); a tag whose size runs past the file leaves nothing known to decode.
TEST_F(LoadingTest, FlacAfterAnId3v2Tag) {
    const FlacTone tone = MakeFlacTone(dir.path(), 22050, 16, "0.2");
    const Bytes &reference = tone.reference;
    ASSERT_FALSE(reference.empty());
    const Bytes flac = ReadAll(tone.file);
    // "ID3", version 4.0, flags, a body of 0x81 bytes as a 7-bit-per-byte size, the body.
    Bytes tagged = {'I', 'D', '3', 4, 0, 0, 0, 0, 1, 1};
    tagged.insert(tagged.end(), 0x81, 0);
    tagged.insert(tagged.end(), flac.begin(), flac.end());
    lib->SetCutVoice(0);
    ASSERT_EQ(lib->LoadSoundMemoryDx(tagged.data(), tagged.size(), 3, 1), 0);
    EXPECT_TRUE(fake.Buffer(fake.LastBuffer()).data == reference) << "not byte for byte";
    const std::string taggedFile = dir.Write(tagged, "tagged.flac");
    ASSERT_EQ(lib->LoadStreamDx(taggedFile.c_str(), 4, 1), 0);

    Bytes pastTheEnd = tagged;
    pastTheEnd[6] = 0x7F; // a body of about 256 MB
    const size_t shown = Messages().size();
    EXPECT_EQ(lib->LoadSoundMemoryDx(pastTheEnd.data(), pastTheEnd.size(), 3, 1), kLoadFailed);
    ASSERT_EQ(Messages().size(), shown + 1);
    EXPECT_EQ(Messages().back().text, messages::kNotWaveFile);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecLoads, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
