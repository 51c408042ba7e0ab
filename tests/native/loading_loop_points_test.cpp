// Loop points that files mark: the loop tags of Ogg Vorbis, Opus and FLAC (encoded at test
// time by Debian's encoders from a sox tone), and the first loop of a WAV file's smpl chunk,
// read through the decoding pipeline into the decoded sound's loop region, with voice
// trimming's shift. Every file also loads through LoadSoundMemoryDx as it did before.
#include <cstdlib>

#include "loading/byte_source.h"
#include "loading/loop_tags.h"
#include "loading/sound_pipeline.h"
#include "common/sounds.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using loading::LoopPoints;
using wav::Bytes;

// Succeeds only on exit status 0. The command goes through the shell, so callers must quote
// arguments that hold spaces.
bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Rows of kTagCases rely on this number: an end of 12000 is just allowed and 12001 is not.
constexpr uint32_t kToneFrames = 12000;
constexpr uint64_t kSoundEnd = UINT64_MAX; // stands for the decoded sound's length

// Copies what the tests compare out of the DecodedSound, which is gone once Decode returns.
struct Decoded {
    loading::LoadStatus status = loading::LoadStatus::Ok();
    LoopPoints loop;
    uint64_t frames = 0;
};

Decoded Decode(const Bytes &file, int mode, int32_t threshold = 50) {
    loading::MemorySource source(file.data(), file.size());
    loading::DecodedSound sound;
    Decoded out;
    out.status = loading::DecodeSound(source, mode, threshold, sound);
    out.loop = sound.loop;
    // A sound without a format has a block size of 0; its frame count then stays 0 rather than
    // dividing by zero.
    if (sound.format.nBlockAlign) out.frames = sound.dataLength / sound.format.nBlockAlign;
    return out;
}

// The loop as expected, `kSoundEnd` read as the sound's length; none when `present` is false.
void ExpectLoop(const Decoded &got, bool present, uint64_t start, uint64_t end) {
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next row.
    ASSERT_TRUE(got.status.ok()) << "message " << got.status.message();
    if (!present) {
        EXPECT_FALSE(got.loop.present) << "a loop " << got.loop.start << ".." << got.loop.end;
        return;
    }
    ASSERT_TRUE(got.loop.present) << "no loop in a sound of " << got.frames << " frames";
    EXPECT_EQ(got.loop.start, start);
    EXPECT_EQ(got.loop.end, end == kSoundEnd ? got.frames : end);
}

TEST(LoopTagValues, OnlyPlainDecimalNumbersThatFitAreTaken) {
    const struct {
        const char *text;
        bool taken;
        uint64_t value;
    } table[] = {
        {"0", true, 0},
        {"000123", true, 123},
        {"18446744073709551615", true, UINT64_MAX},
        {"18446744073709551616", false, 0},
        {"99999999999999999999", false, 0},
        {"123456789012345678901234", false, 0},
        {"", false, 0},
        {"+5", false, 0},
        {"-5", false, 0},
        {" 5", false, 0},
        {"5 ", false, 0},
        {"0x10", false, 0},
        {"1.5", false, 0},
        {"1:02.5", false, 0},
    };
    for (const auto &row : table) {
        // The 7 is a marker: rejected text must leave the output as it was, while accepted text
        // must replace it, even with 0.
        uint64_t value = 7;
        const bool taken = loading::ParseFrameCount(row.text, std::string(row.text).size(), value);
        EXPECT_EQ(taken, row.taken) << '"' << row.text << '"';
        EXPECT_EQ(value, taken ? row.value : 7) << '"' << row.text << '"';
    }
}

enum class Codec { Vorbis, Opus, Flac, OggFlac };

struct CodecCase {
    const char *name;
    Codec codec;
};
const CodecCase kCodecs[] = {
    {"Vorbis", Codec::Vorbis}, {"Opus", Codec::Opus}, {"Flac", Codec::Flac}, {"OggFlac", Codec::OggFlac}};

