// Voice trimming as heard: the bundled voice sample comes out without its leading and
// trailing near-silence, exactly as long as its sounding part, in stereo with its channels
// in order; with a cut threshold of 0 it comes out whole.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/sounds.h"
#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;

// The frames from the first to the last that hold a sample outside the silence band of
// threshold 50.
size_t SoundingFrames(const orvo::tools::Sound &sound) {
    size_t first = 0, last = 0;
    bool found = false;
    for (size_t i = 0; i + 1 < sound.data.size(); i += 2) {
        const int16_t v = static_cast<int16_t>(sound.data[i] | sound.data[i + 1] << 8);
        if (std::abs(v) < 50) continue;
        if (!found) first = i / 4;
        found = true;
        last = i / 4;
    }
    return found ? last - first + 1 : 0;
}

// The stretch the output was not exactly silent, in output frames.
size_t PlayedFrames(const Stereo &out) { return orvo::tools::SoundingSpan(out.left, orvo_test::kAnySound).Length(); }

bool LengthMatches(size_t played, size_t frames, uint32_t rate) {
    const double expected = static_cast<double>(frames) * orvo_test::kOutputRate / rate;
    std::printf("  played %zu output frames, expected %.0f\n", played, expected);
    return std::fabs(static_cast<double>(played) - expected) <= 0.002 * orvo_test::kOutputRate;
}

} // namespace

int main() {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const orvo::tools::Sound voice = orvo::tools::VoiceLike();
    const std::string path = orvo_test::SoundPath(voice.name.c_str());
    CHECK(orvo_test::WriteSound(path, voice.format.channels, voice.format.samplesPerSec, voice.format.bitsPerSample,
                                voice.data));
    const uint32_t rate = voice.format.samplesPerSec;
    const size_t allFrames = voice.data.size() / 4;
    const size_t soundingFrames = SoundingFrames(voice);
    CHECK(soundingFrames > 0 && soundingFrames < allFrames - rate / 2); // there is near-silence to cut

    if (CHECK_EQ(LoadSoundDx(path.c_str(), 1, 1), 0)) {
        const Stereo out = orvo_test::PlayOnce(capture, 1);
        CHECK(LengthMatches(PlayedFrames(out), soundingFrames, rate));
        // The right channel is the left at 0.8: the kept data starts on a whole frame.
        const Span span = orvo::tools::SoundingSpan(out.left, orvo_test::kAudible);
        const double balance = orvo::tools::Rms(out.right, span) / orvo::tools::Rms(out.left, span);
        std::printf("  right/left level %.3f\n", balance);
        CHECK_LT(std::fabs(balance - 0.8), 0.02);
    }

    SetCutVoice(0); // an empty silence band: nothing is cut
    if (CHECK_EQ(LoadSoundDx(path.c_str(), 2, 1), 0))
        CHECK(LengthMatches(PlayedFrames(orvo_test::PlayOnce(capture, 2)), allFrames, rate));

    DeleteFileA(path.c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
