// Polled loops (PlaySoundLoopDx) at the scale of the loop table, on Wine (or Windows), with the
// library bound at run time so that it can be freed with the loops running:
//
// - starts: 1001 loop starts over the 1000 slots (slot 0 twice), each timed: how many the
//   library runs, the first start, the median and the slowest;
// - replaying: every slot stopped once with PlayStopDx; how many loops play their slot again;
// - gap: with all of them running, slot 0 stopped with PlayStopDx, again and again: the time
//   until its loop has played it again, as PlayGetStatusDx shows it (the median and the
//   longest), and the slowest PlayGetStatusDx;
// - unload: the time FreeLibrary takes with the 1001 loops running, against a copy with the
//   same sounds playing in seamless loops (as many playing buffers to stop and release, and
//   nothing that polls);
// - CPU: the process's CPU per second of 1000 polled loops of a one-second tone (polls that
//   mostly find it playing) against 1000 seamless loops of the same tone, rounds alternating,
//   and the ratio of the medians. Both cases mix the same 1000 playing buffers.
//
// Run it from the build folder under Wine like the other benchmarks, for instance:
// scripts/wine-run.sh build/win32/orvo_wine_loops_bench.exe [ROUNDS]
// (Google Benchmark does not build for this target, so the timing is our own.)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/wav_writer.h"
#include "wine/library_binding.h"

namespace {

using orvo::bench::CpuSeconds;
using orvo::bench::Wait;
using orvo::bench::WallSeconds;

constexpr int kSlots = 1000;
constexpr int kStarts = 1001;
constexpr int kGapRounds = 20;
constexpr DWORD kSettleMs = 300;
constexpr DWORD kCpuSpanMs = 2000;

// A 16-bit mono square wave of whole periods at 22050 Hz.
bool WriteTone(const char *path, uint32_t frames) {
    return orvo::wav::WriteFile(path, orvo::wav::SquareWave16(22050, frames, 25, 3000, -3000).Build());
}

bool LoadAll(const orvo_test::BoundLibrary &lib, const char *tone) {
    for (int slot = 0; slot < kSlots; ++slot) {
        const int result = lib.LoadSoundDx(tone, slot, 1);
        if (result != 0) {
            std::fprintf(stderr, "LoadSoundDx of slot %d gave 0x%08x\n", slot, static_cast<unsigned>(result));
            return false;
        }
    }
    return true;
}

// Starts, replaying, gap and unload, in one copy of the library.
bool Scale(HWND window, const char *tone) {
    orvo_test::BoundLibrary lib;
    if (!lib.Open()) return false;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!LoadAll(lib, tone)) return false;

    std::vector<double> starts;
    int started = 0;
    for (int i = 0; i < kStarts; ++i) {
        const double before = WallSeconds();
        const int result = lib.PlaySoundLoopDx(i % kSlots);
        starts.push_back(WallSeconds() - before);
        started += result == 1;
    }
    const double first = starts.front();
    const double slowest = *std::max_element(starts.begin(), starts.end());
    std::printf("starts: %d of %d loops run; first start %.0f us, median %.0f us, slowest %.0f us\n", started, kStarts,
                first * 1e6, orvo::bench::Median(starts) * 1e6, slowest * 1e6);

    for (int slot = 0; slot < kSlots; ++slot) lib.PlayStopDx(slot);
    std::vector<bool> again(kSlots, false);
    int replaying = 0;
    const DWORD since = GetTickCount();
    while (replaying < kSlots && GetTickCount() - since < 10000) {
        for (int slot = 0; slot < kSlots; ++slot)
            if (!again[slot] && lib.PlayGetStatusDx(slot) == 1) again[slot] = true, ++replaying;
        Sleep(1);
    }
    std::printf("replaying: %d of %d slots played again after PlayStopDx\n", replaying, kSlots);

    // The replay gap as a host sees it: slot 0 stopped, and the time until it plays again.
    std::vector<double> gaps;
    double slowestStatus = 0;
    for (int round = 0; round < kGapRounds; ++round) {
        lib.PlayStopDx(0);
        const double stopped = WallSeconds();
        for (;;) {
            const double asked = WallSeconds();
            const int status = lib.PlayGetStatusDx(0);
            const double answered = WallSeconds();
            slowestStatus = std::max(slowestStatus, answered - asked);
            if (status == 1 || answered - stopped > 10) break;
        }
        gaps.push_back(WallSeconds() - stopped);
        Wait(20);
    }
    std::printf("gap: slot 0 stopped %d times, played again after %.1f ms at the median, %.1f ms at the longest; "
                "slowest PlayGetStatusDx %.1f ms\n",
                kGapRounds, orvo::bench::Median(gaps) * 1e3, *std::max_element(gaps.begin(), gaps.end()) * 1e3,
                slowestStatus * 1e3);

