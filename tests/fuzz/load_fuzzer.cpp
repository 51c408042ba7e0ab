// Fuzzes the loaders end to end: the input's first three bytes choose the slot, the modes,
// the cut threshold, a device fault and the loader (LoadSoundDx on the file, or
// LoadSoundMemoryDx on the same bytes, with every decoder behind it); the rest is the file. After every input the
// engine is torn down and built again, and the fake device must then hold no reference and have seen no call on a
// released object.
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>

#include "OrvoSoundDx.h"
#include "engine/state.h"
#include "support/fake/fake_audio.h"
#include "platform/linux_winapi/hooks.h"

namespace {

HWND const kWindow = reinterpret_cast<HWND>(0x1234);

struct Harness {
    orvo::fake::FakeAudio fake;
    int fd = -1;
    std::string path;

    Harness() {
        fake.Install();
        orvo::platform::SetMessageBoxHook([](void *, HWND, const char *, const char *, unsigned) { return IDOK; },
                                          nullptr);
        // The file lives in memory; its /proc path opens as a regular file.
        fd = memfd_create("orvo-fuzz.wav", 0);
        if (fd < 0) std::abort();
        path = "/proc/self/fd/" + std::to_string(fd);
        InitSoundDx(kWindow, ORVOSOUNDDX_CALLER_CODE);
    }

    void WriteFile(const uint8_t *data, size_t size) {
        if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))) std::abort();
    }

    // Teardown releases every slot buffer, 3D buffer, creation entry, the listener and the
    // devices; nothing may be left, and nothing may have been called after its release.
    void Rebuild() {
        orvo::CSoundPlay &engine = orvo::Engine();
        engine.~CSoundPlay();
        if (fake.LiveReferences() != 0) {
            std::fprintf(stderr, "%d DirectSound references leaked\n", fake.LiveReferences());
            std::abort();
        }
        for (const auto &violation : fake.Violations()) {
            std::fprintf(stderr, "fake device: %s\n", violation.c_str());
            std::abort();
        }
        fake.Reset();
        new (&engine) orvo::CSoundPlay();
        InitSoundDx(kWindow, ORVOSOUNDDX_CALLER_CODE);
    }
};

const int kModes[] = {0, 1, 1, 0, 2, -1, 1000, 1001};
const int kThresholds[] = {50, 0, -1, 1, 128, 30000, INT_MAX, INT_MIN};
using orvo::fake::Fault;
const std::optional<Fault> kFaults[] = {
    std::nullopt, std::nullopt,         Fault::CreateSoundBuffer,   Fault::QueryBuffer8,
    Fault::Lock,  Fault::Query3DBuffer, Fault::CreatePrimaryBuffer, Fault::QueryListener};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Harness *harness = new Harness;
    if (size < 3) return 0;
    const uint8_t choice = data[0], setting = data[1], fault = data[2];
    harness->WriteFile(data + 3, size - 3);

    harness->fake.SetStrictFormats((setting & 0x80) == 0);
    if (const std::optional<Fault> method = kFaults[fault & 7])
        harness->fake.FailNext(*method, E_FAIL, (fault >> 3) & 3);
    SetCutVoice(kThresholds[setting & 7]);
    const int slot = (choice & 0x80) ? 999 : (choice & 0x40) ? 0 : 7;
    const bool memory = (fault & 0x20) != 0;
    const auto load = [&](int mode) {
        if (memory)
            LoadSoundMemoryDx(data + 3, size - 3, slot, mode);
        else
            LoadSoundDx(harness->path.c_str(), slot, mode);
    };
    load(kModes[choice & 7]);
    // A second load of the same slot exercises the reload paths.
    if (setting & 0x40) load(kModes[(choice >> 3) & 7]);
    // The same bytes as a stream, moved about in: a seek of each decoder, into what the file
    // holds or past it.
    if (fault & 0x40) {
        LoadStreamMemoryDx(data + 3, size - 3, slot, kModes[choice & 7]);
        SetPositionDx(slot, (fault & 0x80) ? 4000 : 10);
        GetPositionDx(slot);
        GetLengthDx(slot);
    }
    harness->Rebuild();
    return 0;
}
