// Positions and lengths against the fake device: milliseconds in the sound's own time from
// the buffer's play cursor and the sound as loaded, in both modes and at any frequency.
#include <cstdlib>

#include "common/wav_writer.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"
#include "native/playback_support.h"

namespace orvo::test {
namespace {

using fake::BufferRecord;

class PositionTest : public PlaybackTest {
protected:
    // Loads a WAV of `frames` frames of a loud square wave, framed by `quiet` frames of
    // silence on each side; returns the buffer's id.
    int LoadWave(int slot, int mode, uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames,
                 uint32_t quiet = 0) {
        wav::Format format;
        format.channels = channels;
        format.samplesPerSec = rate;
        format.bitsPerSample = bits;
        const uint32_t sampleBytes = bits / 8u;
        wav::Bytes data;
        for (uint32_t frame = 0; frame < frames + 2 * quiet; ++frame) {
            const bool sounding = frame >= quiet && frame < quiet + frames;
            const int value = sounding ? ((frame / 20) % 2 ? 0x6000 : -0x6000) : 0;
            for (uint16_t channel = 0; channel < channels; ++channel) {
                if (sampleBytes == 1)
                    data.push_back(static_cast<uint8_t>(128 + value / 256));
                else {
                    data.push_back(static_cast<uint8_t>(value & 0xFF));
                    data.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
                }
            }
        }
        const std::string path = wav::TempPath("position.wav");
        if (!wav::WriteFile(path, wav::Simple(format, data).Build())) return 0;
        const int result = lib->LoadSoundDx(path.c_str(), slot, mode);
        std::remove(path.c_str());
        return result == 0 ? fake.LastBuffer() : 0;
    }

    static DWORD BlockAlign(const BufferRecord &record) { return record.format.nBlockAlign; }
};

TEST_F(PositionTest, LengthIsTheSoundAsLoadedInItsOwnTime) {
    struct Row {
        int mode;
        uint16_t channels, bits;
        uint32_t rate, frames, quiet;
    } rows[] = {
        {0, 1, 16, 44100, 220500, 0},                                 // 5 s
        {0, 1, 8, 22050, 11025, 0},                                   // 500 ms
        {0, 1, 16, 48000, 47, 0},                                     // under a millisecond: 0
        {1, 2, 16, 44100, 44100, 0},  {1, 1, 16, 11025, 11025, 4000}, // the silence on both sides is trimmed away
    };
    for (const auto &row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", " + std::to_string(row.frames) + " frames at " +
                     std::to_string(row.rate));
        const int b = LoadWave(1, row.mode, row.channels, row.bits, row.rate, row.frames, row.quiet);
        ASSERT_NE(b, 0);
        const BufferRecord record = fake.Buffer(b);
        const uint64_t loadedFrames = record.desc.dwBufferBytes / BlockAlign(record);
        EXPECT_EQ(lib->GetLengthDx(1), static_cast<int>(loadedFrames * 1000 / row.rate));
        if (row.quiet == 0)
            EXPECT_EQ(loadedFrames, row.frames);
        else
            EXPECT_LT(loadedFrames, row.frames + 2 * row.quiet);
        lib->PlayPitchDx(1, 12345); // plays faster or slower: the sound is as long as ever
        EXPECT_EQ(lib->GetLengthDx(1), static_cast<int>(loadedFrames * 1000 / row.rate));
    }
}

TEST_F(PositionTest, PositionFollowsThePlayCursorInTheSoundsOwnTime) {
    struct Row {
        int mode;
        uint16_t channels;
        uint32_t rate;
        DWORD cursorFrame;
        int expected;
    } rows[] = {
        {0, 1, 44100, 0, 0},        {0, 1, 44100, 110250, 2500}, {0, 1, 22050, 22049, 999},
        {1, 2, 44100, 44100, 1000}, {1, 1, 8000, 12000, 1500},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE("mode " + std::to_string(row.mode) + ", frame " + std::to_string(row.cursorFrame));
        const int b = LoadWave(2, row.mode, row.channels, 16, row.rate, 5 * row.rate);
        ASSERT_NE(b, 0);
        fake.SetPlayCursor(b, row.cursorFrame * BlockAlign(fake.Buffer(b)));
        EXPECT_EQ(lib->GetPositionDx(2), row.expected);
        lib->PlayPitchDx(2, 3 * row.rate); // the cursor moves faster, the time scale stays
        EXPECT_EQ(lib->GetPositionDx(2), row.expected);
    }
    fake.FailNext(Fault::GetCurrentPosition);
    EXPECT_EQ(lib->GetPositionDx(2), -1) << "a device that cannot tell";
}

TEST_F(PositionTest, SetPositionPutsTheNextSampleAtThatTimeWithinTheSound) {
    const int b = LoadWave(3, 1, 2, 16, 44100, 44100); // 1 s, 4 bytes a frame
    ASSERT_NE(b, 0);
    struct Row {
        DWORD ms, cursor;
    } rows[] = {
        {0, 0},
        {500, 22050 * 4},
        {1, 45 * 4}, // the first frame at or after 1 ms (44.1 frames in)
        {999, 44056 * 4},
        {1000, 44099 * 4}, // the end: the last frame
        {0xFFFFFFFF, 44099 * 4},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.ms) + " ms");
        fake.ClearCalls();
        EXPECT_EQ(lib->SetPositionDx(3, row.ms), 1);
        EXPECT_EQ(fake.CallsOf("buf" + std::to_string(b) + ".Set"),
                  std::vector<std::string>{"buf" + std::to_string(b) + ".SetCurrentPosition(" +
                                           std::to_string(row.cursor) + ")"});
        if (row.ms < 1000) {
            EXPECT_EQ(lib->GetPositionDx(3), static_cast<int>(row.ms)) << "read back as set";
        }
    }
}

