// Measuring captured output by its content: where sound is, its frequency and its level.
// The capture is what the output device was given: 32-bit float frames, two channels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::tools {

struct Stereo {
    std::vector<float> left, right;
    size_t Frames() const { return left.size(); }
};

// A stretch of frames [begin, end).
struct Span {
    size_t begin = 0, end = 0;
    size_t Length() const { return end - begin; }
    bool Empty() const { return end <= begin; }
};

// Reads interleaved float stereo frames from byteOffset to the end of the file; false when
// the file cannot be read.
bool ReadFloatStereo(const char *path, uint64_t byteOffset, Stereo &out);

// From the first to just past the last frame whose magnitude exceeds threshold; empty when
// none does.
Span SoundingSpan(const std::vector<float> &channel, float threshold, Span within);
inline Span SoundingSpan(const std::vector<float> &channel, float threshold) {
    return SoundingSpan(channel, threshold, {0, channel.size()});
}

// The sounding stretches, split wherever more than gapFrames frames in a row stay at or
// below threshold.
std::vector<Span> SoundingSegments(const std::vector<float> &channel, float threshold, size_t gapFrames);

// Frequency from the upward zero crossings inside span (interpolated between frames);
// 0 when fewer than two crossings are found.
double ZeroCrossingFrequency(const std::vector<float> &channel, Span span, double rate);

double Rms(const std::vector<float> &channel, Span span);
float Peak(const std::vector<float> &channel, Span span);

// The frames in order, with every quiet stretch longer than keepFrames cut down to
// keepFrames; for turning a capture into something pleasant to listen to.
Stereo ShortenQuietStretches(const Stereo &in, float threshold, size_t keepFrames);

// Interleaved 16-bit samples, rounded and clamped.
std::vector<int16_t> ToPcm16(const Stereo &in);

} // namespace orvo::tools
