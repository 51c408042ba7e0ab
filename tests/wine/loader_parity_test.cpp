// The shipped DLL reads every file of the loader's case tables through WinMM and gives
// what the tables say, as the native reader does: the result, the message box (text bytes
// and caption), and for a load that succeeds the descriptor and the bytes of the buffer.
// The DLL's DirectSoundCreate8 import is pointed at the fake device of the native tests,
// so what the loader hands DirectSound is seen whole and no device refuses a format or a
// length.
#include <initguid.h>

#include "wine_test.h"

#include <dsound.h>

#include "OrvoSoundDx.h"
#include "support/loader_cases.h"
#include "dll_on_fake.h"

namespace {

using orvo::wav::Bytes;

// The dwSize that DirectSound accepts: DSBUFFERDESC's size in the SDK's layout for the DLL's
// architecture (36 bytes on x86; 40 on x64, where the format pointer is 8 bytes).
#if defined(_WIN64)
constexpr DWORD kBufferDescSize = 40;
#else
constexpr DWORD kBufferDescSize = 36;
#endif
static_assert(sizeof(DSBUFFERDESC) == kBufferDescSize, "the SDK's DSBUFFERDESC");

// One secondary buffer as the loader created and filled it.
struct Created {
    DSBUFFERDESC desc{};
    Bytes format;   // the 18 bytes of the format record passed
    Bytes unlocked; // the locked region's bytes at Unlock
};

// The loader locks every buffer once, from its start (CheckLoad checks), and writes nothing
// after the Unlock.
Created Read(const orvo::fake::BufferRecord &record) {
    Created c;
    c.desc = record.desc;
    if (record.hasFormat) {
        const auto *f = reinterpret_cast<const BYTE *>(&record.format);
        c.format.assign(f, f + 18);
    }
    if (record.unlockCount > 0) {
        const size_t bytes = std::min<size_t>(record.unlockedBytes, record.data.size());
        c.unlocked.assign(record.data.begin(), record.data.begin() + static_cast<long>(bytes));
    }
    return c;
}

template <typename Fn> Fn Get(HMODULE dll, const char *name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

struct Library {
    decltype(&LoadSoundDx) load;
    decltype(&SetCutVoice) setCut;
};

// A folder of its own under the temporary folder, for one file at a time.
std::string FixturePath() {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(MAX_PATH, base);
    std::string dir = std::string(base, n) + "orvo-parity-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir + "\\fixture.wav";
}

// One load through the DLL, checked against one row: result, the one box or none, and the
// buffer the loader created, or none when the load fails.
void CheckLoad(const Library &lib, const orvo::fake::FakeAudio &fake, orvo_test::BoxCatcher &boxes,
               const std::string &path, const char *name, const Bytes &file, int slot, int mode, int result,
               const char *message, const Bytes *buffer, const orvo::wav::Format *format) {
    const int failedBefore = orvo_test::Failed();
    if (!CHECK(orvo::wav::WriteFile(path, file))) return;
    const size_t boxesBefore = boxes.Count();
    const size_t createdBefore = fake.Buffers().size();

    CHECK_EQ(lib.load(path.c_str(), slot, mode), result);

    std::vector<orvo_test::Box> shown = boxes.Boxes();
    shown.erase(shown.begin(), shown.begin() + static_cast<long>(boxesBefore));
    if (message) {
        if (CHECK_EQ(shown.size(), 1u)) {
            CHECK(shown[0].text == message);
            const char *caption = std::strcmp(message, orvo::messages::kNotWaveFile) == 0 ? " lol " : "";
            CHECK(shown[0].caption == caption);
        }
    } else {
        CHECK_EQ(shown.size(), 0u);
    }

    const size_t created = fake.Buffers().size() - createdBefore;
    if (result != 0 || !buffer) {
        CHECK_EQ(created, 0u);
    } else if (CHECK_EQ(created, 1u)) {
        const int id = fake.LastBuffer();
        const Created c = Read(fake.Buffer(id));
        CHECK_EQ(fake.CallsOf("buf" + std::to_string(id) + ".Lock(0,").size(), 1u); // what Read takes
        CHECK_EQ(c.desc.dwSize, kBufferDescSize);
        CHECK_EQ(c.desc.dwFlags, mode == 0 ? 0x2B0u : 0xE0u);
        CHECK_EQ(c.desc.dwBufferBytes, buffer->size());
        CHECK_EQ(c.desc.dwReserved, 0u);
        CHECK(IsEqualGUID(c.desc.guid3DAlgorithm, mode == 0 ? DS3DALG_HRTF_FULL : GUID{}));
        CHECK(c.format == orvo::test::DeviceFormatRecord(*format));
        CHECK(c.unlocked == *buffer);
    }
    DeleteFileA(path.c_str());
    if (orvo_test::Failed() != failedBefore) std::printf("  in fixture %s\n", name);
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    orvo_test::BoxCatcher boxes;
    if (!CHECK(window) || !CHECK(boxes.Install())) return orvo_test::Finish();

    orvo::fake::FakeAudio *installed = nullptr;
    HMODULE dll = orvo_test::LoadDllOnFake(installed);
    if (!dll) return orvo_test::Finish();
    orvo::fake::FakeAudio &fake = *installed;
    Get<decltype(&InitSoundDx)>(dll, "InitSoundDx")(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(fake.DevicesCreated(), 2);
    const Library lib{Get<decltype(&LoadSoundDx)>(dll, "LoadSoundDx"), Get<decltype(&SetCutVoice)>(dll, "SetCutVoice")};
    const std::string path = FixturePath();

    int rows = 0;
    for (const orvo::test::ReaderCase &c : orvo::test::ReaderCases()) {
        CheckLoad(lib, fake, boxes, path, c.name, c.file, 17, c.mode, c.result, c.message, &c.buffer, &c.format);
        ++rows;
    }
    for (const orvo::test::TrimCase &c : orvo::test::TrimCases()) {
        lib.setCut(c.threshold);
        const orvo::wav::Format format = orvo::test::FormatOf(c.bits, c.channels);
        CheckLoad(lib, fake, boxes, path, c.name, c.file.Build(), 8, c.mode, 0, nullptr, &c.expected, &format);
        ++rows;
    }
    std::printf("%d fixtures\n", rows);

    RemoveDirectoryA(path.substr(0, path.rfind('\\')).c_str());
    FreeLibrary(dll);
    // The unload releases every buffer, and each device on a thread of its own once it is done.
    for (DWORD waited = 0; fake.LiveReferences() != 0 && waited < 10000; waited += 10) Sleep(10);
    CHECK_EQ(fake.LiveReferences(), 0);
    for (const std::string &violation : fake.Violations()) std::printf("  %s\n", violation.c_str());
    CHECK(fake.Violations().empty());
    DestroyWindow(window);
    return orvo_test::Finish();
}
