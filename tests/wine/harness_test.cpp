// The set-up that every Wine test relies on, checked without the library: code page 932,
// the box catcher reading and closing boxes on any thread it watches, and DirectSound
// playing into the capture file named by ORVO_CAPTURE.
#include "wine_test.h"

#include <dsound.h>

#include <cmath>
#include <cstdlib>

#include "engine/messages.h"

namespace {

DWORD WINAPI ShowBoxOnOwnThread(void *param) {
    static_cast<orvo_test::BoxCatcher *>(param)->Install();
    MessageBoxA(nullptr, orvo::messages::kCooperativeLevelFailed, orvo::messages::kEmptyCaption, MB_OK);
    return 0;
}

void CheckBoxes() {
    CHECK_EQ(GetACP(), 932u);

    orvo_test::BoxCatcher boxes;
    CHECK(boxes.Install());
    MessageBoxA(nullptr, orvo::messages::kNotWaveFile, orvo::messages::kNotWaveFileCaption, MB_OK);

    HANDLE other = CreateThread(nullptr, 0, ShowBoxOnOwnThread, &boxes, 0, nullptr);
    CHECK(other && WaitForSingleObject(other, 20000) == WAIT_OBJECT_0);
    if (other) CloseHandle(other);

    std::vector<orvo_test::Box> seen = boxes.Boxes();
    if (!CHECK_EQ(seen.size(), 2u)) return;
    CHECK(seen[0].caption == orvo::messages::kNotWaveFileCaption);
    CHECK(seen[0].text == orvo::messages::kNotWaveFile);
    CHECK(seen[0].wtext == L"これはWAVファイルではありません");
    CHECK(seen[1].caption.empty());
    CHECK(seen[1].text == orvo::messages::kCooperativeLevelFailed);
    CHECK(seen[1].wtext == L"協調レベル設定失敗");
}

// Plays a fifth of a second of a square wave and finds it, as 32-bit float samples, in the
// capture file once the device is closed.
void CheckCapture(HWND window) {
    const char *path = std::getenv("ORVO_CAPTURE");
    if (!CHECK(path && *path)) return;

    IDirectSound8 *device = nullptr;
    if (!CHECK_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK)) return;
    CHECK_EQ(device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE), DS_OK);

    WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 48000, 96000, 2, 16, 0};
    DSBUFFERDESC desc = {};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = 48000 / 5 * 2;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer *buffer = nullptr;
    if (CHECK_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK)) {
        void *data = nullptr;
        DWORD bytes = 0;
        if (CHECK_EQ(buffer->Lock(0, 0, &data, &bytes, nullptr, nullptr, DSBLOCK_ENTIREBUFFER), DS_OK)) {
            auto *samples = static_cast<short *>(data);
            for (DWORD i = 0; i < bytes / 2; ++i) samples[i] = (i / 50) % 2 ? 16000 : -16000;
            buffer->Unlock(data, bytes, nullptr, 0);
        }
        CHECK_EQ(buffer->Play(0, 0, 0), DS_OK);
        CHECK(orvo_test::WaitUntil([&] {
            DWORD status = 0;
            return FAILED(buffer->GetStatus(&status)) || !(status & DSBSTATUS_PLAYING);
        }));
        buffer->Release();
    }
    device->Release();

    std::vector<float> samples = orvo_test::ReadCapture();
    float peak = 0;
    for (float f : samples)
        if (std::isfinite(f)) peak = std::fmax(peak, std::fabs(f));
    if (!CHECK(peak > 0.3f))
        std::printf("  capture %s: %u samples, peak %f\n", path, unsigned(samples.size()), static_cast<double>(peak));
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    CHECK(window);
    CheckBoxes();
    CheckCapture(window);
    DestroyWindow(window);
    return orvo_test::Finish();
}
