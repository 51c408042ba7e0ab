// orvo-play: a small host of OrvoSoundDx.dll, linked against its import library and public
// header like any other host. Plays sound files (WAV; with the later loaders Ogg Vorbis, Ogg
// Opus and FLAC too) and prints every library call with its result.
#include <windows.h>

#include <shellapi.h>

#include <io.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "common/hidden_window.h"
#include "options.h"

namespace {

using orvo::play::Step;

// After the last sound has ended, the output device still holds what it was given last;
// waiting this long lets it play out before the process closes the devices.
constexpr DWORD kDrainMilliseconds = 300;
constexpr DWORD kPollMilliseconds = 10;
constexpr DWORD kLongestPlayMilliseconds = 10 * 60 * 1000;

bool g_failed = false;
const bool g_console = _isatty(_fileno(stdout)) != 0;

void Say(const char *format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stdout, format, args);
    va_end(args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string LoadResultText(int result) {
    if (result == 0) return "0 (S_OK)";
    if (result == -1) return "-1 (refused: library not enabled)";
    if (static_cast<unsigned>(result) == 0x80004005u) return "0x80004005 (E_FAIL)";
    char text[32];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

const char *PlayResultText(int result) {
    switch (result) {
    case 1: return "1 (playing)";
    case 0: return "0 (not played: empty slot or no device for its mode)";
    case -1: return "-1 (refused: library not enabled)";
    default: return "unexpected";
    }
}

// What each of the library's messages means, by its number.
const char *MessageMeaning(int message) {
    switch (message) {
    case ORVOSOUNDDX_MESSAGE_COOPERATIVE_LEVEL_FAILED: return "setting the cooperative level failed";
    case ORVOSOUNDDX_MESSAGE_NOT_WAVE_FILE: return "this is not a WAV file";
    case ORVOSOUNDDX_MESSAGE_FMT_CHUNK_NOT_FOUND: return "fmt chunk not found";
    case ORVOSOUNDDX_MESSAGE_FORMAT_READ_FAILED: return "reading the WAV format failed";
    case ORVOSOUNDDX_MESSAGE_LINEAR_PCM_EXPECTED: return "linear PCM format is expected";
    case ORVOSOUNDDX_MESSAGE_MONO_REQUIRED: return "the sound must be mono in positional mode";
    case ORVOSOUNDDX_MESSAGE_DATA_CHUNK_NOT_FOUND: return "data chunk not found";
    case ORVOSOUNDDX_MESSAGE_NO_SOUND_BUFFER8: return "cannot obtain IDirectSoundBuffer8";
    case ORVOSOUNDDX_MESSAGE_NO_3D_BUFFER8: return "cannot obtain IDirectSound3DBuffer8";
    case ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE: return "the file cannot be opened";
    case ORVOSOUNDDX_MESSAGE_FORMAT_NOT_DECODED: return "this format is not supported";
    case ORVOSOUNDDX_MESSAGE_DATA_DAMAGED: return "the data is damaged";
    case ORVOSOUNDDX_MESSAGE_SOUND_TOO_LARGE: return "the sound is too large";
    default: return "unknown message";
    }
}

// The library's texts are code page 932 bytes; a terminal wants UTF-8, and paths are kept in
// UTF-8 from the command line on.
std::string Utf8From(UINT codePage, const char *text) {
    const int wide = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (wide <= 0) return text;
    std::wstring utf16(static_cast<size_t>(wide), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &utf16[0], wide);
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return text;
    std::string utf8(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), -1, &utf8[0], bytes, nullptr, nullptr);
    utf8.resize(static_cast<size_t>(bytes) - 1); // without the NUL
    return utf8;
}

std::string Utf8FromCodePage932(const char *text) { return Utf8From(932, text); }

std::wstring WideFromUtf8(const std::string &text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    if (units <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], units);
    wide.resize(static_cast<size_t>(units) - 1);
    return wide;
}

std::string MultiByteFromWide(UINT codePage, const wchar_t *wide) {
    const int bytes = WideCharToMultiByte(codePage, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return std::string();
    std::string text(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(codePage, 0, wide, -1, &text[0], bytes, nullptr, nullptr);
    text.resize(static_cast<size_t>(bytes) - 1);
    return text;
}

// The name as LoadSoundDx takes it: in the ANSI code page (characters it lacks become '?').
std::string AnsiFromUtf8(const std::string &path) { return MultiByteFromWide(CP_ACP, WideFromUtf8(path).c_str()); }

std::FILE *OpenForReading(const std::string &path) { return _wfopen(WideFromUtf8(path).c_str(), L"rb"); }

// The whole file, for LoadSoundMemoryDx; false when it cannot be read.
bool ReadWholeFile(const std::string &path, std::string &bytes) {
    std::FILE *file = OpenForReading(path);
    if (!file) return false;
    bytes.clear();
    char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Set by the message handler, so that a failed load knows whether the library said why.
bool g_messageShown = false;

// Receives the library's messages instead of its boxes, so that a run without anyone to
// close a box goes on; the load that showed the message then fails and says so itself.
void ORVOSOUNDDX_API PrintMessage(void *, int message, const char *text, const char *caption) {
    std::string line = "orvo-play: library message " + std::to_string(message) + ": " + Utf8FromCodePage932(text) +
                       " (" + MessageMeaning(message) + ")";
    if (caption && *caption) line += ", caption \"" + Utf8FromCodePage932(caption) + "\"";
    g_messageShown = true;
    std::fflush(stdout); // keep the order of the two streams on a shared terminal
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Says plainly when InitSoundDx opened no device, since every load then fails with E_FAIL
// without a message, just as for a bad file.
void ReportDevices(HWND window) {
    const int positional = GetDeviceStatusDx(0);
    const int voice = GetDeviceStatusDx(1);
    Say("GetDeviceStatusDx(0) = %d, GetDeviceStatusDx(1) = %d", positional, voice);
    const char *why =
        window ? "DirectSound could not open the default output (no sound device?)" : "InitSoundDx had no window";
    if (!positional && !voice)
        Say("  no output device: %s; every load will fail with E_FAIL", why);
    else if (!voice)
        Say("  no voice device: %s; voice-mode loads will fail with E_FAIL", why);
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Never shown: DirectSound only needs a window to bind its cooperative level to.
HWND CreateHiddenWindow() { return orvo::HiddenWindow("orvo-play"); }

// The sound's own length from its WAV header (data bytes over bytes per second), so that
// what is printed does not depend on how fast the output runs (Wine's captured output runs
// faster than real time); negative when the file does not say.
double SoundSeconds(const std::string &path) {
    std::FILE *file = OpenForReading(path);
    if (!file) return -1;
    auto u32 = [](const unsigned char *b) {
        return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
               static_cast<uint32_t>(b[3]) << 24;
    };
    unsigned char header[12];
    double seconds = -1;
    uint32_t bytesPerSecond = 0;
    if (std::fread(header, 1, 12, file) == 12 && std::memcmp(header, "RIFF", 4) == 0) {
        unsigned char chunk[8];
        while (std::fread(chunk, 1, 8, file) == 8) {
            const uint32_t size = u32(chunk + 4);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 12) {
                unsigned char format[12];
                if (std::fread(format, 1, 12, file) != 12) break;
                bytesPerSecond = u32(format + 8);
                if (std::fseek(file, static_cast<long>(size - 12 + (size & 1)), SEEK_CUR) != 0) break;
            } else if (std::memcmp(chunk, "data", 4) == 0) {
                if (bytesPerSecond) seconds = static_cast<double>(size) / bytesPerSecond;
                break;
            } else if (std::fseek(file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
                break;
            }
        }
    }
    std::fclose(file);
    return seconds;
}

std::string SoundLength(const std::string &path) {
    const double seconds = SoundSeconds(path);
    if (seconds < 0) return "";
    char text[48];
    std::snprintf(text, sizeof text, ", a %.2f s sound", seconds);
    return text;
}

// Starts the fade out once the slot is that close to its end: of the sound, by its position
// and length, or of the loop's time; true once it has started.
bool FadeOutWhenDue(const Step &step, DWORD loopMilliseconds, DWORD elapsed) {
    const DWORD fadeOut = step.settings.fadeOutMs;
    if (loopMilliseconds > 0) {
        if (elapsed + fadeOut < loopMilliseconds) return false;
    } else {
        const int position = GetPositionDx(step.slot), length = GetLengthDx(step.slot);
        if (position < 0 || length < 0 || position + static_cast<int64_t>(fadeOut) < length) return false;
    }
    const int faded = PlayFadeDx(step.slot, -10000, fadeOut, 1);
    if (g_console) std::printf("\r%79s\r", "");
    Say("PlayFadeDx(%d, -10000, %u, 1) = %d", step.slot, static_cast<unsigned>(fadeOut), faded);
    if (faded != 1) g_failed = true;
    return true;
}

// Shows the position line while the slot plays, until its sound has ended or, for a loop,
// until loopMilliseconds have passed (or its fade out has stopped it); fades it out when due.
void Follow(const Step &step, DWORD loopMilliseconds) {
    const bool loop = loopMilliseconds > 0;
    const char *what = loop ? "looping" : "playing";
    const std::string shown = step.path;
    const DWORD start = GetTickCount();
    DWORD lastShown = 0;
    unsigned polls = 0;
    bool fadingOut = step.settings.fadeOutMs == 0;
    const int lengthMs = GetLengthDx(step.slot);
    for (bool first = true;; first = false) {
        const DWORD elapsed = GetTickCount() - start;
        if (!fadingOut) fadingOut = FadeOutWhenDue(step, loopMilliseconds, elapsed);
        if (loop) {
            if (elapsed >= loopMilliseconds) break;
        } else {
            ++polls;
            if (PlayGetStatusDx(step.slot) != 1) break;
            if (elapsed >= kLongestPlayMilliseconds) {
                Say("  slot %d still reports playing after %u s; giving up", step.slot, elapsed / 1000);
                g_failed = true;
                break;
            }
        }
        // On a console the line is redrawn in place; elsewhere one line a second.
        if (first || elapsed - lastShown >= (g_console ? 100u : 1000u)) {
            const int position = GetPositionDx(step.slot);
            if (g_console) {
                std::printf("\r  slot %d %s %s at %d of %d ms (%.1f s) ", step.slot, what, shown.c_str(), position,
                            lengthMs, elapsed / 1000.0);
                std::fflush(stdout);
            } else {
                Say("  slot %d at %d ms of %d ms (GetPositionDx, GetLengthDx)", step.slot, position, lengthMs);
            }
            lastShown = elapsed;
        }
        PumpMessages();
        Sleep(kPollMilliseconds);
    }
    const double seconds = (GetTickCount() - start) / 1000.0;
    if (g_console) std::printf("\r%79s\r", ""); // the progress line gives way to the summary
    const std::string length = SoundLength(step.path);
    if (loop) {
        Say("  slot %d looped %s%s, for %.1f s of wall-clock time", step.slot, shown.c_str(), length.c_str(), seconds);
    } else {
        Say("  slot %d played %s%s; PlayGetStatusDx asked %u times over %.2f s of wall-clock time", step.slot,
            shown.c_str(), length.c_str(), polls, seconds);
    }
}

// True when the slot plays at some poll within a few loop polls: its loop goes on.
bool StillLooping(int slot) {
    for (int i = 0; i < 10; ++i) {
        if (PlayGetStatusDx(slot) == 1) return true;
        Sleep(kPollMilliseconds);
    }
    return false;
}

// Why a load failed, in words: the library gives E_FAIL without a message for a file it
// cannot open and for a slot mode without a device, so those are found out here.
std::string LoadFailureReason(const std::string &path, int mode, bool messageShown) {
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "no such file (or it cannot be opened)";
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return "a folder, not a file";
    if (mode == 0 || mode == 1) {
        if (!GetDeviceStatusDx(mode)) return "no output device for slot mode " + std::to_string(mode);
    } else {
        return "slot mode " + std::to_string(mode) + " is neither 0 (positional) nor 1 (voice)";
    }
    if (messageShown) return "the library's message above";
    std::FILE *file = OpenForReading(path);
    if (!file) return "the file cannot be read";
    unsigned char head[12] = {};
    const size_t got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (got == 0) return "the file is empty";
    if (got < sizeof head || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return "not a WAV file";
    return "a WAV file the library or DirectSound does not take (a data chunk of 1 byte or less, a voice sound "
           "trimmed to almost nothing, or a format the device refuses)";
}

void PlayFile(const Step &step) {
    const auto &s = step.settings;
    const int slot = step.slot;
    g_messageShown = false;
    const std::string &shown = step.path;
    int loaded;
    using Loader = orvo::play::Settings::Loader;
    if (s.loader == Loader::kMemory) {
        std::string bytes;
        if (!ReadWholeFile(step.path, bytes)) {
            Say("  not loaded: %s cannot be read", shown.c_str());
            g_failed = true;
            return;
        }
        loaded = LoadSoundMemoryDx(bytes.data(), bytes.size(), slot, s.mode);
        Say("LoadSoundMemoryDx(<%zu bytes of \"%s\">, %zu, %d, %d) = %s", bytes.size(), shown.c_str(), bytes.size(),
            slot, s.mode, LoadResultText(loaded).c_str());
    } else if (s.loader == Loader::kStream) {
        loaded = LoadStreamDx(step.path.c_str(), slot, s.mode);
        Say("LoadStreamDx(\"%s\", %d, %d) = %s", shown.c_str(), slot, s.mode, LoadResultText(loaded).c_str());
    } else if (s.loader == Loader::kUtf8) {
        loaded = LoadSoundFileDx(step.path.c_str(), slot, s.mode);
        Say("LoadSoundFileDx(\"%s\", %d, %d) = %s", shown.c_str(), slot, s.mode, LoadResultText(loaded).c_str());
    } else {
        loaded = LoadSoundDx(AnsiFromUtf8(step.path).c_str(), slot, s.mode);
        Say("LoadSoundDx(\"%s\", %d, %d) = %s", shown.c_str(), slot, s.mode, LoadResultText(loaded).c_str());
    }
    if (loaded != 0) {
        if (loaded != -1) Say("  not loaded: %s", LoadFailureReason(step.path, s.mode, g_messageShown).c_str());
        g_failed = true;
        return;
    }
    if (s.pan) {
        PlayPanDx(slot, *s.pan);
        Say("PlayPanDx(%d, %d)", slot, *s.pan);
    }
    if (s.volume) {
        PlayVolumeDx(slot, *s.volume);
        Say("PlayVolumeDx(%d, %d)", slot, *s.volume);
    }
    for (uint32_t hertz : s.frequencies) {
        PlayPitchDx(slot, hertz);
        Say("PlayPitchDx(%d, %u)", slot, hertz);
    }
    // From silence, to the volume chosen (or full) once play has started.
    if (s.fadeInMs > 0) {
        PlayVolumeDx(slot, -10000);
        Say("PlayVolumeDx(%d, -10000)", slot);
    }
    const auto fadeIn = [&] {
        if (s.fadeInMs == 0) return;
        const int target = s.volume ? *s.volume : 0;
        const int faded = PlayFadeDx(slot, target, s.fadeInMs, 0);
        Say("PlayFadeDx(%d, %d, %u, 0) = %d", slot, target, static_cast<unsigned>(s.fadeInMs), faded);
        if (faded != 1) g_failed = true;
    };
    if (s.loopSeconds <= 0) {
        const int played = PlaySoundDx(slot);
        Say("PlaySoundDx(%d) = %s", slot, PlayResultText(played));
        if (played == 1) {
            fadeIn();
            Follow(step, 0);
        } else {
            g_failed = true;
        }
        return;
    }
    const int looped = s.seamless ? PlaySoundLoopSeamlessDx(slot) : PlaySoundLoopDx(slot);
    if (s.seamless)
        Say("PlaySoundLoopSeamlessDx(%d) = %s", slot, PlayResultText(looped));
    else
        Say("PlaySoundLoopDx(%d) = %d", slot, looped);
    if (looped != 1) {
        g_failed = true;
        return;
    }
    fadeIn();
    const DWORD loopMilliseconds = static_cast<DWORD>(s.loopSeconds * 1000);
    Follow(step, loopMilliseconds ? loopMilliseconds : 1); // a loop of under a millisecond still loops
    PlayStopLoopDx(slot);
    Say("PlayStopLoopDx(%d)", slot);
    if (s.seamless && StillLooping(slot)) {
        // No thread to end here: the sound itself loops, and a stop ends it.
        Say("  slot %d is a voice slot above 0 and keeps its loop; stopping it", slot);
        PlayStopDx(slot);
        Say("PlayStopDx(%d)", slot);
    } else if (StillLooping(slot)) {
        Say("  slot %d is a voice slot above 0 and keeps its loop; ending every loop", slot);
        PlayClearDx();
        Say("PlayClearDx()");
    }
}

} // namespace

int main() {
    // The arguments as the system holds them, in UTF-16, so that any file name reaches the
    // loaders that take UTF-8; the C runtime's argv has them in the ANSI code page only.
    int count = 0;
    LPWSTR *wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 0; wide && i < count; ++i) arguments.push_back(MultiByteFromWide(CP_UTF8, wide[i]));
    if (wide) LocalFree(wide);
    std::vector<const char *> argv;
    for (const std::string &argument : arguments) argv.push_back(argument.c_str());
    const orvo::play::CommandLine commandLine =
        orvo::play::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
    if (commandLine.help) {
        std::fputs(orvo::play::kHelpText, stdout);
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "orvo-play: %s\nTry 'orvo-play --help' for the options.\n", commandLine.error.c_str());
        return 2;
    }

    SetConsoleOutputCP(CP_UTF8); // what is printed is UTF-8
    if (!commandLine.boxes) {
        SetMessageHandlerDx(PrintMessage, nullptr);
        Say("SetMessageHandlerDx(messages to standard error)");
    }
    HWND window = CreateHiddenWindow();
    if (!window) Say("CreateWindowExA failed (no display?): InitSoundDx gets no window and opens no device");
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    Say("InitSoundDx(%p, 0x%08X)", static_cast<void *>(window), static_cast<unsigned>(ORVOSOUNDDX_CALLER_CODE));
    ReportDevices(window);

    for (const Step &step : commandLine.steps) {
        if (step.kind == Step::Kind::kSetCut) {
            SetCutVoice(step.cut);
            Say("SetCutVoice(%d)", step.cut);
        } else {
            PlayFile(step);
        }
    }
    Sleep(kDrainMilliseconds);
    if (window) DestroyWindow(window);
    return g_failed ? 1 : 0;
}