// A mono tone of kToneFrames frames (at 48000 Hz for Opus, so that no resampling moves the
// frames its tags count), encoded with each of `tags` as a comment.
Bytes EncodeTagged(const std::string &dir, Codec codec, const std::vector<std::string> &tags) {
    const std::string rate = codec == Codec::Opus ? "48000" : "44100";
    const std::string tone = dir + "/tone.wav", out = dir + "/tagged";
    // The "s" put after the number makes sox count samples, so "synth 12000s" gives 12000 frames
    // and not 12000 seconds.
    if (!Run("sox -V1 -r " + rate + " -n -c 1 -b 16 " + tone + " synth " + std::to_string(kToneFrames) +
             "s sine 440 gain -3"))
        return {};
    const char *option = codec == Codec::Vorbis ? "-c" : codec == Codec::Opus ? "--comment" : "-T";
    std::string comments;
    // Single quotes keep a tag such as "LOOPSTART= 100" in one argument, with its space intact for
    // the parser to reject.
    for (const std::string &tag : tags) comments += std::string(" ") + option + " '" + tag + "'";
    std::string command;
    switch (codec) {
    case Codec::Vorbis: command = "oggenc -Q" + comments + " -o " + out + " " + tone; break;
    case Codec::Opus: command = "opusenc --quiet" + comments + " " + tone + " " + out; break;
    // The folder is reused from one tag case to the next, and flac refuses to replace an existing
    // output without -f.
    case Codec::Flac: command = "flac -s -f" + comments + " -o " + out + " " + tone; break;
    case Codec::OggFlac: command = "flac -s -f --ogg" + comments + " -o " + out + " " + tone; break;
    }
    // Empty bytes stand for a failed tool; the test asserts on them before it decodes anything.
    if (!Run(command)) return {};
    return ReadAll(out);
}

struct TagCase {
    const char *name;
    std::vector<std::string> tags;
    bool loops;
    uint64_t start = 0, end = 0;
};

// Ends are exclusive: start 1000 with length 5000 gives 1000..6000, while LOOPEND=7000 is the end
// as written. A malformed value counts as absent, so a later good start is used, and a start left
// without an end runs to the sound's end. In HugeLengthDoesNotWrap, 10 plus 2^64-1 would come out
// as 9 in 64 bits; in HugeStartLiesOutside the sum fits 64 bits but lies far past 12000 frames.
const TagCase kTagCases[] = {
    {"StartAndLength", {"LOOPSTART=1000", "LOOPLENGTH=5000"}, true, 1000, 6000},
    {"StartAndEnd", {"LOOPSTART=1000", "LOOPEND=7000"}, true, 1000, 7000},
    {"NamesInAnyCase", {"loopstart=200", "LoopLength=300"}, true, 200, 500},
    {"EndAtTheSoundsEnd", {"LOOPSTART=0", "LOOPEND=12000"}, true, 0, kSoundEnd},
    {"StartAloneLoopsToTheEnd", {"LOOPSTART=3000"}, true, 3000, kSoundEnd},
    {"LengthIsTakenBeforeEnd", {"LOOPSTART=100", "LOOPEND=900", "LOOPLENGTH=200"}, true, 100, 300},
    {"FirstStartCounts", {"LOOPSTART=100", "LOOPSTART=200", "LOOPLENGTH=50"}, true, 100, 150},
    {"MalformedStartIsPassedOver", {"LOOPSTART=1e3", "LOOPSTART=40", "LOOPEND=80"}, true, 40, 80},
    {"MalformedEndLeavesTheStartAlone", {"LOOPSTART=500", "LOOPEND=-1"}, true, 500, kSoundEnd},
    {"MalformedStartMarksNoLoop", {"LOOPSTART= 100", "LOOPLENGTH=100"}, false},
    {"NoStartMarksNoLoop", {"LOOPLENGTH=100", "LOOPEND=300"}, false},
    {"OtherNamesAreNotLoopTags", {"LOOPSTARTS=10", "LOOP=10", "LOOPLENGTH=20"}, false},
    {"TwentyDigitStartIsIgnored", {"LOOPSTART=99999999999999999999", "LOOPLENGTH=10"}, false},
    {"HugeLengthDoesNotWrap", {"LOOPSTART=10", "LOOPLENGTH=18446744073709551615"}, false},
    {"HugeStartLiesOutside", {"LOOPSTART=18446744073709551000", "LOOPLENGTH=100"}, false},
    {"EndPastTheSound", {"LOOPSTART=0", "LOOPEND=12001"}, false},
    {"Crossed", {"LOOPSTART=5000", "LOOPEND=1000"}, false},
    {"EmptyLoop", {"LOOPSTART=100", "LOOPLENGTH=0"}, false},
};

