#include "loading/silence.h"

namespace orvo::loading {

SampleLayout LayoutForBits(uint16_t bitsPerSample) {
    if (bitsPerSample == 8) return {1, 128, 128};
    return {2, 0, 0};
}

SilenceBand MakeSilenceBand(int32_t centre, int32_t threshold) {
    return {static_cast<int64_t>(centre) - threshold, static_cast<int64_t>(centre) + threshold};
}

int32_t DecodeSample(const uint8_t *bytes, uint32_t sampleSize) {
    if (sampleSize == 1) return bytes[0];
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

uint32_t TrailingCut(uint8_t *data, uint32_t kept, const SampleLayout &layout, const SilenceBand &band) {
    if (kept < 2) return kept;
    for (uint32_t q = kept - 2;; q -= 2) {
        if (!band.Contains(DecodeSample(data + q, layout.size))) return q + 2;
        data[q] = layout.silenceByte;
        data[q + 1] = layout.silenceByte;
        if (q < 2) return kept;
    }
}

} // namespace orvo::loading
