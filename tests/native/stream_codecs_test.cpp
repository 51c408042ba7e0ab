// Every format through a stream slot: heard to its end, a stream gives what a whole load of
// the same file holds, and its seamless loop with loop points jumps from the loop end to the
// loop start sample-exactly, through each decoder's seek. Files are encoded at test time by
// Debian's tools, as for the whole loaders' tests.
#include <cstdlib>

#include "native/decoded_samples.h"
#include "native/loading_fixture.h"
#include "native/stream_support.h"

namespace orvo::test {
namespace {

bool RunTool(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

struct FormatCase {
    const char *name;
    const char *file;   // the encoded file's name
    const char *encode; // the command from tone.wav to it, with {in} and {out}
    int tolerance;      // 16-bit steps between a seek's frames and a straight decode's
};

const FormatCase kFormats[] = {
    {"Pcm", "s.wav", "cp {in} {out}", 0},
    {"ImaAdpcm", "s.wav", "sox -V1 {in} -e ima-adpcm {out}", 0},
    {"MsAdpcm", "s.wav", "sox -V1 {in} -e ms-adpcm {out}", 0},
    {"Float", "s.wav", "sox -V1 {in} -e floating-point -b 32 {out}", 0},
    {"Vorbis", "s.ogg", "oggenc -Q -o {out} {in}", 1},
    {"Opus", "s.opus", "opusenc --quiet {in} {out}", 2},
    {"Flac", "s.flac", "flac -s -f -o {out} {in}", 0},
    {"OggFlac", "s.oga", "flac -s -f --ogg -o {out} {in}", 0},
};

std::string Replace(std::string text, const std::string &key, const std::string &value) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
    return text;
}

class StreamFormats : public StreamTest, public ::testing::WithParamInterface<FormatCase> {
protected:
    // A stereo tone of 1.6 s (longer than the ring), in the case's format.
    wav::Bytes Encode() {
        const FormatCase &c = GetParam();
        const std::string in = dir.path() + "/tone.wav", out = dir.path() + "/" + c.file;
        const std::string rate = std::string(c.name) == "Opus" ? "48000" : "22050";
        if (!RunTool("sox -V1 -n -r " + rate + " -c 2 -b 16 " + in + " synth 1.6 sine 300 sine 470 gain -1")) return {};
        if (!RunTool(Replace(Replace(c.encode, "{in}", in), "{out}", out))) return {};
        return ReadAll(out);
    }
    TempDir dir;
};

int LargestDifference(const std::vector<int16_t> &a, const std::vector<int16_t> &b) {
    if (a.size() != b.size()) return 1 << 20;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

TEST_P(StreamFormats, PlaysWhatAWholeLoadHoldsAndLoopsThroughTheSeek) {
    const wav::Bytes file = Encode();
    ASSERT_FALSE(file.empty()) << "an encoder is missing or failed";
    // Positional mode: the stream is mixed down on its way into the ring, as a whole load.
    ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 1, 0), 0);
    const std::vector<int16_t> whole = Samples16(Record(fake.LastBuffer()).data);
    ASSERT_GT(whole.size(), 20000u);

    const int b = LoadStream(2, file);
    ASSERT_NE(b, 0);
    const uint32_t ring = RingBytes(2);
    ASSERT_EQ(lib->PlaySoundDx(2), 1);
    const uint32_t step = ring / 5;
    std::vector<int16_t> heard = Samples16(Listen(2, b, step, static_cast<int>(whole.size() * 2 / step + 2), false));
    heard.resize(whole.size());
    EXPECT_TRUE(heard == whole) << "the stream differs from the whole load";

    // Loop points inside a block and a frame apart from any codec boundary.
    const uint32_t start = 5003, end = static_cast<uint32_t>(whole.size()) - 1777;
    Locked(2, [&](Stream &s) { return s.marked = {start, end, true}; });
    ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(2), 1);
    heard = Samples16(Listen(2, b, step, static_cast<int>((end + 2 * (end - start)) * 2 / step), false));
    std::vector<int16_t> wanted(whole.begin(), whole.begin() + end);
    while (wanted.size() < heard.size()) wanted.insert(wanted.end(), whole.begin() + start, whole.begin() + end);
    wanted.resize(heard.size());
    EXPECT_LE(LargestDifference(heard, wanted), GetParam().tolerance);
    EXPECT_TRUE(fake.Violations().empty());
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamFormats, ::testing::ValuesIn(kFormats),
                         [](const auto &row) { return std::string(row.param.name); });

} // namespace
} // namespace orvo::test
