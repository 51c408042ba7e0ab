// Minimal writer of canonical PCM WAV files (RIFF, "fmt " of 16 bytes, "data"), for the
// bundled sounds, the converted capture and the test sounds.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

namespace orvo::tools {

struct PcmFormat {
    uint16_t channels;
    uint32_t rate;          // frames per second
    uint16_t bitsPerSample; // 8 (unsigned) or 16 (signed little-endian)
};

inline void PutLe(std::vector<uint8_t> &out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The whole file image: header and samples, with the pad byte after odd-sized data.
inline std::vector<uint8_t> WavImage(const PcmFormat &format, const std::vector<uint8_t> &data) {
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * (format.bitsPerSample / 8));
    const uint32_t dataSize = static_cast<uint32_t>(data.size());
    const uint32_t pad = dataSize & 1;
    std::vector<uint8_t> out;
    out.reserve(44 + data.size() + pad);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    PutLe(out, 36 + dataSize + pad, 4);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(out, 16, 4);
    PutLe(out, 1, 2); // PCM
    PutLe(out, format.channels, 2);
    PutLe(out, format.rate, 4);
    PutLe(out, format.rate * blockAlign, 4);
    PutLe(out, blockAlign, 2);
    PutLe(out, format.bitsPerSample, 2);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    PutLe(out, dataSize, 4);
    out.insert(out.end(), data.begin(), data.end());
    if (pad) out.push_back(0);
    return out;
}

inline bool WriteFileBytes(const char *path, const std::vector<uint8_t> &bytes) {
    std::FILE *file = std::fopen(path, "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return (std::fclose(file) == 0) && written;
}

inline bool WriteWav(const char *path, const PcmFormat &format, const std::vector<uint8_t> &data) {
    return WriteFileBytes(path, WavImage(format, data));
}

// 16-bit samples as little-endian bytes.
inline std::vector<uint8_t> Pcm16Bytes(const std::vector<int16_t> &samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) PutLe(out, static_cast<uint16_t>(s), 2);
    return out;
}

} // namespace orvo::tools
