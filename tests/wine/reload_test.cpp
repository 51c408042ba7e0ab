// A host that frees the library and loads it again at once, over and over, with sounds loaded
// each time: every cycle loads, plays and frees cleanly on Wine's DirectSound; no DirectSound
// object of an earlier copy is still being released when the next copy opens its devices;
// the cycles leave the thread and handle counts where they were; and what one copy hands to
// the next stays inside the process: a child started after an unload finds nothing of it.
#include "wine_test.h"

#include <mmsystem.h>
#include <dsound.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "library_binding.h"
#include "wav_writer.h"
#include "process_counts.h"

namespace {

std::string WriteTone(const char *name) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_" + name;
    orvo::wav::WriteFile(path, orvo::wav::SquareWave16(22050, 4410, 25, 8000, -8000).Build());
    return path;
}

// One copy's life: load, enable, load and play a sound in each mode, free. True when all of
// it worked.
bool Cycle(HWND window, const std::string &tone) {
    orvo_test::BoundLibrary lib;
    if (!CHECK(lib.Open())) return false;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    bool played = lib.LoadSoundDx(tone.c_str(), 0, 0) == 0 && lib.LoadSoundDx(tone.c_str(), 1, 1) == 0 &&
                  lib.PlaySoundDx(0) == 1 && lib.PlaySoundDx(1) == 1;
    FreeLibrary(lib.dll);
    CHECK(GetModuleHandleA("OrvoSoundDx.dll") == nullptr);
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

} // namespace

int main(int argc, char **argv) {
    const std::string tone = WriteTone("reload_tone.wav");
    if (argc > 1 && std::strcmp(argv[1], "child-after-unload") == 0) return ChildAfterUnload(tone);

    HWND window = orvo_test::HiddenWindow();
    CHECK(window != nullptr);
    // One cycle first lets Wine start what it keeps; the counts after it are the baseline.
    CHECK(Cycle(window, tone));
    const int threads = orvo_test::SettledCount(orvo_test::ThreadCount);
    const int handles = orvo_test::SettledCount(orvo_test::HandleCount);

    const int kCycles = 300;
    int played = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) played += Cycle(window, tone) ? 1 : 0;
    CHECK_EQ(played, kCycles);
    // The last copy's pending releases are the same few as after the first cycle.
    int threadsAfter = orvo_test::SettledCount(orvo_test::ThreadCount);
    int handlesAfter = orvo_test::SettledCount(orvo_test::HandleCount);
    std::printf("after %d cycles: %d threads (%d before), %d handles (%d before)\n", kCycles, threadsAfter, threads,
                handlesAfter, handles);
    CHECK_LE(threadsAfter, threads + 2);
    // Every load of the DLL leaves one handle of its static C++ runtime behind: the lock that
    // the exception unwinder creates for the module's frame tables and never closes. Nothing
    // else may remain.
    CHECK_LE(handlesAfter, handles + kCycles + 4);

    ImmediateReloadWaitsForTheReleases(window, tone, orvo_test::SettledCount(orvo_test::ThreadCount));
    CHECK_EQ(orvo_test::RunSelf("child-after-unload", 60000), 0L);
    DeleteFileA(tone.c_str());
    return orvo_test::Finish();
}
