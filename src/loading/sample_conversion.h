// Float samples to 16-bit PCM, as the Vorbis library's own 16-bit output gives them (each
// sample times 32768, rounded to the nearest integer, ties to even, clipped to the 16-bit
// range; one past the 32-bit range, or not a number, gives the most negative value), but a
// block of frames at a time: the library's per-sample conversion costs about a third of a
// Vorbis decode.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::loading {

// Interleaves `frames` frames of `channelCount` channels into `to`: output channel c is input
// channel order[c] (`order` null: the input order).
void FloatsToPcm16(const float *const *channels, const uint8_t *order, uint32_t channelCount, size_t frames,
                   int16_t *to);

} // namespace orvo::loading
