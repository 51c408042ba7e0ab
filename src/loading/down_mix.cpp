/*
 * Mixes interleaved little-endian PCM frames down to one or two channels. The constructor works
 * out a left and a right gain for each input channel once, and Mix then applies them to every
 * frame without changing the object. Both paths read samples as signed integers centred on zero
 * and write them back in the same container size. Mono uses no gains: it divides an integer sum,
 * in 32-bit arithmetic for narrow samples and 64-bit for wider ones. A stereo mix needs Ready() to
 * be true first, because Mix indexes the gain vectors unchecked.
 */
#include "loading/down_mix.h"

#include <cmath>

namespace orvo::loading {

namespace {

// Speaker bits of WAVE_FORMAT_EXTENSIBLE's channel mask.
constexpr uint32_t kFrontLeft = 0x1, kFrontRight = 0x2, kFrontCentre = 0x4, kLowFrequency = 0x8, kBackLeft = 0x10,
                   kBackRight = 0x20, kFrontLeftOfCentre = 0x40, kFrontRightOfCentre = 0x80, kBackCentre = 0x100,
                   kSideLeft = 0x200, kSideRight = 0x400, kTopCentre = 0x800, kTopFrontLeft = 0x1000,
                   kTopFrontCentre = 0x2000, kTopFrontRight = 0x4000, kTopBackLeft = 0x8000, kTopBackCentre = 0x10000,
                   kTopBackRight = 0x20000;

int PopCount(uint32_t bits) {
    int count = 0;
    // Each pass clears the lowest set bit, so the loop runs once per named speaker: 0x33 takes
    // four passes.
    for (; bits; bits &= bits - 1) ++count;
    return count;
}

// The gains of one speaker into left and right before the scaling.
void SpeakerGains(uint32_t speaker, double &left, double &right) {
    const double k = 1.0 / std::sqrt(2.0);
    left = right = 0.0;
    switch (speaker) {
    case kFrontLeft: left = 1.0; break;
    case kFrontRight: right = 1.0; break;
    // Both gains stay 0, so the channel adds nothing to either side or to the sums that set the
    // scale.
    case kLowFrequency: break;
    case kFrontCentre:
    case kBackCentre:
    case kTopCentre:
    case kTopFrontCentre:
    case kTopBackCentre: left = right = k; break;
    case kBackLeft:
    case kFrontLeftOfCentre:
    case kSideLeft:
    case kTopFrontLeft:
    case kTopBackLeft: left = k; break;
    case kBackRight:
    case kFrontRightOfCentre:
    case kSideRight:
    case kTopFrontRight:
    case kTopBackRight: right = k; break;
    default: left = right = k; break; // a speaker with no place: both sides, as a centre
    }
}

int32_t ReadSample(const uint8_t *at, uint32_t bytes) {
    switch (bytes) {
    // Unsigned 8-bit silence is 128; moving it to 0 lets sums and gains work around silence.
    case 1: return int32_t{at[0]} - 128;
    case 2: return static_cast<int16_t>(at[0] | (at[1] << 8));
    case 3:
        // The three bytes fill the top of the word, so the shift back down carries the sign: FF FF
        // FF becomes 0xFFFFFF00, which is -256, and then -1.
        return static_cast<int32_t>((uint32_t{at[0]} << 8) | (uint32_t{at[1]} << 16) | (uint32_t{at[2]} << 24)) >> 8;
    default:
        return static_cast<int32_t>(uint32_t{at[0]} | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) |
                                    (uint32_t{at[3]} << 24));
    }
}

// Clamps to the container's range before storing, so an excess saturates instead of wrapping: for
// 2 bytes, 32768 is written as 32767.
void WriteSample(uint8_t *at, uint32_t bytes, int64_t value) {
    const int64_t high = bytes >= 4 ? INT64_C(2147483647) : (INT64_C(1) << (8 * bytes - 1)) - 1;
    const int64_t low = -high - 1;
    value = value < low ? low : value > high ? high : value;
    if (bytes == 1) {
        at[0] = static_cast<uint8_t>(value + 128);
        return;
    }
    const auto bits = static_cast<uint32_t>(static_cast<int32_t>(value));
    for (uint32_t i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Rounded to the nearest integer, halves away from zero.
int64_t RoundedMean(int64_t sum, int64_t count) { return (sum >= 0 ? sum + count / 2 : sum - count / 2) / count; }

// The mono mean of 8 and 16-bit samples in 32-bit arithmetic, which their sums always fit: a
// 64-bit division per frame is a library call in the 32-bit DLL and doubled a load's time.
// The same rounding as RoundedMean; the mean of samples in range is in range.
void MixNarrowToMono(const uint8_t *in, uint8_t *out, size_t frames, uint32_t channels, uint32_t bytes) {
    if (bytes == 2 && channels == 2) {
        for (size_t f = 0; f < frames; ++f, in += 4, out += 2) {
            const int32_t sum = ReadSample(in, 2) + ReadSample(in + 2, 2);
            // Division truncates toward zero, so stepping one away from zero first rounds halves
            // outward: 3 gives 2 and -3 gives -2. The extreme sum -65536 gives -32768, so no clamp
            // is needed.
            const auto mean = static_cast<uint16_t>((sum >= 0 ? sum + 1 : sum - 1) / 2);
            out[0] = static_cast<uint8_t>(mean);
            out[1] = static_cast<uint8_t>(mean >> 8);
        }
        return;
    }
    const auto count = static_cast<int32_t>(channels);
    const int32_t half = count / 2;
    for (size_t f = 0; f < frames; ++f, in += size_t{channels} * bytes, out += bytes) {
        int32_t sum = 0;
        for (uint32_t c = 0; c < channels; ++c) sum += ReadSample(in + c * bytes, bytes);
        // With three channels half is 1: a sum of 4 gives 5 / 3 = 1, and a sum of 5 gives 6 / 3 =
        // 2.
        WriteSample(out, bytes, (sum >= 0 ? sum + half : sum - half) / count);
    }
}

} // namespace

DownMix::DownMix(uint32_t inputChannels, uint32_t outputChannels, uint32_t channelMask)
    : inputChannels_(inputChannels), outputChannels_(outputChannels) {
    if (outputChannels_ != 2) return;
    // A mask that names too few speakers is dropped whole, not filled in: 0x3 with six channels is
    // treated like 0.
    if (PopCount(channelMask) < static_cast<int>(inputChannels)) channelMask = 0;
    try {
        left_.resize(inputChannels);
        right_.resize(inputChannels);
    } catch (...) {
        // Ready() looks only at the left vector, which may have been resized before the right one
        // failed, so it must be emptied too.
        left_.clear();
        right_.clear();
        return;
    }
    uint32_t remaining = channelMask;
    double leftSum = 0.0, rightSum = 0.0;
    for (uint32_t c = 0; c < inputChannels; ++c) {
        uint32_t speaker;
        if (channelMask) {
            // Isolates the lowest remaining bit, which the next line removes: 0x33 yields 0x1,
            // 0x2, 0x10, then 0x20. Bits beyond the channel count are ignored.
            speaker = remaining & (~remaining + 1);
            remaining &= remaining - 1;
        } else {
            // Shifting a 32-bit value by 32 or more is undefined, so later channels get 0 and fall
            // to the both-sides default.
            speaker = c < 32 ? uint32_t{1} << c : 0;
        }
        SpeakerGains(speaker, left_[c], right_[c]);
        leftSum += left_[c];
        rightSum += right_[c];
    }
    double scale = leftSum > rightSum ? leftSum : rightSum;
    // Quiet layouts are not boosted, and a side whose gains are all 0 cannot cause a division by
    // zero.
    if (scale < 1.0) scale = 1.0;
    for (uint32_t c = 0; c < inputChannels; ++c) {
        left_[c] /= scale;
        right_[c] /= scale;
    }
}

void DownMix::Mix(const uint8_t *in, uint8_t *out, size_t frames, uint32_t bytesPerSample) const {
    if (outputChannels_ == 1 && bytesPerSample <= 2) {
        MixNarrowToMono(in, out, frames, inputChannels_, bytesPerSample);
        return;
    }
    const size_t inFrame = size_t{inputChannels_} * bytesPerSample;
    for (size_t f = 0; f < frames; ++f, in += inFrame) {
        if (outputChannels_ == 1) {
            // Two full-scale 32-bit samples already overflow a 32-bit sum.
            int64_t sum = 0;
            for (uint32_t c = 0; c < inputChannels_; ++c) sum += ReadSample(in + c * bytesPerSample, bytesPerSample);
            WriteSample(out, bytesPerSample, RoundedMean(sum, inputChannels_));
            out += bytesPerSample;
            continue;
        }
        double left = 0.0, right = 0.0;
        for (uint32_t c = 0; c < inputChannels_; ++c) {
            const double sample = ReadSample(in + c * bytesPerSample, bytesPerSample);
            left += sample * left_[c];
            right += sample * right_[c];
        }
        // lround also rounds halves away from zero, matching the mono path.
        WriteSample(out, bytesPerSample, static_cast<int64_t>(std::lround(left)));
        WriteSample(out + bytesPerSample, bytesPerSample, static_cast<int64_t>(std::lround(right)));
        out += 2 * bytesPerSample;
    }
}

} // namespace orvo::loading
