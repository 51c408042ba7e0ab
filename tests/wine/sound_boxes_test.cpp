// The message boxes of a load on Wine's WinMM: each fault of a WAV file shows its box with
// the right Shift-JIS text and caption (also right as Unicode under code page 932), and a
// gated call from another thread waits while the box is open, while SetCutVoice does not.
#include "engine/messages.h"
#include "sound_capture.h"

namespace {

namespace m = orvo::messages;
namespace wav = orvo::wav;
const int kFail = static_cast<int>(0x80004005); // E_FAIL

wav::Format Pcm(uint16_t channels = 1, uint16_t tag = 1) {
    wav::Format format;
    format.tag = tag;
    format.channels = channels;
    return format;
}

struct Case {
    const char *what;
    wav::File file;
    int mode;
    const char *text, *caption;
    const wchar_t *unicode;
};

std::vector<Case> Cases() {
    const wav::Bytes samples = wav::Pcm16({100, -100, 200, -200});
    wav::File rifx = wav::Simple(Pcm(), samples);
    rifx.riffId = "RIFX";
    wav::File avi = wav::Simple(Pcm(), samples);
    avi.form = "AVI ";
    return {
        {"not RIFF", rifx, 0, m::kNotWaveFile, m::kNotWaveFileCaption, L"これはWAVファイルではありません"},
        {"not WAVE", avi, 1, m::kNotWaveFile, m::kNotWaveFileCaption, L"これはWAVファイルではありません"},
        {"no fmt chunk", wav::File().Add(wav::DataChunk(samples)), 0, m::kFmtChunkNotFound, m::kEmptyCaption,
         L"fmt チャンクが見つかりません"},
        {"fmt at the very end", wav::File().Add(wav::DataChunk(samples)).Add(Pcm().AsChunk()), 0, m::kFormatReadFailed,
         m::kEmptyCaption, L"WAVフォーマットの読み込み失敗"},
        {"float format", wav::Simple(Pcm(1, 3), samples), 1, m::kLinearPcmExpected, m::kEmptyCaption,
         L"リニアPCMフォーマットを想定しています"},
        {"stereo, positional", wav::Simple(Pcm(2), samples), 0, m::kMonoRequired, m::kEmptyCaption,
         L"音源はモノラルである必要があります"},
        {"no data chunk", wav::File().Add(Pcm().AsChunk()).Add(wav::Raw("LIST", {1, 2, 3, 4})), 1,
         m::kDataChunkNotFound, m::kEmptyCaption, L"dataチャンクが見つかりません"},
    };
}

void CheckBoxes(orvo_test::BoxCatcher &boxes) {
    const std::string path = orvo_test::SoundPath("broken.wav");
    for (const Case &c : Cases()) {
        CHECK(wav::WriteFile(path, c.file.Build()));
        const size_t before = boxes.Count();
        const int result = LoadSoundDx(path.c_str(), 7, c.mode);
        const std::vector<orvo_test::Box> seen = boxes.Boxes();
        const bool one = seen.size() == before + 1;
        if (!CHECK(result == kFail && one)) {
            std::printf("  %s: result 0x%08x, %zu boxes\n", c.what, static_cast<unsigned>(result),
                        seen.size() - before);
            continue;
        }
        const orvo_test::Box &box = seen.back();
        if (!CHECK(box.text == c.text && box.caption == c.caption && box.wtext == c.unicode))
            std::printf("  %s: text '%s', caption '%s'\n", c.what, box.text.c_str(), box.caption.c_str());
    }
    DeleteFileA(path.c_str());
}

// While a box is open, another thread's SetCutVoice returns and its PlayGetStatusDx waits.
struct Probe {
    HHOOK hook = nullptr;
    HANDLE thread = nullptr;
    volatile LONG cutDone = 0, statusDone = 0;
    bool armed = false, cutReturned = false, statusWaited = false;
};
Probe g_probe;

DWORD WINAPI CallFromOtherThread(void *) {
    SetCutVoice(50);
    InterlockedExchange(&g_probe.cutDone, 1);
    PlayGetStatusDx(0);
    InterlockedExchange(&g_probe.statusDone, 1);
    return 0;
}

// Runs before the box catcher's hook, which closes the box once this one returns.
LRESULT CALLBACK ProbeHook(int code, WPARAM wParam, LPARAM lParam) {
    DWORD pid = 0;
    if (code == HCBT_ACTIVATE) GetWindowThreadProcessId(reinterpret_cast<HWND>(wParam), &pid);
    // Boxes of other test programs on the shared display are none of ours.
    if (code == HCBT_ACTIVATE && g_probe.armed && pid == GetCurrentProcessId()) {
        g_probe.armed = false;
        g_probe.thread = CreateThread(nullptr, 0, CallFromOtherThread, nullptr, 0, nullptr);
        g_probe.cutReturned = orvo_test::WaitUntil([] { return g_probe.cutDone != 0; }, 10000);
        // Waiting is the expected outcome: a quarter second in which the call must not return.
        g_probe.statusWaited = !orvo_test::WaitUntil([] { return g_probe.statusDone != 0; }, 250);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void CheckOtherThreadWaits() {
    const std::string path = orvo_test::SoundPath("not-wave.wav");
    wav::File file = wav::Simple(Pcm(), wav::Pcm16({1, 2}));
    file.form = "WAVX";
    CHECK(wav::WriteFile(path, file.Build()));
    g_probe.hook = SetWindowsHookExA(WH_CBT, ProbeHook, nullptr, GetCurrentThreadId());
    if (!CHECK(g_probe.hook)) return;
    g_probe.armed = true;
    CHECK_EQ(LoadSoundDx(path.c_str(), 8, 0), kFail);
    UnhookWindowsHookEx(g_probe.hook);
    CHECK(g_probe.thread != nullptr);
    CHECK(g_probe.cutReturned);
    CHECK(g_probe.statusWaited);
    if (g_probe.thread) {
        CHECK(WaitForSingleObject(g_probe.thread, 10000) == WAIT_OBJECT_0);
        CloseHandle(g_probe.thread);
    }
    DeleteFileA(path.c_str());
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    if (!CHECK(window)) return orvo_test::Finish();
    CHECK_EQ(GetACP(), 932u);
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    orvo_test::BoxCatcher boxes;
    CHECK(boxes.Install());
    CheckBoxes(boxes);
    CheckOtherThreadWaits();
    DestroyWindow(window);
    return orvo_test::Finish();
}