// Runs the whole tag table once per codec, with the loading fixture supplying the folder for the
// encoded files and the library that loads them.
class LoopTags : public LoadingTest, public ::testing::WithParamInterface<CodecCase> {};

TEST_P(LoopTags, MarkTheDecodedSoundsLoop) {
    const Codec codec = GetParam().codec;
    for (const TagCase &c : kTagCases) {
        SCOPED_TRACE(c.name);
        const Bytes file = EncodeTagged(dir.path(), codec, c.tags);
        ASSERT_FALSE(file.empty()) << "sox or the encoder is missing or failed";
        const Decoded decoded = Decode(file, 0);
        // The expected points are frame numbers of the original tone, so they only hold if
        // encoding and decoding neither add nor drop frames.
        EXPECT_EQ(decoded.frames, kToneFrames) << "the encoder changed the tone's length";
        ExpectLoop(decoded, c.loops, c.start, c.end);
        // Checked for the rows without a loop too: unusable tags must not make the file fail to
        // load.
        EXPECT_EQ(lib->LoadSoundMemoryDx(file.data(), file.size(), 5, 1), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, LoopTags, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

// A 16-bit file of `frames` frames of a tone, `channels` channels, with its chunks in order.
wav::File ToneFile(uint32_t frames, uint16_t channels, std::vector<wav::Chunk> before, std::vector<wav::Chunk> after) {
    std::vector<int16_t> samples(size_t{frames} * channels);
    // Samples are interleaved, so in stereo the left channel is -4000 throughout and the right one
    // 4000; in mono the sign changes with each frame.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i % 2 ? 4000 : -4000);
    wav::File file;
    for (wav::Chunk &chunk : before) file.Add(std::move(chunk));
    // The format chunk comes after the `before` chunks, so those precede both the format and the
    // data.
    file.Add(FormatOf(16, channels).AsChunk()).Add(wav::DataChunk(wav::Pcm16(samples)));
    for (wav::Chunk &chunk : after) file.Add(std::move(chunk));
    return file;
}

// The reference points into `file`, which must outlive it; a file without a data chunk yields a
// shared empty buffer.
const Bytes &DataOf(const wav::File &file) {
    for (const wav::Chunk &chunk : file.chunks)
        if (chunk.id == "data") return chunk.data;
    static const Bytes none;
    return none;
}

class SamplerLoop : public LoadingTest {};

TEST_F(SamplerLoop, FirstLoopMarksTheRegionWithItsLastFramePlayed) {
    const uint32_t rate = 22050, frames = 1000;
    // The last argument sets the loop count written in the header apart from the loops really
    // stored: here 2 are declared and 1 is held.
    wav::Chunk twoLoopsHoldingOne = wav::SamplerChunk(rate, {{100, 199}}, 2);
    wav::Chunk cutByTheFileEnd = wav::SamplerChunk(rate, {{100, 199}});
    // A smpl chunk has a 36-byte header and 24 bytes per loop, 60 for one loop. Keeping 50 leaves
    // 14 bytes of the loop while the declared size still promises all 60.
    cutByTheFileEnd.data.resize(50); // the file ends inside its one loop
    cutByTheFileEnd.Size(60).NoPad();
    wav::Chunk headerOnly = wav::SamplerChunk(rate, {});
    // The loop count takes bytes 28 to 31 of the chunk, so 30 bytes cut it in half.
    headerOnly.data.resize(30);                                                 // not even a loop count
    // 24 x 0xAAAAAAAB is 2^36 + 8, which leaves 8 in 32 bits: a size check done in 32 bits would
    // find room for these loops in a chunk that holds one.
    wav::Chunk countWraps = wav::SamplerChunk(rate, {{100, 199}}, 0xAAAAAAABu); // 24 x it wraps 32 bits
    // A smpl loop names its last frame inclusively and the decoded region ends exclusively, so
    // 100..199 becomes 100..200. With 1000 frames, a last frame of 999 gives the end 1000 and is
    // kept, while 1000 gives 1001 and is dropped. A last frame of 0xFFFFFFFF would become 0 if 1
    // were added in 32 bits. In FirstChunkCounts the first smpl chunk has no loops, and the second
    // is not consulted in its place.
    const struct {
        const char *name;
        wav::File file;
        bool loops;
        uint64_t start, end;
    } table[] = {
        {"OneLoop", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{100, 199}})}), true, 100, 200},
        {"BeforeTheData", ToneFile(frames, 1, {wav::SamplerChunk(rate, {{10, 20}})}, {}), true, 10, 21},
        {"StereoCountsFrames", ToneFile(frames, 2, {}, {wav::SamplerChunk(rate, {{300, 899}})}), true, 300, 900},
        {"LastFrameEndsAtTheSoundsEnd", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{0, 999}})}), true, 0, 1000},
        {"OneFrameLoop", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{5, 5}})}), true, 5, 6},
        {"FirstOfTwoLoops", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{1, 2}, {3, 4}})}), true, 1, 3},
        {"FirstChunkCounts", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {}), wav::SamplerChunk(rate, {{1, 2}})}),
         false, 0, 0},
        {"EndPastTheSound", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{0, 1000}})}), false, 0, 0},
        {"Crossed", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{500, 100}})}), false, 0, 0},
        {"LastFramePastAnyFile", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {{0, 0xFFFFFFFFu}})}), false, 0, 0},
        {"ZeroLoops", ToneFile(frames, 1, {}, {wav::SamplerChunk(rate, {})}), false, 0, 0},
        {"TooShortForItsLoops", ToneFile(frames, 1, {}, {twoLoopsHoldingOne}), false, 0, 0},
        {"LoopCountWouldWrap", ToneFile(frames, 1, {}, {countWraps}), false, 0, 0},
        {"FileEndsInsideTheLoop", ToneFile(frames, 1, {}, {cutByTheFileEnd}), false, 0, 0},
        {"HeaderCutShort", ToneFile(frames, 1, {}, {headerOnly}), false, 0, 0},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        const Bytes bytes = row.file.Build();
        // Voice mode keeps the samples as they are; positional mode mixes stereo down to mono,
        // frame for frame.
        for (int mode : {0, 1}) {
            SCOPED_TRACE(mode == 0 ? "positional" : "voice");
            // The library's loads are to trim nothing, like the threshold of 0 given to Decode
            // below: no sample lies strictly between the centre minus 0 and the centre plus 0.
            lib->SetCutVoice(0);
            ExpectLoop(Decode(bytes, mode, 0), row.loops, row.start, row.end);
            // The load must succeed whether or not the row's loop is usable.
            ASSERT_EQ(lib->LoadSoundMemoryDx(bytes.data(), bytes.size(), 2, mode), 0);
            // Looked up after each load, so it is the buffer of this mode. Voice mode must hold
            // the data chunk byte for byte; positional mode must hold 2000 bytes, one 16-bit
            // sample per frame, for mono and stereo alike.
            const Bytes &loaded = fake.Buffer(fake.LastBuffer()).data;
            if (mode == 1)
                EXPECT_TRUE(loaded == DataOf(row.file)) << "the samples differ";
            else
                EXPECT_EQ(loaded.size(), size_t{frames} * 2);
        }
    }
}

