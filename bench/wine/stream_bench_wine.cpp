// Streams against whole loads, in one run on Wine (or Windows):
//   1. time to return: LoadStreamDx of a 10-minute Ogg Vorbis file against LoadSoundFileDx
//      of the same file (medians of the rounds, and their ratio);
//   2. memory: the process's committed bytes per stream, from sixteen streams of that file;
//   3. CPU per second: sixteen playing streams of a 30-second Ogg against sixteen plain
//      looping buffers (PlaySoundLoopSeamlessDx on whole loads) of the same sound, the
//      mixing of sixteen buffers being in both (medians and ratio);
//   4. the polled loops' delay: the longest time a looping 10 ms sound (PlaySoundLoopDx) is
//      seen stopped between its passes, alone and beside the sixteen streams' refills.
// The Ogg files are encoded at bench time and never committed:
//   sox -n -r 44100 -c 2 -b 16 long.wav synth 600 sine 440 sine 660 gain -6 && oggenc -Q -o long.ogg long.wav
//   sox -n -r 44100 -c 2 -b 16 short.wav synth 30 sine 440 sine 660 gain -6 && oggenc -Q -o short.ogg short.wav
// then, from build/win32: scripts/wine-run.sh build/win32/orvo_wine_stream_bench.exe long.ogg short.ogg
//
// With --tails, junk after the sound instead (each file against the same file followed by 64 MB
// of zeros, made sparse at bench time):
//   5. LoadSoundFileDx and LoadStreamDx of a 2 s Ogg Vorbis file, clean and tailed (medians
//      and the ratios tailed / clean);
//   6. the polled loops' delay beside one stream of a 3 s FLAC file replayed by
//      PlaySoundLoopDx (the decoder reaches its end, and what follows it, 2 s into the
//      measurement), clean and tailed, and the ratio.
//   sox -n -r 44100 -c 2 -b 16 t2.wav synth 2 sine 440 sine 660 gain -6 && oggenc -Q -o t.ogg t2.wav
//   sox -n -r 44100 -c 2 -b 16 t3.wav synth 3 sine 440 sine 660 gain -6 && flac -s -o t.flac t3.wav
//   for f in t.ogg t.flac; do cp $f tail-$f && truncate -s +64M tail-$f; done
//   scripts/wine-run.sh build/win32/orvo_wine_stream_bench.exe --tails t.ogg tail-t.ogg t.flac tail-t.flac
// (Google Benchmark does not build for this target, so the timing loop is our own.)
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/wav_writer.h"
#include "wine/process_counts.h"

