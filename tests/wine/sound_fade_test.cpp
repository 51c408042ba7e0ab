// Fades as heard. The output is written faster than real time and a fade runs on the wall
// clock, so the test notes the capture's size against the tick count all along, and finds
// where a change made now reaches the output from a volume step it makes itself. Then a fade
// out over 1 s from 0 to -10000 follows the even-amplitude line within 1 dB at 10 points and
// ends in silence; a fade in that does not stop stays at its target; a fade ended by
// PlayVolumeDx holds that volume; and a fade's stop stops a stream slot.
#include <cmath>
#include <initializer_list>
#include <string>
#include <cstdio>
#include <vector>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;
using orvo_test::Capture;

constexpr uint32_t kRate = 44100;
constexpr size_t kWindow = 480; // 10 ms of output to take a level over

struct Tick {
    DWORD ms;       // since the clock's start
    uint64_t frame; // output frames written by then
};

// The capture's size against the tick count, noted every millisecond or so.
class Clock {
public:
    Clock(const Capture &capture) : capture_(capture), start_(GetTickCount()), base_(capture.Mark()) {}
    uint64_t base() const { return base_; }
    DWORD Now() const { return GetTickCount() - start_; }
    void Note() { ticks_.push_back({Now(), (capture_.Mark() - base_) / orvo_test::kFrameBytes}); }
    // Notes the clock until `ms` since its start.
    void NoteUntil(DWORD ms) {
        while (Now() < ms) {
            Note();
            Sleep(1);
        }
    }
    // The output frame written at tick `ms` (interpolated between the notes).
    double FrameAt(double ms) const {
        for (size_t i = 1; i < ticks_.size(); ++i) {
            if (ticks_[i].ms < ms) continue;
            const Tick &a = ticks_[i - 1], &b = ticks_[i];
            if (b.ms == a.ms) return static_cast<double>(b.frame);
            return a.frame + (b.frame - a.frame) * (ms - a.ms) / (b.ms - a.ms);
        }
        return ticks_.empty() ? 0 : static_cast<double>(ticks_.back().frame);
    }

private:
    const Capture &capture_;
    DWORD start_;
    uint64_t base_;
    std::vector<Tick> ticks_;
};

double Level(const Stereo &out, double frame) {
    const size_t at = frame < kWindow / 2 ? 0 : static_cast<size_t>(frame) - kWindow / 2;
    if (at + kWindow > out.Frames()) return 0;
    return orvo::tools::Rms(out.left, {at, at + kWindow});
}

double Db(double ratio) { return ratio > 0 ? 20 * std::log10(ratio) : -200; }

// The first frame from `from` on whose level falls below `fraction` of `reference`.
double FirstBelow(const Stereo &out, size_t from, double reference, double fraction) {
    for (size_t frame = from; frame + kWindow < out.Frames(); frame += 24)
        if (Level(out, static_cast<double>(frame)) < fraction * reference) return static_cast<double>(frame);
    return -1;
}

struct Run {
    Clock clock;
    double reference = 0; // the tone's level at volume 0
    double lead = 0;      // output frames from what is written when a change is made to where it is heard
};

// Loops the tone without gaps, measures its level and the lead: a dip to -600 made at a
// noted tick shows in the output `lead` frames after what was written at that tick.
bool Start(const Capture &capture, int slot, Run &run) {
    if (!CHECK_EQ(PlaySoundLoopSeamlessDx(slot), 1)) return false;
    run.clock.NoteUntil(150);
    PlayVolumeDx(slot, -600);
    const DWORD dip = run.clock.Now();
    run.clock.NoteUntil(dip + 60);
    PlayVolumeDx(slot, 0);
    run.clock.NoteUntil(dip + 150);
    CHECK(capture.Flush(0.3));
    const Stereo out = capture.Since(run.clock.base());
    const double written = run.clock.FrameAt(dip);
    const Span sounding = orvo::tools::SoundingSpan(out.left, orvo_test::kAudible);
    run.reference = Level(out, (sounding.begin + written) / 2);
    const double heard = FirstBelow(out, sounding.begin + kWindow, run.reference, 0.75);
    run.lead = heard - written;
    std::printf("  tone level %.4f; a change made now is heard %.1f ms after what is written\n", run.reference,
                run.lead / 48.0);
    return CHECK(run.reference > 0.1) && CHECK(heard > 0);
}

