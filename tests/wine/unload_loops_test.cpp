// Loops on the real DLL under Wine's DirectSound and loader: a sound plays and ends, a loop
// replays it, and the library can be freed while loops run (also loops started just before
// FreeLibrary, and loops that are ending on their own) without a crash, a deadlock or a
// thread left behind; a process that exits with loops running exits cleanly.
#include "wine_test.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "OrvoSoundDx.h"
#include "library_binding.h"
#include "process_counts.h"
#include "wav_writer.h"

namespace {

const char kDll[] = "OrvoSoundDx.dll";

using Api = orvo_test::BoundLibrary;
using orvo_test::ThreadCount;

// A 16-bit mono PCM file of a square wave.
std::string WriteWav(const char *name, uint32_t rate, uint32_t samples) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_" + name;
    orvo::wav::WriteFile(path, orvo::wav::SquareWave16(rate, samples, 25, 0x5000, -0x5000).Build());
    return path;
}

// Status goes 1 while the sound plays and 0 after its length; a loop replays it.
void PlayAndLoop(HWND window, const std::string &sound) {
    Api api;
    if (!CHECK(api.Open())) return;
    api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(api.LoadSoundDx(sound.c_str(), 1, 0), 0);

    DWORD start = GetTickCount();
    CHECK_EQ(api.PlaySoundDx(1), 1);
    CHECK_EQ(api.PlayGetStatusDx(1), 1);
    CHECK(orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(1) == 0; }));
    DWORD length = GetTickCount() - start; // wall-clock length of one pass here
    if (length < 20) length = 20;

    CHECK_EQ(api.PlaySoundLoopDx(1), 1);
    CHECK(orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(1) == 1; }));
    start = GetTickCount();
    // Well past several passes it is still being replayed.
    CHECK(orvo_test::WaitUntil([&] { return GetTickCount() - start > 4 * length && api.PlayGetStatusDx(1) == 1; }));
    api.PlayStopDx(1); // silences only until the loop's next poll
    CHECK(orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(1) == 1; }));

    api.PlayStopLoopDx(1);
    CHECK_EQ(api.PlayGetStatusDx(1), 0);
    start = GetTickCount();
    CHECK(orvo_test::WaitUntil([&] { return GetTickCount() - start > 3 * length; }));
    CHECK_EQ(api.PlayGetStatusDx(1), 0);
    CHECK(FreeLibrary(api.dll));
}

// FreeLibrary with loops in every state: polling, started a moment before (a start returns
// once its thread runs, so these have not polled yet), and ending on their own.
// After each unload, the process's thread count must come back to the baseline: no loop
// thread is left running or parked. (Waiting for that before the next load also keeps the
// reload clear of the devices' own release, which finishes on a thread after the unload.)
void UnloadWithLoops(HWND window, const std::string &sound, int cycles, int baseline) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Api api;
        if (!CHECK(api.Open())) return;
        api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        for (int slot = 0; slot < 6; ++slot) CHECK_EQ(api.LoadSoundDx(sound.c_str(), slot, slot % 2), 0);
        for (int slot = 0; slot < 6; ++slot) api.PlaySoundLoopDx(slot);
        if (cycle % 2)
            CHECK(orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(0) == 1 && api.PlayGetStatusDx(1) == 1; }));
        if (cycle % 3 == 1) {
            // These leave their loops on their own at their next poll; the varying pause lets
            // some of them do so just as the unload begins.
            api.PlayStopLoopDx(0);
            api.PlayStopLoopDx(2);
            Sleep(static_cast<DWORD>(cycle * 7 % 13));
        }
        for (int slot = 0; slot < 6; ++slot) api.PlaySoundLoopDx(slot); // most have not run yet
        CHECK(FreeLibrary(api.dll));
        CHECK(GetModuleHandleA(kDll) == nullptr);
        if (baseline > 0 && !CHECK(orvo_test::WaitUntil([&] { return ThreadCount() <= baseline; }))) {
            std::printf("cycle %d: %d threads, baseline %d\n", cycle, ThreadCount(), baseline);
            return;
        }
    }
}

