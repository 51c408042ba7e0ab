// One-shot play on Wine's DirectSound, judged by the output: a positional tone keeps its
// frequency and length, PlayPitchDx raises the pitch by its arithmetic (a frequency past
// DirectSound's range changes nothing, 0 restores the sound's own), PlayVolumeDx -600
// halves the amplitude, PlayPanDx -10000 on a voice slot silences the right channel, and on a
// positional slot (no pan control) it changes nothing.
#include <cmath>
#include <cstdio>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;
using orvo_test::Capture;

constexpr uint32_t kRate = 44100;
constexpr double kToneHz = 440;
constexpr double kToneSeconds = 0.5;

struct Measured {
    size_t frames = 0; // sounding length
    double hertz = 0, rms = 0, rightRms = 0;
};

Measured Measure(const Stereo &out) {
    Measured m;
    const Span span = orvo::tools::SoundingSpan(out.left, orvo_test::kAudible);
    m.frames = span.Length();
    m.hertz = orvo::tools::ZeroCrossingFrequency(out.left, span, orvo_test::kOutputRate);
    m.rms = orvo::tools::Rms(out.left, span);
    m.rightRms = orvo::tools::Rms(out.right, span);
    return m;
}

void Report(const char *what, const Measured &m) {
    std::printf("  %s: %zu frames, %.2f Hz, rms left %.4f right %.4f\n", what, m.frames, m.hertz, m.rms, m.rightRms);
}

bool Near(double value, double expected, double relative) { return std::fabs(value - expected) <= relative * expected; }

// The length of a tone of kToneSeconds played at `frequency` instead of kRate, in output
// frames; two milliseconds of slack for the edges of the resampled tone.
bool LengthMatches(size_t frames, double frequency) {
    const double expected = kToneSeconds * kRate / frequency * orvo_test::kOutputRate;
    return std::fabs(static_cast<double>(frames) - expected) <= 0.002 * orvo_test::kOutputRate;
}

void CheckPositionalToneAndPitch(const Capture &capture, const std::string &tone) {
    const int slot = 3;
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), slot, 0), 0)) return;

    const Measured plain = Measure(orvo_test::PlayOnce(capture, slot));
    Report("positional 440 Hz", plain);
    CHECK(Near(plain.hertz, kToneHz, 0.01));
    CHECK(LengthMatches(plain.frames, kRate));

    // The first call reads the buffer's own frequency and sets 1.1 times it, whatever the
    // argument; the second sets 1.1 times its argument, truncated: 60000 -> 66000.
    PlayPitchDx(slot, 12345);
    const Measured first = Measure(orvo_test::PlayOnce(capture, slot));
    Report("after PlayPitchDx(12345)", first);
    CHECK(Near(first.hertz, kToneHz * 48510 / kRate, 0.005));
    CHECK(LengthMatches(first.frames, 48510));

    PlayPitchDx(slot, 60000);
    const Measured second = Measure(orvo_test::PlayOnce(capture, slot));
    Report("after PlayPitchDx(60000)", second);
    CHECK(Near(second.hertz, kToneHz * 66000 / kRate, 0.005));
    CHECK(LengthMatches(second.frames, 66000));

    // 1.1 x 190000 is past DirectSound's 200000 Hz: refused, the frequency stays. 0 stays 0,
    // which DirectSound takes for the sound's own frequency.
    PlayPitchDx(slot, 190000);
    const Measured refused = Measure(orvo_test::PlayOnce(capture, slot));
    Report("after PlayPitchDx(190000)", refused);
    CHECK(Near(refused.hertz, kToneHz * 66000 / kRate, 0.005));
    PlayPitchDx(slot, 0);
    const Measured original = Measure(orvo_test::PlayOnce(capture, slot));
    Report("after PlayPitchDx(0)", original);
    CHECK(Near(original.hertz, kToneHz, 0.01));
}

void CheckVolumeAndPan(const Capture &capture, const std::string &tone) {
    const int slot = 4;
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), slot, 1), 0)) return;
    // The pitch calls above changed slot 3 only: this slot plays at its own frequency.
    const Measured full = Measure(orvo_test::PlayOnce(capture, slot));
    Report("voice, full volume", full);
    CHECK(Near(full.rightRms, full.rms, 0.05));

    PlayVolumeDx(slot, -600);
    const Measured half = Measure(orvo_test::PlayOnce(capture, slot));
    Report("voice, volume -600", half);
    const double ratio = half.rms / full.rms;
    std::printf("  level ratio %.4f (10^(-600/2000) = %.4f)\n", ratio, std::pow(10.0, -600.0 / 2000));
    CHECK(Near(ratio, std::pow(10.0, -600.0 / 2000), 0.05));

    PlayVolumeDx(slot, 0);
    PlayPanDx(slot, -10000);
    const Stereo panned = orvo_test::PlayOnce(capture, slot);
    const Measured left = Measure(panned);
    Report("voice, pan -10000", left);
    CHECK(Near(left.rms, full.rms, 0.05));
    CHECK_LT(orvo::tools::Peak(panned.right, {0, panned.Frames()}), orvo_test::kAudible);
}

// A positional slot's buffer has no pan control: PlayPanDx leaves both channels as they were.
void CheckPanOnPositional(const Capture &capture, const std::string &tone) {
    const int slot = 5;
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), slot, 0), 0)) return;
    const Measured centre = Measure(orvo_test::PlayOnce(capture, slot));
    Report("positional", centre);
    PlayPanDx(slot, -10000);
    const Measured panned = Measure(orvo_test::PlayOnce(capture, slot));
    Report("positional, pan -10000", panned);
    CHECK(Near(panned.rightRms, centre.rightRms, 0.05));
    CHECK(Near(panned.rms, centre.rms, 0.05));
}

} // namespace

int main() {
    Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("tone440.wav");
    CHECK(orvo_test::WriteTone(tone, kToneHz, kToneSeconds, kRate));
    CheckPositionalToneAndPitch(capture, tone);
    CheckVolumeAndPan(capture, tone);
    CheckPanOnPositional(capture, tone);

    DeleteFileA(tone.c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
