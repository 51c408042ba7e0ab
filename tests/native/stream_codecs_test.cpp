// Every format through a stream slot: heard to its end, a stream gives what a whole load of
// the same file holds, and its seamless loop with loop points jumps from the loop end to the
// loop start sample-exactly, through each decoder's seek. Files are encoded at test time by
// Debian's tools, as for the whole loaders' tests.
#include <cstdlib>

#include "engine/messages.h"
#include "native/codec_tools.h"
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

// A stream in the codec: a stereo tone of 1.6 s at 22050 Hz (Opus: 48000 Hz), longer than the
// ring, encoded in the test's folder; `file` is empty when a tool failed.
class StreamEdges : public StreamTest {
protected:
    std::string EncodeStream(Codec codec, const std::string &options = "") {
        const std::string in = dir.path() + "/edge.wav", out = dir.path() + "/edge" + CodecExtension(codec);
        const std::string rate = codec == Codec::Opus ? "48000" : "22050";
        if (!RunTool("sox -V1 -n -r " + rate + " -c 2 -b 16 " + in + " synth 1.6 sine 300 sine 470 gain -1") ||
            !test::Encode(codec, in, out, options))
            return {};
        return out;
    }
    // Plays the stream slot from its start for `seconds` of its sound and gives what was heard.
    std::vector<int16_t> PlayThrough(int slot, int buffer, double seconds, bool seamless = false) {
        const uint32_t ring = RingBytes(slot);
        EXPECT_EQ(seamless ? lib->PlaySoundLoopSeamlessDx(slot) : lib->PlaySoundDx(slot), 1);
        const uint32_t step = ring / 5;
        const double bytes = seconds * Record(buffer).format.nAvgBytesPerSec;
        return Samples16(Listen(slot, buffer, step, static_cast<int>(bytes / step) + 1, false));
    }
    // The bytes the stream's decoder has read up to: how far into the source it went.
    uint64_t SourcePosition(int slot) {
        Stream *stream = StreamOf(slot);
        EnterCriticalSection(&stream->decoderLock);
        const uint64_t at = stream->source->Tell();
        LeaveCriticalSection(&stream->decoderLock);
        return at;
    }
    TempDir dir;
};

// Junk after the sound (16 MB of zeros): the stream plays the sound as a whole load of the file
// without it holds, its decoder reads a little past the sound and no further, and a seamless
// loop goes round from the end into the start again.
TEST_F(StreamEdges, JunkAfterTheSoundIsNeverReadThrough) {
    for (const CodecCase &c : kCodecs) {
        SCOPED_TRACE(c.name);
        const std::string path = EncodeStream(c.codec);
        ASSERT_FALSE(path.empty()) << "an encoder is missing or failed";
        const wav::Bytes file = ReadAll(path);
        wav::Bytes tailed = file;
        tailed.resize(file.size() + (16u << 20), 0);
        ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 1, 0), 0);
        const std::vector<int16_t> whole = Samples16(Record(fake.LastBuffer()).data);
        ASSERT_GT(whole.size(), 20000u);

        const int b = LoadStream(2, tailed);
        ASSERT_NE(b, 0);
        std::vector<int16_t> heard = PlayThrough(2, b, 2.4);
        ASSERT_GE(heard.size(), whole.size());
        EXPECT_TRUE(std::vector<int16_t>(heard.begin(), heard.begin() + whole.size()) == whole);
        EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(2) == 0; })) << "the stream never ended";
        EXPECT_LE(SourcePosition(2), file.size() + (512u << 10)) << "the sound's bytes are " << file.size();

        heard = PlayThrough(2, b, 2.4, true);
        ASSERT_GE(heard.size(), whole.size() + 5000);
        EXPECT_LE(LargestDifference(std::vector<int16_t>(heard.begin() + whole.size(), heard.begin() + whole.size() + 5000),
                                    std::vector<int16_t>(whole.begin(), whole.begin() + 5000)),
                  c.tolerance + 2)
            << "the loop did not go round into the start";
        EXPECT_LE(SourcePosition(2), file.size() + (512u << 10));
        lib->PlayStopDx(2);
    }
}

// A frame (FLAC) or a page (Ogg FLAC, the later pages numbered again) missing past the first
// second: a whole load refuses the file as damaged; a stream, which finds it only when it gets
// there, plays what comes before the hole and ends there, as for other damage.
TEST_F(StreamEdges, AStreamEndsWhereAFrameOrPageIsMissing) {
    for (const Codec codec : {Codec::Flac, Codec::OggFlac}) {
        const bool ogg = codec == Codec::OggFlac;
        SCOPED_TRACE(ogg ? "OggFlac" : "Flac");
        const std::string path = EncodeStream(codec, ogg ? "-b 1152" : "-b 4096");
        ASSERT_FALSE(path.empty()) << "an encoder is missing or failed";
        const wav::Bytes file = ReadAll(path);
        ASSERT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 1, 0), 0);
        const std::vector<int16_t> whole = Samples16(Record(fake.LastBuffer()).data);

        // The hole: the frame from 1.3 s, or the first page whose sound starts past the ring's
        // first fill; `holeAt` is the first frame missing.
        uint64_t holeAt = 7 * 4096;
        wav::Bytes holed;
        if (ogg) {
            const std::vector<OggPage> pages = OggPages(file);
            size_t page = 1;
            while (page < pages.size() && pages[page - 1].granule < 22050 + 4096) ++page;
            ASSERT_LT(page + 1, pages.size());
            holeAt = static_cast<uint64_t>(pages[page - 1].granule);
            holed = WithoutOggPage(file, page, true);
        } else {
            const std::vector<size_t> frames = FlacFrameOffsets(path);
            ASSERT_GT(frames.size(), 8u);
            holed = file;
            holed.erase(holed.begin() + static_cast<long>(frames[7]), holed.begin() + static_cast<long>(frames[8]));
        }

        const size_t shown = Messages().size();
        EXPECT_NE(lib->LoadSoundMemoryDx(holed.data(), holed.size(), 3, 0), 0);
        ASSERT_EQ(Messages().size(), shown + 1);
        EXPECT_EQ(Messages().back().text, messages::kDataDamaged);

        const int b = LoadStream(4, holed);
        ASSERT_NE(b, 0) << "the start of the stream is whole";
        // (Past the sound's length the fake's stopped ring holds what it last played.)
        std::vector<int16_t> heard = PlayThrough(4, b, 2.4);
        ASSERT_GE(heard.size(), whole.size());
        heard.resize(whole.size());
        size_t end = heard.size();
        while (end > 0 && heard[end - 1] == 0) --end;
        EXPECT_GE(end + 64, holeAt) << "the sound before the hole was not all played";
        EXPECT_LE(end, holeAt) << "the silence the library puts in the hole was played";
        EXPECT_TRUE(std::vector<int16_t>(heard.begin(), heard.begin() + end) ==
                    std::vector<int16_t>(whole.begin(), whole.begin() + end));
        EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(4) == 0; })) << "the stream never ended";
    }
}

} // namespace
} // namespace orvo::test
