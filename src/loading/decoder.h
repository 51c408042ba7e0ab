// The decoder seam of the new loaders: a decoder reads a container from a ByteSource and
// gives interleaved integer PCM, a chunk of whole frames at a time, into the caller's buffer.
// Each format (the WAV variants here, compressed formats later) is one Decoder; OpenDecoder
// picks it by the content of the source, never by a file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "loading/byte_source.h"
#include "loading/load_status.h"

namespace orvo::loading {

struct PcmFormat {
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    // The container of each output sample: 8 (unsigned), 16, 24 or 32 (signed, little-endian).
    uint16_t bitsPerSample = 0;
    // The speakers of the channels in order (WAVE_FORMAT_EXTENSIBLE's mask); 0 when the file
    // names none.
    uint32_t channelMask = 0;
    // The frames the source holds, when the decoder can tell before decoding (framesKnown).
    uint64_t frames = 0;
    bool framesKnown = false;

    uint32_t BytesPerFrame() const { return uint32_t{channels} * (bitsPerSample / 8u); }
};

class Decoder {
public:
    virtual ~Decoder() = default;
    virtual const PcmFormat &Format() const = 0;
    // Decodes up to `maxFrames` frames into `destination` (room for maxFrames whole frames of
    // Format()). Sets `frames` to how many it wrote; 0 with an ok status is the end. A failed
    // status keeps what earlier calls gave but ends the sound as damaged.
    virtual LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) = 0;
};

// Reads the source's container and makes the decoder for its format; the source must
// outlive the decoder.
LoadStatus OpenDecoder(ByteSource &source, std::unique_ptr<Decoder> &decoder);

} // namespace orvo::loading
