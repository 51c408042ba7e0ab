// The CPU per second of 100 seamless loops (PlaySoundLoopSeamlessDx) against 100 polled loops
// (PlaySoundLoopDx), in one run on Wine (or Windows): rounds alternate the two, each loads
// the same short tone into slots 0 to 99, starts the loops, lets them settle, then takes the
// process's CPU time over a span of wall-clock time and ends them with PlayClearDx. The
// process's CPU includes the mixing of the 100 playing buffers, which both cases share (and
// which, into a file-backed ALSA device, runs faster than real time and can fill a core), so
// a third case plays 100 such buffers looping straight through DirectSound, without the
// library: the mixing alone. The medians, the ratio seamless / polled, and the same ratio for
// what each costs beyond the mixing alone are printed.
//
// Run it from build/win32 like orvo_wine_load_bench (an X display for the window, an ALSA
// device for DirectSound), for instance: scripts/wine-run.sh build/win32/orvo_wine_playback_bench.exe
// (Google Benchmark does not build for this target, so the timing loop is our own.)
#include <windows.h>
#include <mmsystem.h>
#include <dsound.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/wav_writer.h"

namespace {

using orvo::bench::CpuSeconds;
using orvo::bench::Wait;
using orvo::bench::WallSeconds;

constexpr int kLoops = 100;
constexpr DWORD kSettleMs = 300;
constexpr DWORD kSpanMs = 2000;

// CPU microseconds per wall-clock second with kLoops loops running; negative on failure.
double Round(const char *tone, bool seamless) {
    for (int slot = 0; slot < kLoops; ++slot) {
        if (LoadSoundDx(tone, slot, 1) != 0) return -1;
        if ((seamless ? PlaySoundLoopSeamlessDx(slot) : PlaySoundLoopDx(slot)) != 1) return -1;
    }
    Wait(kSettleMs);
    const double cpu = CpuSeconds(), wall = WallSeconds();
    Wait(kSpanMs);
    const double result = (CpuSeconds() - cpu) * 1e6 / (WallSeconds() - wall);
    PlayClearDx();
    Wait(100); // the polled loops' threads see their flags and end
    return result;
}

// The mixing alone: kLoops buffers of the tone's samples looping on a device of our own.
double DirectRound(HWND window, const std::vector<int16_t> &samples) {
    IDirectSound8 *device = nullptr;
    if (FAILED(DirectSoundCreate8(nullptr, &device, nullptr))) return -1;
    device->SetCooperativeLevel(window, DSSCL_PRIORITY);
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFREQUENCY; // as a voice slot
    desc.dwBufferBytes = static_cast<DWORD>(samples.size() * 2);
    desc.lpwfxFormat = &format;
    std::vector<IDirectSoundBuffer *> buffers;
    for (int i = 0; i < kLoops; ++i) {
        IDirectSoundBuffer *buffer = nullptr;
        if (FAILED(device->CreateSoundBuffer(&desc, &buffer, nullptr))) break;
        void *region = nullptr;
        DWORD bytes = 0;
        if (SUCCEEDED(buffer->Lock(0, desc.dwBufferBytes, &region, &bytes, nullptr, nullptr, 0))) {
            std::memcpy(region, samples.data(), bytes);
            buffer->Unlock(region, bytes, nullptr, 0);
        }
        buffer->Play(0, 0, DSBPLAY_LOOPING);
        buffers.push_back(buffer);
    }
    double result = -1;
    if (buffers.size() == kLoops) {
        Wait(kSettleMs);
        const double cpu = CpuSeconds(), wall = WallSeconds();
        Wait(kSpanMs);
        result = (CpuSeconds() - cpu) * 1e6 / (WallSeconds() - wall);
    }
    for (IDirectSoundBuffer *buffer : buffers) {
        buffer->Stop();
        buffer->Release();
    }
    device->Release();
    return result;
}

} // namespace

using orvo::bench::Median;

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char *tone = "orvo-bench-loop-tone.wav";
    std::vector<int16_t> samples(2205); // 0.1 s at 22050 Hz, 441 Hz: whole periods
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 50) < 25 ? 3000 : -3000);
    orvo::wav::Format format;
    format.samplesPerSec = 22050;
    if (!orvo::wav::WriteFile(tone, orvo::wav::Simple(format, orvo::wav::Pcm16(samples)).Build())) {
        std::fprintf(stderr, "cannot write the tone\n");
        return 1;
    }

    HWND window = orvo::HiddenWindow("bench");
    if (window) InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!window || !GetDeviceStatusDx(1)) {
        std::fprintf(stderr, "no window or no DirectSound device (X display? ALSA configuration?)\n");
        return 1;
    }

    std::vector<double> polled, seamless, direct;
    for (int round = -1; round < rounds; ++round) { // one round of warming up
        const double p = Round(tone, false), s = Round(tone, true), d = DirectRound(window, samples);
        if (p < 0 || s < 0 || d < 0) {
            std::fprintf(stderr, "a load, a loop start or a direct buffer failed\n");
            return 1;
        }
        if (round < 0) continue;
        polled.push_back(p);
        seamless.push_back(s);
        direct.push_back(d);
        std::printf("round %d: polled %.0f us/s, seamless %.0f us/s, mixing alone %.0f us/s\n", round + 1, p, s, d);
    }
    const double p = Median(polled), s = Median(seamless), d = Median(direct);
    std::printf("median of %d rounds, %d loops in voice mode, CPU per second of the process:\n", rounds, kLoops);
    std::printf("  polled (PlaySoundLoopDx)            %.0f us/s\n", p);
    std::printf("  seamless (PlaySoundLoopSeamlessDx)  %.0f us/s\n", s);
    std::printf("  mixing alone (no library)           %.0f us/s\n", d);
    std::printf("  ratio seamless / polled             %.3f\n", p > 0 ? s / p : 0.0);
    // Beyond the mixing: noise can make a cost slightly negative; it is shown as it came.
    std::printf("  ratio beyond the mixing alone       %.3f (%.0f / %.0f us/s)\n", p - d > 0 ? (s - d) / (p - d) : 0.0,
                s - d, p - d);

    DestroyWindow(window);
    DeleteFileA(tone);
    return 0;
}
