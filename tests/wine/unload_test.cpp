// Unloading and reloading the real DLL under Wine, in one table of scenarios: with loops in
// every state (polling, created a moment before, ending on their own, never started) the
// library frees without a crash, a deadlock or a thread left behind, and the loader still
// works; the loops are heard to stop and a reloaded copy plays again; hundreds of reloads
// leave the thread and handle counts where they were, and no copy opens a device while an
// earlier copy's are still being released; what one copy hands to the next stays inside the
// process (a child started after an unload finds nothing of it); and a process that exits
// with loops running exits cleanly with its own exit code.
#include "wine_test.h"

#include <mmsystem.h>
#include <dsound.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "common/sounds.h"
#include "library_binding.h"
#include "process_counts.h"
#include "sound_capture.h"
#include "common/temp_tone.h"

const char kDll[] = "OrvoSoundDx.dll";

// Loops in every state at unload, judged by the thread count and the loader.
namespace loops {

using Api = orvo_test::BoundLibrary;
using orvo_test::ThreadCount;

// A 16-bit mono PCM file of a square wave.
std::string WriteWav(const char *name, uint32_t rate, uint32_t samples) {
    return orvo::wav::WriteTempTone(name, {rate, samples, 25, 0x5000});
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

// FreeLibrary with loops in every state: polling, started a moment before (these have not
// polled yet), and ending on their own, with the worker polling, just started, or leaving.
// After each unload, the process's thread count must come back to the baseline: no thread of
// the library is left running or parked. (Waiting for that before the next load also keeps the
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

// The first loop start while the caller holds the loader lock cannot start the worker (a new
// thread needs that lock first): the start gives up waiting for it after its bound, and the
// unload ends the thread before it ever runs, without a deadlock and without leaving it behind.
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

} // namespace loops

// The loops heard to stop at unload, and a reloaded copy heard to play.
namespace heard {

using Library = orvo_test::BoundLibrary;

DWORD WINAPI FreeOnThread(void *module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 1 : 0; }

constexpr double kLoopHz = 500, kReplayHz = 1500;

std::string WriteTone(const char *name, double hertz) {
    const std::string tone = orvo_test::SoundPath(name);
    orvo_test::WriteTone(tone, hertz, 0.05, 44100);
    return tone;
}

// Loads the tone into slots 0 to 3, two in each mode, and loops them all.
bool StartLoops(const Library &lib, HWND window, const std::string &tone) {
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    bool ok = true;
    for (int slot = 0; slot < 4; ++slot) {
        ok &= lib.LoadSoundDx(tone.c_str(), slot, slot / 2) == 0;
        ok &= lib.PlaySoundLoopDx(slot) == 1;
    }
    return ok;
}

// Waits until the capture holds a stretch of sound at `hertz`. Told apart by frequency, not
// by position: once every DirectSound object of the process is gone, the next device starts
// the file again from its beginning while the old stream may still write further on.
bool Sounds(const orvo_test::Capture &capture, double hertz) {
    return orvo_test::WaitUntil(
        [&] {
            const orvo::tools::Stereo out = capture.Since(0);
            for (const orvo::tools::Span &stretch : orvo::tools::SoundingSegments(out.left, orvo_test::kAudible, 24)) {
                const double measured = orvo::tools::ZeroCrossingFrequency(out.left, stretch, orvo_test::kOutputRate);
                if (stretch.Length() > 1000 && std::fabs(measured - hertz) < 0.02 * hertz) return true;
            }
            return false;
        },
        20000);
}

void CheckUnloadAndReload(HWND window) {
    const orvo_test::Capture capture;
    const std::string loopTone = WriteTone("loop-tone.wav", kLoopHz),
                      replayTone = WriteTone("replay-tone.wav", kReplayHz);
    Library lib;
    if (!CHECK(lib.Open())) return;
    CHECK(StartLoops(lib, window, loopTone));
    CHECK(Sounds(capture, kLoopHz));

    HANDLE unload = CreateThread(nullptr, 0, FreeOnThread, lib.dll, 0, nullptr);
    DWORD freed = 0;
    CHECK(unload && WaitForSingleObject(unload, 20000) == WAIT_OBJECT_0 && GetExitCodeThread(unload, &freed) && freed);
    if (unload) CloseHandle(unload);
    CHECK(GetModuleHandleA(kDll) == nullptr);

    // A loop thread left behind would now run in unmapped code and end the process. The
    // reloaded library opens new devices and plays.
    Library again;
    if (!CHECK(again.Open())) return;
    again.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(again.LoadSoundDx(replayTone.c_str(), 5, 1), 0);
    CHECK_EQ(again.PlaySoundDx(5), 1);
    CHECK(Sounds(capture, kReplayHz));
    CHECK(orvo_test::WaitUntil([&] { return again.PlayGetStatusDx(5) == 0; }));
    CHECK(FreeLibrary(again.dll));
    DeleteFileA(loopTone.c_str());
    DeleteFileA(replayTone.c_str());
}

} // namespace heard

// Reloads at once, many times: counts, the device-release hand-off, a child's view.
namespace reloads {

std::string WriteTone(const char *name) { return orvo::wav::WriteTempTone(name, {22050, 4410, 25, 8000}); }

// One copy's life: load, enable, load and play a sound in each mode, free. True when all of
// it worked.
bool Cycle(HWND window, const std::string &tone) {
    orvo_test::BoundLibrary lib;
    if (!CHECK(lib.Open())) return false;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    bool played = lib.LoadSoundDx(tone.c_str(), 0, 0) == 0 && lib.LoadSoundDx(tone.c_str(), 1, 1) == 0 &&
                  lib.PlaySoundDx(0) == 1 && lib.PlaySoundDx(1) == 1;
    FreeLibrary(lib.dll);
    CHECK(GetModuleHandleA(kDll) == nullptr);
    return played;
}

// The threads of the process when the new copy opens its first device.
decltype(&DirectSoundCreate8) g_realCreate = nullptr;
int g_threadsAtFirstCreate = -1;

HRESULT WINAPI CountThreadsThenCreate(LPCGUID guid, LPDIRECTSOUND8 *device, LPUNKNOWN outer) {
    if (g_threadsAtFirstCreate < 0) g_threadsAtFirstCreate = orvo_test::ThreadCount();
    return g_realCreate(guid, device, outer);
}

// Reloads at once after an unload: by the time the new copy creates its first device, the
// earlier copy's devices are released and their threads gone, so the process has no more
// threads than it has with no copy loaded at all.
void ImmediateReloadWaitsForTheReleases(HWND window, const std::string &tone, int unloadedThreads) {
    const int kCycles = 20;
    int early = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        orvo_test::BoundLibrary lib;
        if (!CHECK(lib.Open())) return;
        lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        lib.LoadSoundDx(tone.c_str(), 0, 0);
        FreeLibrary(lib.dll);

        orvo_test::BoundLibrary next;
        if (!CHECK(next.Open())) return;
        g_threadsAtFirstCreate = -1;
        g_realCreate = reinterpret_cast<decltype(g_realCreate)>(orvo_test::PatchImport(
            next.dll, "dsound.dll", "DirectSoundCreate8", reinterpret_cast<void *>(&CountThreadsThenCreate)));
        if (!CHECK(g_realCreate != nullptr)) return;
        next.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        if (g_threadsAtFirstCreate > unloadedThreads) {
            ++early;
            std::printf("cycle %d: %d threads at the first device, %d with no copy loaded\n", cycle,
                        g_threadsAtFirstCreate, unloadedThreads);
        }
        FreeLibrary(next.dll);
    }
    CHECK_EQ(early, 0);
}

bool EnvironmentNamesUs() {
    char *block = GetEnvironmentStringsA();
    bool found = false;
    for (const char *entry = block; entry && *entry; entry += std::strlen(entry) + 1) {
        std::string upper(entry);
        for (char &c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        if (upper.find("ORVOSOUNDDX") != std::string::npos) found = true;
    }
    FreeEnvironmentStringsA(block);
    return found;
}

// Child mode, started after the parent unloaded the library: nothing of the parent's copies
// is in its environment, and loading and enabling the library leaves the child's own handles
// (opened first, so that they take the values an inherited hand-off would name) alone.
int ChildAfterUnload(const std::string &tone) {
    if (EnvironmentNamesUs()) return 3;
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_child_handles.tmp";
    std::vector<HANDLE> files;
    for (int i = 0; i < 64; ++i) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 4;
        files.push_back(file);
    }
    HWND window = orvo_test::HiddenWindow();
    orvo_test::BoundLibrary lib;
    if (!lib.Open()) return 5;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (lib.LoadSoundDx(tone.c_str(), 0, 0) != 0 || lib.PlaySoundDx(0) != 1) return 6;
    int broken = 0;
    for (HANDLE file : files) {
        DWORD written = 0;
        if (!WriteFile(file, "x", 1, &written, nullptr) || written != 1) ++broken;
        CloseHandle(file);
    }
    DeleteFileA(path.c_str());
    FreeLibrary(lib.dll);
    return broken ? 10 + broken : 0;
}

} // namespace reloads

