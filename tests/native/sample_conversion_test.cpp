// The block conversion of float samples to 16-bit PCM against the Vorbis library's own
// per-sample rule, on the values where conversions go wrong: ties, the clip at both ends,
// samples past the 32-bit range and not-a-number; in every channel layout, and for frame
// counts that leave a tail after the processor's blocks of four and eight.
#include <gtest/gtest.h>
#include <emmintrin.h>

#include <cmath>
#include <limits>
#include <vector>

#include "loading/sample_conversion.h"

namespace {

// The library's rule, as its 16-bit output computes it on an SSE2 processor.
int16_t LibraryRule(float sample) {
    const double scaled = sample * 32768.f;
    int value = _mm_cvtsd_si32(_mm_load_sd(&scaled));
    if (value > 32767) value = 32767;
    if (value < -32768) value = -32768;
    return static_cast<int16_t>(value);
}

std::vector<float> Awkward() {
    const float step = 1.f / 32768.f;
    std::vector<float> values = {0.f,
                                 -0.f,
                                 0.5f * step,
                                 1.5f * step,
                                 2.5f * step,
                                 -0.5f * step,
                                 -1.5f * step,
                                 0.49f * step,
                                 1.f,
                                 -1.f,
                                 1.0001f,
                                 -1.0001f,
                                 32767.f * step,
                                 32767.5f * step,
                                 -32768.5f * step,
                                 65535.f,
                                 -65536.f,
                                 65536.f,
                                 1e10f,
                                 -1e10f,
                                 std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    for (int i = 0; i < 40; ++i) values.push_back(std::sin(i * 0.7f) * 1.2f);
    return values;
}

TEST(SampleConversion, MatchesTheLibrarysRuleInEveryLayout) {
    const std::vector<float> values = Awkward();
    const uint8_t fiveOne[6] = {0, 2, 1, 5, 3, 4};
    for (uint32_t channels : {1u, 2u, 3u, 6u}) {
        for (size_t frames : {size_t{0}, size_t{1}, size_t{3}, size_t{7}, size_t{9}, values.size()}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(frames) + " frames");
            std::vector<std::vector<float>> input(channels);
            std::vector<const float *> pointers;
            for (uint32_t c = 0; c < channels; ++c) {
                for (size_t i = 0; i < frames; ++i) input[c].push_back(values[(i + 5 * c) % values.size()]);
                pointers.push_back(input[c].data());
            }
            const uint8_t *order = channels == 6 ? fiveOne : nullptr;
            std::vector<int16_t> out(frames * channels + 1, 0x5A5A);
            orvo::loading::FloatsToPcm16(pointers.data(), order, channels, frames, out.data());
            for (size_t i = 0; i < frames; ++i)
                for (uint32_t c = 0; c < channels; ++c)
                    ASSERT_EQ(out[i * channels + c], LibraryRule(input[order ? order[c] : c][i]))
                        << "frame " << i << ", channel " << c;
            EXPECT_EQ(out.back(), 0x5A5A) << "wrote past the frames";
        }
    }
}

} // namespace
