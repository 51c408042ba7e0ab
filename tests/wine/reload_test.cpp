// A host that frees the library and loads it again at once, over and over, with sounds loaded
// each time: every cycle loads, plays and frees cleanly on Wine's DirectSound, and no
// DirectSound object of an earlier copy is still being released when the next copy opens its
// devices.
#include "wine_test.h"

#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "library_binding.h"
#include "native/wav_writer.h"

namespace {

std::string WriteTone(const char *name) {
    std::vector<int16_t> samples(4410);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 25) % 2 ? 8000 : -8000;
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    std::string path = std::string(dir) + std::to_string(GetCurrentProcessId()) + "_" + name;
    orvo::wav::WriteFile(path, orvo::wav::Simple(orvo::wav::Format{}, orvo::wav::Pcm16(samples)).Build());
    return path;
}

} // namespace

int main() {
    const std::string tone = WriteTone("reload_tone.wav");
    HWND window = orvo_test::HiddenWindow();
    CHECK(window != nullptr);
    const int kCycles = 300;
    int loaded = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        orvo_test::BoundLibrary lib;
        if (!CHECK(lib.Open())) break;
        lib.Init(window, ORVOSOUNDDX_CALLER_CODE);
        if (lib.Load(tone.c_str(), 0, 0) == 0 && lib.Load(tone.c_str(), 1, 1) == 0 && lib.Play(0) == 1 &&
            lib.Play(1) == 1)
            ++loaded;
        FreeLibrary(lib.dll);
        CHECK(GetModuleHandleA("OrvoSoundDx.dll") == nullptr);
    }
    CHECK_EQ(loaded, kCycles);
    DeleteFileA(tone.c_str());
    return orvo_test::Finish();
}
