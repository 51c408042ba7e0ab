// Several host threads call every export at random against a few slots while loops run.
// Built in every preset; under ThreadSanitizer it shows the locking free of races. The fake
// reports any call on a released buffer, and a watchdog turns a deadlock into a failure.
#include <atomic>
#include <random>

#include "native/playback_support.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

using LoopStressTest = PlaybackTest;

TEST_F(LoopStressTest, RandomExportsFromManyThreadsStaySafe) {
    fake.SetPlayDuration(2ms);
    const std::string files[] = {wav::WriteTempTone("stress_a.wav", {22050, 400}),
                                 wav::WriteTempTone("stress_b.wav", {11025, 200})};
    constexpr int kThreads = 4;
    constexpr int kSlots = 4;
    const auto runFor = 1500ms;

    std::atomic<int> finished{0};
    std::atomic<long> operations{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&, t] {
            std::mt19937 random(1234u + t);
            auto end = std::chrono::steady_clock::now() + runFor;
            while (std::chrono::steady_clock::now() < end) {
                int slot = static_cast<int>(random() % kSlots);
                switch (random() % 24) {
                case 0:
                case 1: lib->LoadSoundDx(files[random() % 2].c_str(), slot, static_cast<int>(random() % 2)); break;
                case 2: lib->LoadSoundDx("", slot, 0); break;
                case 3:
                case 4:
                case 5: lib->PlaySoundDx(slot); break;
                case 6:
                case 7: lib->PlaySoundLoopDx(slot); break;
                case 8:
                case 9: lib->PlayStopDx(slot); break;
                case 10:
                case 11:
                case 12: lib->PlayStopLoopDx(slot); break;
                case 13: lib->PlayClearDx(); break;
                case 14:
                case 15: lib->PlayGetStatusDx(slot); break;
                case 16: lib->PlayPanDx(slot, static_cast<LONG>(random() % 20001) - 10000); break;
                case 17: lib->PlayVolumeDx(slot, -static_cast<LONG>(random() % 10001)); break;
                case 18:
                case 19: lib->PlayPitchDx(slot, 8000 + random() % 40000); break;
                case 20: lib->SetCutVoice(static_cast<int>(random() % 200)); break;
                case 21: lib->ChgSoundSeiteki(); break;
                default: std::this_thread::yield(); break;
                }
                operations.fetch_add(1);
            }
            finished.fetch_add(1);
        });
    }
    bool done = WaitUntil([&] { return finished.load() == kThreads; }, 90s);
    if (!done) {
        ADD_FAILURE() << "deadlock: workers did not finish";
        std::abort(); // joining would hang
    }
    for (auto &worker : workers) worker.join();
    EXPECT_GT(operations.load(), 1000);
    // Unloading with whatever loops still run is part of the exercise (TearDown).
    for (const auto &file : files) std::remove(file.c_str());
}

} // namespace
} // namespace orvo::test
