// Down-mixing of decoded integer PCM, a chunk at a time: to mono as the mean of the channels,
// or to stereo by the speakers of the channel mask (front left and right at 1, centre and
// surrounds at 1/sqrt(2), the low-frequency channel dropped), scaled by the larger of the two
// sides' sums of gains so that no sum can clip: for 5.1, 1 + 2/sqrt(2).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvo::loading {

class DownMix {
public:
    // `outputChannels` is 1 or 2 and below `inputChannels`; `channelMask` names the input's
    // speakers in order (fewer named speakers than channels, or 0: FL FR FC LFE BL BR and on,
    // in the mask's bit order).
    DownMix(uint32_t inputChannels, uint32_t outputChannels, uint32_t channelMask);
    bool Ready() const { return outputChannels_ == 1 || left_.size() == inputChannels_; }

    // Mixes `frames` frames of samples of `bytesPerSample` bytes (1: unsigned) from `in` to `out`.
    void Mix(const uint8_t *in, uint8_t *out, size_t frames, uint32_t bytesPerSample) const;

    // The stereo gains of each input channel, for the tests.
    const std::vector<double> &LeftGains() const { return left_; }
    const std::vector<double> &RightGains() const { return right_; }

private:
    uint32_t inputChannels_;
    uint32_t outputChannels_;
    std::vector<double> left_;
    std::vector<double> right_;
};

} // namespace orvo::loading
