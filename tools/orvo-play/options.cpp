/*
 * Turns the command line into an ordered list of steps for the player to run, and holds the help
 * text; no file is opened and no library call is made here. ParseCommandLine walks the arguments
 * once with one running Settings, which options change and each file argument copies into its own
 * step, so a setting affects only the files after it. Two helpers convert numbers and frequency
 * lists and refuse text that is not valid as a whole. Parsing stops at the first mistake,
 * described in CommandLine::error, or at a help request, so both need checking before the steps
 * are used.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orvo::play {

// The extern declaration in options.h gives this array external linkage; without it a const at
// namespace scope would be private to this file. Option names, defaults and the slot range are
// repeated here by hand from ParseCommandLine and Settings, so a change there needs one here too.
const char kHelpText[] = "usage: orvo-play [OPTION | FILE]...\n"
                         "\n"
                         "Plays sound files through OrvoSoundDx.dll as a host does: makes a hidden window, calls\n"
                         "InitSoundDx with it, then for each FILE in order loads it into the next slot with\n"
                         "LoadSoundDx, applies the settings chosen so far and plays it once (PlaySoundDx) or in a\n"
                         "loop (PlaySoundLoopDx or PlaySoundLoopSeamlessDx, ended with PlayStopLoopDx), waiting\n"
                         "until it has finished. Every library call is printed with its result; while a file\n"
                         "plays, a line shows its position (GetPositionDx) and length (GetLengthDx). Options apply\n"
                         "to the files after them.\n"
                         "\n"
                         "  --positional       load in positional mode, 0 (the default): mono files only\n"
                         "  --voice            load in voice mode, 1: mono or stereo, near-silence trimmed\n"
                         "  --mode N           load in slot mode N, passed on unchanged\n"
                         "  --slot N           load the next file into slot N (0..999; later files take N+1, ...);\n"
                         "                     the first file goes to slot 0\n"
                         "  --pan N            call PlayPanDx(slot, N) before playing: -10000 (left) .. 10000\n"
                         "                     (right); has an effect in voice mode only; 'none' stops the call\n"
                         "  --volume N         call PlayVolumeDx(slot, N) before playing: hundredths of a decibel,\n"
                         "                     0 (full) .. -10000 (silent); 'none' stops the call\n"
                         "  --frequency HZ[,HZ...]\n"
                         "                     call PlayPitchDx(slot, HZ) before playing, once per value; each call\n"
                         "                     sets 1.1 x HZ, except the first in the process, which sets 1.1 x the\n"
                         "                     sound's own frequency; 'none' stops the calls\n"
                         "  --cut N            call SetCutVoice(N) at this point: the cut threshold of voice\n"
                         "                     trimming for later voice loads (the library's default is 50)\n"
                         "  --loop SECONDS     play in a loop for SECONDS of wall-clock time, then PlayStopLoopDx\n"
                         "                     (a voice slot above 0 keeps its loop then, so PlayClearDx ends it)\n"
                         "  --seamless SECONDS loop with PlaySoundLoopSeamlessDx for SECONDS of wall-clock time:\n"
                         "                     the sound itself loops, without a gap between passes and without a\n"
                         "                     polling thread; then PlayStopLoopDx (PlayStopDx for a voice slot\n"
                         "                     above 0, which keeps its loops)\n"
                         "  --once             play once (the default; the same as --loop 0)\n"
                         "  --fade-in MS       start from silence and fade in over MS milliseconds with PlayFadeDx\n"
                         "                     (to the --volume, else to full); 0 stops fading in\n"
                         "  --fade-out MS      fade out to silence over the last MS milliseconds, with PlayFadeDx\n"
                         "                     stopping the slot at its end: of the sound (by GetPositionDx and\n"
                         "                     GetLengthDx) or of the loop's time; 0 stops fading out\n"
                         "  --ansi             load with LoadSoundDx, the name in the ANSI code page (the default)\n"
                         "  --utf8             load with LoadSoundFileDx, the name in UTF-8: any file name, and\n"
                         "                     every format the library decodes: the WAV variants, Ogg Vorbis,\n"
                         "                     Ogg Opus and FLAC\n"
                         "  --memory           read the file and load its bytes with LoadSoundMemoryDx (the same\n"
                         "                     formats as --utf8)\n"
                         "  --stream           stream the file with LoadStreamDx, the name in UTF-8: a ring of\n"
                         "                     about a second refilled as it plays, for long music; with\n"
                         "                     --seamless it plays its loop points (LOOPSTART, LOOPLENGTH or\n"
                         "                     LOOPEND tags, a WAV sampler loop): the intro once, then the region\n"
                         "                     for ever\n"
                         "  --boxes            show the library's message boxes (they wait to be closed) instead of\n"
                         "                     printing its messages; applies to the whole run\n"
                         "  --help             show this text and exit\n"
                         "  --                 every later argument is a FILE\n"
                         "\n"
                         "Options take their value as the next argument or after '=' (--pan=-5000).\n"
                         "\n"
                         "The library's messages (a file that is no usable WAV file, a device that refused its\n"
                         "set-up) are printed on standard error, as UTF-8 with their meaning, through the\n"
                         "library's message handler, and the run goes on with the next file; no box waits for a\n"
                         "user. After InitSoundDx a line says so when no output device opened.\n"
                         "\n"
                         "When a load fails, a line says why: no such file, a folder, an empty file, not a WAV\n"
                         "file, no output device, or the library's message. Names are taken from the command line\n"
                         "as the system gives it in UTF-16, so --utf8 and --memory open any name; paths are printed\n"
                         "in UTF-8.\n"
                         "\n"
                         "Exit status: 0 when every file was loaded and played, 1 when a library call failed\n"
                         "(a load that failed, whatever the reason), 2 for a usage error (unknown option, bad\n"
                         "value, no FILE).\n";

namespace {

// Accepts text only if all of it is one integer within low..high, both ends included. Base 0 lets
// strtoll choose the base from the prefix, so "0x10" gives 16 and "010" gives 8. value is
// overwritten even when the result is false, so callers must test the result first.
bool ParseInteger(const std::string &text, long long low, long long high, long long &value) {
    // strtoll leaves end on the terminator for an empty string, which would otherwise pass as 0;
    // this is what refuses "--pan=".
    if (text.empty()) return false;
    // strtoll sets errno to ERANGE on overflow but does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text.c_str(), &end, 0);
    return errno == 0 && *end == '\0' && value >= low && value <= high;
}

// Replaces out with the comma-separated values in their order, so a later --frequency discards the
// earlier list rather than adding to it. "none" leaves the list empty, which means no pitch calls.
// On failure out may hold the values before the bad one.
bool ParseFrequencies(const std::string &text, std::vector<uint32_t> &out) {
    out.clear();
    if (text == "none") return true;
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        long long value = 0;
        // For "22050,44100" the first comma is at 5, giving "22050"; the next search starts at 6
        // and finds none, so the huge length npos - start is clamped by substr to the rest,
        // "44100". An empty piece, as in "22050,", is refused by ParseInteger.
        if (!ParseInteger(text.substr(start, comma - start), 0, std::numeric_limits<uint32_t>::max(), value))
            return false;
        out.push_back(static_cast<uint32_t>(value));
        if (comma == std::string::npos) return true;
        start = comma + 1;
    }
}

} // namespace

// Tests run in a fixed order: file names, then options without a value, then those with one. The
// result is returned by value, and on an error it still holds the steps collected so far.
CommandLine ParseCommandLine(int argc, const char *const *argv) {
    CommandLine result;
    Settings settings;
    // Slot for the next file. It is kept apart from settings because it advances with each file,
    // while settings stay until an option changes them.
    long long nextSlot = 0;
    bool filesOnly = false;
    constexpr long long kInt32Min = std::numeric_limits<int32_t>::min();
    constexpr long long kInt32Max = std::numeric_limits<int32_t>::max();

    // Returns a copy of result with the message set, so each error can be reported and parsing
    // ended in a single return statement.
    auto fail = [&](const std::string &message) {
        result.error = message;
        return result;
    };

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The empty test must precede arg[0]. An empty argument and a lone "-" count as file
        // names, and after "--" everything does, even a second "--" or a name such as "-x.wav".
        if (filesOnly || arg.empty() || arg[0] != '-' || arg == "-") {
            // Slot 999 is still handed out and leaves nextSlot at 1000, so the error comes only
            // when another file follows.
            if (nextSlot > 999) return fail("no slot left for '" + arg + "' (slots are 0..999)");
            Step step;
            step.path = arg;
            step.slot = static_cast<int32_t>(nextSlot++);
            // A copy, so options further along the line cannot change a file already queued.
            step.settings = settings;
            result.steps.push_back(step);
            continue;
        }
        if (arg == "--") {
            filesOnly = true;
            continue;
        }
        // Returns at once, so later arguments are not checked and no FILE is required; a mistake
        // before it has already been returned as an error.
        if (arg == "--help" || arg == "-h") {
            result.help = true;
            return result;
        }
        if (arg == "--boxes") {
            result.boxes = true;
            continue;
        }
        // These match the whole argument, so "--utf8=1" falls through and is reported as an
        // unknown option.
        if (arg == "--ansi" || arg == "--utf8" || arg == "--memory" || arg == "--stream") {
            settings.loader = arg == "--ansi"     ? Settings::Loader::kAnsi
                              : arg == "--utf8"   ? Settings::Loader::kUtf8
                              : arg == "--stream" ? Settings::Loader::kStream
                                                  : Settings::Loader::kMemory;
            continue;
        }
        if (arg == "--positional" || arg == "--voice" || arg == "--once") {
            if (arg == "--once") {
                // Both fields are reset, leaving the same state as --loop 0.
                settings.loopSeconds = 0;
                settings.seamless = false;
            } else
                settings.mode = arg == "--voice" ? 1 : 0;
            continue;
        }

        // Options with a value: "--name value" or "--name=value".
        std::string value;
        // Splits at the first '=', so "--pan=-5000" becomes the name "--pan" and the value
        // "-5000".
        const size_t equals = arg.find('=');
        if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // Checked before a value is fetched, so a misspelt last option is called unknown rather
        // than lacking a value. A name added here also needs its own branch below, or the final
        // else would turn it into a cut step.
        const bool known = arg == "--mode" || arg == "--slot" || arg == "--pan" || arg == "--volume" ||
                           arg == "--frequency" || arg == "--cut" || arg == "--loop" || arg == "--seamless" ||
                           arg == "--fade-in" || arg == "--fade-out";
        // Quotes argv[i] because arg has lost anything from '=' on.
        if (!known) return fail("unknown option '" + std::string(argv[i]) + "'");
        if (equals == std::string::npos) {
            if (i + 1 >= argc) return fail("option '" + arg + "' needs a value");
            // The next argument is taken whatever it looks like, since a value may be negative:
            // "--pan -5000" works. Advancing i keeps the loop from reading it again as a file or
            // option.
            value = argv[++i];
        }
        const std::string bad = "bad value '" + value + "' for " + arg;

        long long number = 0;
        if (arg == "--frequency") {
            if (!ParseFrequencies(value, settings.frequencies)) return fail(bad + " (hertz, 0..4294967295)");
        } else if (arg == "--loop" || arg == "--seamless") {
            char *end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // The range test is written as a negated "inside" check so that "nan", which strtod
            // accepts and which fails every comparison, is refused too.
            if (value.empty() || *end != '\0' || !(seconds >= 0 && seconds <= 3600)) return fail(bad + " (0..3600)");
            settings.loopSeconds = seconds;
            // The last of --loop and --seamless wins, and --seamless 0 means play once.
            settings.seamless = arg == "--seamless" && seconds > 0;
        } else if ((arg == "--pan" || arg == "--volume") && value == "none") {
            (arg == "--pan" ? settings.pan : settings.volume).reset();
        } else if (arg == "--fade-in" || arg == "--fade-out") {
            // The upper limit is one hour, the same as for --loop, and fits the uint32_t fields.
            if (!ParseInteger(value, 0, 3600000, number)) return fail(bad + " (milliseconds, 0..3600000)");
            (arg == "--fade-in" ? settings.fadeInMs : settings.fadeOutMs) = static_cast<uint32_t>(number);
        } else if (arg == "--slot") {
            if (!ParseInteger(value, 0, 999, number)) return fail(bad + " (0..999)");
            // Moves the counter for the files that follow: "--slot 5 a.wav b.wav" uses slots 5 and
            // 6. Going back to a slot already used is accepted.
            nextSlot = number;
        } else {
            // Checks only that the number fits int32_t, which makes the cast below lossless; --pan
            // 20000 therefore parses.
            if (!ParseInteger(value, kInt32Min, kInt32Max, number)) return fail(bad + " (a 32-bit integer)");
            const int32_t n = static_cast<int32_t>(number);
            if (arg == "--mode")
                settings.mode = n;
            else if (arg == "--pan")
                settings.pan = n;
            else if (arg == "--volume")
                settings.volume = n;
            else {
                // The cut becomes a step of its own, not a setting, because it has to happen at
                // its place between the files: later loads see it and earlier ones do not.
                Step step;
                step.kind = Step::Kind::kSetCut;
                step.cut = n;
                result.steps.push_back(step);
            }
        }
    }
    bool anyFile = false;
    // Counting steps would not do, as "--cut 30" alone yields a step but nothing to play.
    for (const Step &step : result.steps) anyFile |= step.kind == Step::Kind::kPlayFile;
    if (!anyFile) return fail("no FILE given");
    return result;
}

} // namespace orvo::play
