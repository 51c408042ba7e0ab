// The worker's cadence on Wine (or Windows): how often the library's one worker thread steps a
// fade and polls a loop, against the clocks it can keep its due times on, in one run.
//
// - clocks: how long a Sleep(10) lasts, and the size of GetTickCount's and timeGetTime's steps
//   (under Wine 8 GetTickCount moves in steps of 16 ms, timeGetTime by 1 ms);
// - fades: the DLL on the recording fake (no mixing): the gaps between the volume steps of a
//   1 s fade, read off the fake's buffer by the performance counter (the documented cadence is
//   10 ms);
// - loops: the polls per second of one polled loop, and the process's CPU per second with
//   1000 polled loops, per poll.
//
// Run it from the build folder under Wine like the other benchmarks, for instance:
// scripts/wine-run.sh build/win32/orvo_wine_worker_bench.exe
// (Google Benchmark does not build for this target, so the timing is our own.)
#include <windows.h>
#include <mmsystem.h>

#include <cstdio>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/temp_tone.h"
#include "wine/dll_on_fake.h"

namespace {

using orvo::bench::CpuSeconds;
using orvo::bench::Median;
using orvo::bench::WallSeconds;

double Ms() { return WallSeconds() * 1000; }

void Report(const char *what, const std::vector<double> &values) {
    if (values.empty()) {
        std::printf("%s: none\n", what);
        return;
    }
    double longest = 0;
    for (double value : values) longest = value > longest ? value : longest;
    std::printf("%s: %zu, median %.2f ms, longest %.2f ms\n", what, values.size(), Median(values), longest);
}

// The sizes of the first 50 steps of a millisecond clock.
template <typename Clock> std::vector<double> ClockSteps(Clock clock) {
    std::vector<double> steps;
    DWORD last = clock();
    while (steps.size() < 50) {
        const DWORD now = clock();
        if (now != last) steps.push_back(now - last);
        last = now;
    }
    return steps;
}

template <typename F> F Export(HMODULE dll, const char *name) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

} // namespace

int main() {
    std::vector<double> sleeps;
    for (int i = 0; i < 100; ++i) {
        const double start = Ms();
        Sleep(10);
        sleeps.push_back(Ms() - start);
    }
    Report("clocks: Sleep(10)", sleeps);
    Report("clocks: GetTickCount steps", ClockSteps(GetTickCount));
    Report("clocks: timeGetTime steps", ClockSteps(timeGetTime));

    HWND window = orvo::HiddenWindow();
    orvo::fake::FakeAudio *fake = nullptr;
    HMODULE dll = orvo_test::LoadDllOnFake(fake);
    const std::string tone = orvo::wav::WriteTempTone("worker_bench.wav");
    if (!dll || tone.empty()) return 1;
    fake->SetRecording(false);
    Export<PFN_InitSoundDx>(dll, "InitSoundDx")(window, ORVOSOUNDDX_CALLER_CODE);
    const auto load = Export<PFN_LoadSoundDx>(dll, "LoadSoundDx");
    const auto fade = Export<PFN_PlayFadeDx>(dll, "PlayFadeDx");
    const auto volume = Export<PFN_PlayVolumeDx>(dll, "PlayVolumeDx");
    const auto loop = Export<PFN_PlaySoundLoopDx>(dll, "PlaySoundLoopDx");
    if (load(tone.c_str(), 0, 0) != 0) return 1;
    const int buffer = fake->LastBuffer();

    for (int round = 0; round < 3; ++round) {
        volume(0, 0);
        LONG level = fake->Buffer(buffer).volume;
        std::vector<double> gaps;
        const double start = Ms();
        double last = -1;
        if (fade(0, -10000, 1000, 0) != 1) return 1;
        while (Ms() - start < 1100) {
            const LONG now = fake->Buffer(buffer).volume;
            if (now == level) continue;
            const double at = Ms();
            if (last >= 0) gaps.push_back(at - last);
            last = at;
            level = now;
        }
        Report("fades: gaps between the steps of a 1 s fade", gaps);
    }

    // Loops whose pass never ends: every poll is one GetStatus.
    auto polls = [&] { return fake->MethodCount(orvo::fake::Fault::GetStatus); };
    if (loop(0) != 1) return 1;
    Sleep(100);
    {
        const size_t before = polls();
        const double start = Ms();
        Sleep(2000);
        std::printf("loops: one polled loop, a poll every %.2f ms\n",
                    (Ms() - start) / static_cast<double>(polls() - before));
    }
    for (int slot = 1; slot < 1000; ++slot)
        if (load(tone.c_str(), slot, 0) != 0 || loop(slot) != 1) return 1;
    Sleep(300);
    for (int round = 0; round < 3; ++round) {
        const size_t before = polls();
        const double cpu = CpuSeconds(), start = WallSeconds();
        Sleep(2000);
        const double seconds = WallSeconds() - start, used = CpuSeconds() - cpu;
        const double count = static_cast<double>(polls() - before);
        std::printf("loops: 1000 polled loops, %.0f polls per second, CPU %.0f us per second, %.2f us per poll\n",
                    count / seconds, used / seconds * 1e6, used / count * 1e6);
    }
    return 0;
}