TEST_F(PositionTest, EmptyAndInvalidSlots) {
    for (int slot : {4, -1, 1000}) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(lib->GetPositionDx(slot), -1);
        EXPECT_EQ(lib->SetPositionDx(slot, 10), 0);
        EXPECT_EQ(lib->GetLengthDx(slot), -1);
    }
    ASSERT_NE(LoadWave(4, 0, 1, 16, 22050, 22050), 0);
    EXPECT_EQ(lib->GetLengthDx(4), 1000);
    lib->PlayClearDx();
    EXPECT_EQ(lib->GetLengthDx(4), -1);
    EXPECT_EQ(lib->GetPositionDx(4), -1);
}

// The compressed formats, encoded at test time by Debian's encoders from a sox tone of
// 0.3 s: a FLAC sound is exactly as long as its source; a Vorbis or Opus one within a packet.
TEST_F(LoadingTest, LengthOfEachFormatIsItsDecodedLength) {
    struct Row {
        const char *name;
        int rate;
        const char *encoder;
        bool toneFirst; // else the file, then the tone
        const char *file;
        int tolerance; // ms
    } rows[] = {
        {"WAV", 44100, "cp", true, "sound.wav", 0},
        {"FLAC", 44100, "flac -s -f -o", false, "sound.flac", 0},
        {"Ogg FLAC", 44100, "flac -s -f --ogg -o", false, "sound.oga", 0},
        {"Vorbis", 44100, "oggenc -Q -o", false, "sound.ogg", 2048 * 1000 / 44100},
        {"Opus", 48000, "opusenc --quiet", true, "sound.opus", 20},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        const std::string tone = dir.path() + "/tone.wav", file = dir.path() + "/" + row.file;
        char command[1024];
        std::snprintf(command, sizeof command, "sox -V1 -n -r %d -c 1 -b 16 %s synth 0.3 sine 440 gain -1", row.rate,
                      tone.c_str());
        ASSERT_EQ(std::system(command), 0) << command;
        const std::string encode = std::string(row.encoder) + " " +
                                   (row.toneFirst ? tone + " " + file : file + " " + tone) + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        const wav::Bytes bytes = ReadAll(file);
        ASSERT_EQ(lib->LoadSoundMemoryDx(bytes.data(), bytes.size(), 5, 0), 0);
        EXPECT_NEAR(lib->GetLengthDx(5), 300, row.tolerance);
    }
}

} // namespace
} // namespace orvo::test