    const double before = WallSeconds();
    const BOOL freed = FreeLibrary(lib.dll);
    std::printf("unload: FreeLibrary with %d loops running %.1f ms%s\n", started, (WallSeconds() - before) * 1e3,
                freed ? "" : " (failed)");
    return freed && GetModuleHandleA("OrvoSoundDx.dll") == nullptr;
}

// The time FreeLibrary takes with the same sounds playing in seamless loops.
bool UnloadWithoutPolledLoops(HWND window, const char *tone) {
    orvo_test::BoundLibrary lib;
    if (!lib.Open()) return false;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!LoadAll(lib, tone)) return false;
    for (int slot = 0; slot < kSlots; ++slot)
        if (lib.PlaySoundLoopSeamlessDx(slot) != 1) return false;
    Wait(kSettleMs);
    const double before = WallSeconds();
    const BOOL freed = FreeLibrary(lib.dll);
    std::printf("unload: FreeLibrary with the same sounds in seamless loops %.1f ms\n", (WallSeconds() - before) * 1e3);
    return freed != FALSE;
}

// CPU microseconds per wall-clock second with a loop on every slot; negative on failure.
double CpuRound(const orvo_test::BoundLibrary &lib, bool seamless, int &running) {
    running = 0;
    for (int slot = 0; slot < kSlots; ++slot)
        running += (seamless ? lib.PlaySoundLoopSeamlessDx(slot) : lib.PlaySoundLoopDx(slot)) == 1;
    Wait(kSettleMs);
    const double cpu = CpuSeconds(), wall = WallSeconds();
    Wait(kCpuSpanMs);
    const double result = (CpuSeconds() - cpu) * 1e6 / (WallSeconds() - wall);
    lib.PlayClearDx();
    Wait(200); // the polled loops see their flags and end
    return result;
}

bool Cpu(HWND window, const char *tone, int rounds) {
    orvo_test::BoundLibrary lib;
    if (!lib.Open()) return false;
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    std::vector<double> polled, seamless;
    int polledRunning = 0, seamlessRunning = 0;
    for (int round = -1; round < rounds; ++round) { // one round of warming up
        // PlayClearDx empties the slots: every round loads them again.
        if (!LoadAll(lib, tone)) return false;
        const double p = CpuRound(lib, false, polledRunning);
        if (!LoadAll(lib, tone)) return false;
        const double s = CpuRound(lib, true, seamlessRunning);
        if (round < 0) continue;
        polled.push_back(p);
        seamless.push_back(s);
        std::printf("round %d: polled %.0f us/s (%d loops), seamless %.0f us/s (%d loops)\n", round + 1, p,
                    polledRunning, s, seamlessRunning);
    }
    const double p = orvo::bench::Median(polled), s = orvo::bench::Median(seamless);
    std::printf("cpu: median of %d rounds, CPU per second of the process: polled %.0f us/s, seamless %.0f us/s, "
                "ratio polled / seamless %.2f\n",
                rounds, p, s, s > 0 ? p / s : 0.0);
    FreeLibrary(lib.dll);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const char *shortTone = "orvo-bench-loops-short.wav"; // 0.1 s: replayed ten times a second
    const char *longTone = "orvo-bench-loops-long.wav";   // 1 s: polls mostly find it playing
    if (!WriteTone(shortTone, 2205) || !WriteTone(longTone, 22050)) {
        std::fprintf(stderr, "cannot write the tones\n");
        return 1;
    }
    HWND window = orvo::HiddenWindow("bench");
    if (!window) {
        std::fprintf(stderr, "no window (X display?)\n");
        return 1;
    }
    const bool ok =
        Scale(window, shortTone) && UnloadWithoutPolledLoops(window, shortTone) && Cpu(window, longTone, rounds);
    if (!ok) std::fprintf(stderr, "a load, a loop start or the unload failed (ALSA configuration?)\n");
    DestroyWindow(window);
    DeleteFileA(shortTone);
    DeleteFileA(longTone);
    return ok ? 0 : 1;
}
