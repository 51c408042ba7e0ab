// The WAV file reader: the file half of a load. Opens the file, checks its RIFF chunks and
// format in a fixed order, shows the message of the first test that fails, and reads the
// data chunk into the working copy, through voice trimming for voice loads.
#pragma once

#include <cstdint>

#include "loading/working_copy.h"
#include "platform/platform.h"

namespace orvo {
class CSoundPlay;
}

namespace orvo::loading {

struct WaveData {
    WAVEFORMATEX format{};   // the first 18 bytes of the fmt chunk, as read
    WorkingCopy samples;     // the data chunk's bytes that the file holds
    uint32_t dataLength = 0; // what the slot's buffer is to hold
};

// True when the file passed every test and its data was read; the file is closed either way.
// A voice-mode load is trimmed, with the cut threshold of `engine`.
bool ReadWaveFile(const char *path, int mode, const CSoundPlay &engine, WaveData &out);

} // namespace orvo::loading
