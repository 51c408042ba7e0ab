// A tiny WAV file writer for test fixtures: the chunks of a RIFF file in any order, with
// their declared sizes and pad bytes under the test's control, so that well-formed and broken
// files are built next to the test that needs them. Header-only, portable C++17, no test
// framework; the native tests, the fuzz seeds, the benchmarks, the Windows tests and the tools
// share it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvo::wav {

using Bytes = std::vector<uint8_t>;

inline void PutLE16(Bytes &out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void PutLE32(Bytes &out, uint32_t value) {
    PutLE16(out, value & 0xFFFFu);
    PutLE16(out, value >> 16);
}

inline void PutId(Bytes &out, const std::string &id) {
    for (size_t i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(i < id.size() ? id[i] : ' '));
}

// One chunk: a 4-character identifier, its data, and how it is written.
struct Chunk {
    std::string id;
    Bytes data;
    std::optional<uint32_t> declaredSize; // the size field; the data's length when unset
    bool padOddSize = true;               // write the pad byte after odd-sized data
    uint8_t padValue = 0;

    Chunk &Size(uint32_t size) {
        declaredSize = size;
        return *this;
    }
    Chunk &NoPad() {
        padOddSize = false;
        return *this;
    }
};

// The fields of a format record; Chunk() writes the first `size` bytes of it (16 is the usual
// size for PCM, 18 includes cbSize).
struct Format {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t samplesPerSec = 22050;
    uint16_t bitsPerSample = 16;
    uint16_t cbSize = 0;
    std::optional<uint32_t> avgBytesPerSec; // derived when unset
    std::optional<uint16_t> blockAlign;     // derived when unset

    uint16_t BlockAlign() const {
        return blockAlign ? *blockAlign : static_cast<uint16_t>(channels * ((bitsPerSample + 7) / 8));
    }
    Bytes Record(size_t size = 16) const {
        Bytes out;
        PutLE16(out, tag);
        PutLE16(out, channels);
        PutLE32(out, samplesPerSec);
        PutLE32(out, avgBytesPerSec ? *avgBytesPerSec : samplesPerSec * BlockAlign());
        PutLE16(out, BlockAlign());
        PutLE16(out, bitsPerSample);
        PutLE16(out, cbSize);
        out.resize(size, 0);
        return out;
    }
    Chunk AsChunk(size_t size = 16) const { return Chunk{"fmt ", Record(size), std::nullopt, true, 0}; }
};

// Any chunk, written with its real size and pad byte.
inline Chunk Raw(std::string id, Bytes data) { return Chunk{std::move(id), std::move(data), std::nullopt, true, 0}; }
inline Chunk DataChunk(Bytes data) { return Raw("data", std::move(data)); }

// A sampler chunk ("smpl") with forward loops, each given as its first frame and its last
// frame (which the loop plays). `declaredLoops` is written as the loop count when set, so a
// chunk can claim more loops than it holds.
inline Chunk SamplerChunk(uint32_t rate, std::initializer_list<std::pair<uint32_t, uint32_t>> loops,
                          std::optional<uint32_t> declaredLoops = std::nullopt) {
    Bytes out;
    PutLE32(out, 0);                             // dwManufacturer
    PutLE32(out, 0);                             // dwProduct
    PutLE32(out, rate ? 1000000000u / rate : 0); // dwSamplePeriod, in nanoseconds
    PutLE32(out, 60);                            // dwMIDIUnityNote: middle C
    PutLE32(out, 0);                             // dwMIDIPitchFraction
    PutLE32(out, 0);                             // dwSMPTEFormat
    PutLE32(out, 0);                             // dwSMPTEOffset
    PutLE32(out, declaredLoops ? *declaredLoops : static_cast<uint32_t>(loops.size()));
    PutLE32(out, 0); // cbSamplerData
    uint32_t id = 0;
    for (const auto &loop : loops) {
        PutLE32(out, id++);        // dwIdentifier
        PutLE32(out, 0);           // dwType: forward
        PutLE32(out, loop.first);  // dwStart
        PutLE32(out, loop.second); // dwEnd
        PutLE32(out, 0);           // dwFraction
        PutLE32(out, 0);           // dwPlayCount: for ever
    }
    return Raw("smpl", std::move(out));
}

// 16-bit samples as little-endian bytes.
inline Bytes Pcm16(std::initializer_list<int16_t> samples) {
    Bytes out;
    for (int16_t s : samples) PutLE16(out, static_cast<uint16_t>(s));
    return out;
}
inline Bytes Pcm16(const std::vector<int16_t> &samples) {
    Bytes out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) PutLE16(out, static_cast<uint16_t>(s));
    return out;
}

// A RIFF file: the outer chunk and its inner chunks in the order added.
struct File {
    std::string riffId = "RIFF";
    std::string form = "WAVE";
    std::optional<uint32_t> riffSize; // counted from offset 8; the real length when unset
    std::vector<Chunk> chunks;
    Bytes trailing; // bytes after the RIFF chunk

    File &Add(Chunk chunk) {
        chunks.push_back(std::move(chunk));
        return *this;
    }

    Bytes Build() const {
        Bytes body;
        PutId(body, form);
        for (const Chunk &chunk : chunks) {
            PutId(body, chunk.id);
            PutLE32(body, chunk.declaredSize ? *chunk.declaredSize : static_cast<uint32_t>(chunk.data.size()));
            body.insert(body.end(), chunk.data.begin(), chunk.data.end());
            if (chunk.padOddSize && chunk.data.size() % 2 != 0) body.push_back(chunk.padValue);
        }
        Bytes out;
        PutId(out, riffId);
        PutLE32(out, riffSize ? *riffSize : static_cast<uint32_t>(body.size()));
        out.insert(out.end(), body.begin(), body.end());
        out.insert(out.end(), trailing.begin(), trailing.end());
        return out;
    }
};

// The usual file: a 16-byte fmt chunk, then the data chunk.
inline File Simple(const Format &format, Bytes data) {
    File file;
    file.Add(format.AsChunk()).Add(DataChunk(std::move(data)));
    return file;
}

// A 16-bit mono PCM file of a square wave: `frames` samples at `rate`, alternating every
// `halfPeriod` samples between `low` and `high`, starting low.
inline File SquareWave16(uint32_t rate, uint32_t frames, uint32_t halfPeriod, int16_t high, int16_t low) {
    Format format;
    format.samplesPerSec = rate;
    Bytes data;
    data.reserve(frames * 2u);
    for (uint32_t i = 0; i < frames; ++i) PutLE16(data, static_cast<uint16_t>((i / halfPeriod) % 2 ? high : low));
    return Simple(format, std::move(data));
}

inline bool WriteFile(const std::string &path, const Bytes &bytes) {
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace orvo::wav
