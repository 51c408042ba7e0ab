#include "native/playback_support.h"
#include "platform/linux_winapi/hooks.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

std::string Buf(int id) { return "buf" + std::to_string(id) + "."; }

class LoopPlaybackTest : public PlaybackTest {
protected:
    const LoopRecord &NewestLoop() const { return *lib->engine().loopRecords[lib->engine().loopCount - 1]; }
    size_t Polls(int buffer) const { return fake.CallCount(Buf(buffer) + "GetStatus()"); }
};

TEST_F(LoopPlaybackTest, ReplaysTheBufferAfterEachPassWithoutLoopingFlag) {
    fake.SetPlayDuration(15ms);
    int b = Load(1);
    fake.ClearCalls();
    EXPECT_EQ(lib->PlaySoundLoopDx(1), 1);
    EXPECT_EQ(lib->view().stopFlags[1].load(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) >= 4; }));
    for (const auto &call : fake.CallsOf(Buf(b)))
        EXPECT_TRUE(call == Buf(b) + "GetStatus()" || call == Buf(b) + "Play(0,0,0)") << call;

    lib->PlayStopLoopDx(1);
    EXPECT_TRUE(WaitUntil([&] { return LoopEnded(NewestLoop()); }));
    EXPECT_EQ(lib->PlayGetStatusDx(1), 0);
}

TEST_F(LoopPlaybackTest, TwoLoopsOnOneSlotRestartItOncePerPass) {
    int b = Load(1);
    lib->PlaySoundLoopDx(1);
    lib->PlaySoundLoopDx(1);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
    for (int pass = 2; pass <= 4; ++pass) {
        fake.FinishPlayback();
        ASSERT_TRUE(WaitUntil([&] { return Plays(b) >= pass; }));
        size_t polls = Polls(b);
        ASSERT_TRUE(WaitUntil([&] { return Polls(b) >= polls + 4; })); // both threads polled again
        EXPECT_EQ(Plays(b), pass);
    }
    lib->PlayStopLoopDx(1); // one stop ends both
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
}

TEST_F(LoopPlaybackTest, StopLoopEndsLoopsExceptOnVoiceSlotsAboveZero) {
    struct Row {
        int slot, mode;
        bool ends;
    } rows[] = {{0, 0, true}, {0, 1, true}, {7, 0, true}, {7, 1, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE("slot " + std::to_string(row.slot) + " mode " + std::to_string(row.mode));
        int b = Load(row.slot, row.mode);
        lib->PlaySoundLoopDx(row.slot);
        ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
        lib->PlayStopLoopDx(row.slot);
        if (row.ends) {
            EXPECT_TRUE(WaitUntil([&] { return LoopEnded(NewestLoop()); }));
            EXPECT_EQ(lib->PlayGetStatusDx(row.slot), 0);
            EXPECT_EQ(Plays(b), 1);
        } else {
            EXPECT_EQ(lib->PlayGetStatusDx(row.slot), 1);
            fake.FinishPlayback();
            EXPECT_TRUE(WaitUntil([&] { return Plays(b) == 2; }));
            lib->PlayClearDx(); // the only way to end it
            EXPECT_TRUE(WaitUntil([&] { return LoopEnded(NewestLoop()); }));
        }
    }
}

// Every loop runs on one worker thread, which starts with the first loop and leaves once no
// loop is left. A host may exit right after a loop start, and Wine crashes a process whose
// exit ends a thread that it is still setting up: a start that starts the worker returns only
// once it runs.
TEST_F(LoopPlaybackTest, LoopsShareOneWorkerThatStartsWithTheFirstAndLeavesWithTheLast) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int b = Load(1);
        const unsigned long threads = platform::ThreadsCreated();
        for (int start = 0; start < 50; ++start) {
            // Slot 1's loops keep the worker busy from the first start; slot 2 is empty, and
            // its loops end at their first polls.
            ASSERT_EQ(lib->PlaySoundLoopDx(start % 2 ? 2 : 1), 1);
            const Worker &worker = *lib->engine().worker;
            EXPECT_NE(worker.threads[worker.threadCount - 1]->state.load(), kWorkerNotStarted) << "start " << start;
        }
        EXPECT_EQ(platform::ThreadsCreated(), threads + 1) << "one worker for all the loops";
        EXPECT_TRUE(WaitUntil([&] { return Plays(b) >= 1; }));
        lib->PlayClearDx();
        EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
        EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); })) << "no loop left, no worker";
    }
}

