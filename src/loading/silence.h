// Voice trimming's arithmetic, free of files and devices: sample sizes, the silence band of
// the cut threshold, and the trailing cut over the bytes in memory.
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

// Voice trimming on a sound already decoded into memory, data[0..length) of a block of
// `capacity` bytes: the leading scan by whole samples (a last odd byte tested with silence
// after it), the kept bytes moved to the start, the trailing cut, and the length made even
// with a silent byte, exactly as a voice load of the same bytes from a file. Returns the data
// length; a sound silent throughout keeps its length. `leadBytes`, when given, receives how
// many bytes were dropped from the start.
uint32_t TrimDecoded(uint8_t *data, uint32_t length, uint32_t capacity, uint16_t bitsPerSample, int32_t threshold,
                     uint32_t *leadBytes = nullptr);

} // namespace orvo::loading
