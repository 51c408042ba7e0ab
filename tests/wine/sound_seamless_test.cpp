// A seamless loop as heard: a tone of whole periods comes out pass after pass as one
// unbroken stretch, without a gap of a millisecond and at an even level across the seams,
// PlayGetStatusDx says 1 all along, and after PlayStopLoopDx the output stays silent.
#include <cstdio>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;

constexpr uint32_t kRate = 44100;
constexpr double kToneHz = 1000;
constexpr double kPassSeconds = 0.1; // 100 whole periods: the seam continues the wave
constexpr size_t kPassFrames = static_cast<size_t>(kPassSeconds * orvo_test::kOutputRate);
constexpr size_t kGapFrames = 48;    // 1 ms of output; the tone's zero crossings are far shorter
constexpr size_t kPeriodFrames = 48; // one period of the tone at the output rate
constexpr int kPasses = 5;

// The sounding stretches, split at every quiet run of 1 ms or more.
std::vector<Span> Stretches(const orvo::tools::Stereo &out) {
    return orvo::tools::SoundingSegments(out.left, orvo_test::kAudible, kGapFrames - 1);
}

size_t LongestStretch(const orvo::tools::Stereo &out) {
    size_t longest = 0;
    for (const Span &s : Stretches(out)) longest = s.Length() > longest ? s.Length() : longest;
    return longest;
}

} // namespace

int main() {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("tone1k.wav");
    CHECK(orvo_test::WriteTone(tone, kToneHz, kPassSeconds, kRate));
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), 0, 0), 0)) return orvo_test::Finish();

    const uint64_t start = capture.Mark();
    CHECK_EQ(PlaySoundLoopSeamlessDx(0), 1);
    int notPlaying = 0, asked = 0;
    const bool long_enough = orvo_test::WaitUntil(
        [&] {
            ++asked;
            if (PlayGetStatusDx(0) != 1) ++notPlaying;
            return LongestStretch(capture.Since(start)) >= (kPasses + 1) * kPassFrames;
        },
        30000);
    CHECK(long_enough);
    if (!CHECK_EQ(notPlaying, 0))
        std::printf("  PlayGetStatusDx gave 0 at %d of %d asks while looping\n", notPlaying, asked);
    PlayStopLoopDx(0);
    const uint64_t stopped = capture.Mark();
    CHECK_EQ(PlayGetStatusDx(0), 0);
    CHECK(capture.Flush(1.0));

    const orvo::tools::Stereo out = capture.Since(start);
    const std::vector<Span> stretches = Stretches(out);
    std::printf("  %zu sounding stretches; the first %zu frames (%.1f passes)\n", stretches.size(),
                stretches.empty() ? size_t{0} : stretches[0].Length(),
                stretches.empty() ? 0.0 : static_cast<double>(stretches[0].Length()) / kPassFrames);
    // One stretch from the start to the stop: no gap between passes.
    CHECK_EQ(stretches.size(), 1u);
    if (stretches.empty()) return orvo_test::Finish();
    const Span whole = stretches[0];
    CHECK_GE(whole.Length(), kPasses * kPassFrames);

    // An even level across the seams: the level of every period of the tone, edges aside.
    double low = 1e9, high = 0;
    size_t lowAt = 0;
    for (size_t at = whole.begin + 4 * kPeriodFrames; at + 5 * kPeriodFrames <= whole.end; at += kPeriodFrames) {
        const double rms = orvo::tools::Rms(out.left, {at, at + kPeriodFrames});
        if (rms < low) {
            low = rms;
            lowAt = at;
        }
        high = rms > high ? rms : high;
    }
    std::printf("  level per period: %.4f .. %.4f (lowest at frame %zu, %zu into its pass)\n", low, high, lowAt,
                (lowAt - whole.begin) % kPassFrames);
    CHECK(high > 0 && low > 0.9 * high);
    const double hertz = orvo::tools::ZeroCrossingFrequency(out.left, whole, orvo_test::kOutputRate);
    std::printf("  %.2f Hz\n", hertz);
    CHECK(hertz > 0.99 * kToneHz && hertz < 1.01 * kToneHz);

    // What was mixed before the stop may follow it by the device's latency; nothing after
    // that, and the last half second is silent.
    const size_t stopFrame = static_cast<size_t>((stopped - start) / orvo_test::kFrameBytes);
    const size_t latency = static_cast<size_t>(0.2 * orvo_test::kOutputRate);
    if (!CHECK(whole.end < stopFrame + latency))
        std::printf("  sound ends at %zu, stop at %zu\n", whole.end, stopFrame);
    CHECK(orvo_test::EndsInSilence(out));

    DeleteFileA(tone.c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
