// Ogg Vorbis, Ogg Opus and FLAC (native and in Ogg), encoded at test time by Debian's encoders
// from a sox tone, loaded through the memory and UTF-8 loaders and compared with the reference
// decoders' output of the same file: flac -d and opusdec (dither off) byte for byte, oggdec
// within one step. The tools are build packages: a machine without them fails these tests.
#include <cstdio>
#include <cstdlib>

#include "engine/messages.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;

bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

enum class Codec { Vorbis, Opus, Flac, OggFlac };

struct CodecCase {
    const char *name;
    Codec codec;
    int tolerance; // in 16-bit steps against the reference decoder
};

const CodecCase kCodecs[] = {
    {"Vorbis", Codec::Vorbis, 1},
    {"Opus", Codec::Opus, 0},
    {"Flac", Codec::Flac, 0},
    {"OggFlac", Codec::OggFlac, 0},
};

struct Encoded {
    std::string file;
    Bytes reference; // the reference decoder's 16-bit little-endian samples
    int rate = 0;
};

// A tone of a pitch per channel (after `silence` seconds of silence), encoded and decoded by
// the reference tools.
Encoded EncodeTone(const std::string &dir, Codec codec, int channels, double silence = 0) {
    Encoded out;
    out.rate = codec == Codec::Opus ? 48000 : 44100;
    const std::string tone = dir + "/tone.wav", raw = dir + "/reference.raw";
    std::string synth = "synth 0.3";
    for (int c = 0; c < channels; ++c) synth += " sine " + std::to_string(300 + 170 * c);
    std::string command = "sox -V1 -n -r " + std::to_string(out.rate) + " -c " + std::to_string(channels) + " -b 16 " +
                          tone + " " + synth + " gain -1";
    if (silence > 0) command += " pad " + std::to_string(silence);
    if (!Run(command)) return out;
    bool ok = false;
    switch (codec) {
    case Codec::Vorbis:
        out.file = dir + "/sound.ogg";
        ok = Run("oggenc -Q -o " + out.file + " " + tone) && Run("oggdec -Q -R -o " + raw + " " + out.file);
        break;
    case Codec::Opus:
        out.file = dir + "/sound.opus";
        ok = Run("opusenc --quiet " + tone + " " + out.file) &&
             Run("opusdec --quiet --no-dither --rate 48000 " + out.file + " " + raw);
        break;
    case Codec::Flac:
    case Codec::OggFlac:
        out.file = dir + (codec == Codec::Flac ? "/sound.flac" : "/sound.oga");
        ok = Run(std::string("flac -s -f ") + (codec == Codec::OggFlac ? "--ogg " : "") + "-o " + out.file + " " +
                 tone) &&
             Run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + raw + " " + out.file);
        break;
    }
    if (!ok) out.file.clear();
    out.reference = ReadAll(raw);
    return out;
}

// The largest difference between two sample lists of the same length, or -1 if they differ in
// length.
int LargestDifference(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    if (a.size() != b.size()) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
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
            EXPECT_EQ(buffer.data.size(), encoded.reference.size() / 3);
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

// Damaged files: a stream cut short (its pages or frames end before the length it states)
// or with corrupt bytes (their checksums fail) is refused as damaged; never a crash or a hang.
TEST_P(CodecLoads, DamagedFilesAreRefused) {
    const CodecCase &c = GetParam();
    const Encoded encoded = EncodeTone(dir.path(), c.codec, 2);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    Bytes flippedMiddle = file;
    for (size_t i = file.size() / 2; i < file.size() / 2 + 16; ++i) flippedMiddle[i] ^= 0x5A;
    Bytes flippedHeader = file;
    flippedHeader[c.codec == Codec::Flac ? 20 : 40] ^= 0xFF;
    const struct {
        const char *name;
        Bytes bytes;
    } table[] = {
        {"CutAfterHeaders", Bytes(file.begin(), file.begin() + 60)},
        {"CutInTheMiddle", Bytes(file.begin(), file.begin() + file.size() / 2)},
        {"CutNearTheEnd", Bytes(file.begin(), file.end() - 7)},
        {"FlippedInTheMiddle", flippedMiddle},
        {"FlippedInTheHeader", flippedHeader},
    };
    ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 7, 1), 0);
    IDirectSoundBuffer8 *before = engine().buffers[7];
    for (const auto &d : table) {
        SCOPED_TRACE(d.name);
        const size_t shown = Messages().size();
        EXPECT_EQ(lib->LoadSoundMemoryDx(d.bytes.data(), d.bytes.size(), 7, 1), kLoadFailed);
        EXPECT_EQ(engine().buffers[7], before);
        auto seen = Messages();
        ASSERT_EQ(seen.size(), shown + 1);
        EXPECT_EQ(seen.back().text, messages::kDataDamaged);
    }
}

// FLAC frames of 4608 samples are larger than the chunks of a down-mixed load, so the rest of
// each frame waits for the next chunk; in a voice load they go straight into the working copy.
// Both come out whole and in order.
TEST_F(LoadingTest, FlacFramesLargerThanAChunk) {
    const std::string tone = dir.path() + "/tone.wav", file = dir.path() + "/sound.flac",
                      raw = dir.path() + "/reference.raw";
    ASSERT_TRUE(test::Run("sox -V1 -n -r 44100 -c 2 -b 16 " + tone + " synth 0.5 sine 300 sine 470 gain -1"));
    ASSERT_TRUE(test::Run("flac -s -f -b 4608 -o " + file + " " + tone));
    ASSERT_TRUE(test::Run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + raw + " " + file));
    const Bytes reference = ReadAll(raw);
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
        const std::string tone = dir.path() + "/tone.wav", file = dir.path() + "/sound.flac",
                          raw = dir.path() + "/reference.raw";
        ASSERT_TRUE(test::Run("sox -V1 -n -r 22050 -c 2 -b " + std::to_string(bits) + " " + tone +
                              " synth 0.2 sine 300 sine 470 gain -1"));
        ASSERT_TRUE(test::Run("flac -s -f -o " + file + " " + tone));
        ASSERT_TRUE(test::Run("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + raw + " " + file));
        Bytes reference = ReadAll(raw);
        ASSERT_FALSE(reference.empty());
        if (bits == 8)
            for (auto &b : reference) b ^= 0x80;
        ASSERT_EQ(lib->LoadSoundFileDx(file.c_str(), 3, 1), 0);
        const fake::BufferRecord buffer = fake.Buffer(fake.LastBuffer());
        EXPECT_EQ(+buffer.format.wBitsPerSample, bits);
        EXPECT_TRUE(buffer.data == reference) << "not byte for byte";
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CodecLoads, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
