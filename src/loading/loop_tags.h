// The loop tags of a compressed file's comments ("NAME=value", as Vorbis comments, Opus tags
// and FLAC's comment block hold them): LOOPSTART, with LOOPLENGTH or LOOPEND, in frames of the
// decoded sound. LOOPSTART is the loop's first frame; LOOPSTART + LOOPLENGTH, like LOOPEND,
// the first frame after it. Names are matched without regard to case; values are plain
// decimal numbers. A tag whose value is anything else (a sign, a space, a time, a number past
// 64 bits) is ignored as if absent; of several well-formed tags of one name the first counts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "loading/decoder.h"

namespace orvo::loading {

// `digits[0..length)` as a decimal number: false when it is empty, holds anything but the
// digits 0-9, or does not fit in 64 bits (and `value` is then left as it was).
bool ParseFrameCount(const char *digits, size_t length, uint64_t &value);

class LoopTags {
public:
    // One comment, `length` bytes (it need not end with a NUL, and may hold one).
    void Add(const char *comment, size_t length);

    // The marked region. LOOPLENGTH is taken before LOOPEND when a file has both; LOOPSTART
    // alone loops from it to the end of the sound, when its length is known (`frames`).
    LoopPoints Points(bool framesKnown, uint64_t frames) const;

private:
    struct Value {
        uint64_t value = 0;
        bool present = false;
    };
    Value start_, length_, end_;
};

} // namespace orvo::loading
