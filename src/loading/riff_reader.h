// The RIFF WAVE container as the new loaders read it: the fmt chunk's bytes, where the data
// chunk starts, how much of it the file really holds, the fact chunk's frame count and the
// sampler chunk's first loop.
#pragma once

#include <cstdint>
#include <vector>

#include "loading/byte_source.h"
#include "loading/decoder.h"
#include "loading/load_status.h"

namespace orvo::loading {

struct WaveChunks {
    std::vector<uint8_t> fmt;   // the whole fmt chunk (at least 16 bytes)
    uint64_t dataOffset = 0;    // the first byte of the data chunk's data
    uint64_t dataBytes = 0;     // what the file holds of it: at most its declared size
    bool hasFactFrames = false; // a fact chunk before the data chunk gave a frame count
    uint32_t factFrames = 0;
    LoopPoints loop; // the first loop of the first smpl chunk, before or after the data chunk
};

// True when `source` begins as a RIFF WAVE file (the first 12 bytes), whatever follows.
bool LooksLikeWave(ByteSource &source);

// Walks the chunks inside the RIFF chunk as LoadSoundDx does (the first fmt chunk, then the
// first data chunk after it, within the RIFF chunk's declared end and the file's), each
// chunk skipped by its size and pad byte. Past the data chunk it goes on only to find a smpl
// chunk; nothing it meets there fails the load.
LoadStatus ReadWaveChunks(ByteSource &source, WaveChunks &out);

} // namespace orvo::loading
