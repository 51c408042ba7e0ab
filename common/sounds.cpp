#include "common/sounds.h"

#include <algorithm>
#include <cmath>

namespace orvo::tools {
namespace {

constexpr double kPi = 3.14159265358979323846;

int16_t Clamp16(double value) { return static_cast<int16_t>(std::lround(std::clamp(value, -32767.0, 32767.0))); }

// Deterministic noise, so the generated files are the same on every machine.
class Noise {
public:
    // A value in [-limit, limit], never 0, so near-silence is never mistaken for silence.
    int Next(int limit) {
        state_ = state_ * 1664525u + 1013904223u;
        const int value = static_cast<int>((state_ >> 16) % static_cast<uint32_t>(limit)) + 1;
        return (state_ & 0x8000u) ? value : -value;
    }

private:
    uint32_t state_ = 12345;
};

// Two-pole resonator, the usual model of one formant of a voice.
class Resonator {
public:
    Resonator(double hertz, double bandwidth, double rate) {
        const double r = std::exp(-kPi * bandwidth / rate);
        b1_ = 2 * r * std::cos(2 * kPi * hertz / rate);
        b2_ = -r * r;
        gain_ = 1 - r;
    }
    double Step(double x) {
        const double y = gain_ * x + b1_ * y1_ + b2_ * y2_;
        y2_ = y1_;
        y1_ = y;
        return y;
    }

private:
    double b1_, b2_, gain_, y1_ = 0, y2_ = 0;
};

wav::Format Format(uint16_t channels, uint32_t rate, uint16_t bits) {
    wav::Format format;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = bits;
    return format;
}
wav::Format Mono16(uint32_t rate) { return Format(1, rate, 16); }
wav::Format Stereo16(uint32_t rate) { return Format(2, rate, 16); }

} // namespace

std::vector<int16_t> SineTone(double hertz, double seconds, uint32_t rate, double amplitude) {
    std::vector<int16_t> out(static_cast<size_t>(std::lround(seconds * rate)));
    for (size_t i = 0; i < out.size(); ++i) out[i] = Clamp16(amplitude * std::sin(2 * kPi * hertz * i / rate));
    return out;
}

Sound Chime() {
    constexpr uint32_t rate = 44100;
    std::vector<int16_t> samples(rate);
    // Two strikes of a bell, with the inharmonic partials that make it sound like one.
    const struct { double start, fundamental; } strikes[] = {{0.0, 1046.5}, {0.18, 1318.5}};
    const struct { double ratio, level, decay; } partials[] = {{1.0, 1.0, 3.0}, {2.76, 0.45, 6.0}, {5.40, 0.2, 11.0}};
    for (size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        double value = 0;
        for (const auto &strike : strikes) {
            const double u = t - strike.start;
            if (u < 0) continue;
            const double attack = std::min(1.0, u / 0.002);
            for (const auto &p : partials)
                value +=
                    attack * p.level * std::exp(-p.decay * u) * std::sin(2 * kPi * strike.fundamental * p.ratio * u);
        }
        samples[i] = Clamp16(9000 * value);
    }
    return {"chime.wav", "a struck bell, twice (16-bit mono, 44100 Hz)", Mono16(rate), wav::Pcm16(samples)};
}

Sound VoiceLike() {
    constexpr uint32_t rate = 22050;
    constexpr double lead = 0.3, voiced = 1.0, trail = 0.3;
    const size_t frames = static_cast<size_t>((lead + voiced + trail) * rate);
    // Two vowels, "ah" then "ee", on a falling pitch: pulses shaped by two formants, each
    // vowel under a smooth envelope.
    std::vector<double> voice(frames, 0.0);
    Resonator ah1(730, 90, rate), ah2(1090, 110, rate), ee1(270, 60, rate), ee2(2290, 150, rate);
    double phase = 0;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate - lead;
        if (t < 0 || t >= voiced) continue;
        phase += (170 - 40 * t / voiced) / rate;
        const double pulse = phase >= 1 ? 1.0 : 0.0;
        if (phase >= 1) phase -= 1;
        const double vowelAh = ah1.Step(pulse) + 0.6 * ah2.Step(pulse);
        const double vowelEe = ee1.Step(pulse) + 0.4 * ee2.Step(pulse);
        if (t < 0.45)
            voice[i] = std::sin(kPi * t / 0.45) * vowelAh;
        else if (t >= 0.5)
            voice[i] = std::sin(kPi * (t - 0.5) / 0.5) * vowelEe;
    }
    double peak = 0;
    for (double v : voice) peak = std::max(peak, std::fabs(v));
    std::vector<int16_t> samples(frames * 2);
    Noise noise;
    for (size_t i = 0; i < frames; ++i) {
        const double value = 20000 * voice[i] / peak;
        // Both channels sound or neither does, so the sound starts and ends on whole frames
        // for any cut threshold up to 50.
        const bool sounding = std::fabs(0.8 * value) >= 50;
        samples[2 * i] = sounding ? Clamp16(value) : static_cast<int16_t>(noise.Next(30));
        samples[2 * i + 1] = sounding ? Clamp16(0.8 * value) : static_cast<int16_t>(noise.Next(30));
    }
    return {"voice.wav", "a voiced 'ah-ee' between near-silence (16-bit stereo, 22050 Hz)", Stereo16(rate),
            wav::Pcm16(samples)};
}

