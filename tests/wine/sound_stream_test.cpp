// Stream slots on Wine's DirectSound, judged by the output: a sound three times the ring's
// length comes out whole, as one unbroken stretch of the length a whole load gives, and
// silence after it; PlayGetStatusDx is 1 while it plays and 0 after; PlayStopDx silences it
// and PlaySoundDx plays it again from the start; its seamless loop runs on without a gap; a
// reload silences it; sixteen streams at once play without a gap; with loop points, streamed
// or loaded whole, the seamless loop plays the intro once and then the region at its length.
#include <cmath>
#include <cstdio>
#include <vector>

#include "sound_capture.h"

namespace {

using orvo::tools::Span;
using orvo::tools::Stereo;

constexpr uint32_t kRate = 44100;
constexpr double kToneHz = 500;   // whole periods in every length below
constexpr double kSeconds = 3.0;  // three rings
constexpr size_t kGapFrames = 48; // 1 ms of output
constexpr size_t kSoundFrames = static_cast<size_t>(kSeconds * orvo_test::kOutputRate);

std::vector<Span> Stretches(const Stereo &out) {
    return orvo::tools::SoundingSegments(out.left, orvo_test::kAudible, kGapFrames - 1);
}

size_t Longest(const Stereo &out) {
    size_t longest = 0;
    for (const Span &s : Stretches(out)) longest = s.Length() > longest ? s.Length() : longest;
    return longest;
}

bool Near(double value, double expected, double relative) { return std::fabs(value - expected) <= relative * expected; }

// Plays the slot once, counting the asks that saw it not playing before it ended.
Stereo PlayWhole(const orvo_test::Capture &capture, int slot, int &notPlaying) {
    const uint64_t mark = capture.Mark();
    notPlaying = 0;
    if (!CHECK_EQ(PlaySoundDx(slot), 1)) return {};
    // Asked until the output holds the whole sound; the status must say playing all along.
    CHECK(orvo_test::WaitUntil(
        [&] {
            if (PlayGetStatusDx(slot) != 1) ++notPlaying;
            return Longest(capture.Since(mark)) + 4800 >= kSoundFrames;
        },
        30000));
    CHECK(orvo_test::WaitUntil([&] { return PlayGetStatusDx(slot) == 0; }, 30000));
    CHECK(capture.Flush(1.0));
    return capture.Since(mark);
}

// A sound with loop points in a sampler chunk: clicks at the intro (frame 2000), at the loop
// start (11025) and in the tail after the loop end (30000), silence elsewhere.
constexpr uint32_t kClickRate = 22050, kLoopStart = 11025, kLoopEnd = 27562, kTailClick = 30000;
bool WriteClickLoop(const std::string &path) {
    std::vector<int16_t> samples(33075, 0);
    for (uint32_t at : {2000u, kLoopStart, kTailClick})
        for (uint32_t i = 0; i < 20; ++i) samples[at + i] = 20000;
    orvo::wav::Format format;
    format.samplesPerSec = kClickRate;
    orvo::wav::Bytes smpl;
    for (uint32_t field : {0u, 0u, 1000000000u / kClickRate, 60u, 0u, 0u, 0u, 1u, 0u}) orvo::wav::PutLE32(smpl, field);
    for (uint32_t field : {0u, 0u, kLoopStart, kLoopEnd - 1, 0u, 0u}) orvo::wav::PutLE32(smpl, field); // last played
    orvo::wav::File file = orvo::wav::Simple(format, orvo::wav::Pcm16(samples));
    file.Add(orvo::wav::Raw("smpl", smpl));
    return orvo::wav::WriteFile(path, file.Build());
}

// The seamless loop of a slot with loop points, heard: the intro click once, then the loop
// start's click at exactly the region's length, and never the tail's.
void CheckLoopPoints(const orvo_test::Capture &capture, const char *what, int slot) {
    const uint64_t mark = capture.Mark();
    CHECK_EQ(PlaySoundLoopSeamlessDx(slot), 1);
    const double region = static_cast<double>(kLoopEnd - kLoopStart) / kClickRate * orvo_test::kOutputRate;
    const double lead = static_cast<double>(kLoopStart - 2000) / kClickRate * orvo_test::kOutputRate;
    std::vector<Span> clicks;
    CHECK(orvo_test::WaitUntil(
        [&] {
            clicks = orvo::tools::SoundingSegments(capture.Since(mark).left, orvo_test::kAudible, 200);
            return clicks.size() >= 6;
        },
        30000));
    PlayStopLoopDx(slot);
    if (clicks.size() < 6) return;
    const double first = static_cast<double>(clicks[1].begin - clicks[0].begin);
    const double second = static_cast<double>(clicks[2].begin - clicks[1].begin);
    std::printf("  %s: intro to loop start %.0f frames (%.0f wanted), then %.0f (%.0f wanted)\n", what, first, lead,
                second, region);
    // Within 3 output frames (the resampler moves an onset by a frame or two, a source frame
    // is 2.2 of them), each pass and all of them together: no frame gained or lost.
    CHECK(std::fabs(first - lead) <= 3);
    for (size_t i = 2; i < clicks.size(); ++i) {
        const double interval = static_cast<double>(clicks[i].begin - clicks[i - 1].begin);
        const double total = static_cast<double>(clicks[i].begin - clicks[1].begin);
        if (!CHECK(std::fabs(interval - region) <= 3 && std::fabs(total - (i - 1) * region) <= 3))
            std::printf("  click %zu after %.0f frames, %.0f since the first pass\n", i, interval, total);
    }
}

} // namespace

