// The capture measurements on made-up signals whose answers are known.
#include <cmath>
#include <limits>

#include "common/sound_analysis.h"
#include "wine_test.h"

namespace {

using namespace orvo::tools;

constexpr double kRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// With the default phase the first sample is about 0.296 of the amplitude, so the tone does not
// begin on a zero crossing.
std::vector<float> Sine(double hertz, size_t frames, double amplitude, double phase = 0.3) {
    std::vector<float> out(frames);
    for (size_t i = 0; i < frames; ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * kPi * hertz * i / kRate + phase));
    return out;
}

void Frequencies() {
    // Most of these spans do not hold whole periods: 57.3 Hz over 9600 frames is 11.46 of them.
    // Counting 11 periods in 0.2 s would give 55 Hz, far outside the 0.1% tolerance.
    const struct {
        double hertz;
        size_t frames;
    } cases[] = {{440, 24000}, {484, 4800}, {658.5, 48000}, {57.3, 9600}};
    for (const auto &c : cases) {
        const double measured = ZeroCrossingFrequency(Sine(c.hertz, c.frames, 0.5), {0, c.frames}, kRate);
        if (!CHECK(std::fabs(measured - c.hertz) < 0.001 * c.hertz))
            std::printf("  %f Hz measured %f\n", c.hertz, measured);
    }
    // A constant level never crosses zero, and the answer must then be exactly 0.
    CHECK_EQ(ZeroCrossingFrequency(std::vector<float>(100, 0.25f), {0, 100}, kRate), 0.0);
}

void Levels() {
    const std::vector<float> sine = Sine(1000, 48000, 0.8);
    // A sine's RMS is its amplitude over the square root of 2, here about 0.5657, taken over 1000
    // whole periods.
    CHECK_LT(std::fabs(Rms(sine, {0, sine.size()}) - 0.8 / std::sqrt(2.0)), 1e-4);
    const std::vector<float> spikes = {0.1f, -0.9f, 0.3f, 0.95f};
    // The span's end is exclusive, so 0.95 is left out and the largest magnitude is that of -0.9.
    CHECK_EQ(Peak(spikes, {0, 3}), 0.9f);
    CHECK_EQ(Rms(sine, {10, 10}), 0.0);
}

void Spans() {
    std::vector<float> channel(1000, 0.0f);
    for (size_t i = 100; i < 200; ++i) channel[i] = 0.5f;
    for (size_t i = 230; i < 300; ++i) channel[i] = -0.5f;
    channel[900] = 0.001f; // below the threshold used
    const Span all = SoundingSpan(channel, 0.01f);
    CHECK_EQ(all.begin, 100u);
    CHECK_EQ(all.end, 300u);
    CHECK(SoundingSpan(channel, 0.01f, {400, 1000}).Empty());
    // The position counts from the start of the channel, not from the start of the range searched.
    CHECK_EQ(SoundingSpan(channel, 0.0001f, {400, 1000}).begin, 900u);

    // The silent gap runs from 200 to 229, 30 frames: longer than 20, so it splits the sound, but
    // shorter than 40, so the last check finds one segment.
    const std::vector<Span> split = SoundingSegments(channel, 0.01f, 20);
    if (CHECK_EQ(split.size(), 2u)) {
        CHECK_EQ(split[1].begin, 230u);
        CHECK_EQ(split[0].Length(), 100u);
    }
    CHECK_EQ(SoundingSegments(channel, 0.01f, 40).size(), 1u);
}

void Conversion() {
    Stereo in;
    in.left = {0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, 2.0f, std::numeric_limits<float>::quiet_NaN()};
    in.right = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, -2.0f, 0.0f};
    // The four quiet frames at the start are cut to two; the two after the sound stay.
    const Stereo shortened = ShortenQuietStretches(in, 0.01f, 2);
    // Nine frames less the two cut. Samples are interleaved, so frame 2 (the 0.5) starts at pcm[4]
    // and frame 5 (the 2.0 and -2.0) at pcm[10].
    CHECK_EQ(shortened.Frames(), 7u);
    const std::vector<int16_t> pcm = ToPcm16(shortened);
    if (CHECK_EQ(pcm.size(), 14u)) {
        CHECK_EQ(pcm[4], 16384);  // 0.5
        CHECK_EQ(pcm[10], 32767); // clamped
        CHECK_EQ(pcm[11], -32767);
        CHECK_EQ(pcm[12], 0); // not a number
    }
}

} // namespace

int main() {
    Frequencies();
    Levels();
    Spans();
    Conversion();
    return orvo_test::Finish();
}
