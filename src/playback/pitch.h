// The pitch arithmetic of PlayPitchDx, kept free of any device so it can be checked alone.
#pragma once

#include <cstdint>

namespace orvo {

// 1.1 times the frequency in double precision, truncated toward zero to 64 bits, low 32
// bits kept. The product goes through a stored double so that it is rounded to double
// before the truncation even where the compiler would keep it in a wider register (x87).
inline uint32_t ScaledFrequency(uint32_t hertz) {
    volatile double product = static_cast<double>(hertz) * 1.1;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

} // namespace orvo
