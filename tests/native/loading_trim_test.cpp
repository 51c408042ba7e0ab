// Voice trimming under both of its rules. LoadSoundDx tests samples one by one in their own
// units: the bytes and length that the device receives for the worked examples, thresholds at
// and below 0, all-silent chunks, stereo, odd lengths and files that end inside the data chunk.
// The later loaders test whole frames at 16-bit scale: sounds of every depth and channel count
// whose first sound is in a later channel, through every one of them, and the threshold's edges.
#include <climits>

#include "support/loader_cases.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using fake::BufferRecord;
using wav::Bytes;

class TrimTable : public LoadingTest, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(TrimTable, DeviceReceivesTheTrimmedSound) {
    const TrimCase &c = GetParam();
    fake.SetStrictFormats(false);
    lib->SetCutVoice(c.threshold);
    ASSERT_EQ(Load(c.file, 8, c.mode), 0);
    BufferRecord buffer = fake.Buffer(fake.LastBuffer());
    EXPECT_EQ(buffer.desc.dwBufferBytes, c.expected.size());
    EXPECT_EQ(buffer.data, c.expected);
    EXPECT_EQ(buffer.unlockedBytes, c.expected.size());
}

INSTANTIATE_TEST_SUITE_P(Examples, TrimTable, ::testing::ValuesIn(TrimCases()),
                         [](const auto &row) { return std::string(row.param.name); });

TEST_F(LoadingTest, EachVoiceLoadReadsTheThresholdAfresh) {
    wav::File file = wav::Simple(Mono16(), wav::Pcm16({0, 60, 70, 0}));
    ASSERT_EQ(Load(file, 1, 1), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({60, 70}));
    lib->SetCutVoice(71);
    ASSERT_EQ(Load(file, 1, 1), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({0, 60, 70, 0})) << "all silent now: stays whole";
}

// A value at 16-bit scale `value16` as a sample of `bits` bits: its top 16 bits, and below them
// `low` (the bits a wider sample holds beyond the 16-bit scale, which never decide).
int32_t AtDepth(int32_t value16, int bits, uint32_t low = 0) {
    switch (bits) {
    case 8: return value16 / 256;
    case 24: return static_cast<int32_t>(static_cast<uint32_t>(value16) << 8 | (low & 0xFF));
    case 32: return static_cast<int32_t>(static_cast<uint32_t>(value16) << 16 | (low & 0xFFFF));
    default: return value16;
    }
}

// 5 near-silent frames (every channel within 49 of silence at 16-bit scale, 0 for 8 bits), a
// frame where only the last channel sounds, 5 frames of sound in every channel, a frame where
// only the first channel sounds, and 4 near-silent frames: the later loaders keep frames 5 to 11.
constexpr uint32_t kLeadFrames = 5, kKeptFrames = 7, kFrames = 16;
std::vector<int32_t> LaterChannelSound(int bits, int channels) {
    const int32_t quiet[] = {49, -49, 20, 0, -20, 49};
    std::vector<int32_t> values;
    for (uint32_t f = 0; f < kFrames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const bool first = f == kLeadFrames, last = f == kLeadFrames + kKeptFrames - 1;
            const bool inside = f > kLeadFrames && f < kLeadFrames + kKeptFrames - 1;
            const bool loud = inside || (first && c == channels - 1) || (last && c == 0);
            const int32_t value16 = loud        ? 3000 + 1000 * c - 2000 * static_cast<int32_t>(f % 2)
                                    : bits == 8 ? 0
                                                : quiet[(f + static_cast<uint32_t>(c)) % 6];
            // Below the top 16 bits: all ones, so a scan of 16-bit words would see loud words in
            // a near-silent 24- or 32-bit sample.
            values.push_back(AtDepth(value16, bits, value16 < 0 ? 0 : 0xFFFFFFFFu));
        }
    }
    return values;
}

