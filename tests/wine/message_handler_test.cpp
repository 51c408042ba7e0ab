// SetMessageHandlerDx in the shipped DLL on Wine: each of the nine messages reaches the
// handler with its number, its code page 932 bytes and its caption, on the thread that made
// the call, and no box appears; while a load's message is with the handler, a gated call
// from another thread waits and one from the handler's own thread runs; a null handler
// brings the real boxes back (caught with the CBT hook).
//
// Messages that Wine's DirectSound would never cause are provoked through the DLL's import
// of DirectSoundCreate8: the devices it returns refuse the cooperative level, and their
// secondary buffers can be told to refuse one QueryInterface.
#include <initguid.h>

#include "wine_test.h"

#include <dsound.h>

#include "OrvoSoundDx.h"
#include "support/loader_cases.h"
#include "sound_capture.h"

namespace {

const int kFail = static_cast<int>(0x80004005); // E_FAIL

// --- DirectSound as the DLL sees it --------------------------------------------------------

void *g_realCreate = nullptr;
void *g_deviceTable[12]; // IDirectSound8's functions, two of them ours
void *g_bufferTable[24]; // IDirectSoundBuffer8's functions, QueryInterface ours
void *g_realCreateBuffer = nullptr;
void *g_realQuery = nullptr;
const IID *g_refuseQuery = nullptr; // the interface that secondary buffers refuse, or none

HRESULT STDMETHODCALLTYPE RefuseLevel(IDirectSound8 *, HWND, DWORD) { return DSERR_INVALIDPARAM; }

HRESULT STDMETHODCALLTYPE Query(IDirectSoundBuffer *self, REFIID iid, void **out) {
    if (g_refuseQuery && IsEqualGUID(iid, *g_refuseQuery)) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    return reinterpret_cast<HRESULT(STDMETHODCALLTYPE *)(IDirectSoundBuffer *, REFIID, void **)>(g_realQuery)(self, iid,
                                                                                                              out);
}

HRESULT STDMETHODCALLTYPE CreateBuffer(IDirectSound8 *self, LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER *buffer,
                                       LPUNKNOWN outer) {
    HRESULT hr =
        reinterpret_cast<HRESULT(STDMETHODCALLTYPE *)(IDirectSound8 *, LPCDSBUFFERDESC, LPDIRECTSOUNDBUFFER *,
                                                      LPUNKNOWN)>(g_realCreateBuffer)(self, desc, buffer, outer);
    if (FAILED(hr) || (desc->dwFlags & DSBCAPS_PRIMARYBUFFER)) return hr;
    void ***object = reinterpret_cast<void ***>(*buffer);
    if (!g_realQuery) {
        std::memcpy(g_bufferTable, *object, sizeof g_bufferTable);
        g_realQuery = g_bufferTable[0];
        g_bufferTable[0] = reinterpret_cast<void *>(&Query);
    }
    *object = g_bufferTable;
    return hr;
}

HRESULT WINAPI WatchedCreate(LPCGUID guid, LPDIRECTSOUND8 *device, LPUNKNOWN outer) {
    HRESULT hr = reinterpret_cast<decltype(&DirectSoundCreate8)>(g_realCreate)(guid, device, outer);
    if (FAILED(hr)) return hr;
    void ***object = reinterpret_cast<void ***>(*device);
    std::memcpy(g_deviceTable, *object, sizeof g_deviceTable);
    g_realCreateBuffer = g_deviceTable[3];
    g_deviceTable[3] = reinterpret_cast<void *>(&CreateBuffer);
    g_deviceTable[6] = reinterpret_cast<void *>(&RefuseLevel); // SetCooperativeLevel
    *object = g_deviceTable;
    return hr;
}

// --- The handler --------------------------------------------------------------------------

struct Seen {
    int number;
    std::string text, caption;
    DWORD thread;
    void *context;
};

struct Recorder {
    CRITICAL_SECTION lock;
    std::vector<Seen> seen;
    bool blockOthers = false; // on the next message: check that another thread's call waits
    bool otherWaited = false;
    int reentered = -2;
    HANDLE other = nullptr;
} g_recorder;

DWORD WINAPI AskStatus(LPVOID) { return static_cast<DWORD>(PlayGetStatusDx(0)); }

void ORVOSOUNDDX_API Record(void *context, int message, const char *text, const char *caption) {
    EnterCriticalSection(&g_recorder.lock);
    g_recorder.seen.push_back({message, text, caption, GetCurrentThreadId(), context});
    const bool block = g_recorder.blockOthers;
    g_recorder.blockOthers = false;
    LeaveCriticalSection(&g_recorder.lock);
    if (!block) return;
    g_recorder.other = CreateThread(nullptr, 0, AskStatus, nullptr, 0, nullptr);
    g_recorder.otherWaited = g_recorder.other && WaitForSingleObject(g_recorder.other, 300) == WAIT_TIMEOUT;
    g_recorder.reentered = PlayGetStatusDx(0); // this thread holds the API lock: it runs
}

std::vector<Seen> SeenSoFar() {
    EnterCriticalSection(&g_recorder.lock);
    std::vector<Seen> copy = g_recorder.seen;
    LeaveCriticalSection(&g_recorder.lock);
    return copy;
}

// The message that `text` is, by the library's own table.
int NumberOf(const char *text) {
    using namespace orvo::messages;
    const char *const texts[] = {kCooperativeLevelFailed, kNotWaveFile,       kFmtChunkNotFound,
                                 kFormatReadFailed,       kLinearPcmExpected, kMonoRequired,
                                 kDataChunkNotFound,      kNoSoundBuffer8,    kNo3DBuffer8};
    for (int i = 0; i < 9; ++i)
        if (std::strcmp(texts[i], text) == 0) return i + 1;
    return 0;
}

int g_context; // the address is the context

// Checks that the newest message is `number` with the library's text and caption, from the
// given thread, and that it is the only new one.
void CheckMessage(size_t before, int number, const char *text, const char *caption, DWORD thread) {
    const std::vector<Seen> seen = SeenSoFar();
    if (!CHECK_EQ(seen.size(), before + 1)) return;
    const Seen &s = seen.back();
    if (!CHECK_EQ(s.number, number)) return;
    CHECK(s.text == text);
    CHECK(s.caption == caption);
    CHECK_EQ(s.thread, thread);
    CHECK(s.context == &g_context);
}

struct Load {
    std::string path;
    int slot, mode, result;
};
DWORD WINAPI LoadOnThread(LPVOID parameter) {
    auto *load = static_cast<Load *>(parameter);
    load->result = LoadSoundDx(load->path.c_str(), load->slot, load->mode);
    return 0;
}

} // namespace

