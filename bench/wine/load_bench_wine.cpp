// Times, in one run on Wine (or Windows), LoadSoundDx of a 16 MiB 16-bit WAV file in
// positional mode and of the same file with half its length as leading silence in voice
// mode, against a baseline that reads the file with one ReadFile and copies it into a new
// DirectSound buffer of the same kind. Rounds interleave the three cases; the medians and
// the ratios load / baseline are printed. Beside them, LoadSoundFileDx of a 16 MiB stereo file
// in positional mode (mixed down to mono) against the same load in voice mode (kept stereo).
//
// Run it from build/win32 under an X display (a window is needed for the devices), with an
// ALSA device for Wine's DirectSound, for instance with HOME pointing at a folder whose
// .asoundrc sends pcm.!default to a file PCM over "null":
//   HOME=... WINEPREFIX=/tmp/wine-bench-prefix WINEDEBUG=-all xvfb-run -a wine orvo_wine_load_bench.exe
// (Google Benchmark does not build for this target, so the timing loop is our own.)
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/wav_writer.h"

namespace {

using orvo::bench::WallSeconds;

constexpr size_t kDataBytes = 16u << 20;

bool WriteFixture(const char *path, bool leadingSilence, uint16_t channels = 1) {
    std::vector<int16_t> samples(kDataBytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 64) * 512 - 16384);
    if (leadingSilence) std::fill(samples.begin(), samples.begin() + samples.size() / 2, 0);
    orvo::wav::Format format;
    format.channels = channels;
    return orvo::wav::WriteFile(path, orvo::wav::Simple(format, orvo::wav::Pcm16(samples)).Build());
}

// ReadFile of the whole file, then a positional buffer of the data's size, locked once,
// filled with a copy and released again: the work a load does, without the library.
bool Baseline(IDirectSound8 *device, const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD size = GetFileSize(file, nullptr);
    auto *memory = static_cast<BYTE *>(std::malloc(size));
    DWORD got = 0;
    BOOL read = memory && ReadFile(file, memory, size, &got, nullptr);
    CloseHandle(file);
    bool ok = false;
    if (read && got == size && size > 44) {
        WAVEFORMATEX format;
        std::memcpy(&format, memory + 20, 16);
        format.cbSize = 0;
        DSBUFFERDESC desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dwSize = sizeof desc;
        desc.dwFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFX;
        desc.dwBufferBytes = size - 44;
        desc.lpwfxFormat = &format;
        desc.guid3DAlgorithm = DS3DALG_HRTF_FULL;
        IDirectSoundBuffer *buffer = nullptr;
        if (SUCCEEDED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) {
            void *region = nullptr;
            DWORD bytes = 0;
            if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &region, &bytes, nullptr, nullptr, 0))) {
                std::memcpy(region, memory + 44, bytes);
                buffer->Unlock(region, bytes, nullptr, 0);
                ok = true;
            }
            buffer->Release();
        }
    }
    std::free(memory);
    return ok;
}

} // namespace

using orvo::bench::Median;

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 15;
    const char *tone = "orvo-bench-tone.wav";
    const char *halfSilent = "orvo-bench-half-silent.wav";
    const char *stereo = "orvo-bench-stereo.wav";
    if (!WriteFixture(tone, false) || !WriteFixture(halfSilent, true) || !WriteFixture(stereo, false, 2)) {
        std::fprintf(stderr, "cannot write the fixtures\n");
        return 1;
    }

    HWND window = orvo::HiddenWindow("bench");
    IDirectSound8 *device = nullptr;
    if (!window || FAILED(DirectSoundCreate8(nullptr, &device, nullptr)) ||
        FAILED(device->SetCooperativeLevel(window, DSSCL_PRIORITY))) {
        std::fprintf(stderr, "no window or no DirectSound device (X display? ALSA configuration?)\n");
        return 1;
    }
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);

    std::vector<double> baseline, positional, voice, stereoVoice, stereoPositional;
    for (int round = -2; round < rounds; ++round) { // two rounds of warming up
        double t0 = WallSeconds();
        bool ok = Baseline(device, tone);
        double t1 = WallSeconds();
        ok = ok && LoadSoundDx(tone, 1, 0) == 0;
        double t2 = WallSeconds();
        ok = ok && LoadSoundDx(halfSilent, 2, 1) == 0;
        double t3 = WallSeconds();
        ok = ok && LoadSoundFileDx(stereo, 3, 1) == 0;
        double t4 = WallSeconds();
        ok = ok && LoadSoundFileDx(stereo, 4, 0) == 0;
        double t5 = WallSeconds();
        if (!ok) {
            std::fprintf(stderr, "a load failed\n");
            return 1;
        }
        if (round < 0) continue;
        baseline.push_back(t1 - t0);
        positional.push_back(t2 - t1);
        voice.push_back(t3 - t2);
        stereoVoice.push_back(t4 - t3);
        stereoPositional.push_back(t5 - t4);
    }
    const double b = Median(baseline);
    std::printf("median of %d rounds: baseline (ReadFile + copy into a DirectSound buffer) %.2f ms\n", rounds, b * 1e3);
    std::printf("LoadSoundDx positional: %.2f ms, ratio %.2f\n", Median(positional) * 1e3, Median(positional) / b);
    std::printf("LoadSoundDx voice, half leading silence: %.2f ms, ratio %.2f\n", Median(voice) * 1e3,
                Median(voice) / b);
    std::printf("LoadSoundFileDx of a stereo file: voice (kept stereo) %.2f ms, positional (mixed to mono) %.2f ms, "
                "ratio positional / voice %.2f\n",
                Median(stereoVoice) * 1e3, Median(stereoPositional) * 1e3,
                Median(stereoPositional) / Median(stereoVoice));

    PlayClearDx();
    device->Release();
    DestroyWindow(window);
    DeleteFileA(tone);
    DeleteFileA(halfSilent);
    DeleteFileA(stereo);
    return 0;
}
