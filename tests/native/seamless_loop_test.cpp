// PlaySoundLoopSeamlessDx: its results, how it starts (stop flag, rewind, the looping flag,
// no thread), every way it ends, and how PlayGetStatusDx sees it.
#include "native/playback_support.h"
#include "platform/linux_winapi/hooks.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

std::string Buf(int id) { return "buf" + std::to_string(id) + "."; }

class SeamlessLoopTest : public PlaybackTest {
protected:
    // Starts the slot's seamless loop and checks that it runs: status 1 also after the pass
    // that a one-shot play would have ended.
    void StartSeamless(int slot, int buffer) {
        ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(slot), 1);
        ASSERT_TRUE(fake.IsPlaying(buffer));
        fake.FinishPlayback();
        ASSERT_TRUE(fake.IsPlaying(buffer)) << "a looping buffer has no end of pass";
        ASSERT_EQ(lib->PlayGetStatusDx(slot), 1);
    }
};

TEST_F(SeamlessLoopTest, RewindsAndPlaysWithTheLoopingFlagWithoutAThread) {
    fake.SetPlayDuration(5ms); // a one-shot pass would end at once
    int b = Load(1);
    ASSERT_EQ(lib->PlaySoundDx(1), 1);
    fake.ClearCalls();
    const unsigned long threads = platform::ThreadsCreated();

    ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(1), 1);
    EXPECT_EQ(platform::ThreadsCreated(), threads);
    EXPECT_EQ(lib->engine().loopCount, 0) << "no loop record either";
    EXPECT_EQ(fake.CallsOf(Buf(b)),
              (std::vector<std::string>{Buf(b) + "SetCurrentPosition(0)", Buf(b) + "Play(0,0,1)"}));
    EXPECT_EQ(lib->view().stopFlags[1].load(), 1);

    // Well past the pass length it still plays, and the status word says playing and looping.
    DWORD status = 0;
    lib->engine().buffers[1]->GetStatus(&status);
    EXPECT_EQ(status, static_cast<DWORD>(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
    for (int i = 0; i < 3; ++i) {
        fake.FinishPlayback();
        EXPECT_EQ(lib->PlayGetStatusDx(1), 1);
    }
    EXPECT_EQ(fake.Buffer(b).playCount, 2) << "the one-shot play and the seamless start, nothing since";
}

TEST_F(SeamlessLoopTest, StartsOnlyForALoadedSlotWithADevice) {
    Load(3);
    EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(4), 0) << "empty slot";
    EXPECT_EQ(lib->engine().modes[4].load(), 0);
    EXPECT_EQ(lib->engine().buffers[4], nullptr);
    EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(-1), 0);
    EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(1000), 0);
    EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(3), 1);
    for (int slot : {4, 3}) EXPECT_EQ(lib->engine().loopCount, 0) << slot;
}

TEST_F(SeamlessLoopTest, SlotWhoseModeHasNoDeviceDoesNotStart) {
    // Device 1 fails to open, so voice mode has no device.
    ASSERT_TRUE(lib->Unload());
    fake.Reset();
    lib = std::make_unique<Library>();
    fake.FailNext(Fault::DirectSoundCreate8, E_FAIL, 1);
    Enable();
    ASSERT_EQ(lib->GetDeviceStatusDx(1), 0);
    int b = Load(0); // positional, on device 0
    ASSERT_NE(b, 0);
    lib->ChgSoundSeiteki(); // slot 0 now needs device 1
    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundLoopSeamlessDx(0), 0);
    EXPECT_TRUE(fake.CallsOf(Buf(b)).empty());
}

TEST_F(SeamlessLoopTest, ReplacesThePolledLoopsOfTheSlot) {
    fake.SetPlayDuration(15ms);
    int b = Load(2);
    lib->PlaySoundLoopDx(2);
    lib->PlaySoundLoopDx(2);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) >= 2; }));
    ASSERT_EQ(lib->PlaySoundLoopSeamlessDx(2), 1);
    EXPECT_EQ(lib->view().stopFlags[2].load(), 1);
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
    const int plays = Plays(b);
    const std::vector<std::string> calls = fake.CallsOf(Buf(b));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), Buf(b) + "Play(0,0,1)") << "no poll played the buffer after the seamless start";
    EXPECT_EQ(Plays(b), plays);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 1);
}

