// A short square-wave tone written to a WAV file in the system's temporary folder, for the
// tests and benchmarks that need a sound on disk to load. Header-only, portable C++17.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "common/wav_writer.h"

namespace orvo::wav {

// 16-bit mono PCM: `frames` samples at `rate`, alternating every `halfPeriod` samples
// between -level and +level. The defaults give a loud tenth of a second.
struct Tone {
    uint32_t rate = 22050;
    uint32_t frames = 2205;
    uint32_t halfPeriod = 20;
    int16_t level = 0x6000;
};

// A path in the temporary folder under `name`, prefixed with this process's id so that test
// programs running side by side never share a file; empty when there is no such folder.
inline std::string TempPath(const std::string &name) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    if (error) return "";
#if defined(_WIN32)
    const long processId = _getpid();
#else
    const long processId = static_cast<long>(getpid());
#endif
    return (folder / ("orvo_" + std::to_string(processId) + "_" + name)).string();
}

// Writes the tone to TempPath(name) and returns that path; empty when it cannot be written.
inline std::string WriteTempTone(const std::string &name, const Tone &tone = {}) {
    const std::string path = TempPath(name);
    const int16_t low = static_cast<int16_t>(-tone.level);
    if (path.empty() ||
        !WriteFile(path, SquareWave16(tone.rate, tone.frames, tone.halfPeriod, tone.level, low).Build()))
        return "";
    return path;
}

} // namespace orvo::wav