int main() {
    orvo_test::Capture capture;
    HWND window = orvo_test::OpenOutput(capture);
    if (!window) return orvo_test::Finish();

    const std::string tone = orvo_test::SoundPath("stream.wav");
    CHECK(orvo_test::WriteTone(tone, kToneHz, kSeconds, kRate));
    if (!CHECK_EQ(LoadStreamDx(tone.c_str(), 0, 0), 0) || !CHECK_EQ(LoadSoundFileDx(tone.c_str(), 1, 0), 0))
        return orvo_test::Finish();
    CHECK_EQ(PlayGetStatusDx(0), 0);

    // Whole, unbroken, as long as the whole load, then silence and status 0.
    int notPlaying = 0;
    const Stereo streamed = PlayWhole(capture, 0, notPlaying);
    CHECK_EQ(notPlaying, 0);
    const std::vector<Span> stretches = Stretches(streamed);
    std::printf("  stream: %zu stretches, longest %zu frames\n", stretches.size(), Longest(streamed));
    CHECK_EQ(stretches.size(), 1u);
    CHECK(orvo_test::EndsInSilence(streamed));
    const Stereo loaded = orvo_test::PlayOnce(capture, 1);
    std::printf("  whole load: longest %zu frames\n", Longest(loaded));
    CHECK(Near(static_cast<double>(Longest(streamed)), static_cast<double>(Longest(loaded)), 0.01));
    CHECK(Near(static_cast<double>(Longest(streamed)), static_cast<double>(kSoundFrames), 0.02));

    // Stopped half-way: silent, status 0; played again: from the start, whole.
    uint64_t mark = capture.Mark();
    CHECK_EQ(PlaySoundDx(0), 1);
    CHECK(orvo_test::WaitUntil([&] { return Longest(capture.Since(mark)) >= kSoundFrames / 3; }, 30000));
    PlayStopDx(0);
    CHECK_EQ(PlayGetStatusDx(0), 0);
    const uint64_t stopped = capture.Mark();
    CHECK(capture.Flush(0.5));
    CHECK(orvo::tools::Peak(capture.Since(stopped + 4800 * orvo_test::kFrameBytes).left, {0, 4800}) == 0.0f);
    const Stereo again = PlayWhole(capture, 0, notPlaying);
    CHECK(Near(static_cast<double>(Longest(again)), static_cast<double>(kSoundFrames), 0.02));

    // The seamless loop runs on from the end into the start: one stretch of several passes.
    mark = capture.Mark();
    CHECK_EQ(PlaySoundLoopSeamlessDx(0), 1);
    CHECK(orvo_test::WaitUntil([&] { return Longest(capture.Since(mark)) >= 2 * kSoundFrames + kSoundFrames / 2; },
                               60000));
    CHECK_EQ(PlayGetStatusDx(0), 1);
    // A reload of the slot while it loops: silence afterwards.
    CHECK_EQ(LoadSoundFileDx(tone.c_str(), 0, 0), 0);
    CHECK_EQ(PlayGetStatusDx(0), 0);
    const uint64_t reloaded = capture.Mark();
    CHECK(capture.Flush(0.5));
    const Stereo looped = capture.Since(mark);
    std::printf("  seamless: %zu stretches, longest %zu frames\n", Stretches(looped).size(), Longest(looped));
    CHECK_EQ(Stretches(looped).size(), 1u);
    CHECK(orvo::tools::Peak(capture.Since(reloaded + 4800 * orvo_test::kFrameBytes).left, {0, 4800}) == 0.0f);

    // Sixteen streams at once, quieter so that their sum does not clip: no gap anywhere.
    const std::string quiet = orvo_test::SoundPath("stream-quiet.wav");
    CHECK(orvo_test::WriteSound(quiet, 1, kRate, 16,
                                orvo::wav::Pcm16(orvo::tools::SineTone(kToneHz, kSeconds, kRate, 1500))));
    for (int slot = 10; slot < 26; ++slot) CHECK_EQ(LoadStreamDx(quiet.c_str(), slot, 0), 0);
    mark = capture.Mark();
    for (int slot = 10; slot < 26; ++slot) CHECK_EQ(PlaySoundDx(slot), 1);
    CHECK(orvo_test::WaitUntil(
        [&] {
            for (int slot = 10; slot < 26; ++slot)
                if (PlayGetStatusDx(slot)) return false;
            return true;
        },
        60000));
    CHECK(capture.Flush(1.0));
    const Stereo many = capture.Since(mark);
    std::printf("  sixteen streams: %zu stretches, longest %zu frames\n", Stretches(many).size(), Longest(many));
    CHECK_EQ(Stretches(many).size(), 1u);
    CHECK(Near(static_cast<double>(Longest(many)), static_cast<double>(kSoundFrames), 0.03));

    PlayClearDx();

    // Loop points, streamed and loaded whole.
    const std::string clicks = orvo_test::SoundPath("stream-loop.wav");
    CHECK(WriteClickLoop(clicks));
    CHECK_EQ(LoadStreamDx(clicks.c_str(), 30, 0), 0);
    CheckLoopPoints(capture, "stream", 30);
    CHECK_EQ(LoadSoundFileDx(clicks.c_str(), 31, 0), 0);
    CheckLoopPoints(capture, "whole load", 31);
    DeleteFileA(clicks.c_str());

    PlayClearDx();
    DeleteFileA(tone.c_str());
    DeleteFileA(quiet.c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
