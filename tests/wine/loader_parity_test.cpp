// The shipped DLL reads every file of the loader's fixture tables through WinMM and gives
// what the tables say, as the native reader does: the result, the message box (text bytes
// and caption), and for a load that succeeds the descriptor and the bytes of the buffer.
// The DLL's DirectSoundCreate8 import is pointed at a recording device, so what the loader
// hands DirectSound is seen whole and no device refuses a format or a length.
#include <initguid.h>

#include "wine_test.h"

#include <dsound.h>

#include <memory>

#include "OrvoSoundDx.h"
#include "common/loader_fixtures.h"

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

std::vector<Created> g_created;

// The fake objects live until the process ends; their counts only keep Release honest.
struct Kept {
    virtual ~Kept() = default;
};
template <typename T> T *Keep(T *object) {
    static std::vector<std::unique_ptr<Kept>> objects;
    objects.emplace_back(object);
    return object;
}

class Fake3D final : public Kept, public IDirectSound3DBuffer, public IDirectSound3DListener {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    // Both interfaces.
    HRESULT STDMETHODCALLTYPE GetPosition(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVelocity(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    // IDirectSound3DBuffer.
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DBUFFER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeAngles(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOrientation(LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetConeOutsideVolume(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMaxDistance(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMinDistance(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMode(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DBUFFER, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE, D3DVALUE, D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetMode(DWORD, DWORD) override { return DS_OK; }
    // IDirectSound3DListener.
    HRESULT STDMETHODCALLTYPE GetAllParameters(LPDS3DLISTENER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDistanceFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDopplerFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetOrientation(LPD3DVECTOR, LPD3DVECTOR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetRolloffFactor(LPD3DVALUE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetAllParameters(LPCDS3DLISTENER, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE, D3DVALUE,
                                             DWORD) override {
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE CommitDeferredSettings() override { return DS_OK; }

private:
    ULONG refs_ = 1;
};

class FakeBuffer final : public Kept, public IDirectSoundBuffer8 {
public:
    // record: the entry of g_created this buffer fills; -1 for the primary buffer.
    FakeBuffer(int record, DWORD bytes) : record_(record), data_(bytes, 0xEE) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **out) override {
        *out = nullptr;
        if (IsEqualGUID(iid, IID_IDirectSoundBuffer8) || IsEqualGUID(iid, IID_IDirectSoundBuffer)) {
            ++refs_;
            *out = static_cast<IDirectSoundBuffer8 *>(this);
        } else if (IsEqualGUID(iid, IID_IDirectSound3DBuffer)) {
            *out = static_cast<IDirectSound3DBuffer *>(Keep(new Fake3D));
        } else if (IsEqualGUID(iid, IID_IDirectSound3DListener)) {
            *out = static_cast<IDirectSound3DListener *>(Keep(new Fake3D));
        }
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }

    HRESULT STDMETHODCALLTYPE Lock(DWORD offset, DWORD bytes, LPVOID *audio1, LPDWORD bytes1, LPVOID *audio2,
                                   LPDWORD bytes2, DWORD) override {
        if (offset != 0 || bytes > data_.size() || !audio1 || !bytes1) return DSERR_INVALIDPARAM;
        *audio1 = data_.data();
        *bytes1 = bytes;
        if (audio2) *audio2 = nullptr;
        if (bytes2) *bytes2 = 0;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Unlock(LPVOID audio1, DWORD bytes1, LPVOID, DWORD) override {
        if (record_ >= 0 && audio1 == data_.data() && bytes1 <= data_.size())
            g_created[record_].unlocked.assign(data_.begin(), data_.begin() + bytes1);
        return DS_OK;
    }

    HRESULT STDMETHODCALLTYPE GetCaps(LPDSBCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentPosition(LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFormat(LPWAVEFORMATEX, DWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVolume(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetPan(LPLONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFrequency(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetStatus(LPDWORD status) override {
        *status = 0;
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE Initialize(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT STDMETHODCALLTYPE Play(DWORD, DWORD, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetCurrentPosition(DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetFormat(LPCWAVEFORMATEX) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetPan(LONG) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Stop() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Restore() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE SetFX(DWORD, LPDSEFFECTDESC, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AcquireResources(DWORD, DWORD, LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetObjectInPath(REFGUID, DWORD, REFGUID, LPVOID *) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
    int record_;
    Bytes data_;
};

// IDirectSoundBuffer8 extends IDirectSoundBuffer's function table, as in DirectSound itself.
IDirectSoundBuffer *AsBuffer(IDirectSoundBuffer8 *buffer) { return reinterpret_cast<IDirectSoundBuffer *>(buffer); }

class FakeDevice final : public Kept, public IDirectSound8 {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }
    HRESULT STDMETHODCALLTYPE CreateSoundBuffer(LPCDSBUFFERDESC desc, LPLPDIRECTSOUNDBUFFER out, IUnknown *) override {
        if (!desc || !out) return DSERR_INVALIDPARAM;
        if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
            *out = AsBuffer(Keep(new FakeBuffer(-1, 0)));
            return DS_OK;
        }
        Created c;
        c.desc = *desc;
        if (desc->lpwfxFormat) {
            const auto *f = reinterpret_cast<const BYTE *>(desc->lpwfxFormat);
            c.format.assign(f, f + 18);
        }
        g_created.push_back(c);
        *out = AsBuffer(Keep(new FakeBuffer(static_cast<int>(g_created.size() - 1), desc->dwBufferBytes)));
        return DS_OK;
    }
    HRESULT STDMETHODCALLTYPE GetCaps(LPDSCAPS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DuplicateSoundBuffer(LPDIRECTSOUNDBUFFER, LPLPDIRECTSOUNDBUFFER) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND, DWORD) override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE Compact() override { return DS_OK; }
    HRESULT STDMETHODCALLTYPE GetSpeakerConfig(LPDWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSpeakerConfig(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Initialize(LPCGUID) override { return DSERR_ALREADYINITIALIZED; }
    HRESULT STDMETHODCALLTYPE VerifyCertification(LPDWORD) override { return E_NOTIMPL; }

private:
    ULONG refs_ = 1;
};

int g_devices = 0;

HRESULT WINAPI RecordingCreate(LPCGUID, LPDIRECTSOUND8 *device, LPUNKNOWN) {
    ++g_devices;
    *device = Keep(new FakeDevice);
    return DS_OK;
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
void CheckLoad(const Library &lib, orvo_test::BoxCatcher &boxes, const std::string &path, const char *name,
               const Bytes &file, int slot, int mode, int result, const char *message, const Bytes *buffer,
               const orvo::wav::Format *format) {
    const int failedBefore = orvo_test::Failed();
    if (!CHECK(orvo::wav::WriteFile(path, file))) return;
    const size_t boxesBefore = boxes.Count();
    const size_t createdBefore = g_created.size();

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

    const size_t created = g_created.size() - createdBefore;
    if (result != 0 || !buffer) {
        CHECK_EQ(created, 0u);
    } else if (CHECK_EQ(created, 1u)) {
        const Created &c = g_created.back();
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

    HMODULE dll = LoadLibraryA("OrvoSoundDx.dll");
    if (!CHECK(dll)) return orvo_test::Finish();
    if (!CHECK(orvo_test::PatchImport(dll, "dsound.dll", "DirectSoundCreate8",
                                      reinterpret_cast<void *>(&RecordingCreate))))
        return orvo_test::Finish();
    Get<decltype(&InitSoundDx)>(dll, "InitSoundDx")(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(g_devices, 2);
    const Library lib{Get<decltype(&LoadSoundDx)>(dll, "LoadSoundDx"), Get<decltype(&SetCutVoice)>(dll, "SetCutVoice")};
    const std::string path = FixturePath();

    int rows = 0;
    for (const orvo::test::ReaderCase &c : orvo::test::ReaderCases()) {
        CheckLoad(lib, boxes, path, c.name, c.file, 17, c.mode, c.result, c.message, &c.buffer, &c.format);
        ++rows;
    }
    for (const orvo::test::TrimCase &c : orvo::test::TrimCases()) {
        lib.setCut(c.threshold);
        const orvo::wav::Format format = orvo::test::FormatOf(c.bits, c.channels);
        CheckLoad(lib, boxes, path, c.name, c.file.Build(), 8, c.mode, 0, nullptr, &c.expected, &format);
        ++rows;
    }
    std::printf("%d fixtures\n", rows);

    RemoveDirectoryA(path.substr(0, path.rfind('\\')).c_str());
    FreeLibrary(dll);
    DestroyWindow(window);
    return orvo_test::Finish();
}