// A loop's first poll comes a whole poll interval after its start, also when the worker is
// already polling other loops, so that a host's PlayStopLoopDx right after a start still
// comes before any play.
TEST_F(LoopPlaybackTest, FirstPollComesAnIntervalAfterTheStartBesideARunningWorker) {
    int other = Load(2);
    int b = Load(1);
    ASSERT_EQ(lib->PlaySoundLoopDx(2), 1);
    ASSERT_TRUE(WaitUntil([&] { return Polls(other) >= 2; })); // the worker polls
    for (int round = 0; round < 5; ++round) {
        // Started at a different point of the worker's pause each round.
        const size_t otherPolls = Polls(other);
        ASSERT_TRUE(WaitUntil([&] { return Polls(other) > otherPolls; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1 + 2 * round));
        const size_t polls = Polls(b);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(lib->PlaySoundLoopDx(1), 1);
        ASSERT_TRUE(WaitUntil([&] { return Polls(b) > polls; }));
        // The clock the worker keeps counts whole milliseconds.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 9ms) << "round " << round;
        lib->PlayStopLoopDx(1);
        ASSERT_TRUE(WaitUntil([&] { return LoopEnded(NewestLoop()); }));
    }
}

TEST_F(LoopPlaybackTest, PlayStopOnALoopingSlotResumesAtTheNextPoll) {
    int b = Load(1);
    lib->PlaySoundLoopDx(1);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
    lib->PlayStopDx(1);
    EXPECT_TRUE(WaitUntil([&] { return Plays(b) == 2 && lib->PlayGetStatusDx(1) == 1; }));
    EXPECT_EQ(fake.CallCount(Buf(b) + "SetCurrentPosition(0)"), 0u) << "resumes where it stopped";
}

TEST_F(LoopPlaybackTest, StopThenLoopAgainStartsANewLoop) {
    int b = Load(1);
    lib->PlaySoundLoopDx(1);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
    lib->PlayStopLoopDx(1);
    ASSERT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
    lib->PlaySoundLoopDx(1);
    EXPECT_TRUE(WaitUntil([&] { return Plays(b) == 2; }));
    EXPECT_EQ(lib->engine().loopCount, 2);
}

TEST_F(LoopPlaybackTest, LoopOnAnEmptySlotEndsAtItsFirstPoll) {
    EXPECT_EQ(lib->PlaySoundLoopDx(4), 1);
    EXPECT_EQ(lib->engine().loopCount, 1);
    EXPECT_EQ(lib->engine().loopRecords[0]->buffer, nullptr);
    EXPECT_TRUE(WaitUntil([&] { return LoopEnded(NewestLoop()); }));
    EXPECT_EQ(lib->PlaySoundLoopDx(-1), 0);
    EXPECT_EQ(lib->PlaySoundLoopDx(1000), 0);
    EXPECT_EQ(lib->engine().loopCount, 1);
    EXPECT_TRUE(fake.CallsOf("buf").empty());
}

// The fake reports any call on a released buffer; TearDown fails the test on one.
TEST_F(LoopPlaybackTest, ReloadOfALoopingSlotEndsItsLoopWithoutTouchingTheOldBuffer) {
    fake.SetPlayDuration(2ms);
    int old = Load(1);
    lib->PlaySoundLoopDx(1);
    for (int reload = 0; reload < 5; ++reload) {
        ASSERT_TRUE(WaitUntil([&] { return Plays(old) >= 2; }));
        const LoopRecord &loop = NewestLoop();
        int fresh = Load(1);
        EXPECT_TRUE(WaitUntil([&] { return LoopEnded(loop); }));
        EXPECT_EQ(Plays(fresh), 0) << "the old loop must not adopt the new buffer";
        lib->PlaySoundLoopDx(1);
        old = fresh;
    }
}

TEST_F(LoopPlaybackTest, LoopEndedByClearIsNotRevivedByANewStartOnItsSlot) {
    fake.SetPlayDuration(1ms);
    for (int round = 0; round < 20; ++round) {
        int b = Load(1);
        lib->PlaySoundLoopDx(1);
        ASSERT_TRUE(WaitUntil([&] { return Plays(b) >= 1; }));
        lib->PlayClearDx();
        Load(1);
        lib->PlaySoundLoopDx(1); // lowers the flag the old loop may not have looked at yet
    }
    lib->PlayClearDx();
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
}

TEST_F(LoopPlaybackTest, ClearEndsEveryLoopAndKeepsTheLoopCount) {
    fake.SetPlayDuration(3ms);
    std::vector<int> ids;
    for (int slot = 0; slot < 20; ++slot) {
        ids.push_back(Load(slot, slot % 2));
        lib->PlaySoundLoopDx(slot);
    }
    ASSERT_TRUE(WaitUntil([&] {
        for (int id : ids)
            if (Plays(id) < 2) return false;
        return true;
    }));
    lib->PlayClearDx();
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }));
    EXPECT_EQ(lib->engine().loopCount, 20);
    for (int id : ids) EXPECT_EQ(fake.CallsOf(Buf(id)).back(), Buf(id) + "Release()");
}