// A loop started while the caller holds the loader lock cannot start (a new thread needs
// that lock first): the start gives up waiting for it after its bound, and the unload ends
// the thread before it ever runs, without a deadlock and without leaving it behind.
void UnloadWithALoopThatNeverStarted(HWND window, const std::string &sound, int baseline) {
    using LockLoader = LONG(WINAPI *)(ULONG, ULONG *, ULONG_PTR *);
    using UnlockLoader = LONG(WINAPI *)(ULONG, ULONG_PTR);
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto lock = reinterpret_cast<LockLoader>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "LdrLockLoaderLock")));
    auto unlock =
        reinterpret_cast<UnlockLoader>(reinterpret_cast<void (*)()>(GetProcAddress(ntdll, "LdrUnlockLoaderLock")));
    Api api;
    if (!CHECK(lock && unlock && api.Open())) return;
    api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(api.LoadSoundDx(sound.c_str(), 0, 0), 0);
    ULONG_PTR cookie = 0;
    if (!CHECK_EQ(lock(0, nullptr, &cookie), 0)) return;
    const DWORD start = GetTickCount();
    CHECK_EQ(api.PlaySoundLoopDx(0), 1);
    const DWORD waited = GetTickCount() - start;
    CHECK(waited >= 500 && waited < 5000);
    if (waited < 500 || waited >= 5000) std::printf("the start waited %lu ms for its thread\n", waited);
    CHECK(FreeLibrary(api.dll));
    unlock(0, cookie);
    CHECK(GetModuleHandleA(kDll) == nullptr);
    if (!CHECK(orvo_test::WaitUntil([&] { return ThreadCount() <= baseline; })))
        std::printf("%d threads, baseline %d\n", ThreadCount(), baseline);
}

DWORD WINAPI LoadSomething(LPVOID) {
    HMODULE module = LoadLibraryA("version.dll");
    if (module) FreeLibrary(module);
    return module ? 1 : 0;
}

// The loader lock and thread start-up still work after the unloads.
void LoaderStillWorks() {
    HANDLE thread = CreateThread(nullptr, 0, LoadSomething, nullptr, 0, nullptr);
    CHECK(thread != nullptr);
    if (!thread) return;
    CHECK_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CHECK_EQ(code, 1u);
    CloseHandle(thread);
}

// Child mode: exits the process with loops running and the library loaded.
int ExitWithLoops(const std::string &sound) {
    HWND window = orvo_test::HiddenWindow();
    Api api;
    if (!api.Open()) return 2;
    api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    for (int slot = 0; slot < 4; ++slot) api.LoadSoundDx(sound.c_str(), slot, slot % 2);
    for (int slot = 0; slot < 4; ++slot) api.PlaySoundLoopDx(slot);
    orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(0) == 1; });
    for (int slot = 0; slot < 4; ++slot) api.PlaySoundLoopDx(slot);
    return 0;
}

void ProcessExitWithLoops() { CHECK_EQ(orvo_test::RunSelf("exit-with-loops", 30000), 0L); }

} // namespace

int main(int argc, char **argv) {
    std::string sound = WriteWav("orvo_unload_loops.wav", 22050, 4410); // 0.2 s
    if (argc > 1 && std::strcmp(argv[1], "exit-with-loops") == 0) return ExitWithLoops(sound);

    HWND window = orvo_test::HiddenWindow();
    CHECK(window != nullptr);
    std::printf("play and loop\n");
    PlayAndLoop(window, sound);
    std::printf("unload with loops\n");

    // One cycle first lets Wine start whatever helper threads it keeps; the baseline is the
    // count once it has stayed the same for a while.
    UnloadWithLoops(window, sound, 1, 0);
    const int baseline = orvo_test::SettledCount(ThreadCount);
    UnloadWithLoops(window, sound, 30, baseline);
    UnloadWithALoopThatNeverStarted(window, sound, baseline);
    LoaderStillWorks();
    std::printf("process exit with loops\n");
    ProcessExitWithLoops();

    DeleteFileA(sound.c_str());
    return orvo_test::Finish();
}
