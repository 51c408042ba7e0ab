// One run of the exit test (exit_after_loop_test.sh, and exit_runs.sh for thousands of runs):
// starts a thread, through the library or without it, and calls ExitProcess at once with
// kCleanExit; or plays and stops sounds, through the library or on DirectSound alone, and
// returns kCleanExit from main. The scripts run each case many times and count the runs that
// ended any other way.
//
//   exit_after_loop.exe sound PATH   writes the test sound
//   exit_after_loop.exe CASE PATH    runs one case with that sound
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <cstdint>
#include <cstdio>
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

// A host that plays and stops sounds, checks them, prints its last line and returns from
// main (the C runtime's exit then calls ExitProcess with kCleanExit). Whole loads in both
// modes; with `worker`, a stream, a loop and a fade too, so that the library's worker runs
// until the exit; with `unload`, FreeLibrary before the last line.
int LibraryPlayStop(const char *sound, bool worker, bool unload) {
    orvo_test::BoundLibrary lib;
    HWND window = orvo_test::HiddenWindow();
    if (!lib.Open() || !window) return kSetupFailed;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    bool ok = lib.LoadSoundDx(sound, 0, 0) == 0 && lib.LoadSoundDx(sound, 1, 1) == 0;
    if (worker) ok = ok && lib.LoadStreamDx(sound, 2, 1) == 0;
    ok = ok && lib.PlaySoundDx(0) == 1 && lib.PlaySoundDx(1) == 1;
    if (worker)
        ok = ok && lib.PlaySoundDx(2) == 1 && lib.PlaySoundLoopDx(0) == 1 && lib.PlayFadeDx(1, -2000, 300, 0) == 1;
    ok = ok && lib.PlayGetStatusDx(0) == 1 && lib.PlayGetStatusDx(1) == 1;
    Sleep(20);
    if (worker) lib.PlayStopLoopDx(0);
    for (int slot = 0; slot < 3; ++slot) lib.PlayStopDx(slot);
    ok = ok && lib.PlayGetStatusDx(0) == 0 && lib.PlayGetStatusDx(1) == 0 && lib.PlayGetStatusDx(2) == 0;
    if (!ok || (unload && !FreeLibrary(lib.dll))) return kSetupFailed;
    std::printf("played and stopped\n");
    std::fflush(stdout);
    return kCleanExit;
}

DWORD WINAPI ReleaseDevice(LPVOID device) { return static_cast<IDirectSound8 *>(device)->Release(); }

enum class Release { AtExit, Here, OnThread };

// The same host without the library: DirectSound's own calls on the same window, a device,
// its primary buffer and two secondary buffers played and stopped; then left to the exit as
// the library leaves them at a process exit, or released (the buffers, then the device) here
// or, as the library's FreeLibrary does, on a thread of their own that is still at work when
// the process exits.
int DirectSoundPlayStop(Release release) {
    HWND window = orvo_test::HiddenWindow();
    IDirectSound8 *device = nullptr;
    if (!window || FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) ||
        FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY)))
        return kSetupFailed;
    DSBUFFERDESC primaryDesc{};
    primaryDesc.dwSize = sizeof primaryDesc;
    primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
    IDirectSoundBuffer *primary = nullptr;
    if (FAILED(device->CreateSoundBuffer(&primaryDesc, &primary, nullptr))) return kSetupFailed;
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = 4410 * 2;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer *buffers[2] = {};
    for (IDirectSoundBuffer *&buffer : buffers) {
        void *bytes = nullptr;
        DWORD size = 0;
        if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr)) ||
            FAILED(buffer->Lock(0, 0, &bytes, &size, nullptr, nullptr, DSBLOCK_ENTIREBUFFER)))
            return kSetupFailed;
        auto *samples = static_cast<int16_t *>(bytes);
        for (DWORD i = 0; i < size / 2; ++i) samples[i] = (i / 25) % 2 ? 0x3000 : -0x3000;
        buffer->Unlock(bytes, size, nullptr, 0);
        if (FAILED(buffer->Play(0, 0, 0))) return kSetupFailed;
    }
    Sleep(20);
    bool ok = true;
    for (IDirectSoundBuffer *buffer : buffers) {
        DWORD status = 0;
        ok = SUCCEEDED(buffer->Stop()) && SUCCEEDED(buffer->GetStatus(&status)) && !(status & DSBSTATUS_PLAYING) && ok;
    }
    if (!ok) return kSetupFailed;
    if (release != Release::AtExit) {
        for (IDirectSoundBuffer *buffer : buffers) buffer->Release();
        primary->Release();
        if (release == Release::Here) {
            device->Release();
        } else {
            HANDLE thread = CreateThread(nullptr, 0, ReleaseDevice, device, 0, nullptr);
            if (!thread) return kSetupFailed;
            CloseHandle(thread);
        }
    }
    std::printf("played and stopped\n");
    std::fflush(stdout);
    return kCleanExit;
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
    // Tells the judge that Wine started the program: a run that never got here failed in
    // Wine's start-up (seen once in thousands of runs on a crowded machine), not at its exit.
    std::printf("started\n");
    std::fflush(stdout);
    if (name == "library-loop") Library(sound, 1);
    if (name == "library-loops") Library(sound, 16);
    if (name == "library-play") Library(sound, 0);
    if (name == "library-bare") LibraryWithoutDevice();
    if (name == "library-play-stop") return LibraryPlayStop(sound, false, false);
    if (name == "library-play-stop-worker") return LibraryPlayStop(sound, true, false);
    if (name == "library-play-stop-unload") return LibraryPlayStop(sound, false, true);
    if (name == "library-play-stop-worker-unload") return LibraryPlayStop(sound, true, true);
    if (name == "dsound-play-stop") return DirectSoundPlayStop(Release::AtExit);
    if (name == "dsound-play-stop-release") return DirectSoundPlayStop(Release::Here);
    if (name == "dsound-play-stop-release-thread") return DirectSoundPlayStop(Release::OnThread);
    if (name == "dll") ControlDll(0, 0);
    if (name == "dll-small") ControlDll(kSmallStack, 0);
    if (name == "dll-work") ControlDll(0, 20);
    if (name == "exe") ControlExe(0, Start::AtOnce);
    if (name == "exe-small") ControlExe(kSmallStack, Start::AtOnce);
    if (name == "exe-suspended") ControlExe(kSmallStack, Start::Suspended);
    if (name == "exe-started") ControlExe(0, Start::AwaitRoutine);
    return 2;
}
