// The command line of orvo-play: a sequence of steps, each file with the settings that the
// options before it chose.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvo::play {

struct Settings {
    int32_t mode = 0; // slot mode passed to LoadSoundDx
    std::optional<int32_t> pan, volume;
    std::vector<uint32_t> frequencies; // one PlayPitchDx call each, in order
    double loopSeconds = 0;            // 0: play once
    bool seamless = false;             // loop with PlaySoundLoopSeamlessDx, not PlaySoundLoopDx
};

struct Step {
    enum class Kind { kSetCut, kPlayFile };
    Kind kind = Kind::kPlayFile;
    int32_t cut = 0;  // kSetCut
    std::string path; // kPlayFile
    int32_t slot = 0;
    Settings settings;
};

struct CommandLine {
    std::vector<Step> steps;
    bool help = false;
    bool boxes = false; // show the library's message boxes instead of printing its messages
    std::string error;  // set when the command line is unusable
};

CommandLine ParseCommandLine(int argc, const char *const *argv);

extern const char kHelpText[];

} // namespace orvo::play