int main() {
    InitializeCriticalSection(&g_recorder.lock);
    orvo_test::BoxCatcher boxes;
    CHECK(boxes.Install());
    HWND window = orvo_test::HiddenWindow();
    if (!CHECK(window)) return orvo_test::Finish();
    HMODULE dll = GetModuleHandleA("OrvoSoundDx.dll");
    g_realCreate =
        orvo_test::PatchImport(dll, "dsound.dll", "DirectSoundCreate8", reinterpret_cast<void *>(&WatchedCreate));
    if (!CHECK(g_realCreate)) return orvo_test::Finish();

    // Not gated: set before InitSoundDx, whose message (no lock held) goes to it.
    SetMessageHandlerDx(Record, &g_context);
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CheckMessage(0, ORVOSOUNDDX_MESSAGE_COOPERATIVE_LEVEL_FAILED, orvo::messages::kCooperativeLevelFailed, "",
                 GetCurrentThreadId());
    CHECK_EQ(GetDeviceStatusDx(0), 1); // kept, and loads on it work

    // The file reader's messages, one fixture row each, all on device 0 (positional).
    int fileMessages = 0;
    for (const orvo::test::ReaderCase &row : orvo::test::ReaderCases()) {
        if (!row.message || row.mode != 0) continue;
        const std::string path = orvo_test::SoundPath((std::string(row.name) + ".wav").c_str());
        CHECK(orvo::wav::WriteFile(path, row.file));
        const size_t before = SeenSoFar().size();
        const int number = NumberOf(row.message);
        const char *caption = number == ORVOSOUNDDX_MESSAGE_NOT_WAVE_FILE ? orvo::messages::kNotWaveFileCaption : "";
        if (!CHECK(number >= 2 && number <= 7)) std::printf("  row %s\n", row.name);
        if (!CHECK_EQ(LoadSoundDx(path.c_str(), 1, 0), kFail)) std::printf("  row %s\n", row.name);
        CheckMessage(before, number, row.message, caption, GetCurrentThreadId());
        ++fileMessages;
        DeleteFileA(path.c_str());
    }
    CHECK_GE(fileMessages, 6);
    std::vector<int> numbers;
    for (const Seen &s : SeenSoFar()) numbers.push_back(s.number);
    for (int n = 1; n <= 7; ++n)
        if (!CHECK(std::find(numbers.begin(), numbers.end(), n) != numbers.end())) std::printf("  no message %d\n", n);

    // The buffer's two queries, refused in turn.
    const std::string good = orvo_test::SoundPath("good.wav");
    CHECK(orvo_test::WriteSound(good, 1, 22050, 16, orvo::wav::Pcm16({1000, -1000, 1000, -1000})));
    struct Refusal {
        const IID *iid;
        int number;
        const char *text;
    } refusals[] = {{&IID_IDirectSoundBuffer8, ORVOSOUNDDX_MESSAGE_NO_SOUND_BUFFER8, orvo::messages::kNoSoundBuffer8},
                    {&IID_IDirectSound3DBuffer, ORVOSOUNDDX_MESSAGE_NO_3D_BUFFER8, orvo::messages::kNo3DBuffer8}};
    for (const Refusal &r : refusals) {
        const size_t before = SeenSoFar().size();
        g_refuseQuery = r.iid;
        CHECK_EQ(LoadSoundDx(good.c_str(), 2, 0), kFail);
        g_refuseQuery = nullptr;
        CheckMessage(before, r.number, r.text, "", GetCurrentThreadId());
    }
    CHECK_EQ(LoadSoundDx(good.c_str(), 0, 0), 0); // and a load without a refusal works

    // A load on another thread: its message comes on that thread. While it is with the
    // handler, a gated call from a third thread waits; the handler's own call runs.
    const std::string notWave = orvo_test::SoundPath("notwave.wav");
    CHECK(orvo::wav::WriteFile(notWave, orvo::wav::Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}));
    {
        const size_t before = SeenSoFar().size();
        g_recorder.blockOthers = true;
        Load load{notWave, 3, 0, 0};
        DWORD id = 0;
        HANDLE thread = CreateThread(nullptr, 0, LoadOnThread, &load, 0, &id);
        CHECK(thread && WaitForSingleObject(thread, 30000) == WAIT_OBJECT_0);
        CHECK_EQ(load.result, kFail);
        CheckMessage(before, ORVOSOUNDDX_MESSAGE_NOT_WAVE_FILE, orvo::messages::kNotWaveFile,
                     orvo::messages::kNotWaveFileCaption, id);
        CHECK(g_recorder.otherWaited);
        CHECK_EQ(g_recorder.reentered, 0);
        // Once the load is over, the waiting call gets in.
        CHECK(g_recorder.other && WaitForSingleObject(g_recorder.other, 30000) == WAIT_OBJECT_0);
        if (g_recorder.other) CloseHandle(g_recorder.other);
        if (thread) CloseHandle(thread);
    }
    CHECK_EQ(boxes.Count(), 0u);

    // A null handler: the boxes are back, with the same text and caption.
    const size_t handled = SeenSoFar().size();
    SetMessageHandlerDx(nullptr, &g_context);
    CHECK_EQ(LoadSoundDx(notWave.c_str(), 3, 0), kFail);
    CHECK_EQ(SeenSoFar().size(), handled);
    const std::vector<orvo_test::Box> seen = boxes.Boxes();
    if (CHECK_EQ(seen.size(), 1u)) {
        CHECK(seen[0].text == orvo::messages::kNotWaveFile);
        CHECK(seen[0].caption == orvo::messages::kNotWaveFileCaption);
        CHECK(seen[0].wtext == L"これはWAVファイルではありません");
    }

    DeleteFileA(good.c_str());
    DeleteFileA(notWave.c_str());
    PlayClearDx();
    DestroyWindow(window);
    return orvo_test::Finish();
}
