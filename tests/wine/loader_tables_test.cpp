// The loader's fixture tables against Wine's WinMM and DirectSound: every file gives the
// result and message that the native build gives with its own RIFF reader, and voice
// trimming hands the device the same bytes. The bytes are seen by wrapping the Unlock of
// Wine's secondary buffers, which every buffer of the process shares.
#include <dsound.h>

#include "OrvoSoundDx.h"
#include "native/loader_cases.h"
#include "wine_test.h"

namespace {

using orvo::wav::Bytes;

// Wine refuses secondary buffers smaller than this (DSBSIZE_MIN); the native fake device
// takes any size. Such a load fails at the creation, without a message.
constexpr size_t kSmallestBuffer = 4;
constexpr size_t kUnlockSlot = 19; // IUnknown's 3 methods, then Unlock is the 17th of IDirectSoundBuffer

using UnlockFn = HRESULT(WINAPI *)(IDirectSoundBuffer *, void *, DWORD, void *, DWORD);
UnlockFn g_unlock = nullptr;
std::vector<Bytes> g_unlocked; // what each Unlock was given back, in order

HRESULT WINAPI RecordingUnlock(IDirectSoundBuffer *self, void *first, DWORD firstBytes, void *second,
                               DWORD secondBytes) {
    const auto *bytes = static_cast<const uint8_t *>(first);
    g_unlocked.emplace_back(bytes, bytes + (first ? firstBytes : 0));
    return g_unlock(self, first, firstBytes, second, secondBytes);
}

// Swaps Unlock in the vtable of a secondary buffer of our own device for the recorder.
bool RecordUnlocks(HWND window, IDirectSound8 *&device, IDirectSoundBuffer *&buffer) {
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return false;
    device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwBufferBytes = 64;
    desc.lpwfxFormat = &format;
    if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) return false;
    void **vtable = *reinterpret_cast<void ***>(buffer);
    DWORD old = 0;
    if (!VirtualProtect(&vtable[kUnlockSlot], sizeof(void *), PAGE_READWRITE, &old)) return false;
    g_unlock = reinterpret_cast<UnlockFn>(vtable[kUnlockSlot]);
    vtable[kUnlockSlot] = reinterpret_cast<void *>(&RecordingUnlock);
    VirtualProtect(&vtable[kUnlockSlot], sizeof(void *), old, &old);
    return true;
}

std::string Write(const Bytes &bytes) {
    static int counter = 0;
    const std::string path = "loader-case-" + std::to_string(counter++) + ".wav";
    orvo::wav::WriteFile(path, bytes);
    return path;
}

void CheckReaderTable(orvo_test::BoxCatcher &boxes) {
    for (const orvo::test::ReaderCase &c : orvo::test::ReaderCases()) {
        const std::string path = Write(c.file);
        const size_t before = boxes.Count();
        const int result = LoadSoundDx(path.c_str(), 17, c.mode);
        const std::vector<orvo_test::Box> shown = boxes.Boxes();
        bool same = result == c.result && shown.size() == before + (c.message ? 1 : 0);
        if (same && c.message) {
            const char *caption = c.message == orvo::messages::kNotWaveFile ? orvo::messages::kNotWaveFileCaption : "";
            same = shown.back().text == c.message && shown.back().caption == caption;
        }
        if (!CHECK(same))
            std::printf("  reader case %s: result 0x%08x, %zu boxes%s%s\n", c.name, static_cast<unsigned>(result),
                        shown.size() - before, shown.size() > before ? ", last: " : "",
                        shown.size() > before ? shown.back().text.c_str() : "");
        DeleteFileA(path.c_str());
    }
}

void CheckTrimTable() {
    for (const orvo::test::TrimCase &c : orvo::test::TrimCases()) {
        const std::string path = Write(c.file.Build());
        SetCutVoice(c.threshold);
        g_unlocked.clear();
        const int result = LoadSoundDx(path.c_str(), 8, c.mode);
        const bool fits = c.expected.size() >= kSmallestBuffer;
        const bool same = fits ? result == 0 && g_unlocked.size() == 1 && g_unlocked[0] == c.expected
                               : result == orvo::test::kLoadFailed && g_unlocked.empty();
        if (!CHECK(same)) {
            std::printf("  trim case %s: result 0x%08x, %zu unlocks", c.name, static_cast<unsigned>(result),
                        g_unlocked.size());
            for (const Bytes &b : g_unlocked) std::printf(", %zu bytes", b.size());
            std::printf(" (expected %zu)\n", c.expected.size());
        }
        DeleteFileA(path.c_str());
    }
    SetCutVoice(50);
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    IDirectSound8 *device = nullptr;
    IDirectSoundBuffer *buffer = nullptr;
    if (!CHECK(window && RecordUnlocks(window, device, buffer))) return orvo_test::Finish();
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    orvo_test::BoxCatcher boxes;
    CHECK(boxes.Install());
    CheckReaderTable(boxes);
    CheckTrimTable();
    PlayClearDx();
    buffer->Release();
    device->Release();
    DestroyWindow(window);
    return orvo_test::Finish();
}