// The loaders of ordinals 20 to 22 keep the frames from the first that sounds in any channel
// to the last, whole: 8, 16, 24 and 32 bits, mono, stereo and 5.1 (folded to stereo first, so
// its first sound is in the right channel of the fold). A stream is never trimmed: its ring
// starts with the whole sound.
TEST_F(LoadingTest, LaterLoadersTrimWholeFrames) {
    for (int bits : {8, 16, 24, 32}) {
        for (int channels : {1, 2, 6}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(channels) + " channels");
            const Bytes data = PcmBytes(LaterChannelSound(bits, channels), bits);
            const Bytes file =
                wav::Simple(FormatOf(static_cast<uint16_t>(bits), static_cast<uint16_t>(channels)), data).Build();
            const size_t frameBytes = static_cast<size_t>(bits / 8 * (channels == 1 ? 1 : 2));
            lib->SetCutVoice(0);
            ASSERT_EQ(LoadVia(Via::Memory, file, 3, 1), 0);
            const Bytes whole = LastBufferBytes();
            ASSERT_EQ(whole.size(), kFrames * frameBytes);
            if (channels <= 2) {
                EXPECT_EQ(whole, data);
            }
            const Bytes kept(whole.begin() + kLeadFrames * frameBytes,
                             whole.begin() + (kLeadFrames + kKeptFrames) * frameBytes);

            lib->SetCutVoice(50);
            for (Via via : kVias) {
                SCOPED_TRACE("loader " + std::to_string(static_cast<int>(via)));
                ASSERT_EQ(LoadVia(via, file, 3, 1), 0);
                const BufferRecord buffer = fake.Buffer(fake.LastBuffer());
                EXPECT_EQ(buffer.desc.dwBufferBytes, kept.size());
                EXPECT_EQ(buffer.data, kept);
            }
            const std::string path = dir.Write(file);
            for (bool memory : {true, false}) {
                ASSERT_EQ(memory ? lib->LoadStreamMemoryDx(file.data(), file.size(), 4, 1)
                                 : lib->LoadStreamDx(path.c_str(), 4, 1),
                          0);
                const Bytes ring = LastBufferBytes();
                ASSERT_GE(ring.size(), whole.size());
                EXPECT_TRUE(std::equal(whole.begin(), whole.end(), ring.begin())) << "the stream was trimmed";
            }
        }
    }
}

// The threshold's edges under the later loaders' rule, on mono sounds loaded from memory:
// values at 16-bit scale strictly inside (-T, T) are cut, at T or -T kept. (Each keeps at
// least the 4 bytes of DirectSound's smallest buffer.)
TEST_F(LoadingTest, LaterLoadersThresholdEdges) {
    const struct {
        const char *name;
        int bits;
        int threshold;
        std::vector<int32_t> samples; // at the sample's own depth
        size_t first, end;            // the samples kept
    } table[] = {
        {"SixteenBitsAtTheBandsEdges", 16, 50, {49, -49, 50, 7, -50, 49}, 2, 5},
        {"EightBitsOneStepIs256", 8, 50, {0, -1, 5, 9, 1, 0}, 1, 5},
        {"EightBitsInsideAWideBand", 8, 257, {0, 1, -1, 2, 3, -2, 4, 1}, 3, 7},
        {"EightBitsAtTheBandsEdge", 8, 256, {0, 1, 0, 0, -1, 0}, 1, 5},
        {"TwentyFourBitsByTheirTopSixteen", 24, 50, {0x31FF, -0x3100, 0x3200, -0x3101, 0x31FF}, 2, 4},
        {"ThirtyTwoBitsByTheirTopSixteen", 32, 50, {0x31FFFF, -0x310000, 0x320000, 0}, 2, 3},
        {"ZeroCutsNothing", 16, 0, {0, 0, 5, 0}, 0, 4},
        {"NegativeCutsNothing", 24, -1, {0, 0, 5, 0}, 0, 4},
        {"MostNegativeCutsNothing", 8, INT_MIN, {0, 3, 0, 0}, 0, 4},
        {"SilentThroughoutStaysWhole", 16, 50, {0, 1, -1, 49}, 0, 4},
        {"OnlyTheLowestValueIsLoudAt32768", 16, 32768, {32767, -32768, 32767, -32768, 0}, 1, 4},
        {"AboveThatEverythingIsSilentAndStaysWhole", 16, 32769, {32767, -32768, 0}, 0, 3},
        {"LargestThresholdKeepsTheSoundWhole", 32, INT_MAX, {0x7FFFFFFF, INT_MIN, 0}, 0, 3},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const Bytes data = PcmBytes(row.samples, row.bits);
        const Bytes file = wav::Simple(FormatOf(static_cast<uint16_t>(row.bits), 1), data).Build();
        lib->SetCutVoice(row.threshold);
        ASSERT_EQ(LoadVia(Via::Memory, file, 3, 1), 0);
        const size_t size = static_cast<size_t>(row.bits / 8);
        EXPECT_EQ(LastBufferBytes(), Bytes(data.begin() + row.first * size, data.begin() + row.end * size));
    }
}

} // namespace
} // namespace orvo::test
