#include "loading/sample_conversion.h"

#include <cmath>

#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <emmintrin.h>
// The 32-bit build's own code keeps to the x87 unit; these functions need only SSE2, which the
// codec libraries already require of the processor.
#define ORVO_SSE2 __attribute__((target("sse2")))
#define ORVO_HAVE_SSE2 1
#endif

namespace orvo::loading {

namespace {

int16_t ToPcm16(float sample) {
    const float scaled = sample * 32768.f;
    if (!(scaled >= -2147483648.f && scaled < 2147483648.f)) return -32768;
    const long rounded = std::lrint(static_cast<double>(scaled));
    return static_cast<int16_t>(rounded > 32767 ? 32767 : rounded < -32768 ? -32768 : rounded);
}

#ifdef ORVO_HAVE_SSE2
// Rounds by the processor's rounding mode, nearest by default, as the library's conversion
// does; the pack saturates as its clip does, and an out-of-range sample converts to the most
// negative integer in both.
ORVO_SSE2 size_t MonoBlock(const float *samples, size_t frames, int16_t *to) {
    const __m128 scale = _mm_set1_ps(32768.f);
    size_t i = 0;
    for (; i + 8 <= frames; i += 8) {
        const __m128i low = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(samples + i), scale));
        const __m128i high = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(samples + i + 4), scale));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_packs_epi32(low, high));
    }
    return i;
}

ORVO_SSE2 size_t StereoBlock(const float *left, const float *right, size_t frames, int16_t *to) {
    const __m128 scale = _mm_set1_ps(32768.f);
    size_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128i l = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(left + i), scale));
        const __m128i r = _mm_cvtps_epi32(_mm_mul_ps(_mm_loadu_ps(right + i), scale));
        const __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(l, r), _mm_unpackhi_epi32(l, r));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + 2 * i), pairs);
    }
    return i;
}
#endif

} // namespace

void FloatsToPcm16(const float *const *channels, const uint8_t *order, uint32_t channelCount, size_t frames,
                   int16_t *to) {
    size_t done = 0;
#ifdef ORVO_HAVE_SSE2
    if (channelCount == 1) done = MonoBlock(channels[0], frames, to);
    if (channelCount == 2 && !order) done = StereoBlock(channels[0], channels[1], frames, to);
#endif
    for (uint32_t c = 0; c < channelCount; ++c) {
        const float *from = channels[order ? order[c] : c];
        int16_t *sample = to + done * channelCount + c;
        for (size_t i = done; i < frames; ++i, sample += channelCount) *sample = ToPcm16(from[i]);
    }
}

} // namespace orvo::loading