// Voice trimming drops a lead-in: the loop moves back by the frames dropped, and stays only
// while it lies inside what is kept. Positional loads keep every frame and the points as marked.
TEST(VoiceTrimmedLoop, MovesBackByTheLeadAndStaysInsideTheKeptSound) {
    // 100 silent frames, 800 of sound, 100 silent frames.
    std::vector<int16_t> mono(1000, 0);
    for (size_t i = 100; i < 900; ++i) mono[i] = static_cast<int16_t>(i % 2 ? 3000 : -3000);
    // Takes the loop as the file stores it, with `last` still played, so the table's ends are one
    // higher before the lead is taken off.
    const auto monoFile = [&](uint32_t first, uint32_t last) {
        wav::File file = wav::Simple(Mono16(), wav::Pcm16(mono));
        file.Add(wav::SamplerChunk(22050, {{first, last}}));
        return file.Build();
    };
    // Stereo whose sound starts with the right channel of frame 1: a lead of 1 frame.
    std::vector<int16_t> stereo(2 * 400, 0);
    // Index 3 is frame 1, right channel, as 3 / 2 is 1 and 3 % 2 is 1. Only whole frames can be
    // dropped, so frame 1 stays although its left sample is silent.
    for (size_t i = 3; i < stereo.size(); ++i) stereo[i] = static_cast<int16_t>(i % 2 ? 3000 : -3000);
    wav::File stereoFile = Stereo16(wav::Pcm16(stereo));
    stereoFile.Add(wav::SamplerChunk(22050, {{4, 7}}));

    // With 100 frames of lead dropped and 800 kept, 300..599 is 300..600 as a region and moves to
    // 200..500. 100..899 becomes 0..800 and just fits. A start of 50 would fall before the kept
    // sound, and an end of 950 would move to 850, past its 800 frames, so neither loop is kept.
    // The stereo loop 4..7 is 4..8 and moves by one frame to 3..7.
    const struct {
        const char *name;
        Bytes file;
        int mode;
        bool loops;
        uint64_t start, end;
    } table[] = {
        {"InsideTheSound", monoFile(300, 599), 1, true, 200, 500},
        {"FromTheFirstKeptFrame", monoFile(100, 899), 1, true, 0, 800},
        {"StartingInTheLead", monoFile(50, 599), 1, false, 0, 0},
        {"EndingInTheTrimmedTail", monoFile(300, 949), 1, false, 0, 0},
        {"PositionalKeepsThePoints", monoFile(50, 949), 0, true, 50, 950},
        {"StereoLeadEndsBeforeTheFrameWhoseRightChannelSounds", stereoFile.Build(), 1, true, 3, 7},
    };
    for (const auto &row : table) {
        SCOPED_TRACE(row.name);
        // At threshold 50 the samples of 3000 and -3000 count as sound and the zeros as silence,
        // which fixes the leads the table relies on.
        ExpectLoop(Decode(row.file, row.mode, 50), row.loops, row.start, row.end);
    }
}