Sound Blip8() {
    constexpr uint32_t rate = 11025;
    const double notes[] = {523.25, 659.25, 783.99, 1046.5};
    constexpr double noteLength = 0.12;
    std::vector<uint8_t> data;
    for (double note : notes) {
        const size_t n = static_cast<size_t>(noteLength * rate);
        for (size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double square = std::fmod(t * note, 1.0) < 0.5 ? 1.0 : -1.0;
            data.push_back(static_cast<uint8_t>(128 + std::lround(90 * square * std::exp(-8 * t))));
        }
    }
    return {"blip8.wav", "a square-wave arpeggio (8-bit mono, 11025 Hz)", Format(1, rate, 8), data};
}

Sound MusicLoop() {
    constexpr uint32_t rate = 44100;
    constexpr double beat = 0.25; // seconds a melody note
    const size_t frames = size_t{kMusicLoopStart} + kMusicLoopLength;
    // Semitones above A3 (220 Hz): the intro's rising arpeggio, then the loop's phrase.
    const int intro[] = {0, 3, 7, 12, 15, 19, 24, 19};
    const int phrase[] = {12, 15, 19, 15, 17, 15, 14, 10, 12, 7, 10, 14, 15, 14, 12, 7};
    // The bass through the loop region, a second each, struck every two beats: A, F, G, E.
    const double bass[] = {110.0, 87.25, 98.0, 82.5};
    // The pad's chord, rounded to quarter hertz so that each makes whole cycles in 4 s.
    const double pad[] = {220.0, 261.5, 329.75};
    const auto pluck = [](double u) { return std::min(1.0, u / 0.02) * (1 - u) * (1 - u); };
    std::vector<int16_t> samples(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const bool looping = i >= kMusicLoopStart;
        const double inLoop = t - static_cast<double>(kMusicLoopStart) / rate;
        // The melody: a plucked tone per beat, its phase from the note's start.
        const size_t note = static_cast<size_t>((looping ? inLoop : t) / beat);
        const int step = looping ? phrase[note % 16] : intro[note % 8];
        const double u = std::fmod(looping ? inLoop : t, beat) / beat;
        const double hertz = 220.0 * std::pow(2.0, step / 12.0);
        const double tau = u * beat;
        const double melody = pluck(u) * (std::sin(2 * kPi * hertz * tau) + 0.3 * std::sin(4 * kPi * hertz * tau));
        // The bass enters with the loop region, two beats a note.
        double low = 0;
        if (looping) {
            const double bu = std::fmod(inLoop, 2 * beat) / (2 * beat);
            const double bassHertz = bass[static_cast<size_t>(inLoop / 1.0) % 4];
            low = pluck(bu) * std::sin(2 * kPi * bassHertz * bu * 2 * beat);
        }
        // The pad swells through the intro and holds through the loop region.
        const double swell = std::min(1.0, t / 2.0);
        double chord = 0;
        for (double h : pad) chord += std::sin(2 * kPi * h * t);
        const double left = 0.40 * melody + 0.30 * low + 0.06 * swell * chord;
        const double right = 0.30 * melody + 0.30 * low + 0.09 * swell * chord;
        samples[2 * i] = Clamp16(26000 * left);
        samples[2 * i + 1] = Clamp16(26000 * right);
    }
    Sound sound{"music.wav", "a 2 s intro, then a 4 s loop region marked in its smpl chunk (16-bit stereo, 44100 Hz)",
                Stereo16(rate), wav::Pcm16(samples)};
    sound.after.push_back(wav::SamplerChunk(rate, {{kMusicLoopStart, kMusicLoopStart + kMusicLoopLength - 1}}));
    return sound;
}

} // namespace orvo::tools
