// Volume fades against the fake device: the curve, the steps the worker gives a buffer, what
// ends a fade, and fades whose slot is reloaded, cleared or unloaded while they run.
#include <algorithm>
#include <cmath>
#include <optional>

#include "common/wav_writer.h"
#include "native/playback_support.h"
#include "playback/fade_curve.h"
#include "platform/linux_winapi/hooks.h"

namespace orvo::test {
namespace {

using namespace std::chrono_literals;

double AmplitudeOf(LONG volume) { return volume <= -10000 ? 0.0 : std::pow(10.0, volume / 2000.0); }

TEST(FadeCurve, MovesEvenlyInAmplitudeAndClampsItsEnds) {
    struct Row {
        LONG from, to;
        DWORD elapsed, duration;
        LONG expected;
    } rows[] = {
        {0, -10000, 0, 1000, 0},           // the start
        {0, -10000, 500, 1000, -602},      // half the amplitude: -6.02 dB
        {0, -10000, 900, 1000, -2000},     // a tenth: -20 dB
        {0, -10000, 999, 1000, -6000},     // a thousandth
        {0, -10000, 1000, 1000, -10000},   // the end is silence
        {-10000, 0, 250, 1000, -1204},     // a quarter, rising
        {-600, -600, 300, 1000, -600},     // nothing to move
        {-2000, 0, 500, 1000, -519},       // (0.1 + 1) / 2
        {500, -20000, 5000, 1000, -10000}, // past the end, both ends clamped
        {500, -10000, 0, 1000, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.from) + " -> " + std::to_string(row.to) + " at " + std::to_string(row.elapsed));
        EXPECT_EQ(FadeVolumeAt(row.from, row.to, row.elapsed, row.duration), row.expected);
    }
}

class FadeTest : public PlaybackTest {
protected:
    // The volumes the buffer was given, in order.
    std::vector<LONG> Volumes(int buffer) const {
        std::vector<LONG> volumes;
        const std::string prefix = "buf" + std::to_string(buffer) + ".SetVolume(";
        for (const auto &call : fake.CallsOf(prefix)) volumes.push_back(std::stoi(call.substr(prefix.size())));
        return volumes;
    }
    size_t VolumeCalls(int buffer) const { return Volumes(buffer).size(); }
    // The worker leaves once no loop and no fade is left.
    bool FadesOver() {
        return WaitUntil([&] { return WorkerGone(); });
    }
};

TEST_F(FadeTest, StepsGlideFromThePresentVolumeToTheTarget) {
    struct Row {
        LONG start, target;
        DWORD milliseconds;
        int stopAtEnd;
    } rows[] = {
        {0, -10000, 200, 1}, {-10000, 0, 200, 0}, {-3000, -500, 120, 0}, {-500, -3000, 60, 1}, {-20000, 700, 100, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::to_string(row.start) + " -> " + std::to_string(row.target) + " over " +
                     std::to_string(row.milliseconds) + " ms");
        const int b = Load(2);
        ASSERT_NE(b, 0);
        lib->PlayVolumeDx(2, row.start);
        ASSERT_EQ(lib->PlaySoundDx(2), 1);
        fake.ClearCalls();
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(lib->PlayFadeDx(2, row.target, row.milliseconds, row.stopAtEnd), 1);
        ASSERT_TRUE(FadesOver());
        // The worker keeps time by a clock of whole milliseconds: a fade started late in one
        // may end up to a millisecond before its length, as measured here, never more.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(row.milliseconds - 1));

        const LONG from = ClampVolume(row.start), to = ClampVolume(row.target);
        const std::vector<LONG> volumes = Volumes(b);
        // Steps come every 10 ms; even a machine so busy that the worker wakes late gives a
        // fade of 200 ms a few.
        ASSERT_GE(volumes.size(), row.milliseconds >= 200 ? 3u : 1u);
        EXPECT_EQ(volumes.back(), to);
        for (size_t i = 0; i < volumes.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i) + ": " + std::to_string(volumes[i]));
            EXPECT_GE(volumes[i], std::min(from, to));
            EXPECT_LE(volumes[i], std::max(from, to));
            if (i > 0) {
                EXPECT_TRUE(to < from ? volumes[i] < volumes[i - 1] : volumes[i] > volumes[i - 1]);
            }
        }
        EXPECT_EQ(fake.CallCount("buf" + std::to_string(b) + ".Stop()"), row.stopAtEnd ? 1u : 0u);
        EXPECT_EQ(lib->PlayGetStatusDx(2), row.stopAtEnd ? 0 : 1);
    }
}