// Every way a host ends a seamless loop: afterwards the buffer is silent and the slot
// reports 0, and nothing plays it again.
TEST_F(SeamlessLoopTest, EndsAsAHostExpects) {
    struct Row {
        const char *name;
        int slot, mode;
        std::function<void(Library &)> end;
        bool releases; // the slot is empty afterwards
    };
    const std::string reload = wav::WriteTempTone("reload.wav");
    const Row rows[] = {
        {"PlayStopDx", 4, 0, [](Library &l) { l.PlayStopDx(4); }, false},
        {"PlayStopDx on a voice slot above 0", 4, 1, [](Library &l) { l.PlayStopDx(4); }, false},
        {"PlayStopLoopDx", 4, 0, [](Library &l) { l.PlayStopLoopDx(4); }, false},
        {"PlayStopLoopDx on voice slot 0", 0, 1, [](Library &l) { l.PlayStopLoopDx(0); }, false},
        {"PlayClearDx", 4, 0, [](Library &l) { l.PlayClearDx(); }, true},
        {"reload in the same mode", 4, 0, [&](Library &l) { l.LoadSoundDx(reload.c_str(), 4, 0); }, false},
        // The creation table still holds the old positional buffer after a voice load.
        {"reload in the other mode", 4, 0, [&](Library &l) { l.LoadSoundDx(reload.c_str(), 4, 1); }, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int b = Load(row.slot, row.mode);
        ASSERT_NE(b, 0);
        StartSeamless(row.slot, b);
        row.end(*lib);
        EXPECT_FALSE(fake.IsPlaying(b));
        EXPECT_EQ(lib->PlayGetStatusDx(row.slot), 0);
        if (row.releases) {
            EXPECT_EQ(lib->engine().buffers[row.slot], nullptr);
        }
        const int plays = Plays(b);
        fake.FinishPlayback();
        EXPECT_FALSE(fake.IsPlaying(b));
        EXPECT_EQ(Plays(b), plays);
        lib->PlayClearDx();
    }
}

TEST_F(SeamlessLoopTest, PlayStopLoopLeavesItOnAVoiceSlotAboveZero) {
    int b = Load(7, 1);
    StartSeamless(7, b);
    lib->PlayStopLoopDx(7);
    EXPECT_TRUE(fake.IsPlaying(b));
    EXPECT_EQ(lib->PlayGetStatusDx(7), 1);
    lib->PlayStopDx(7);
    EXPECT_FALSE(fake.IsPlaying(b));
    EXPECT_EQ(lib->PlayGetStatusDx(7), 0);
}

TEST_F(SeamlessLoopTest, UnloadStopsAndReleasesIt) {
    int b = Load(5);
    StartSeamless(5, b);
    ASSERT_TRUE(lib->Unload());
    EXPECT_FALSE(fake.IsPlaying(b));
    EXPECT_EQ(fake.Buffer(b).refs, 0);
    EXPECT_EQ(fake.LiveReferences(), 0);
}

TEST_F(SeamlessLoopTest, PlaySoundAfterwardsPlaysOnceWithoutLooping) {
    int b = Load(1);
    StartSeamless(1, b);
    fake.ClearCalls();
    ASSERT_EQ(lib->PlaySoundDx(1), 1);
    // Status was playing and looping, not exactly playing: rewind and play, no stop.
    EXPECT_EQ(fake.CallsOf(Buf(b)), (std::vector<std::string>{Buf(b) + "GetStatus()", Buf(b) + "SetCurrentPosition(0)",
                                                              Buf(b) + "Play(0,0,0)"}));
    EXPECT_EQ(lib->PlayGetStatusDx(1), 1);
    fake.FinishPlayback();
    EXPECT_FALSE(fake.IsPlaying(b)) << "one pass only";
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);

    // The slot's current start is an ordinary one again: a looping bit no longer counts.
    fake.SetExtraStatus(b, DSBSTATUS_LOOPING);
    lib->PlaySoundDx(1);
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);
}

TEST_F(SeamlessLoopTest, PolledLoopAfterwardsReplaysWithoutTheFlag) {
    fake.SetPlayDuration(15ms);
    int b = Load(1);
    StartSeamless(1, b);
    fake.ClearCalls();
    ASSERT_EQ(lib->PlaySoundLoopDx(1), 1);
    // Its first poll sees "playing and looping", not exactly playing, and plays the buffer
    // without the flag: from then on each pass ends and the thread replays it.
    ASSERT_TRUE(WaitUntil([&] { return fake.CallCount(Buf(b) + "Play(0,0,0)") >= 3; }));
    EXPECT_EQ(fake.CallCount(Buf(b) + "Play(0,0,1)"), 0u);
    EXPECT_TRUE(WaitUntil([&] { return lib->PlayGetStatusDx(1) == 1; }));
    lib->PlayStopLoopDx(1);
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);
}

// Only a slot whose current start came from the seamless export counts "playing and
// looping" as playing; every other status word keeps the strict rule.
TEST_F(SeamlessLoopTest, StatusRule) {
    int seamless = Load(1);
    int plain = Load(2);
    StartSeamless(1, seamless);
    lib->PlaySoundDx(2);
    fake.SetExtraStatus(plain, DSBSTATUS_LOOPING);
    EXPECT_EQ(lib->PlayGetStatusDx(1), 1);
    EXPECT_EQ(lib->PlayGetStatusDx(2), 0);
    fake.SetExtraStatus(seamless, DSBSTATUS_BUFFERLOST);
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0) << "lost counts as not playing";
    fake.SetExtraStatus(seamless, 0);
    EXPECT_EQ(lib->PlayGetStatusDx(1), 1);
}

} // namespace
} // namespace orvo::test