// The demo's music track: its smpl chunk marks the loop region, and the region's last frame
// runs on into its first with no larger step than any two neighbouring frames inside it.
TEST(BundledMusic, LoopRegionIsMarkedAndItsEndJoinsItsStart) {
    const tools::Sound music = tools::MusicLoop();
    wav::File file = wav::Simple(music.format, music.data);
    for (const wav::Chunk &chunk : music.after) file.Add(chunk);
    // Threshold 0 keeps voice mode from trimming, so the marked frame numbers hold unshifted.
    const Decoded decoded = Decode(file.Build(), 1, 0);
    ExpectLoop(decoded, true, tools::kMusicLoopStart, tools::kMusicLoopStart + tools::kMusicLoopLength);
    // The track ends exactly where its loop does, with no tail after the region.
    EXPECT_EQ(decoded.frames, uint64_t{tools::kMusicLoopStart} + tools::kMusicLoopLength);

    // Left and right samples alternate, so frame f of a channel is at 2 * f + channel.
    const std::vector<int32_t> samples = Samples(music.data, 16);
    const size_t first = tools::kMusicLoopStart, last = first + tools::kMusicLoopLength - 1;
    for (size_t channel = 0; channel < 2; ++channel) {
        int32_t largestStep = 0;
        // Stops before `last`, so the largest step comes from neighbours inside the region and the
        // seam does not raise its own limit.
        for (size_t f = first; f < last; ++f)
            largestStep = std::max(largestStep, std::abs(samples[2 * (f + 1) + channel] - samples[2 * f + channel]));
        const int32_t seam = std::abs(samples[2 * first + channel] - samples[2 * last + channel]);
        // The limit is a quarter of the largest step: if that is 2000, the seam may step by 500 at
        // most.
        EXPECT_LE(seam, largestStep / 4) << "channel " << channel << ": the seam steps by " << seam;
        // Without this, a silent channel would pass the seam check with 0 against 0.
        EXPECT_GT(largestStep, 1000) << "channel " << channel << " is nearly silent";
    }
}

} // namespace
} // namespace orvo::test
