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

namespace {

// A value at 16-bit scale outside the open band (-t, t), for 0 < t <= 32768: value + t - 1,
// taken unsigned, is at most 2t - 2 exactly inside it: one compare.
template <uint32_t Size> bool Loud(const uint8_t *sample, int32_t t) {
    const int32_t value = SampleAt16Bits(sample, Size);
    return static_cast<uint32_t>(value + t - 1) > static_cast<uint32_t>(2 * t - 2);
}

// The samples from the first loud one up to the last, as [first, end); first == end == count
// when none is loud. Blocks are tested without an early exit, as in FirstSound above.
struct LoudSpan {
    size_t first;
    size_t end;
};
template <uint32_t Size> LoudSpan FindLoud(const uint8_t *bytes, size_t count, int32_t t) {
    size_t first = 0;
    for (; first + kBlock <= count; first += kBlock) {
        uint32_t any = 0;
        for (size_t k = 0; k < kBlock; ++k) any |= Loud<Size>(bytes + (first + k) * Size, t);
        if (any) break;
    }
    while (first < count && !Loud<Size>(bytes + first * Size, t)) ++first;
    if (first == count) return {count, count};
    size_t end = count;
    for (; end - first >= kBlock; end -= kBlock) {
        uint32_t any = 0;
        for (size_t k = 1; k <= kBlock; ++k) any |= Loud<Size>(bytes + (end - k) * Size, t);
        if (any) break;
    }
    while (!Loud<Size>(bytes + (end - 1) * Size, t)) --end; // stops at `first` at the latest
    return {first, end};
}

} // namespace

uint32_t TrimSilentFrames(uint8_t *data, uint32_t frames, uint32_t channels, uint32_t sampleBytes, int32_t threshold,
                          uint32_t &leadFrames) {
    leadFrames = 0;
    // At 0 or below every value is loud and nothing is cut; above 32768 every value is
    // near-silent, and a sound near-silent throughout stays whole.
    if (threshold <= 0 || threshold > 32768 || channels == 0 || frames == 0) return frames;
    const size_t samples = size_t{frames} * channels;
    LoudSpan loud{samples, samples};
    switch (sampleBytes) {
    case 1: loud = FindLoud<1>(data, samples, threshold); break;
    case 2: loud = FindLoud<2>(data, samples, threshold); break;
    case 3: loud = FindLoud<3>(data, samples, threshold); break;
    case 4: loud = FindLoud<4>(data, samples, threshold); break;
    default: break;
    }
    if (loud.first == samples) return frames;
    // A frame is kept when any of its channels is loud: the cut falls between frames.
    const auto first = static_cast<uint32_t>(loud.first / channels);
    const auto end = static_cast<uint32_t>((loud.end - 1) / channels + 1);
    const size_t frameBytes = size_t{channels} * sampleBytes;
    if (first > 0) std::memmove(data, data + first * frameBytes, (end - first) * frameBytes);
    leadFrames = first;
    return end - first;
}

} // namespace orvo::loading