TEST_F(LoopPlaybackTest, LoopingKeepsWorkingAfterMoreThanTheTableHoldsUntilAllRun) {
    for (int i = 0; i < kLoopRecordCount; ++i) ASSERT_EQ(lib->PlaySoundLoopDx(9), 1); // empty: end at once
    ASSERT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }, 30s));
    int b = Load(1);
    EXPECT_EQ(lib->PlaySoundLoopDx(1), 1);
    EXPECT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
    EXPECT_EQ(lib->engine().loopCount, kLoopRecordCount);

    for (int i = 1; i < kLoopRecordCount; ++i) ASSERT_EQ(lib->PlaySoundLoopDx(1), 1); // all run now
    EXPECT_EQ(lib->PlaySoundLoopDx(1), 0) << "no record left whose loop has ended";
    EXPECT_EQ(lib->PlaySoundLoopDx(2), 0);
    EXPECT_EQ(lib->view().stopFlags[2].load(), 1) << "a refused start lowers no flag";
    lib->PlayClearDx();
    ASSERT_TRUE(WaitUntil([&] { return AllLoopsEnded(); }, 30s));
    EXPECT_EQ(lib->PlaySoundLoopDx(1), 1);
}

// A start that needs the worker and cannot have its thread says so and changes nothing: no
// record, the loop count and the stop flag as they were (a stopped loop stays so). A start
// beside a running worker needs no thread.
TEST_F(LoopPlaybackTest, StartWithoutAThreadReturnsZeroAndLeavesNoRecord) {
    struct CreationFails {
        CreationFails() { platform::SetThreadCreationFails(true); }
        ~CreationFails() { platform::SetThreadCreationFails(false); }
    };
    fake.SetPlayDuration(5ms);
    int b = Load(1);
    int c = Load(2);
    ASSERT_EQ(lib->PlaySoundLoopDx(2), 1);
    {
        CreationFails fails;
        EXPECT_EQ(lib->PlaySoundLoopDx(2), 1) << "the worker runs: no thread needed";
        EXPECT_EQ(lib->view().stopFlags[2].load(), 0);
        lib->PlayStopLoopDx(2);
        ASSERT_TRUE(WaitUntil([&] { return AllLoopsEnded() && WorkerGone(); }));
        const int plays = Plays(c);
        EXPECT_EQ(lib->PlaySoundLoopDx(1), 0);
        EXPECT_EQ(lib->PlaySoundLoopDx(2), 0);
        EXPECT_EQ(Plays(c), plays);
    }
    EXPECT_EQ(lib->engine().loopCount, 2);
    EXPECT_EQ(lib->engine().loopRecords[2], nullptr);
    EXPECT_EQ(lib->view().stopFlags[1].load(), 1);
    EXPECT_EQ(lib->view().stopFlags[2].load(), 1);
    EXPECT_EQ(Plays(b), 0);

    EXPECT_EQ(lib->PlaySoundLoopDx(1), 1);
    EXPECT_TRUE(WaitUntil([&] { return Plays(b) >= 2; }));
    EXPECT_EQ(lib->engine().loopCount, 3);
}

TEST_F(LoopPlaybackTest, UnloadWithLoopsRunningStopsEverySoundAndReleasesEverything) {
    fake.SetPlayDuration(5ms);
    std::vector<int> ids;
    for (int slot = 0; slot < 10; ++slot) {
        ids.push_back(Load(slot, slot % 2));
        lib->PlaySoundLoopDx(slot);
    }
    ASSERT_TRUE(WaitUntil([&] { return Plays(ids.back()) >= 2; }));
    for (int slot = 0; slot < 10; ++slot) lib->PlaySoundLoopDx(slot); // not yet polled at unload
    lib->PlaySoundLoopDx(500);                                        // an empty slot
    EXPECT_TRUE(lib->Unload());
    for (int id : ids) {
        EXPECT_GE(fake.Buffer(id).stopCount, 1);
        EXPECT_FALSE(fake.IsPlaying(id));
    }
    EXPECT_EQ(fake.LiveReferences(), 0);
}

} // namespace
} // namespace orvo::test
