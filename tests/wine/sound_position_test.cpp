// Positions as heard: GetPositionDx against where a change made at that moment lands in the
// sound, and SetPositionDx into the middle of a sound of clicks (the next click heard is the
// one at that time, and the first sample heard is the one at the position set); for a slot
// loaded whole and for a stream slot, whose ring holds a second of the sound at a time, and
// SetPositionDx for a slot loaded whole with loop points, stopped in its seamless loop (whose
// ring held its buffer) before it is set and played in a polled loop.
#include <cmath>
#include <cstdio>
#include <vector>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;
using orvo_test::Capture;

constexpr uint32_t kRate = 44100;
constexpr double kFramesPerMs = orvo_test::kOutputRate / 1000;

// The level over 10 ms of output from `frame` on.
double Level(const Stereo &out, size_t frame) {
    return frame + 480 > out.Frames() ? 0 : orvo::tools::Rms(out.left, {frame, frame + 480});
}

// The frames from `from` on where the level crosses `threshold`, up or down.
std::vector<size_t> Crossings(const Stereo &out, size_t from, size_t to, double threshold) {
    std::vector<size_t> found;
    bool above = Level(out, from) > threshold;
    for (size_t frame = from; frame + 480 < to; frame += 24) {
        if ((Level(out, frame) > threshold) == above) continue;
        above = !above;
        found.push_back(frame + 240); // the window's middle
    }
    return found;
}

// A slot loaded whole, or a stream slot.
struct Loader {
    const char *name;
    int (*load)(const char *path, int slot, int mode);
    int firstSlot;
};
int LoadWhole(const char *path, int slot, int mode) { return LoadSoundDx(path, slot, mode); }
int LoadStream(const char *path, int slot, int mode) { return LoadStreamDx(path, slot, mode); }
int LoadWholeWithLoop(const char *path, int slot, int mode) { return LoadSoundFileDx(path, slot, mode); }
constexpr Loader kLoaders[] = {{"loaded whole", LoadWhole, 1}, {"streamed", LoadStream, 3}};
constexpr Loader kLoopPointLoader = {"loaded whole with loop points, stopped in its seamless loop", LoadWholeWithLoop,
                                     5};

// What a host hears at the position the library gives: each reading is marked in the sound
// by a volume step made right after it (between 0 and -600), and the step lands in the output
// at the point of the sound that was playing when it was made.
void CheckPositionWhilePlaying(const Capture &capture, const std::string &tone, const Loader &loader) {
    std::printf(" %s:\n", loader.name);
    const int slot = loader.firstSlot;
    if (!CHECK_EQ(loader.load(tone.c_str(), slot, 0), 0)) return;
    CHECK_EQ(GetLengthDx(slot), 5000);
    const uint64_t start = capture.Mark();
    if (!CHECK_EQ(PlaySoundDx(slot), 1)) return;
    std::vector<int> readings;
    for (int point = 0; point < 10; ++point) {
        const int target = 250 + 480 * point;
        CHECK(orvo_test::WaitUntil([&] { return GetPositionDx(slot) >= target; }, 30000));
        readings.push_back(GetPositionDx(slot));
        PlayVolumeDx(slot, point % 2 ? 0 : -600);
    }
    CHECK(orvo_test::WaitUntil([&] { return !orvo_test::SlotPlaying(slot); }, 30000));
    CHECK(capture.Flush());
    const Stereo out = capture.Since(start);
    const Span sounding = orvo::tools::SoundingSpan(out.left, orvo_test::kAudible);
    const double full = Level(out, sounding.begin + 480);
    const std::vector<size_t> steps = Crossings(out, sounding.begin + 480, sounding.end, 0.75 * full);
    if (!CHECK_EQ(steps.size(), readings.size())) return;
    for (size_t i = 0; i < readings.size(); ++i) {
        const double heard = static_cast<double>(steps[i] - sounding.begin) / kFramesPerMs;
        std::printf("  GetPositionDx %d ms; its volume step heard %.1f ms into the sound\n", readings[i], heard);
        CHECK_LE(std::fabs(readings[i] - heard), 20.0);
    }
}

