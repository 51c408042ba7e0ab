/*
 * Turns a raw float capture into two per-channel sample vectors and measures them. The functions
 * keep no state between calls: the frames read from disk go to the span finders, and the spans
 * found there bound the frequency, RMS and peak measurements. Those clamp a span's end to the
 * channel's length, so a span may reach past the data. A frame at exactly the threshold counts as
 * quiet throughout.
 */
#include "common/sound_analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvo::tools {
namespace {

bool Loud(const Stereo &s, size_t i, float threshold) {
    return std::fabs(s.left[i]) > threshold || std::fabs(s.right[i]) > threshold;
}

} // namespace

bool ReadFloatStereo(const char *path, uint64_t byteOffset, Stereo &out) {
    out = {};
    std::FILE *file = std::fopen(path, "rb");
    if (!file) return false;
    bool ok = std::fseek(file, static_cast<long>(byteOffset), SEEK_SET) == 0;
    std::vector<float> block(2 * 8192);
    size_t frames = 0;
    // Items are whole 8-byte frames, so a partial frame at the end of the file is not counted and
    // left and right stay equally long.
    while (ok && (frames = std::fread(block.data(), 2 * sizeof(float), block.size() / 2, file)) > 0) {
        for (size_t i = 0; i < frames; ++i) {
            out.left.push_back(block[2 * i]);
            out.right.push_back(block[2 * i + 1]);
        }
    }
    std::fclose(file);
    return ok;
}

Span SoundingSpan(const std::vector<float> &channel, float threshold, Span within) {
    within.end = std::min(within.end, channel.size());
    // A begin equal to within.end means nothing found yet; no loud frame can have that index.
    Span found{within.end, within.end};
    for (size_t i = within.begin; i < within.end; ++i) {
        if (std::fabs(channel[i]) > threshold) {
            if (found.begin == within.end) found.begin = i;
            found.end = i + 1;
        }
    }
    if (found.begin == within.end) return {};
    return found;
}

std::vector<Span> SoundingSegments(const std::vector<float> &channel, float threshold, size_t gapFrames) {
    std::vector<Span> segments;
    for (size_t i = 0; i < channel.size(); ++i) {
        if (std::fabs(channel[i]) <= threshold) continue;
        // The difference is the number of quiet frames between: with gapFrames 2, loud frames 3
        // and 6 join (6 - 4 = 2), while 3 and 7 split.
        if (!segments.empty() && i - segments.back().end <= gapFrames)
            segments.back().end = i + 1;
        else
            segments.push_back({i, i + 1});
    }
    return segments;
}

double ZeroCrossingFrequency(const std::vector<float> &channel, Span span, double rate) {
    span.end = std::min(span.end, channel.size());
    double first = -1, last = -1;
    size_t crossings = 0;
    for (size_t i = span.begin; i + 1 < span.end; ++i) {
        const float a = channel[i], b = channel[i + 1];
        // Since a is strictly negative, a - b is never zero below, and a sample of exactly 0
        // counts once.
        if (!(a < 0 && b >= 0)) continue;
        const double at = static_cast<double>(i) + static_cast<double>(a / (a - b)); // linear interpolation
        if (crossings == 0) first = at;
        last = at;
        ++crossings;
    }
    if (crossings < 2) return 0;
    // N crossings enclose N - 1 periods: crossings at 10, 110 and 210 at 44100 Hz give 2 * 44100 /
    // 200 = 441 Hz.
    return static_cast<double>(crossings - 1) * rate / (last - first);
}

double Rms(const std::vector<float> &channel, Span span) {
    span.end = std::min(span.end, channel.size());
    if (span.Empty()) return 0;
    double sum = 0;
    for (size_t i = span.begin; i < span.end; ++i)
        sum += static_cast<double>(channel[i]) * static_cast<double>(channel[i]);
    return std::sqrt(sum / static_cast<double>(span.Length()));
}

float Peak(const std::vector<float> &channel, Span span) {
    span.end = std::min(span.end, channel.size());
    float peak = 0;
    for (size_t i = span.begin; i < span.end; ++i) peak = std::max(peak, std::fabs(channel[i]));
    return peak;
}

Stereo ShortenQuietStretches(const Stereo &in, float threshold, size_t keepFrames) {
    Stereo out;
    size_t quiet = 0;
    for (size_t i = 0; i < in.Frames(); ++i) {
        // One loud channel keeps the frame in both, so the channels stay aligned.
        quiet = Loud(in, i, threshold) ? 0 : quiet + 1;
        if (quiet > keepFrames) continue;
        out.left.push_back(in.left[i]);
        out.right.push_back(in.right[i]);
    }
    return out;
}

std::vector<int16_t> ToPcm16(const Stereo &in) {
    std::vector<int16_t> out;
    out.reserve(in.Frames() * 2);
    auto convert = [](float v) {
        // Must precede the clamp, which lets NaN through to lround; infinities become silence too,
        // not full scale.
        if (!std::isfinite(v)) return int16_t{0};
        return static_cast<int16_t>(std::lround(std::clamp(static_cast<double>(v), -1.0, 1.0) * 32767.0));
    };
    for (size_t i = 0; i < in.Frames(); ++i) {
        out.push_back(convert(in.left[i]));
        out.push_back(convert(in.right[i]));
    }
    return out;
}

} // namespace orvo::tools
