// The PCM formats that no output device plays safely. Some devices accept such a format
// when the buffer is created and then fault inside their mixer at the first Play (sample
// sizes past 32 bits, or a rate far outside the device's range), so a load refuses them
// itself, exactly where a device that refused the format would end it. Every other format
// is left for the device to judge.
#pragma once

#include <cstdint>

namespace orvo::loading {

constexpr uint16_t kMaxBitsPerSample = 32;
// DirectSound's own frequency range for a buffer (its DSBFREQUENCY_MIN and, from version 9
// of its header, DSBFREQUENCY_MAX). Older headers give 100000 as the maximum, which would
// refuse real 192000 Hz files, so the numbers are written here.
constexpr uint32_t kMinSamplesPerSec = 100;
constexpr uint32_t kMaxSamplesPerSec = 200000;

// The largest secondary buffer DirectSound makes (its DSBSIZE_MAX). A data length past it is
// refused before anything is made for it: a chunk may claim more than any file holds.
constexpr uint32_t kMaxBufferBytes = 0x0FFFFFFF;

// The free address space a load leaves the process beyond its new buffer. Wine's sound
// system, out of address space while it makes a buffer, crashes instead of refusing; this
// keeps it clear of that.
constexpr uint64_t kAddressSpaceMargin = 64ull << 20;

inline bool DeviceMayPlay(uint16_t bitsPerSample, uint32_t samplesPerSec) {
    return bitsPerSample <= kMaxBitsPerSample && samplesPerSec >= kMinSamplesPerSec &&
           samplesPerSec <= kMaxSamplesPerSec;
}

} // namespace orvo::loading
