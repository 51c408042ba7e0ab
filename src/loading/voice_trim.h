// Voice trimming: reads a voice load's data chunk from the open file and cuts near-silence
// from both ends.
#pragma once

#include <cstdint>

#include "loading/working_copy.h"
#include "platform/platform.h"

namespace orvo::loading {

// The bytes of a data chunk of `size` bytes at `dataOffset` that the file holds: a chunk
// may claim more than follows it. The file's position is kept.
uint32_t BytesHeld(HMMIO file, uint32_t size, uint32_t dataOffset);

struct TrimmedData {
    WorkingCopy samples;     // the chunk's bytes that the file holds; the sound at its start
    uint32_t dataLength = 0; // always even; may exceed samples.size() by one
};

// `file` stands at the first byte of the data chunk's data; `size` and `dataOffset` are the
// chunk's, `threshold` the cut threshold read once for this load. The working copy holds
// only the bytes the file has; what the chunk claims past them is silence in the result.
// False only when the working copy cannot be had. The file stays open, where a byte-by-byte leading scan would
// leave it; the load reads nothing more from it.
bool TrimVoice(HMMIO file, uint32_t size, uint32_t dataOffset, uint16_t bitsPerSample, int32_t threshold,
               TrimmedData &out);

} // namespace orvo::loading