namespace {

using orvo::bench::CpuSeconds;
using orvo::bench::Median;
using orvo::bench::Wait;
using orvo::bench::WallSeconds;

constexpr int kStreams = 16;
constexpr DWORD kSpanMs = 3000;

// The process's committed memory, walked region by region (Wine's counters leave it out).
double Committed() { return static_cast<double>(orvo_test::AddressSpaceInUse(true)); }

double TimeLoad(PFN_LoadStreamDx load, const char *path) {
    const double start = WallSeconds();
    const int result = load(path, 0, 1);
    const double seconds = WallSeconds() - start;
    PlayClearDx();
    return result == 0 ? seconds : -1;
}

// CPU microseconds per wall-clock second with kStreams sounds playing.
double CpuRound(const char *path, bool streams) {
    for (int slot = 0; slot < kStreams; ++slot) {
        if ((streams ? LoadStreamDx(path, slot, 1) : LoadSoundFileDx(path, slot, 1)) != 0) return -1;
        if ((streams ? PlaySoundDx(slot) : PlaySoundLoopSeamlessDx(slot)) != 1) return -1;
    }
    Wait(300);
    const double cpu = CpuSeconds(), wall = WallSeconds();
    Wait(kSpanMs);
    const double result = (CpuSeconds() - cpu) * 1e6 / (WallSeconds() - wall);
    PlayClearDx();
    return result;
}

// The longest stretch, in ms, that a polled loop of a 10 ms sound is seen stopped.
double LongestLoopGap(const char *blip, double seconds = 2.0) {
    if (LoadSoundDx(blip, 100, 0) != 0 || PlaySoundLoopDx(100) != 1) return -1;
    Wait(100);
    double longest = 0, stoppedSince = -1;
    const double end = WallSeconds() + seconds;
    while (WallSeconds() < end) {
        const double now = WallSeconds();
        if (PlayGetStatusDx(100) == 1) {
            if (stoppedSince >= 0) longest = std::max(longest, now - stoppedSince);
            stoppedSince = -1;
        } else if (stoppedSince < 0) {
            stoppedSince = now;
        }
        Sleep(0);
    }
    PlayStopLoopDx(100);
    return longest * 1000;
}

// The longest polled-loop gap beside one stream of `flac` replayed by PlaySoundLoopDx.
double GapBesideStream(const char *blip, const char *flac) {
    if (LoadStreamDx(flac, 0, 1) != 0 || PlaySoundLoopDx(0) != 1) return -1;
    Wait(100);
    const double gap = LongestLoopGap(blip, 4.0);
    PlayClearDx();
    return gap;
}

// Measures 5 and 6 (see the top), `rounds` times each after a round of warming up.
int Tails(char **files, int rounds, const char *blip) {
    const char *ogg = files[0], *tailedOgg = files[1], *flac = files[2], *tailedFlac = files[3];
    std::vector<double> whole, wholeTailed, stream, streamTailed, gap, gapTailed;
    for (int round = -1; round < rounds; ++round) {
        const double w = TimeLoad(LoadSoundFileDx, ogg), wt = TimeLoad(LoadSoundFileDx, tailedOgg);
        const double s = TimeLoad(LoadStreamDx, ogg), st = TimeLoad(LoadStreamDx, tailedOgg);
        const double g = GapBesideStream(blip, flac), gt = GapBesideStream(blip, tailedFlac);
        if (w < 0 || wt < 0 || s < 0 || st < 0 || g < 0 || gt < 0) {
            std::fprintf(stderr, "a load or a start failed\n");
            return 1;
        }
        if (round < 0) continue;
        whole.push_back(w);
        wholeTailed.push_back(wt);
        stream.push_back(s);
        streamTailed.push_back(st);
        gap.push_back(g);
        gapTailed.push_back(gt);
        std::printf("round %d: whole %.2f / %.2f ms, stream %.2f / %.2f ms, gap %.1f / %.1f ms (clean / tailed)\n",
                    round + 1, w * 1e3, wt * 1e3, s * 1e3, st * 1e3, g, gt);
    }
    const double w = Median(whole), wt = Median(wholeTailed), s = Median(stream), st = Median(streamTailed);
    const double g = Median(gap), gt = Median(gapTailed);
    std::printf("median of %d rounds, clean / with 64 MB of zeros after the sound:\n", rounds);
    std::printf("  LoadSoundFileDx of 2 s of Vorbis   %.2f / %.2f ms   ratio %.3f\n", w * 1e3, wt * 1e3, wt / w);
    std::printf("  LoadStreamDx of 2 s of Vorbis      %.2f / %.2f ms   ratio %.3f\n", s * 1e3, st * 1e3, st / s);
    std::printf("  polled-loop gap beside a FLAC stream %.1f / %.1f ms   ratio %.3f\n", g, gt, g > 0 ? gt / g : 0.0);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const bool tails = argc > 1 && std::strcmp(argv[1], "--tails") == 0;
    if (argc < 3 || (tails && argc < 6)) {
        std::fprintf(stderr,
                     "usage: %s <10-minute .ogg> <30-second .ogg> [rounds]\n"
                     "       %s --tails <.ogg> <tailed .ogg> <.flac> <tailed .flac> [rounds]\n",
                     argv[0], argv[0]);
        return 2;
    }
    const char *longOgg = argv[1];
    const char *shortOgg = argv[2];
    const int rounds = argc > (tails ? 6 : 3) ? std::max(1, std::atoi(argv[tails ? 6 : 3])) : 3;
    const char *blip = "orvo-bench-blip.wav";
    std::vector<int16_t> samples(220); // 10 ms at 22050 Hz
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 50) < 25 ? 3000 : -3000);
    orvo::wav::Format format;
    format.samplesPerSec = 22050;
    if (!orvo::wav::WriteFile(blip, orvo::wav::Simple(format, orvo::wav::Pcm16(samples)).Build())) return 1;

    HWND window = orvo::HiddenWindow("bench");
    if (window) InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!window || !GetDeviceStatusDx(1)) {
        std::fprintf(stderr, "no window or no DirectSound device (X display? ALSA configuration?)\n");
        return 1;
    }
    if (tails) {
        const int result = Tails(argv + 2, rounds, blip);
        DestroyWindow(window);
        DeleteFileA(blip);
        return result;
    }

    std::vector<double> streamLoads, wholeLoads, streamCpu, loopCpu;
    for (int round = -1; round < rounds; ++round) { // one round of warming up
        const double s = TimeLoad(LoadStreamDx, longOgg), w = TimeLoad(LoadSoundFileDx, longOgg);
        const double sc = CpuRound(shortOgg, true), lc = CpuRound(shortOgg, false);
        if (s < 0 || w < 0 || sc < 0 || lc < 0) {
            std::fprintf(stderr, "a load or a start failed\n");
            return 1;
        }
        if (round < 0) continue;
        streamLoads.push_back(s);
        wholeLoads.push_back(w);
        streamCpu.push_back(sc);
        loopCpu.push_back(lc);
        std::printf("round %d: load stream %.4f s, whole %.3f s; CPU streams %.0f us/s, looping buffers %.0f us/s\n",
                    round + 1, s, w, sc, lc);
    }

    const double before = Committed();
    for (int slot = 0; slot < kStreams; ++slot)
        if (LoadStreamDx(longOgg, slot, 1) != 0) return 1;
    const double perStream = (Committed() - before) / kStreams;
    for (int slot = 0; slot < kStreams; ++slot) PlaySoundDx(slot);
    Wait(300);
    const double gapBeside = LongestLoopGap(blip);
    PlayClearDx();
    Wait(100);
    const double gapAlone = LongestLoopGap(blip);
    PlayClearDx();

    const double s = Median(streamLoads), w = Median(wholeLoads), sc = Median(streamCpu), lc = Median(loopCpu);
    std::printf("median of %d rounds:\n", rounds);
    std::printf("  LoadStreamDx of 10 minutes       %.4f s\n", s);
    std::printf("  LoadSoundFileDx of 10 minutes    %.3f s\n", w);
    std::printf("  ratio stream / whole             %.5f\n", w > 0 ? s / w : 0.0);
    std::printf("  committed memory per stream      %.0f KB\n", perStream / 1024);
    std::printf("  CPU, %d streams                  %.0f us/s\n", kStreams, sc);
    std::printf("  CPU, %d looping buffers          %.0f us/s\n", kStreams, lc);
    std::printf("  ratio streams / looping buffers  %.3f\n", lc > 0 ? sc / lc : 0.0);
    std::printf("  longest polled-loop gap alone    %.1f ms\n", gapAlone);
    std::printf("  ... beside %d streams           %.1f ms\n", kStreams, gapBeside);

    DestroyWindow(window);
    DeleteFileA(blip);
    return 0;
}
