// A loop as heard: the sound comes out pass after pass, each pass whole, until
// PlayStopLoopDx, after which the output stays silent.
#include <cstdio>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;

constexpr uint32_t kRate = 44100;
constexpr double kPassSeconds = 0.1;
constexpr size_t kPassFrames = static_cast<size_t>(kPassSeconds * orvo_test::kOutputRate);
constexpr size_t kSlack = 96; // 2 ms of output per pass, for the edges of the resampled tone

// The stretches of output that sound, split at every quiet stretch of more than half a
// millisecond (the tone's own zero crossings are far shorter). A loop restarts its buffer
// within a poll, so one stretch may hold several passes back to back.
std::vector<Span> Stretches(const orvo::tools::Stereo &out) {
    return orvo::tools::SoundingSegments(out.left, orvo_test::kAudible, 24);
}

size_t PassesIn(const Span &stretch) { return (stretch.Length() + kPassFrames / 2) / kPassFrames; }

size_t Passes(const orvo::tools::Stereo &out) {
    size_t passes = 0;
    for (const Span &stretch : Stretches(out)) passes += PassesIn(stretch);
    return passes;
}

} // namespace

int main() {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("tone1k.wav");
    CHECK(orvo_test::WriteTone(tone, 1000, kPassSeconds, kRate));
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), 0, 0), 0)) return orvo_test::Finish();

    const uint64_t start = capture.Mark();
    CHECK_EQ(PlaySoundLoopDx(0), 1);
    CHECK(orvo_test::WaitUntil([&] { return Passes(capture.Since(start)) >= 5; }, 30000));
    PlayStopLoopDx(0);
    const uint64_t stopped = capture.Mark();
    CHECK_EQ(PlayGetStatusDx(0), 0);
    CHECK(capture.Flush(1.0));

    const orvo::tools::Stereo out = capture.Since(start);
    const std::vector<Span> stretches = Stretches(out);
    std::printf("  %zu passes in %zu stretches\n", Passes(out), stretches.size());
    CHECK_GE(Passes(out), 5u);
    // Every pass is whole; the last may have been cut short by the stop.
    for (size_t i = 0; i + 1 < stretches.size(); ++i) {
        const size_t passes = PassesIn(stretches[i]), length = stretches[i].Length();
        if (!CHECK(passes >= 1 && length + kSlack * passes > passes * kPassFrames &&
                   length < passes * kPassFrames + kSlack * passes))
            std::printf("  stretch %zu: %zu frames\n", i, length);
    }
    // What was mixed before the stop may still follow it by the device's latency; nothing
    // may start later than that, and the last half second is silent.
    const size_t stopFrame = static_cast<size_t>((stopped - start) / orvo_test::kFrameBytes);
    const size_t latency = static_cast<size_t>(0.2 * orvo_test::kOutputRate);
    if (!stretches.empty()) CHECK_LT(stretches.back().begin, stopFrame + latency);
    CHECK(orvo_test::EndsInSilence(out));

    DeleteFileA(tone.c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
