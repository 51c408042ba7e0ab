// orvo-play: a small host of OrvoSoundDx.dll, linked against its import library and public
// header like any other host. Plays WAV files and prints every library call with its result.
#include <windows.h>

#include <io.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "OrvoSoundDx.h"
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

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

HWND CreateHiddenWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OrvoPlayWindow";
    RegisterClassA(&windowClass);
    // Never shown: DirectSound only needs a window to bind its cooperative level to.
    return CreateWindowExA(0, windowClass.lpszClassName, "orvo-play", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 320, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// Shows the progress line while the slot plays, until its sound has ended or, for a loop,
// until loopMilliseconds have passed.
void Follow(const Step &step, DWORD loopMilliseconds) {
    const bool loop = loopMilliseconds > 0;
    const char *what = loop ? "looping" : "playing";
    const DWORD start = GetTickCount();
    DWORD lastShown = 0;
    unsigned polls = 0;
    while (true) {
        const DWORD elapsed = GetTickCount() - start;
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
        if (g_console && elapsed - lastShown >= 100) {
            std::printf("\r  slot %d %s %s %.1f s ", step.slot, what, step.path.c_str(), elapsed / 1000.0);
            std::fflush(stdout);
            lastShown = elapsed;
        }
        PumpMessages();
        Sleep(kPollMilliseconds);
    }
    const double seconds = (GetTickCount() - start) / 1000.0;
    if (g_console) std::printf("\r%79s\r", ""); // the progress line gives way to the summary
    if (loop) Say("  slot %d looped %s for %.1f s", step.slot, step.path.c_str(), seconds);
    else Say("  slot %d played %s: %.2f s, PlayGetStatusDx asked %u times", step.slot, step.path.c_str(), seconds, polls);
}

// True when the slot plays at some poll within a few loop polls: its loop goes on.
bool StillLooping(int slot) {
    for (int i = 0; i < 10; ++i) {
        if (PlayGetStatusDx(slot) == 1) return true;
        Sleep(kPollMilliseconds);
    }
    return false;
}

void PlayFile(const Step &step) {
    const auto &s = step.settings;
    const int slot = step.slot;
    const int loaded = LoadSoundDx(step.path.c_str(), slot, s.mode);
    Say("LoadSoundDx(\"%s\", %d, %d) = %s", step.path.c_str(), slot, s.mode, LoadResultText(loaded).c_str());
    if (loaded != 0) {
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
    if (s.loopSeconds <= 0) {
        const int played = PlaySoundDx(slot);
        Say("PlaySoundDx(%d) = %s", slot, PlayResultText(played));
        if (played == 1) Follow(step, 0);
        else g_failed = true;
        return;
    }
    const int looped = PlaySoundLoopDx(slot);
    Say("PlaySoundLoopDx(%d) = %d", slot, looped);
    if (looped != 1) {
        g_failed = true;
        return;
    }
    const DWORD loopMilliseconds = static_cast<DWORD>(s.loopSeconds * 1000);
    Follow(step, loopMilliseconds ? loopMilliseconds : 1); // a loop of under a millisecond still loops
    PlayStopLoopDx(slot);
    Say("PlayStopLoopDx(%d)", slot);
    if (StillLooping(slot)) {
        Say("  slot %d is a voice slot above 0 and keeps its loop; ending every loop", slot);
        PlayClearDx();
        Say("PlayClearDx()");
    }
}

} // namespace

int main(int argc, char **argv) {
    const orvo::play::CommandLine commandLine = orvo::play::ParseCommandLine(argc, argv);
    if (commandLine.help) {
        std::fputs(orvo::play::kHelpText, stdout);
        return 0;
    }
    if (!commandLine.error.empty()) {
        std::fprintf(stderr, "orvo-play: %s\nTry 'orvo-play --help' for the options.\n", commandLine.error.c_str());
        return 2;
    }

    HWND window = CreateHiddenWindow();
    if (!window) Say("CreateWindowExA failed (no display?): InitSoundDx gets no window and opens no device");
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    Say("InitSoundDx(%p, 0x%08X)", static_cast<void *>(window), static_cast<unsigned>(ORVOSOUNDDX_CALLER_CODE));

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
