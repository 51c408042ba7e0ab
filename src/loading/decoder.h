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

// A loop region the file marks, in frames of the decoded sound: `start` is the first frame of
// the loop and `end` the first frame after it (the loop never plays it). Taken as the file
// gives it; whether it fits the sound is judged against the sound's length (UsableLoop).
struct LoopPoints {
    uint64_t start = 0;
    uint64_t end = 0;
    bool present = false;
};

// The loop region to play for a sound of `frames` frames: `marked` when it lies inside the
// sound and does not cross, otherwise none, and the whole sound loops.
inline LoopPoints UsableLoop(const LoopPoints &marked, uint64_t frames) {
    if (!marked.present || marked.start >= marked.end || marked.end > frames) return {};
    return marked;
}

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
    // The loop region the file marks (tags or a sampler chunk); not present when it marks none.
    LoopPoints loop;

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
    // Moves to `frame` of the sound (0 is its start): the next Decode gives that frame first.
    // False when the format or the source cannot get there; the position is then undefined
    // and the sound is best ended.
    virtual bool Seek(uint64_t frame) = 0;
};

// Reads the source's container and makes the decoder for its format; the source must
// outlive the decoder.
LoadStatus OpenDecoder(ByteSource &source, std::unique_ptr<Decoder> &decoder);

} // namespace orvo::loading