namespace {

// Child mode: loops heard playing in both modes, more loop starts that have not run yet, and
// the process exits with all of them.
int ExitWithLoops() {
    heard::Library lib;
    HWND window = orvo_test::HiddenWindow();
    if (!lib.Open() || !window || !heard::StartLoops(lib, window, heard::WriteTone("exit-tone.wav", heard::kLoopHz)))
        return 3;
    if (!heard::Sounds(orvo_test::Capture(), heard::kLoopHz)) return 4;
    for (int slot = 0; slot < 4; ++slot) lib.PlaySoundLoopDx(slot);
    return 0; // the loops are still running
}

struct Scenario {
    const char *name;
    void (*run)(HWND window);
};

const std::string &Square() {
    static const std::string sound = loops::WriteWav("orvo_unload_loops.wav", 22050, 4410); // 0.2 s
    return sound;
}
const std::string &Tone() {
    static const std::string tone = reloads::WriteTone("reload_tone.wav");
    return tone;
}
// The process's threads once one load, loop and unload cycle has let Wine start whatever
// helper threads it keeps: the count once it has stayed the same for a while.
int ThreadBaseline(HWND window) {
    loops::UnloadWithLoops(window, Square(), 1, 0);
    return orvo_test::SettledCount(orvo_test::ThreadCount);
}

// Handles of Wine's own that may come and go between two settled counts; a handle left by
// every cycle of hundreds is far above it.
constexpr int kHandleSlack = 4;

// Load, stream and unload cycles: streams playing, looping seamlessly, fading and idle at
// every FreeLibrary. Gives the committed memory the cycles added, and checks that the threads
// and handles are where they were. With `whole`, the same cycles with whole loads: the
// baseline of what a load of the DLL itself leaves behind.
uint64_t StreamCycles(HWND window, const std::string &sound, int cycles, bool whole) {
    auto cycle = [&](int n) {
        orvo_test::BoundLibrary api;
        if (!CHECK(api.Open())) return false;
        api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        bool ok = true;
        for (int slot = 0; slot < 3; ++slot)
            ok = (whole ? api.LoadSoundFileDx : api.LoadStreamDx)(sound.c_str(), slot, slot % 2) == 0 && ok;
        ok = api.PlaySoundDx(0) == 1 && api.PlaySoundLoopSeamlessDx(1) == 1 && ok;
        if (n % 4 == 1) ok = api.PlaySoundLoopDx(2) == 1 && ok;
        if (n % 2 == 0) ok = api.PlayFadeDx(0, -3000, 400, n % 4 == 0) == 1 && ok;
        if (n % 3 == 2) Sleep(static_cast<DWORD>(n % 11)); // the worker mid-refill, or not yet
        return FreeLibrary(api.dll) && GetModuleHandleA(kDll) == nullptr && ok;
    };
    CHECK(cycle(0)); // lets Wine start what it keeps
    const int threads = orvo_test::SettledCount(orvo_test::ThreadCount);
    const int handles = orvo_test::SettledCount(orvo_test::HandleCount);
    const uint64_t committed = orvo_test::AddressSpaceInUse(true);
    int good = 0;
    for (int n = 1; n <= cycles; ++n) good += cycle(n) ? 1 : 0;
    CHECK_EQ(good, cycles);
    const int threadsAfter = orvo_test::SettledCount(orvo_test::ThreadCount);
    const int handlesAfter = orvo_test::SettledCount(orvo_test::HandleCount);
    const uint64_t committedAfter = orvo_test::AddressSpaceInUse(true);
    std::printf("  %s: after %d cycles %d threads (%d before), %d handles (%d before), %llu KB committed "
                "(%llu before)\n",
                whole ? "whole loads" : "streams", cycles, threadsAfter, threads, handlesAfter, handles,
                static_cast<unsigned long long>(committedAfter / 1024),
                static_cast<unsigned long long>(committed / 1024));
    CHECK_LE(threadsAfter, threads + 2);
    CHECK_LE(handlesAfter, handles + kHandleSlack);
    return committedAfter > committed ? committedAfter - committed : 0;
}

const Scenario kScenarios[] = {
    {"play and loop", [](HWND window) { loops::PlayAndLoop(window, Square()); }},
    {"unload with loops in every state",
     [](HWND window) { loops::UnloadWithLoops(window, Square(), 30, ThreadBaseline(window)); }},
    {"unload with a loop that never started",
     [](HWND window) { loops::UnloadWithALoopThatNeverStarted(window, Square(), ThreadBaseline(window)); }},
    {"the loader still works", [](HWND) { loops::LoaderStillWorks(); }},
    {"loops heard to stop, a reload heard to play",
     [](HWND window) {
         if (CHECK(orvo_test::Capture().Usable())) heard::CheckUnloadAndReload(window);
     }},
    {"reloads leave threads and handles",
     [](HWND window) {
         // One cycle first lets Wine start what it keeps; the counts after it are the baseline.
         CHECK(reloads::Cycle(window, Tone()));
         const int threads = orvo_test::SettledCount(orvo_test::ThreadCount);
         const int handles = orvo_test::SettledCount(orvo_test::HandleCount);
         const int kCycles = 300;
         int played = 0;
         for (int cycle = 0; cycle < kCycles; ++cycle) played += reloads::Cycle(window, Tone()) ? 1 : 0;
         CHECK_EQ(played, kCycles);
         // The last copy's pending releases are the same few as after the first cycle.
         int threadsAfter = orvo_test::SettledCount(orvo_test::ThreadCount);
         int handlesAfter = orvo_test::SettledCount(orvo_test::HandleCount);
         std::printf("  after %d cycles: %d threads (%d before), %d handles (%d before)\n", kCycles, threadsAfter,
                     threads, handlesAfter, handles);
         CHECK_LE(threadsAfter, threads + 2);
         // No handle stays (a few of Wine's own come and go). The 32-bit DLL once left one a
         // load: the lock of the C++ runtime's unwinder over the module's frame tables.
         CHECK_LE(handlesAfter, handles + kHandleSlack);
     }},
    {"load, stream and unload cycles leave threads and memory",
     [](HWND window) {
         const std::string sound = orvo::wav::WriteTempTone("orvo_unload_stream.wav", {22050, 66150, 25, 0x3000});
         const uint64_t baseline = StreamCycles(window, sound, 250, true);
         const uint64_t streams = StreamCycles(window, sound, 250, false);
         // Streams keep nothing beyond what every load of the DLL leaves (a MB of slack).
         CHECK_LE(streams, baseline + (1u << 20));
         DeleteFileA(sound.c_str());
     }},
    {"an immediate reload waits for the earlier releases",
     [](HWND window) {
         reloads::ImmediateReloadWaitsForTheReleases(window, Tone(), orvo_test::SettledCount(orvo_test::ThreadCount));
     }},
    {"a child after an unload finds nothing of it",
     [](HWND) { CHECK_EQ(orvo_test::RunSelf("child-after-unload", 60000), 0L); }},
    {"process exit with loops running", [](HWND) { CHECK_EQ(orvo_test::RunSelf("exit-with-loops", 60000), 0L); }},
};

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "exit-with-loops") == 0) return ExitWithLoops();
    if (argc > 1 && std::strcmp(argv[1], "child-after-unload") == 0) return reloads::ChildAfterUnload(Tone());

    // A scenario's name as the argument runs that one alone; each computes its own baselines.
    const char *only = argc > 1 ? argv[1] : nullptr;
    HWND window = orvo_test::HiddenWindow();
    if (!CHECK(window != nullptr)) return orvo_test::Finish();
    bool ran = false;
    for (const Scenario &scenario : kScenarios) {
        if (only && std::strcmp(only, scenario.name) != 0) continue;
        std::printf("%s\n", scenario.name);
        scenario.run(window);
        ran = true;
    }
    CHECK(ran);
    DeleteFileA(Square().c_str());
    DeleteFileA(Tone().c_str());
    DestroyWindow(window);
    return orvo_test::Finish();
}
