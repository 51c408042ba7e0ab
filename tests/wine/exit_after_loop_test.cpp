// One run of the exit test (exit_after_loop_test.sh): starts a thread, through the library or
// without it, and calls ExitProcess at once with kCleanExit. The script runs each case many
// times and counts the runs that ended any other way.
//
//   exit_after_loop.exe sound PATH   writes the test sound
//   exit_after_loop.exe CASE PATH    runs one case with that sound
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "library_binding.h"
#include "common/wav_writer.h"
#include "wine_test.h"

namespace {

constexpr UINT kCleanExit = 42;
constexpr UINT kSetupFailed = 3;
constexpr DWORD kSmallStack = 0x10000;

// A 16-bit mono PCM file of a short square wave.
bool WriteWav(const char *path) {
    return orvo::wav::WriteFile(path, orvo::wav::SquareWave16(22050, 2205, 25, 0x5000, -0x5000).Build());
}

[[noreturn]] void Exit() { ExitProcess(kCleanExit); }
[[noreturn]] void SetupFailed() { ExitProcess(kSetupFailed); }

// The host as reported: devices open on a hidden window, a sound loaded, one loop start or
// several, or a plain play (no worker).
[[noreturn]] void Library(const char *sound, int loops) {
    orvo_test::BoundLibrary lib;
    HWND window = orvo_test::HiddenWindow();
    if (!lib.Open() || !window) SetupFailed();
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (lib.LoadSoundDx(sound, 0, 0) != 0) SetupFailed();
    if (!loops && lib.PlaySoundDx(0) != 1) SetupFailed();
    for (int i = 0; i < loops; ++i)
        if (lib.PlaySoundLoopDx(0) != 1) SetupFailed();
    Exit();
}

// Without a window no device opens and no sound thread runs: the loops' worker (on an empty
// slot) is the process's only other thread, as in the control cases.
[[noreturn]] void LibraryWithoutDevice() {
    orvo_test::BoundLibrary lib;
    if (!lib.Open()) SetupFailed();
    lib.InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    if (lib.PlaySoundLoopDx(0) != 1) SetupFailed();
    Exit();
}

// The control DLL (exit_control_dll.cpp) starts the thread.
[[noreturn]] void ControlDll(DWORD stackReserve, DWORD detachWorkMs) {
    HMODULE dll = LoadLibraryA("exit_control.dll");
    if (!dll) SetupFailed();
    auto start =
        reinterpret_cast<int(__cdecl *)(DWORD)>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "StartSleeper")));
    auto work =
        reinterpret_cast<void(__cdecl *)(DWORD)>(reinterpret_cast<void (*)()>(GetProcAddress(dll, "SetDetachWork")));
    if (!start || !work) SetupFailed();
    work(detachWorkMs);
    if (!start(stackReserve)) SetupFailed();
    Exit();
}

volatile LONG g_started = 0;

DWORD WINAPI ExeSleeper(LPVOID) {
    InterlockedExchange(&g_started, 1);
    for (;;) Sleep(10);
}

enum class Start { AtOnce, Suspended, AwaitRoutine };

// The thread routine in the exe itself.
[[noreturn]] void ControlExe(DWORD stackReserve, Start start) {
    DWORD flags = stackReserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
    if (start == Start::Suspended) flags |= CREATE_SUSPENDED;
    HANDLE thread = CreateThread(nullptr, stackReserve, ExeSleeper, nullptr, flags, nullptr);
    if (!thread) SetupFailed();
    if (start == Start::Suspended) ResumeThread(thread);
    if (start == Start::AwaitRoutine)
        while (!g_started) Sleep(0);
    Exit();
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    const std::string name = argv[1];
    const char *sound = argv[2];
    if (name == "sound") return WriteWav(sound) ? 0 : 1;
    if (name == "library-loop") Library(sound, 1);
    if (name == "library-loops") Library(sound, 16);
    if (name == "library-play") Library(sound, 0);
    if (name == "library-bare") LibraryWithoutDevice();
    if (name == "dll") ControlDll(0, 0);
    if (name == "dll-small") ControlDll(kSmallStack, 0);
    if (name == "dll-work") ControlDll(0, 20);
    if (name == "exe") ControlExe(0, Start::AtOnce);
    if (name == "exe-small") ControlExe(kSmallStack, Start::AtOnce);
    if (name == "exe-suspended") ControlExe(kSmallStack, Start::Suspended);
    if (name == "exe-started") ControlExe(0, Start::AwaitRoutine);
    return 2;
}
