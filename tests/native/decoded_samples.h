// What the loaders' comparison tests read back: a whole file, raw PCM as signed samples, the
// mono mean that positional slots get, and how far two lists of samples lie apart.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/wav_writer.h"

namespace orvo::test {

inline wav::Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return wav::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Interleaved little-endian samples of `bits` bits (8: unsigned) as signed values.
inline std::vector<int32_t> Samples(const wav::Bytes &raw, int bits) {
    const size_t size = static_cast<size_t>(bits / 8);
    std::vector<int32_t> out;
    for (size_t at = 0; at + size <= raw.size(); at += size) {
        if (size == 1) {
            out.push_back(int32_t{raw[at]} - 128);
            continue;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < size; ++i) value |= uint32_t{raw[at + i]} << (8 * i);
        value <<= 8 * (4 - size);
        out.push_back(static_cast<int32_t>(value) >> (8 * (4 - size)));
    }
    return out;
}

// The inverse of Samples: signed values as interleaved little-endian samples of `bits` bits
// (8: unsigned).
inline wav::Bytes PcmBytes(const std::vector<int32_t> &values, int bits) {
    wav::Bytes out;
    for (int32_t v : values) {
        if (bits == 8) {
            out.push_back(static_cast<uint8_t>(v + 128));
            continue;
        }
        for (int i = 0; i < bits / 8; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    }
    return out;
}

// The mono mean of every frame, halves rounded away from zero, as positional slots get it.
inline std::vector<int32_t> Mean(const std::vector<int32_t> &in, int channels) {
    std::vector<int32_t> out;
    for (size_t f = 0; f + channels <= in.size(); f += channels) {
        int64_t sum = 0;
        for (int c = 0; c < channels; ++c) sum += in[f + c];
        out.push_back(static_cast<int32_t>((sum >= 0 ? sum + channels / 2 : sum - channels / 2) / channels));
    }
    return out;
}

// The largest difference between two sample lists of the same length, or -1 if they differ in
// length.
inline int LargestDifference(const std::vector<int32_t> &a, const std::vector<int32_t> &b) {
    if (a.size() != b.size()) return -1;
    int largest = 0;
    for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

} // namespace orvo::test
