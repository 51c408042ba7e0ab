// Voice trimming through LoadSoundDx: the bytes and length that the device receives for
// the worked examples, thresholds at and below 0, all-silent chunks, stereo, odd lengths
// and files that end inside the data chunk.
#include <climits>

#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;
using fake::BufferRecord;

struct TrimCase {
    const char *name;
    uint16_t bits;
    uint16_t channels;
    int threshold;
    wav::File file;
    Bytes expected; // what the slot's buffer holds; its size is the data length
    int mode = 1;
};
void PrintTo(const TrimCase &c, std::ostream *os) { *os << c.name; }

wav::Format FormatOf(uint16_t bits, uint16_t channels) {
    wav::Format f;
    f.bitsPerSample = bits;
    f.channels = channels;
    return f;
}

TrimCase Make(const char *name, uint16_t bits, uint16_t channels, int threshold, Bytes data, Bytes expected) {
    return {name, bits, channels, threshold, wav::Simple(FormatOf(bits, channels), std::move(data)),
            std::move(expected)};
}

// A 16-bit mono chunk of 100 bytes, silent but for the samples at offsets 20 and 60.
Bytes HundredBytes() {
    std::vector<int16_t> samples(50, 3);
    samples[10] = 1200;
    samples[30] = -900;
    return wav::Pcm16(samples);
}

std::vector<TrimCase> TrimCases() {
    std::vector<TrimCase> cases = {
        Make("Empty", 16, 1, 50, {}, {}),
        Make("EightBitLosesTheFirstTwo", 8, 1, 50, {128, 100, 200, 60, 128, 128}, {200, 60}),
        Make("SixteenBitLosesTheFirstThree", 16, 1, 50, wav::Pcm16({0, 49, -49, 50, 7, 7}), wav::Pcm16({50})),
        Make("MinusFiftyStopsLikeFifty", 16, 1, 50, wav::Pcm16({0, 49, -49, -50, 7}), wav::Pcm16({-50})),
        Make("ThresholdZeroRemovesNothingButEvens", 8, 1, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 128}),
        Make("NegativeThresholdRemovesNothing", 16, 1, -5, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0}),
        Make("HugeThresholdMakesEverythingSilent", 16, 1, INT_MAX, wav::Pcm16({32767, -32768, 5}),
             wav::Pcm16({32767, -32768, 5})),
        Make("MostNegativeThreshold", 8, 1, INT_MIN, {128, 128, 7}, {128, 128, 7, 128}),
        Make("AllSilentStaysWhole", 16, 1, 50, wav::Pcm16({1, 2, -3, 4}), wav::Pcm16({1, 2, -3, 4})),
        Make("AllSilentOddEightBitGetsASilentByte", 8, 1, 50, {128, 130, 126}, {128, 130, 126, 128}),
        Make("StereoStartsAtTheSecondSampleOfAFrame", 16, 2, 50, wav::Pcm16({0, 0, 0, 300, 5, 5}), wav::Pcm16({300})),
        // Only the visited byte decides for 8-bit samples; its neighbour goes with it (255 here).
        Make("EightBitNeighbourGoesWithTheVisitedByte", 8, 1, 50, {200, 128, 128, 255, 128, 128}, {200, 128}),
        Make("EightBitNeighbourKeptWithASoundByte", 8, 1, 50, {200, 128, 250, 128}, {200, 128, 250, 128}),
        // Odd kept length with 2-byte samples: the pair at 3 straddles two samples.
        Make("SixteenBitOddKeptLengthStraddles", 16, 1, 50, {0, 0, 100, 0, 0, 0, 9}, {100, 0, 0, 0, 9, 0}),
        Make("EightBitOddKeptLengthWithSilentOddOffsets", 8, 1, 50, {60, 128, 0, 128, 250, 128, 128},
             {60, 128, 128, 128, 128, 128, 128, 128}),
    };

    TrimCase hundred = Make("HundredBytesGiveFortyTwo", 16, 1, 50, HundredBytes(), {});
    Bytes all = HundredBytes();
    hundred.expected.assign(all.begin() + 20, all.begin() + 62);
    cases.push_back(hundred);

    // An odd 16-bit chunk: the last sample the leading scan tests takes its high byte from
    // the pad byte that follows the chunk.
    TrimCase padLoud = Make("OddChunkLastSampleHighByteFromPadLoud", 16, 1, 50, {0, 0, 0x10}, {0x10, 0});
    padLoud.file.chunks[1].padValue = 0x40;
    cases.push_back(padLoud);
    cases.push_back(Make("OddChunkLastSampleHighByteFromPadQuiet", 16, 1, 50, {0, 0, 0x10}, {0, 0, 0x10, 0}));

    // The file ends inside the data chunk: what it does not supply is silence.
    TrimCase partial = Make("FileEndsAfterTheSound", 8, 1, 50, {128, 128, 200}, {200, 128});
    partial.file.chunks[1].Size(10).NoPad();
    cases.push_back(partial);
    TrimCase partialSilent = Make("FileEndsInsideSilence", 8, 1, 50, {128, 128}, Bytes(10, 128));
    partialSilent.file.chunks[1].Size(10);
    cases.push_back(partialSilent);
    TrimCase partialHalfSample = Make("FileEndsInsideASample", 16, 1, 50, {0, 0, 90}, {90, 0});
    partialHalfSample.file.chunks[1].Size(8).NoPad();
    cases.push_back(partialHalfSample);

    TrimCase positional = Make("PositionalIsNeverTrimmed", 16, 1, 50, wav::Pcm16({0, 0, 500, 0}),
                               wav::Pcm16({0, 0, 500, 0}));
    positional.mode = 0;
    cases.push_back(positional);
    return cases;
}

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
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(LoadingTest, EachVoiceLoadReadsTheThresholdAfresh) {
    wav::File file = wav::Simple(Mono16(), wav::Pcm16({0, 60, 70, 0}));
    ASSERT_EQ(Load(file, 1, 1), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({60, 70}));
    lib->SetCutVoice(71);
    ASSERT_EQ(Load(file, 1, 1), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({0, 60, 70, 0})) << "all silent now: stays whole";
}

} // namespace
} // namespace orvo::test