// In amplitude the steps are near the even line: a step's amplitude is where the line is at
// some moment of the fade, so no step falls below the line's end or jumps past a third of it.
TEST_F(FadeTest, StepsOfAFadeOutAreSpreadEvenlyInAmplitude) {
    const int b = Load(2);
    ASSERT_EQ(lib->PlayFadeDx(2, -10000, 1000, 0), 1); // long enough for a late worker too
    ASSERT_TRUE(FadesOver());
    const std::vector<LONG> volumes = Volumes(b);
    ASSERT_GE(volumes.size(), 5u);
    for (size_t i = 1; i < volumes.size(); ++i)
        EXPECT_LT(AmplitudeOf(volumes[i - 1]) - AmplitudeOf(volumes[i]), 0.34)
            << volumes[i - 1] << " -> " << volumes[i];
}

TEST_F(FadeTest, NoTimeSetsTheVolumeAtOnceAndMayStop) {
    const int b = Load(4);
    lib->PlaySoundLoopDx(4);
    ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
    fake.ClearCalls();
    EXPECT_EQ(lib->PlayFadeDx(4, -1500, 0, 0), 1);
    EXPECT_EQ(Volumes(b), std::vector<LONG>{-1500});
    EXPECT_EQ(lib->PlayFadeDx(4, -2500, 0, 1), 1);
    EXPECT_EQ(Volumes(b), (std::vector<LONG>{-1500, -2500}));
    EXPECT_EQ(lib->PlayGetStatusDx(4), 0);
    EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded(); })) << "stopped as PlayStopLoopDx stops: the loop ends";
}

// Stopping at the end ends the slot's loops in both modes, a voice-mode slot above 0 too.
TEST_F(FadeTest, StopAtEndEndsLoopsInEitherMode) {
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        const int b = Load(7, mode);
        lib->PlaySoundLoopDx(7);
        ASSERT_TRUE(WaitUntil([&] { return Plays(b) == 1; }));
        ASSERT_EQ(lib->PlayFadeDx(7, -10000, 50, 1), 1);
        EXPECT_TRUE(WaitUntil([&] { return AllLoopsEnded() && WorkerGone(); }));
        EXPECT_EQ(lib->PlayGetStatusDx(7), 0);
    }
}

TEST_F(FadeTest, EmptyOrInvalidSlotsStartNothing) {
    EXPECT_EQ(lib->PlayFadeDx(5, -10000, 100, 1), 0);
    EXPECT_EQ(lib->PlayFadeDx(-1, -10000, 100, 1), 0);
    EXPECT_EQ(lib->PlayFadeDx(1000, -10000, 0, 1), 0);
    EXPECT_EQ(lib->engine().worker, nullptr) << "no worker for nothing";
}

TEST_F(FadeTest, NoWorkerThreadMeansNoFade) {
    const int b = Load(3);
    fake.ClearCalls();
    platform::SetThreadCreationFails(true);
    EXPECT_EQ(lib->PlayFadeDx(3, -10000, 500, 1), 0);
    platform::SetThreadCreationFails(false);
    EXPECT_TRUE(Volumes(b).empty());
}

