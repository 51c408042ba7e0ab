// The WAV variants that a real tool writes, made at test time by sox, loaded through the
// three Unicode and memory loaders and compared sample for sample with sox's own decode of the
// same file, in both modes (positional: the mean of the channels; voice: stereo kept, more
// channels folded to stereo). sox is one of the build's packages: a machine without it fails
// these tests instead of skipping them.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;

bool Sox(const std::string &arguments) {
    const std::string command = "sox -V1 " + arguments + " 2>&1";
    return std::system(command.c_str()) == 0;
}

struct SoxCase {
    const char *name;
    int channels;
    const char *encoding; // sox's output options for the file under test
    int bits;             // the depth the loaders give: the file's for PCM, else 16
};

const SoxCase kCases[] = {
    {"Pcm8Mono", 1, "-e unsigned -b 8", 8},
    {"Pcm16Stereo", 2, "-e signed -b 16", 16},
    {"Pcm24MonoExtensible", 1, "-e signed -b 24", 24},
    {"Pcm32Stereo", 2, "-e signed -b 32", 32},
    {"Float32Stereo", 2, "-e floating-point -b 32", 16},
    {"Float64Mono", 1, "-e floating-point -b 64", 16},
    {"Float32SixChannels", 6, "-e floating-point -b 32", 16},
    {"MuLawStereo", 2, "-e u-law", 16},
    {"ALawMono", 1, "-e a-law", 16},
    {"ImaAdpcmMono", 1, "-e ima-adpcm", 16},
    {"ImaAdpcmStereo", 2, "-e ima-adpcm", 16},
    {"MsAdpcmMono", 1, "-e ms-adpcm", 16},
    {"MsAdpcmStereo", 2, "-e ms-adpcm", 16},
    {"Pcm16SixChannels", 6, "-e signed -b 16", 16},
};

// The frame count of the file's fact chunk, or 0.
size_t FactFrames(const Bytes &file) {
    for (size_t at = 12; at + 12 <= file.size();) {
        const size_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (size_t{file[at + 7]} << 24);
        if (std::string(file.begin() + at, file.begin() + at + 4) == "fact")
            return file[at + 8] | (file[at + 9] << 8) | (file[at + 10] << 16) | (size_t{file[at + 11]} << 24);
        at += 8 + size + (size & 1);
    }
    return 0;
}

int64_t Clip(int64_t v, int bits) {
    const int64_t high = (int64_t{1} << (bits - 1)) - 1;
    return v < -high - 1 ? -high - 1 : v > high ? high : v;
}

// 5.1 (FL FR FC LFE BL BR) folded to stereo.
std::vector<int32_t> Fold51(const std::vector<int32_t> &in, int bits) {
    const double k = 1 / std::sqrt(2.0), scale = 1 + 2 * k;
    std::vector<int32_t> out;
    for (size_t f = 0; f + 6 <= in.size(); f += 6) {
        const double left = (in[f] + k * in[f + 2] + k * in[f + 4]) / scale;
        const double right = (in[f + 1] + k * in[f + 2] + k * in[f + 5]) / scale;
        out.push_back(static_cast<int32_t>(Clip(std::lround(left), bits)));
        out.push_back(static_cast<int32_t>(Clip(std::lround(right), bits)));
    }
    return out;
}

class SoxVariants : public LoadingTest, public ::testing::WithParamInterface<SoxCase> {
protected:
    // Loads the file through each loader in `mode` and compares the buffer with `expected`.
    void ExpectEveryLoader(const std::string &path, int mode, const Bytes &expected, int channels, int bits) {
        const Bytes file = ReadAll(path);
        const std::wstring wide(path.begin(), path.end());
        for (int via = 0; via < 3; ++via) {
            SCOPED_TRACE("loader " + std::to_string(via) + ", mode " + std::to_string(mode));
            const int result = via == 0   ? lib->LoadSoundFileDx(path.c_str(), 5, mode)
                               : via == 1 ? lib->LoadSoundFileWDx(wide.c_str(), 5, mode)
                                          : lib->LoadSoundMemoryDx(file.data(), file.size(), 5, mode);
            ASSERT_EQ(result, 0);
            const fake::BufferRecord buffer = fake.Buffer(fake.LastBuffer());
            EXPECT_EQ(+buffer.format.wFormatTag, WAVE_FORMAT_PCM);
            EXPECT_EQ(+buffer.format.nChannels, channels);
            EXPECT_EQ(+buffer.format.wBitsPerSample, bits);
            EXPECT_EQ(+buffer.format.nSamplesPerSec, 22050u);
            ASSERT_EQ(buffer.data.size(), expected.size());
            EXPECT_TRUE(buffer.data == expected) << "the decoded samples differ from sox's";
        }
    }
};

