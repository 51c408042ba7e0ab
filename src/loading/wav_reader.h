// The WAV file reader of LoadSoundDx: the file half of its load. Checks the file's RIFF chunks
// and format in a fixed order, gives the message of the first test that fails, and reads the
// data chunk into the working copy, through voice trimming for voice loads.
#pragma once

#include <cstdint>

#include "loading/load_status.h"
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

// The file of a load, opened with WinMM as LoadSoundDx always has, and closed exactly once
// when the load leaves, after its message has been shown.
class WaveFile {
public:
    explicit WaveFile(const char *path)
        : file_(path ? mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_READ | MMIO_ALLOCBUF) : nullptr) {}
    ~WaveFile() {
        if (file_) mmioClose(file_, 0);
    }
    WaveFile(const WaveFile &) = delete;
    WaveFile &operator=(const WaveFile &) = delete;
    HMMIO get() const { return file_; }

private:
    HMMIO file_;
};

// Ok when the file passed every test and its data was read; otherwise the message of the
// first test that failed (0 where the system's own calls failed). A voice-mode load is
// trimmed, with the cut threshold of `engine`.
LoadStatus ReadWaveFile(const WaveFile &file, int mode, const CSoundPlay &engine, WaveData &out);

} // namespace orvo::loading
