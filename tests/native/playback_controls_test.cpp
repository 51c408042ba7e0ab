/*
 * Checks the playback exports by the exact device calls they cause: each test loads a slot through
 * the fixture, clears the fake's log, calls an export and compares the recorded calls in order.
 * Load() returns the fake's buffer number, 0 if it failed, and that number picks one buffer's
 * calls out of the log. Clearing the log after the load matters, because creating and filling a
 * buffer is recorded too. Beside the log, some tests read the engine's own tables for state that
 * no device call shows.
 */
#include "native/playback_support.h"
#include "playback/pitch.h"

namespace orvo::test {
namespace {

using Calls = std::vector<std::string>;

// The closing dot ends the number, so a search for buffer 1 does not also match the calls of
// buffer 12.
std::string Buf(int id) { return "buf" + std::to_string(id) + "."; }

using PlaybackControlsTest = PlaybackTest;

// The rewind before Play is unconditional; stopping a playing buffer adds a rewind of its own,
// which is why the second call logs SetCurrentPosition(0) twice.
TEST_F(PlaybackControlsTest, OneShotPlayRewindsAndPlaysOnceFromIdleOrPlaying) {
    int b = Load(3);
    ASSERT_NE(b, 0);
    std::string p = Buf(b);

    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundDx(3), 1);
    EXPECT_EQ(fake.CallsOf(p), (Calls{p + "GetStatus()", p + "SetCurrentPosition(0)", p + "Play(0,0,0)"}));

    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundDx(3), 1); // still playing: stopped and rewound first
    EXPECT_EQ(fake.CallsOf(p), (Calls{p + "GetStatus()", p + "Stop()", p + "SetCurrentPosition(0)",
                                      p + "SetCurrentPosition(0)", p + "Play(0,0,0)"}));

    fake.SetExtraStatus(b, DSBSTATUS_BUFFERLOST); // playing but lost does not count as playing
    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundDx(3), 1);
    EXPECT_EQ(fake.CallsOf(p), (Calls{p + "GetStatus()", p + "SetCurrentPosition(0)", p + "Play(0,0,0)"}));
}

// Playing an empty slot is not free of side effects: it goes through a load with an empty name,
// which resets the slot's mode from 1 to 0 and shows no message.
TEST_F(PlaybackControlsTest, EmptyOrInvalidSlotPlaysNothing) {
    lib->ChgSoundSeiteki(); // slot 0 in voice mode
    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundDx(0), 0);
    EXPECT_EQ(lib->engine().modes[0].load(), 0) << "the empty-name load records positional mode";
    EXPECT_EQ(lib->PlaySoundDx(-1), 0);
    EXPECT_EQ(lib->PlaySoundDx(1000), 0);
    EXPECT_TRUE(fake.CallsOf("buf").empty());
    EXPECT_TRUE(Messages().empty());
}

class PlaybackWithoutVoiceDeviceTest : public PlaybackTest {
protected:
    void SetUp() override {
        // The fault must be armed before Enable(), which opens the devices.
        LibraryTest::SetUp();
        fake.FailNext(Fault::DirectSoundCreate8, E_FAIL, 1); // device 0 opens, device 1 does not
        Enable();
    }
};

TEST_F(PlaybackWithoutVoiceDeviceTest, SlotWhoseModeHasNoDeviceIsNotPlayed) {
    int b = Load(0);
    ASSERT_NE(b, 0);
    ASSERT_EQ(lib->view().devices[1], nullptr);
    // Only the mode changes here; the buffer made for device 0 stays in the slot, so the refusal
    // comes from the missing device and not from an empty slot.
    lib->ChgSoundSeiteki(); // slot 0 now needs device 1
    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundDx(0), 0);
    EXPECT_TRUE(fake.CallsOf(Buf(b)).empty());
    Load(0); // positional again
    EXPECT_EQ(lib->PlaySoundDx(0), 1);
}

TEST_F(PlaybackControlsTest, StatusIsOneOnlyForExactlyPlaying) {
    int b = Load(2);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 0);
    lib->PlaySoundDx(2);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 1);
    // Each value is added to the playing bit, so testing that bit alone would still give 1; the
    // whole status word has to be compared.
    for (DWORD bits : {DWORD(DSBSTATUS_BUFFERLOST), DWORD(DSBSTATUS_LOOPING), DWORD(0x10)}) {
        fake.SetExtraStatus(b, bits);
        EXPECT_EQ(lib->PlayGetStatusDx(2), 0) << "extra bits " << bits;
    }
    fake.SetExtraStatus(b, 0);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 1);
    lib->PlayStopDx(2);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 0);
    EXPECT_EQ(lib->PlayGetStatusDx(5), 0);
    EXPECT_EQ(lib->PlayGetStatusDx(-1), 0);
    EXPECT_EQ(lib->PlayGetStatusDx(1000), 0);
}

