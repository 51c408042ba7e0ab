#include "loading/silence.h"

#include <cstring>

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

namespace {

// The band as bounds of the sample's own range, so the tests below compare in 32 bits.
int32_t Clamp(int64_t value, int32_t low, int32_t high) {
    return static_cast<int32_t>(value < low ? low : value > high ? high : value);
}

// Samples are tested in blocks without an early exit, which the compiler can vectorise;
// only a block with sound in it is searched sample by sample. A value v lies in the open
// band (low, high) exactly when v - low - 1, taken unsigned, is below high - low - 1.
constexpr size_t kBlock = 64;

template <typename Decode>
size_t FirstSound(const uint8_t *bytes, size_t count, size_t size, int32_t low, int32_t high, Decode decode) {
    const uint32_t width = high - low - 1 > 0 ? static_cast<uint32_t>(high - low - 1) : 0;
    auto sound = [&](size_t i) { return static_cast<uint32_t>(decode(bytes + i * size) - low - 1) >= width; };
    size_t i = 0;
    for (; i + kBlock <= count; i += kBlock) {
        uint32_t any = 0;
        for (size_t k = 0; k < kBlock; ++k) any |= sound(i + k);
        if (any) break;
    }
    for (; i < count; ++i)
        if (sound(i)) return i;
    return count;
}

} // namespace

size_t FirstSoundSample(const uint8_t *bytes, size_t count, const SampleLayout &layout, const SilenceBand &band) {
    if (layout.size == 1) {
        const int32_t low = Clamp(band.low, -1, 256), high = Clamp(band.high, -1, 256);
        return FirstSound(bytes, count, 1, low, high, [](const uint8_t *b) { return static_cast<int32_t>(b[0]); });
    }
    const int32_t low = Clamp(band.low, -32769, 32768), high = Clamp(band.high, -32769, 32768);
    return FirstSound(bytes, count, 2, low, high, [](const uint8_t *b) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        int16_t v;
        std::memcpy(&v, b, sizeof v); // one load instead of two, where the host is little-endian
        return static_cast<int32_t>(v);
#else
        return static_cast<int32_t>(static_cast<int16_t>(static_cast<uint16_t>(b[0] | (b[1] << 8))));
#endif
    });
}

uint32_t TrailingCut(uint8_t *data, uint32_t kept, const SampleLayout &layout, const SilenceBand &band,
                     uint32_t stored) {
    if (kept < 2) return kept;
    uint32_t q = kept - 2;
    if (stored < kept) {
        // Every pair wholly past the stored bytes is the same silence: test it once, then go
        // on from the first pair that holds a stored byte.
        if (q >= stored) {
            const uint8_t silent[2] = {layout.silenceByte, layout.silenceByte};
            if (!band.Contains(DecodeSample(silent, layout.size))) return kept;
            const uint32_t lastUnstored = q - 2 * ((q - stored) / 2);
            if (lastUnstored < 2) return kept;
            q = lastUnstored - 2;
        }
        for (;; q -= 2) {
            const uint8_t pair[2] = {data[q], q + 1 < stored ? data[q + 1] : layout.silenceByte};
            if (!band.Contains(DecodeSample(pair, layout.size))) return q + 2;
            data[q] = layout.silenceByte;
            if (q + 1 < stored) data[q + 1] = layout.silenceByte;
            if (q < 2) return kept;
        }
    }
    for (;; q -= 2) {
        if (!band.Contains(DecodeSample(data + q, layout.size))) return q + 2;
        data[q] = layout.silenceByte;
        data[q + 1] = layout.silenceByte;
        if (q < 2) return kept;
    }
}

} // namespace orvo::loading

namespace orvo::loading {

uint32_t TrimDecoded(uint8_t *data, uint32_t length, uint32_t capacity, uint16_t bitsPerSample, int32_t threshold,
                     uint32_t *leadBytes) {
    const SampleLayout layout = LayoutForBits(bitsPerSample);
    const SilenceBand band = MakeSilenceBand(layout.centre, threshold);
    const size_t whole = length / layout.size;
    size_t start = FirstSoundSample(data, whole, layout, band) * layout.size;
    bool found = start < size_t{whole} * layout.size;
    if (!found && length % layout.size != 0) {
        const uint8_t last[2] = {data[length - 1], layout.silenceByte};
        found = !band.Contains(DecodeSample(last, layout.size));
        start = length - 1;
    }
    uint32_t dataLength = length;
    if (leadBytes) *leadBytes = found ? static_cast<uint32_t>(start) : 0;
    if (found) {
        const uint32_t kept = length - static_cast<uint32_t>(start);
        if (start > 0) std::memmove(data, data + start, kept);
        dataLength = TrailingCut(data, kept, layout, band);
    }
    if (dataLength % 2 != 0) {
        if (dataLength < capacity) data[dataLength] = layout.silenceByte;
        ++dataLength;
    }
    return dataLength;
}

} // namespace orvo::loading
