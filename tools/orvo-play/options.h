// The command line of orvo-play: a sequence of steps, each file with the settings that the
// options before it chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::play {

struct Settings {
    // How a file is loaded: LoadSoundDx with its name in the ANSI code page, LoadSoundFileDx
    // with its name in UTF-8, LoadSoundMemoryDx with the bytes orvo-play read itself, or
    // LoadStreamDx (a stream slot) with its name in UTF-8.
    enum class Loader { kAnsi, kUtf8, kMemory, kStream };
    Loader loader = Loader::kAnsi;
    int32_t mode = 0; // slot mode passed to the loader
    std::optional<int32_t> pan, volume;
    std::vector<uint32_t> frequencies; // one PlayPitchDx call each, in order
    double loopSeconds = 0;            // 0: play once
    bool seamless = false;             // loop with PlaySoundLoopSeamlessDx, not PlaySoundLoopDx
    uint32_t fadeInMs = 0;             // PlayFadeDx from silence to the volume when play starts
    uint32_t fadeOutMs = 0;            // PlayFadeDx to silence, stopping, that long before the end
};

struct Step {
    enum class Kind { kSetCut, kPlayFile };
    Kind kind = Kind::kPlayFile;
    int32_t cut = 0;  // kSetCut
    std::string path; // kPlayFile, in UTF-8
    int32_t slot = 0;
    Settings settings;
};

struct CommandLine {
    std::vector<Step> steps;
    bool help = false;
    bool boxes = false; // show the library's message boxes instead of printing its messages
    std::string error;  // set when the command line is unusable
};

// The arguments in UTF-8.
CommandLine ParseCommandLine(int argc, const char *const *argv);

extern const char kHelpText[];

} // namespace orvo::play
