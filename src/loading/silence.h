// Voice trimming's arithmetic, free of files and devices. LoadSoundDx's rule tests samples one
// by one in the units of their own width (the sample layouts, the silence band and the trailing
// cut below, used by voice_trim); the later loaders' rule tests whole frames at 16-bit scale
// (TrimSilentFrames).
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::loading {

// How a sample is laid out for a given wBitsPerSample: 8 bits are one unsigned byte centred
// on 128, every other value is a signed 16-bit little-endian number centred on 0.
struct SampleLayout {
    uint32_t size;       // 1 or 2 bytes
    int32_t centre;      // 128 or 0
    uint8_t silenceByte; // the byte value of silence: 128 or 0
};
SampleLayout LayoutForBits(uint16_t bitsPerSample);

// The byte that stands for silence in a buffer of this sample width; fills every byte that a
// file did not supply. 8-bit PCM is unsigned, so its silence is 128, not 0.
inline uint8_t SilenceByteForBits(uint16_t bitsPerSample) { return bitsPerSample == 8 ? 128 : 0; }

// The open interval (centre - threshold, centre + threshold). 64-bit bounds keep it exact for
// every 32-bit threshold; a threshold of 0 or below makes it empty.
struct SilenceBand {
    int64_t low;
    int64_t high;
    bool Contains(int32_t value) const { return low < value && value < high; }
};
SilenceBand MakeSilenceBand(int32_t centre, int32_t threshold);

// The value of the sample whose bytes start at `bytes` (1 or 2 of them, low byte first).
int32_t DecodeSample(const uint8_t *bytes, uint32_t sampleSize);

// The index of the first of `count` whole samples at `bytes` that is not silent, or `count`
// when all are silent: the leading scan over bytes already in memory.
size_t FirstSoundSample(const uint8_t *bytes, size_t count, const SampleLayout &layout, const SilenceBand &band);

// The trailing cut over the kept bytes data[0..kept): visits the positions kept-2, kept-4, ...
// down to 1 or 0, in steps of 2 bytes whatever the sample size, sets each silent pair to
// `silenceByte` and stops at the first value that is not silent. Returns the data length before
// it is made even: the position after that pair, or `kept` when every visited value was silent
// (and `kept` itself when it is below 2). Only data[0..stored) is in memory: the bytes from
// `stored` up to `kept` are the silence of a file that ended early, read as silenceByte and
// never written.
uint32_t TrailingCut(uint8_t *data, uint32_t kept, const SampleLayout &layout, const SilenceBand &band,
                     uint32_t stored = UINT32_MAX);

// The voice trimming of the loaders of ordinals 20 to 22, by whole frames at one scale: on
// `frames` frames of `channels` samples of `sampleBytes` bytes at data (1: unsigned 8-bit; 2,
// 3, 4: signed little-endian). A frame is near-silent when every channel's value at 16-bit
// scale (SampleAt16Bits) lies strictly between -threshold and threshold. The near-silent frames
// at both ends are cut and the kept ones moved to the start; a sound near-silent throughout,
// like any sound when the threshold is 0 or below, is kept whole. Returns the frames kept;
// `leadFrames` receives how many were cut from the start.
uint32_t TrimSilentFrames(uint8_t *data, uint32_t frames, uint32_t channels, uint32_t sampleBytes, int32_t threshold,
                          uint32_t &leadFrames);

// A sample's value at 16-bit scale: an 8-bit one as (b - 128) * 256, a wider one by its top
// 16 bits.
inline int32_t SampleAt16Bits(const uint8_t *sample, uint32_t sampleBytes) {
    if (sampleBytes == 1) return (int32_t{sample[0]} - 128) * 256;
    return static_cast<int16_t>(static_cast<uint16_t>(sample[sampleBytes - 2] | (sample[sampleBytes - 1] << 8)));
}

} // namespace orvo::loading
