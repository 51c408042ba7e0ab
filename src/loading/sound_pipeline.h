// The load pipeline of the loaders that take UTF-8 and wide paths and memory: the source's
// decoder, its frames decoded a chunk at a time straight into the working copy (down-mixed on
// the way where the slot's mode needs fewer channels), then voice trimming on what was
// decoded. No second copy of the sound is made: beside the working copy a load holds only
// the decoder's block and one chunk of frames.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loading/byte_source.h"
#include "loading/decoder.h"
#include "loading/load_status.h"
#include "loading/working_copy.h"
#include "platform/platform.h"

namespace orvo::loading {

// Where a load's bytes are: a UTF-8 path, a wide path or the host's memory.
struct SoundOrigin {
    enum class Kind { Utf8Path, WidePath, Memory } kind;
    const char *utf8Path = nullptr;
    const wchar_t *widePath = nullptr;
    const void *data = nullptr;
    size_t bytes = 0;
};

struct DecodedSound {
    WAVEFORMATEX format{};   // plain PCM, as the slot's buffer plays it
    WorkingCopy samples;     // the decoded frames
    uint32_t dataLength = 0; // what the slot's buffer is to hold
    LoopPoints loop;         // the usable loop region of what the buffer holds; none if not present
};

// Decodes the whole source for a load in `mode` (positional: mono; voice and the other
// modes: mono or stereo), trimmed with `threshold` when `mode` is voice mode.
LoadStatus DecodeSound(ByteSource &source, int mode, int32_t threshold, DecodedSound &out);

} // namespace orvo::loading
