// The library's worker against the fake device: a hand-over wakes it through its event rather
// than at the end of its wait, an idle worker wakes only as often as the longest interval of
// its work allows, and it still ends itself once no work is left. Judged by the worker's own
// counts of its wakes (what ended each wait), never by how long a call took.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "native/stream_support.h"

namespace orvo::test {
namespace {

constexpr uint32_t kRate = 8000;
constexpr uint32_t kFrames = 40000; // five seconds: never heard to the end here

class WorkerTest : public StreamTest {
protected:
    const Worker &TheWorker() const { return *lib->engine().worker; }

    // A playing stream whose cursor stays put: the worker's only work is its top-up, every 20 ms.
    int StreamKeepingTheWorker(int slot) {
        const int b = LoadStream(slot, RampWave(kFrames, kRate));
        EXPECT_NE(b, 0);
        EXPECT_EQ(lib->PlaySoundDx(slot), 1);
        // Asleep between top-ups: it has come out of a few waits since the start.
        const uint32_t wakes = TheWorker().wakes.load();
        EXPECT_TRUE(WaitUntil([&] { return TheWorker().wakes.load() >= wakes + 3; }));
        return b;
    }

    // Hands work over with `handOver` and waits until the worker's next wake has polled it.
    // True when the worker's event ended that wake. A wait whose time ran out at the very
    // moment of the hand-over says nothing either way, so it is tried again, a few times.
    bool ServedOnSignal(const std::function<void()> &handOver) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const uint32_t onSignal = TheWorker().handOversServedOnSignal.load();
            const uint32_t onTimeOut = TheWorker().handOversServedOnTimeOut.load();
            handOver();
            EXPECT_TRUE(WaitUntil([&] {
                return TheWorker().handOversServedOnSignal.load() + TheWorker().handOversServedOnTimeOut.load() >
                       onSignal + onTimeOut;
            }));
            if (TheWorker().handOversServedOnSignal.load() > onSignal) return true;
        }
        return false;
    }
};

// A stream or a fade started while the worker sleeps is served at its wake by the event, not
// at the end of its wait (up to 20 ms with a stream playing).
TEST_F(WorkerTest, AHandOverWakesTheSleepingWorkerAtOnce) {
    StreamKeepingTheWorker(1);
    const int whole = Load(2);
    const int stream = LoadStream(3, RampWave(kFrames, kRate));
    ASSERT_NE(whole, 0);
    ASSERT_NE(stream, 0);

    struct Case {
        const char *name;
        std::function<void()> start;
        std::string served; // a logged call that the worker's first poll of it makes, if any
    } cases[] = {
        {"fade", [&] { ASSERT_EQ(lib->PlayFadeDx(2, -5000, 1000, 0), 1); },
         "buf" + std::to_string(whole) + ".SetVolume"},
        {"stream", [&] {
             lib->PlayStopDx(3);
             ASSERT_EQ(lib->PlaySoundDx(3), 1);
         },
         ""}, // its refill's look at the cursor is not logged
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearCalls();
        EXPECT_TRUE(ServedOnSignal(c.start)) << "the worker slept on until its wait ran out";
        if (!c.served.empty()) {
            EXPECT_TRUE(WaitUntil([&] { return !fake.CallsOf(c.served).empty(); }));
        }
    }
    EXPECT_GT(TheWorker().wakesBySignal.load(), 0u);
}

// With only a topped-up stream to serve the worker waits the streams' 20 ms between wakes, not
// the loops' 10 ms: 30 wakes take at least 30 intervals of more than 15 ms. A busy or slow
// machine only stretches the time, so the bound is a lower one.
TEST_F(WorkerTest, AnIdleWorkerWakesNoMoreOftenThanItsLongestIntervalAllows) {
    StreamKeepingTheWorker(1);
    constexpr uint32_t kWakes = 30;
    const uint32_t wakes = TheWorker().wakes.load();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return TheWorker().wakes.load() >= wakes + kWakes; })) << "the stream is topped up";
    const auto span =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(span, 15 * (kWakes - 1)) << kWakes << " wakes in " << span << " ms";
}

// Once the last stream, fade and loop are over, the worker leaves on its own; new work starts
// a new one, which serves it at once.
TEST_F(WorkerTest, TheWorkerStillEndsItselfWhenNoWorkIsLeft) {
    StreamKeepingTheWorker(1);
    const int whole = Load(2);
    ASSERT_NE(whole, 0);
    ASSERT_EQ(lib->PlayFadeDx(2, -5000, 60000, 0), 1);
    ASSERT_EQ(lib->PlaySoundLoopDx(2), 1);
    lib->PlayClearDx();
    EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); })) << "its thread has ended";

    ASSERT_NE(Load(2), 0);
    EXPECT_TRUE(ServedOnSignal([&] { ASSERT_EQ(lib->PlayFadeDx(2, -5000, 100, 0), 1); }));
    EXPECT_TRUE(WaitUntil([&] { return WorkerGone(); })) << "the fade's end is the end of the work";
}

} // namespace
} // namespace orvo::test
