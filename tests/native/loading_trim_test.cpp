// Voice trimming through LoadSoundDx: the bytes and length that the device receives for
// the worked examples, thresholds at and below 0, all-silent chunks, stereo, odd lengths
// and files that end inside the data chunk.
#include "support/loader_cases.h"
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

} // namespace
} // namespace orvo::test