void CheckFadeOut(const Capture &capture, int slot) {
    Run run{Clock(capture)};
    if (!Start(capture, slot, run)) return;
    const DWORD fadeStart = run.clock.Now();
    if (!CHECK_EQ(PlayFadeDx(slot, -10000, 1000, 1), 1)) return;
    run.clock.NoteUntil(fadeStart + 1100);
    CHECK(orvo_test::WaitUntil([&] { return !orvo_test::SlotPlaying(slot); }, 5000));
    CHECK(capture.Flush(0.5));
    const Stereo out = capture.Since(run.clock.base());
    for (int point = 0; point < 10; ++point) {
        const double ms = 50 + 90 * point;
        const double expected = 1 - ms / 1000; // the amplitude, evenly from 1 to 0
        const double level = Level(out, run.clock.FrameAt(fadeStart + ms) + run.lead) / run.reference;
        std::printf("  %4.0f ms into the fade: %6.2f dB, the line %6.2f dB\n", ms, Db(level), Db(expected));
        CHECK_LE(std::fabs(Db(level) - Db(expected)), 1.0);
    }
    CHECK(orvo_test::EndsInSilence(out));
}

// The slot's level, `ms` after `fadeStart`, holds `db` within 1 dB at each of `times`; then the
// slot is stopped and its output flushed, so the next check's output starts after this one's.
void CheckHeldLevel(const Capture &capture, int slot, const Run &run, DWORD fadeStart,
                    std::initializer_list<double> times, double db, const char *what) {
    CHECK(capture.Flush(0.3));
    const Stereo out = capture.Since(run.clock.base());
    for (double ms : times) {
        const double level = Level(out, run.clock.FrameAt(fadeStart + ms) + run.lead) / run.reference;
        std::printf("  %3.0f ms after %s: %.2f dB\n", ms, what, Db(level));
        CHECK_LE(std::fabs(Db(level) - db), 1.0);
    }
    PlayStopLoopDx(slot);
    CHECK(capture.Flush(0.3));
}

void CheckFadeInStaysAtItsTarget(const Capture &capture, int slot) {
    Run run{Clock(capture)};
    if (!Start(capture, slot, run)) return;
    PlayVolumeDx(slot, -10000);
    const DWORD fadeStart = run.clock.Now();
    CHECK_EQ(PlayFadeDx(slot, -600, 300, 0), 1);
    run.clock.NoteUntil(fadeStart + 700);
    CHECK(orvo_test::SlotPlaying(slot));
    CheckHeldLevel(capture, slot, run, fadeStart, {350.0, 500.0, 650.0}, -6.0, "a fade in to -600 over 300 ms");
}

void CheckVolumeEndsAFade(const Capture &capture, int slot) {
    Run run{Clock(capture)};
    if (!Start(capture, slot, run)) return;
    const DWORD fadeStart = run.clock.Now();
    CHECK_EQ(PlayFadeDx(slot, -10000, 600, 1), 1);
    run.clock.NoteUntil(fadeStart + 200);
    PlayVolumeDx(slot, -1200);
    run.clock.NoteUntil(fadeStart + 900);
    CHECK(orvo_test::SlotPlaying(slot)); // the fade's stop at its end is gone with it
    CheckHeldLevel(capture, slot, run, fadeStart, {300.0, 600.0, 850.0}, -12.0,
                   "a fade that PlayVolumeDx(-1200) ended");
}

// A fade's stop on a stream slot, whose ring always plays looping: the stream stops, its
// status is 0 and stays so, and what follows is silence; after a fade and at once (0 ms).
void CheckFadeStopsAStream(const Capture &capture, const std::string &tone, int slot) {
    for (DWORD ms : {300u, 0u}) {
        std::printf("  a stream faded out over %u ms with its stop\n", static_cast<unsigned>(ms));
        if (!CHECK_EQ(LoadStreamDx(tone.c_str(), slot, 0), 0)) return;
        const uint64_t base = capture.Mark();
        if (!CHECK_EQ(PlaySoundLoopSeamlessDx(slot), 1)) return;
        CHECK(capture.Flush(0.2));
        CHECK_EQ(PlayFadeDx(slot, -10000, ms, 1), 1);
        CHECK(orvo_test::WaitUntil([&] { return !orvo_test::SlotPlaying(slot); }, 5000));
        CHECK(capture.Flush(0.6));
        CHECK(!orvo_test::SlotPlaying(slot)); // no refill or loop played it again
        CHECK(orvo_test::EndsInSilence(capture.Since(base)));
        PlayVolumeDx(slot, 0);
    }
}

} // namespace

int main() {
    Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("tone.wav");
    CHECK(orvo_test::WriteTone(tone, 441, 0.5, kRate)); // 441 Hz: whole periods in the loop
    if (!CHECK_EQ(LoadSoundDx(tone.c_str(), 2, 0), 0)) return orvo_test::Finish();
    CheckFadeOut(capture, 2);
    PlayVolumeDx(2, 0);
    CheckFadeInStaysAtItsTarget(capture, 2);
    PlayVolumeDx(2, 0);
    CheckVolumeEndsAFade(capture, 2);
    CheckFadeStopsAStream(capture, tone, 3);
    return orvo_test::Finish();
}