TEST_F(PlaybackControlsTest, StopPanAndVolumeReachTheBufferUnchanged) {
    int b = Load(4, 1);
    std::string p = Buf(b);
    fake.ClearCalls();
    lib->PlayStopDx(4);
    lib->PlayPanDx(4, -2500);
    lib->PlayVolumeDx(4, -10000);
    lib->PlayPanDx(4, 10000);
    EXPECT_EQ(fake.CallsOf(p),
              (Calls{p + "Stop()", p + "SetPan(-2500)", p + "SetVolume(-10000)", p + "SetPan(10000)"}));
    fake.ClearCalls();
    // An empty slot, then one index below and one above the valid range. The whole log is checked,
    // so a call on another slot's buffer would fail too.
    for (int slot : {5, -1, 1000}) {
        lib->PlayStopDx(slot);
        lib->PlayPanDx(slot, 1);
        lib->PlayVolumeDx(slot, 1);
        lib->PlayPitchDx(slot, 1);
    }
    EXPECT_TRUE(fake.Calls().empty());
}

TEST(PitchArithmetic, ScalesByOnePointOneTruncatedToTheLow32Bits) {
    struct Row {
        // 11025 gives 12127.5 and loses the fraction. 3904515724 gives 4294967296.4, whose whole
        // part is 2^32, so the low 32 bits are 0; 4294967295 wraps the same way to 429496728.
        uint32_t in, out;
    } rows[] = {{44100, 48510}, {22050, 24255},   {11025, 12127},          {3, 3},
                {0, 0},         {3904515724u, 0}, {4294967295u, 429496728}};
    for (const auto &row : rows) EXPECT_EQ(ScaledFrequency(row.in), row.out) << row.in;
}

// One remembered frequency serves all slots, and 0 means not read yet. The failed read leaves it
// 0, so the second call reads 44100 from slot 2 and sets 48510; after that it stays 44100 and the
// arguments are scaled instead.
TEST_F(PlaybackControlsTest, FirstPitchCallReadsTheOneRememberedFrequency) {
    int a = Load(1, 0, 22050);
    int b = Load(2, 0, 44100);
    fake.FailNext(Fault::GetFrequency);
    fake.ClearCalls();
    lib->PlayPitchDx(1, 44100); // the read fails: 0 is used, and the next call reads again
    lib->PlayPitchDx(2, 12345); // reads slot 2's 44100 and ignores its argument
    lib->PlayPitchDx(1, 22050); // from now on the argument counts, on any slot
    lib->PlayPitchDx(1, 11025);
    std::string pa = Buf(a), pb = Buf(b);
    EXPECT_EQ(fake.Calls(),
              (Calls{pa + "GetFrequency() -> 0x80004005", pa + "SetFrequency(0)", pb + "GetFrequency()",
                     pb + "SetFrequency(48510)", pa + "SetFrequency(24255)", pa + "SetFrequency(12127)"}));
    EXPECT_EQ(lib->engine().rememberedFrequency, 44100u);
}

TEST_F(PlaybackControlsTest, ClearStopsAndReleasesEverySlotAndLoadsRefillIt) {
    // One slot in each mode, so that both per-mode creation entries are filled before the clear,
    // and 999 as the highest valid index.
    int a = Load(1);
    int b = Load(999, 1);
    lib->PlaySoundDx(1);
    fake.ClearCalls();
    lib->PlayClearDx();
    for (int id : {a, b}) {
        auto calls = fake.CallsOf(Buf(id));
        // Guards the indexing below; only the first two calls are fixed, Stop before Release.
        ASSERT_GE(calls.size(), 2u);
        EXPECT_EQ(calls[0], Buf(id) + "Stop()");
        EXPECT_EQ(calls[1], Buf(id) + "Release()");
        // The 3D interface and the creation entries went too: nothing keeps the memory.
        EXPECT_EQ(fake.Buffer(id).refs, 0);
        EXPECT_EQ(fake.Buffer(id).refs3D, 0);
    }
    EXPECT_EQ(lib->engine().buffers3D[1], nullptr);
    for (auto *created : lib->engine().createdBuffersByMode) EXPECT_EQ(created, nullptr);
    // The stop flag is raised on every slot, including those that never held a sound.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        EXPECT_EQ(lib->engine().buffers[slot], nullptr);
        EXPECT_EQ(lib->view().stopFlags[slot].load(), 1);
    }
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);
    EXPECT_EQ(lib->PlaySoundDx(999), 0);
    EXPECT_NE(Load(1), 0);
    EXPECT_EQ(lib->PlaySoundDx(1), 1);
}

} // namespace
} // namespace orvo::test