// Each of these ends a running fade where it stands: no step follows it.
TEST_F(FadeTest, VolumeNewFadeLoadsAndClearEndARunningFade) {
    const std::string other = wav::WriteTempTone("fade_other.wav");
    struct Row {
        const char *what;
        std::function<void(Library &)> end;
        bool keepsBuffer;                // the slot still holds the faded buffer afterwards
        std::optional<LONG> finalVolume; // the volume the call itself sets, if it sets one
    } rows[] = {
        {"PlayVolumeDx", [](Library &l) { l.PlayVolumeDx(6, -1234); }, true, -1234},
        {"PlayFadeDx of 0 ms", [](Library &l) { l.PlayFadeDx(6, -4321, 0, 0); }, true, -4321},
        {"LoadSoundDx", [&](Library &l) { l.LoadSoundDx(other.c_str(), 6, 0); }, false, {}},
        {"LoadSoundFileDx", [&](Library &l) { l.LoadSoundFileDx(other.c_str(), 6, 1); }, false, {}},
        {"LoadSoundMemoryDx",
         [](Library &l) {
             const wav::Bytes bytes = wav::SquareWave16(22050, 2205, 20, 0x6000, -0x6000).Build();
             l.LoadSoundMemoryDx(bytes.data(), bytes.size(), 6, 0);
         },
         false,
         {}},
        {"a load that fails", [](Library &l) { l.LoadSoundDx("no-such-file.wav", 6, 0); }, true, {}},
        {"PlayClearDx", [](Library &l) { l.PlayClearDx(); }, false, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const int b = Load(6);
        ASSERT_NE(b, 0);
        fake.ClearCalls();
        ASSERT_EQ(lib->PlayFadeDx(6, -10000, 60000, 1), 1);
        ASSERT_TRUE(WaitUntil([&] { return VolumeCalls(b) >= 2; })) << "the fade runs";
        fake.ClearCalls();
        row.end(*lib);
        ASSERT_TRUE(FadesOver()) << "nothing is left for the worker";
        // Only the ending call's own volume, if it sets one: no step followed it.
        const std::vector<LONG> expected = row.finalVolume ? std::vector<LONG>{*row.finalVolume} : std::vector<LONG>{};
        EXPECT_EQ(Volumes(b), expected);
        if (row.keepsBuffer) {
            EXPECT_EQ(lib->PlayFadeDx(6, 0, 0, 0), 1);
        }
        lib->PlayClearDx();
    }
    std::remove(other.c_str());
}

// Reloads and clears at every moment of short fades on several slots: no step may touch a
// buffer released meanwhile (the fake reports any call on one; the test's end checks).
TEST_F(FadeTest, ReloadsAndClearsMidFadeNeverTouchReleasedBuffers) {
    const std::string path = wav::WriteTempTone("fade_reload.wav");
    for (int round = 0; round < 40; ++round) {
        for (int slot = 0; slot < 4; ++slot) {
            ASSERT_EQ(lib->LoadSoundDx(path.c_str(), slot, slot % 2), 0);
            lib->PlayFadeDx(slot, -10000, 20 + 5 * slot, round % 2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(round % 7)); // lands anywhere in the fades
        if (round % 5 == 4)
            lib->PlayClearDx();
        else
            for (int slot = 0; slot < 4; slot += 2) ASSERT_EQ(lib->LoadSoundDx(path.c_str(), slot, 1), 0);
    }
    EXPECT_TRUE(FadesOver());
    EXPECT_TRUE(fake.Violations().empty());
    std::remove(path.c_str());
}

TEST_F(FadeTest, UnloadWithFadesRunningReleasesEverything) {
    for (int slot = 0; slot < 8; ++slot) {
        ASSERT_NE(Load(slot, slot % 2), 0);
        ASSERT_EQ(lib->PlayFadeDx(slot, -10000, 60000, 1), 1);
    }
    ASSERT_TRUE(WaitUntil([&] { return fake.MethodCount(Fault::SetVolume) >= 8; }));
    ASSERT_TRUE(lib->Unload());
    EXPECT_TRUE(fake.Violations().empty());
    EXPECT_EQ(fake.LiveReferences(), 0);
}

} // namespace
} // namespace orvo::test