TEST_P(SoxVariants, EqualSoxsDecode) {
    const SoxCase &c = GetParam();
    const std::string tone = dir.path() + "/tone.wav";
    const std::string file = dir.path() + "/variant.wav";
    const std::string reference = dir.path() + "/reference.raw";
    // A tone of different pitches per channel, loud enough to use the top bits.
    std::string synth = "synth 0.25";
    for (int channel = 0; channel < c.channels; ++channel) synth += " sine " + std::to_string(300 + 170 * channel);
    ASSERT_TRUE(Sox("-n -r 22050 -c " + std::to_string(c.channels) + " -b 32 -e floating-point " + tone + " " + synth +
                    " gain -0.5"))
        << "sox is missing or failed";
    ASSERT_TRUE(Sox("-D " + tone + " " + c.encoding + " " + file));
    const char *referenceEncoding = c.bits == 8 ? "-e unsigned" : "-e signed";
    ASSERT_TRUE(Sox("-D " + file + " -t raw " + referenceEncoding + " -b " + std::to_string(c.bits) + " " + reference));
    std::vector<int32_t> decoded = Samples(ReadAll(reference), c.bits);
    ASSERT_FALSE(decoded.empty());
    // sox decodes an ADPCM file's last block whole; the loaders stop at the fact chunk's count,
    // where the sound ends.
    if (std::string(c.encoding).find("adpcm") != std::string::npos) {
        const size_t fact = FactFrames(ReadAll(file));
        ASSERT_GT(fact, 0u);
        ASSERT_LE(fact * c.channels, decoded.size());
        decoded.resize(fact * c.channels);
    }

    lib->SetCutVoice(0); // voice loads keep every sample
    ExpectEveryLoader(file, 0, PcmBytes(Mean(decoded, c.channels), c.bits), 1, c.bits);
    const std::vector<int32_t> voice = c.channels <= 2 ? decoded : Fold51(decoded, c.bits);
    ExpectEveryLoader(file, 1, PcmBytes(voice, c.bits), c.channels <= 2 ? c.channels : 2, c.bits);
}

INSTANTIATE_TEST_SUITE_P(Sox, SoxVariants, ::testing::ValuesIn(kCases),
                         [](const auto &row) { return std::string(row.param.name); });

// An ADPCM file cut inside a block decodes the whole samples that block holds: the start of
// the whole file's decode.
TEST_F(LoadingTest, AdpcmCutInsideABlock) {
    for (const char *encoding : {"-e ima-adpcm", "-e ms-adpcm"}) {
        SCOPED_TRACE(encoding);
        const std::string file = dir.path() + "/adpcm.wav", reference = dir.path() + "/adpcm.raw";
        ASSERT_TRUE(Sox("-n -r 22050 -c 2 " + std::string(encoding) + " " + file + " synth 0.2 sine 440 sine 550"));
        ASSERT_TRUE(Sox("-D " + file + " -t raw -e signed -b 16 " + reference));
        const Bytes whole = ReadAll(file);
        const Bytes decoded = ReadAll(reference);
        // The data chunk is the last chunk; the block size is the fmt chunk's nBlockAlign.
        const size_t blockAlign = whole[32] | (whole[33] << 8);
        size_t data = 12;
        while (data + 8 <= whole.size() && std::string(whole.begin() + data, whole.begin() + data + 4) != "data")
            data += 8 + (whole[data + 4] | (whole[data + 5] << 8) | (whole[data + 6] << 16));
        ASSERT_LT(data + 8 + 3 * blockAlign, whole.size());
        const bool ima = std::string(encoding) == "-e ima-adpcm";
        // Two whole blocks, then 40 bytes past the next block's header.
        const size_t header = ima ? 8 : 14;
        const Bytes cut(whole.begin(), whole.begin() + data + 8 + 2 * blockAlign + header + 40);
        const size_t perBlock = ima ? (blockAlign - 8) * 8 / 8 + 1 : (blockAlign - 14) + 2;
        const size_t frames = 2 * perBlock + (ima ? 1 + 40 / 8 * 8 : 2 + 40);
        lib->SetCutVoice(0);
        ASSERT_EQ(lib->LoadSoundMemoryDx(cut.data(), cut.size(), 6, 1), 0);
        EXPECT_EQ(LastBufferBytes(), Bytes(decoded.begin(), decoded.begin() + frames * 4));
    }
}

} // namespace
} // namespace orvo::test