// Clicks of a length of their own every 100 ms over a faint hum: burst k starts at
// 50 + 100 k ms and lasts k + 1 ms, so the first one heard tells where play began. With
// `loopPoints`, a sampler chunk marks a loop from 0.5 s to 1.5 s.
bool WriteClicks(const std::string &path, bool loopPoints) {
    std::vector<int16_t> samples(2 * kRate);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 40 : -40;
    for (uint32_t k = 0; k < 20; ++k) {
        const uint32_t begin = (50 + 100 * k) * kRate / 1000, length = (k + 1) * kRate / 1000;
        for (uint32_t i = 0; i < length; ++i) samples[begin + i] = (i / 10) % 2 ? 12000 : -12000;
    }
    orvo::wav::Format format;
    format.samplesPerSec = kRate;
    orvo::wav::File file = orvo::wav::Simple(format, orvo::wav::Pcm16(samples));
    if (loopPoints) {
        orvo::wav::Bytes smpl;
        for (uint32_t field : {0u, 0u, 1000000000u / kRate, 60u, 0u, 0u, 0u, 1u, 0u}) orvo::wav::PutLE32(smpl, field);
        for (uint32_t field : {0u, 0u, kRate / 2, 3 * kRate / 2 - 1, 0u, 0u}) orvo::wav::PutLE32(smpl, field);
        file.Add(orvo::wav::Raw("smpl", smpl));
    }
    return orvo::wav::WriteFile(path, file.Build());
}

void CheckSetPositionIntoTheMiddle(const Capture &capture, const std::string &clicks, const Loader &loader,
                                   bool stoppedInSeamlessLoop = false) {
    std::printf(" %s:\n", loader.name);
    const int slot = loader.firstSlot + 1;
    if (!CHECK_EQ(loader.load(clicks.c_str(), slot, 0), 0)) return;
    CHECK_EQ(GetLengthDx(slot), 2000);
    if (stoppedInSeamlessLoop) {
        CHECK_EQ(PlaySoundLoopSeamlessDx(slot), 1);
        CHECK(orvo_test::WaitUntil([&] { return GetPositionDx(slot) > 200; }, 30000));
        PlayStopDx(slot);
        CHECK(capture.Flush()); // its output is written before what is judged below
    }
    CHECK_EQ(SetPositionDx(slot, 999999), 1); // clamped to the end
    CHECK_GE(GetPositionDx(slot), 1999);
    CHECK_EQ(SetPositionDx(slot, 1030), 1);
    CHECK_EQ(GetPositionDx(slot), 1030);
    const uint64_t start = capture.Mark();
    CHECK_EQ(PlaySoundLoopDx(slot), 1); // a loop plays from where the slot stands
    CHECK(orvo_test::WaitUntil([&] { return GetPositionDx(slot) > 1300; }, 30000));
    PlayStopLoopDx(slot);
    CHECK(capture.Flush());
    const Stereo out = capture.Since(start);
    const Span played = orvo::tools::SoundingSpan(out.left, orvo_test::kAnySound);
    const std::vector<Span> clicksHeard =
        orvo::tools::SoundingSegments(out.left, 0.01f, 48); // gaps inside a burst are far shorter
    if (!CHECK(!played.Empty() && !clicksHeard.empty())) return;
    const double gap = static_cast<double>(clicksHeard[0].begin - played.begin) / kFramesPerMs;
    const double length = static_cast<double>(clicksHeard[0].Length()) / kFramesPerMs;
    std::printf("  from 1030 ms: the first click %.1f ms after play began, %.1f ms long\n", gap, length);
    CHECK_LE(std::fabs(gap - 20), 2.0);    // the click at 1050 ms
    CHECK_LE(std::fabs(length - 11), 1.5); // burst 10
}

} // namespace

int main() {
    Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("tone5s.wav");
    CHECK(orvo_test::WriteTone(tone, 440, 5.0, kRate));
    const std::string clicks = orvo_test::SoundPath("clicks.wav");
    CHECK(WriteClicks(clicks, false));
    for (const Loader &loader : kLoaders) {
        CheckPositionWhilePlaying(capture, tone, loader);
        CheckSetPositionIntoTheMiddle(capture, clicks, loader);
    }
    const std::string looped = orvo_test::SoundPath("clicks_loop.wav");
    CHECK(WriteClicks(looped, true));
    CheckSetPositionIntoTheMiddle(capture, looped, kLoopPointLoader, true);
    return orvo_test::Finish();
}
