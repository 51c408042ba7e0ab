// Unloading with loops running, on Wine: FreeLibrary returns and the module is gone, with no
// loop thread left to run in it; a reloaded library plays again; and a process that ends
// with loops running exits cleanly with its own exit code.
#include <cmath>
#include <cstring>
#include <type_traits>

#include "common/sounds.h"
#include "library_binding.h"
#include "sound_capture.h"

namespace {

const char kDll[] = "OrvoSoundDx.dll";

using Library = orvo_test::BoundLibrary;

DWORD WINAPI FreeOnThread(void *module) { return FreeLibrary(static_cast<HMODULE>(module)) ? 1 : 0; }

constexpr double kLoopHz = 500, kReplayHz = 1500;

std::string WriteTone(const char *name, double hertz) {
    const std::string tone = orvo_test::SoundPath(name);
    orvo_test::WriteSound(tone, 1, 44100, 16, orvo::wav::Pcm16(orvo::tools::SineTone(hertz, 0.05, 44100, 12000)));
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

int ExitWithLoops() {
    Library lib;
    HWND window = orvo_test::HiddenWindow();
    if (!lib.Open() || !window || !StartLoops(lib, window, WriteTone("exit-tone.wav", kLoopHz))) return 3;
    if (!Sounds(orvo_test::Capture(), kLoopHz)) return 4;
    return 0; // the loops are still running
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

void CheckProcessExit() { CHECK_EQ(orvo_test::RunSelf("exit-with-loops", 60000), 0L); }

} // namespace

int main(int argc, char **argv) {
    if (argc > 1 && std::strcmp(argv[1], "exit-with-loops") == 0) return ExitWithLoops();
    HWND window = orvo_test::HiddenWindow();
    if (!CHECK(window && orvo_test::Capture().Usable())) return orvo_test::Finish();
    CheckUnloadAndReload(window);
    CheckProcessExit();
    DestroyWindow(window);
    return orvo_test::Finish();
}
