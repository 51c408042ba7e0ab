// Ogg Vorbis, Ogg Opus and FLAC (native and in Ogg), encoded at test time by Debian's encoders
// from a sox tone, loaded through the memory and UTF-8 loaders and compared with the reference
// decoders' output of the same file: flac -d and opusdec (dither off) byte for byte, oggdec
// within one step. The tools are build packages: a machine without them fails these tests.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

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
    EXPECT_EQ(Messages().back().text, messages::kFormatNotDecoded);
}

// FLAC names no speakers: its format fixes them for each channel count (3.0, quad, 5.0, 5.1,
// 6.1, 7.1), and a voice load folds them by the rules of a WAV file that names them. One channel
// sounds at a time: the FLAC folds as flac -d's WAV of it (whose channel mask names the
// speakers) folds, and the sound lands on its speaker's side: L, R, C (both alike), or N (the
// LFE channel, dropped).
TEST_F(LoadingTest, FlacChannelLayoutsFoldByTheirSpeakers) {
    const char *const kSides[9] = {"", "", "", "LRC", "LRLR", "LRCLR", "LRCNLR", "LRCNCLR", "LRCNLRLR"};
    lib->SetCutVoice(0);
    const std::string raw = dir.path() + "/layout.raw", flac = dir.path() + "/layout.flac",
                      decoded = dir.path() + "/layout.wav";
    for (int channels = 3; channels <= 8; ++channels) {
        for (int sounding = 0; sounding < channels; ++sounding) {
            SCOPED_TRACE(std::to_string(channels) + " channels, channel " + std::to_string(sounding));
            std::vector<int32_t> values;
            for (int f = 0; f < 400; ++f)
                for (int c = 0; c < channels; ++c) values.push_back(c == sounding ? (f % 8 < 4 ? 8000 : -8000) : 0);
            ASSERT_TRUE(wav::WriteFile(raw, PcmBytes(values, 16)));
            ASSERT_TRUE(
                test::Run("flac -s -f --force-raw-format --endian=little --sign=signed --bps=16 --sample-rate=8000 "
                          "--channels=" +
                          std::to_string(channels) + " -o " + flac + " " + raw));
            ASSERT_TRUE(test::Run("flac -s -f -d -o " + decoded + " " + flac));

            ASSERT_EQ(lib->LoadSoundFileDx(flac.c_str(), 3, 1), 0);
            const Bytes folded = LastBufferBytes();
            ASSERT_EQ(lib->LoadSoundFileDx(decoded.c_str(), 4, 1), 0);
            EXPECT_EQ(folded, LastBufferBytes()) << "flac -d's speakers fold otherwise";

            const std::vector<int32_t> stereo = Samples(folded, 16);
            ASSERT_EQ(stereo.size(), 800u);
            int32_t left = 0, right = 0;
            for (size_t i = 0; i < stereo.size(); i += 2) {
                left = std::max(left, std::abs(stereo[i]));
                right = std::max(right, std::abs(stereo[i + 1]));
            }
            switch (kSides[channels][sounding]) {
            case 'L': EXPECT_TRUE(left > 0 && right == 0) << left << " " << right; break;
            case 'R': EXPECT_TRUE(left == 0 && right > 0) << left << " " << right; break;
            case 'C': EXPECT_TRUE(left > 0 && left == right) << left << " " << right; break;
            default: EXPECT_TRUE(left == 0 && right == 0) << left << " " << right; break;
            }
        }
    }
}

// Content the later loaders do not decode gets message 11 (a format not decoded) from every
// one of them, streams included: no sound at all, FLAC and Ogg whose signature is missing, and
// FLAC deeper than 24 bits. LoadSoundDx keeps message 2 for what is no WAV file.
TEST_F(LoadingTest, WhatTheLaterLoadersDoNotDecode) {
    const Encoded vorbis = EncodeTone(dir.path(), Codec::Vorbis, 1);
    const Encoded flac = EncodeTone(dir.path(), Codec::Flac, 1);
    ASSERT_FALSE(vorbis.file.empty() || flac.file.empty());
    const Bytes ogg = ReadAll(vorbis.file), native = ReadAll(flac.file);
    const std::string raw = dir.Write(PcmBytes(std::vector<int32_t>(800, 1 << 20), 32), "deep.raw");
    const std::string deep = dir.path() + "/deep.flac", deepOgg = dir.path() + "/deep.oga";
    const std::string options = "-s -f --force-raw-format --endian=little --sign=signed --bps=32 --channels=2 "
                                "--sample-rate=44100 ";
    ASSERT_TRUE(test::Run("flac " + options + "-o " + deep + " " + raw));
    ASSERT_TRUE(test::Run("flac --ogg " + options + "-o " + deepOgg + " " + raw));

    const std::string text = "RIFF is not here: a text file\n";
    Bytes noOggS = ogg;
    std::fill(noOggS.begin(), noOggS.begin() + 4, uint8_t{0});
    const struct {
        const char *name;
        Bytes bytes;
    } table[] = {
        {"TextFile", Bytes(text.begin(), text.end())},
        {"Empty", {}},
        {"FlacWithoutItsSignature", Bytes(native.begin() + 4, native.end())},
        {"FlacFramesWithoutMetadata", Bytes(native.begin() + 42, native.end())},
        {"OggWithoutItsCapturePattern", noOggS},
        {"FlacOf32Bits", ReadAll(deep)},
        {"OggFlacOf32Bits", ReadAll(deepOgg)},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const std::string path = dir.Write(row.bytes);
        static const uint8_t kNothing = 0;
        const uint8_t *bytes = row.bytes.empty() ? &kNothing : row.bytes.data();
        const std::function<int()> loads[] = {
            [&] { return lib->LoadSoundFileDx(path.c_str(), 3, 1); },
            [&] { return LoadVia(Via::Wide, row.bytes, 3, 0); },
            [&] { return lib->LoadSoundMemoryDx(bytes, row.bytes.size(), 3, 1); },
            [&] { return lib->LoadStreamDx(path.c_str(), 3, 1); },
            [&] { return lib->LoadStreamMemoryDx(bytes, row.bytes.size(), 3, 0); },
        };
        for (const auto &load : loads) {
            const size_t shown = Messages().size();
            EXPECT_EQ(load(), kLoadFailed);
            ASSERT_EQ(Messages().size(), shown + 1);
            EXPECT_EQ(Messages().back().text, messages::kFormatNotDecoded);
        }
    }
    const size_t shown = Messages().size();
    EXPECT_EQ(lib->LoadSoundDx(dir.Write(Bytes(text.begin(), text.end())).c_str(), 3, 1), kLoadFailed);
    ASSERT_EQ(Messages().size(), shown + 1);
    EXPECT_EQ(Messages().back().text, messages::kNotWaveFile);
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecLoads, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
