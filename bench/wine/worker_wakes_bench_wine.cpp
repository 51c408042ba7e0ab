// The library's worker thread, on Wine (or Windows): how often it wakes, and the CPU it and
// the process take, for two builds of the DLL in one run, rounds alternating:
//
// - wake-ups per second: with nothing playing, with one polled loop, with one playing stream
//   and with 64 playing streams (8 kHz mono sounds, which the ALSA file output of the tests'
//   set-up, running faster than real time, still leaves topped up between two wakes);
// - with 16 playing streams: the process's CPU per second (GetProcessTimes), and the time per
//   second the worker thread is awake (from each of its wakes to its next wait);
// and the ratio of the second DLL's medians to the first's.
//
// Wake-ups are counted the same way for any build: the benchmark replaces the DLL's imports
// of Sleep and WaitForSingleObject with counting stand-ins, and counts the calls that return
// on a thread other than its own (the library's only other thread is its worker, whose every
// wake is the return of one of them); the time from such a return to the thread's next call
// is the worker's time awake.
//
// Run it from the build folder under Wine with the two DLLs beside it, for instance
//   scripts/wine-run.sh build/win32/orvo_wine_worker_wakes_bench.exe before.dll OrvoSoundDx.dll [ROUNDS] [SOUND]
// where SOUND, if given, is the file the 16 streams of the CPU figure play (else the 8 kHz one).
// (Google Benchmark does not build for this target, so the timing is our own.)
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "OrvoSoundDx.h"
#include "bench_support.h"
#include "common/wav_writer.h"
#include "wine/library_binding.h"

namespace {

using orvo::bench::CpuSeconds;
using orvo::bench::Median;
using orvo::bench::Wait;
using orvo::bench::WallSeconds;

constexpr DWORD kSettleMs = 300;
constexpr DWORD kSpanMs = 2000;
constexpr DWORD kCpuSpanMs = 5000;
constexpr int kManyStreams = 64;
constexpr int kCpuStreams = 16;

DWORD g_benchThread = 0;
std::atomic<long> g_wakes{0};

// The worker's time awake: from each return of a wait to the next call of one, on the
// performance counter (GetThreadTimes under Wine counts in 10 ms clock ticks, too coarse here).
std::atomic<long long> g_awakeTicks{0};
thread_local long long t_returnedAt = 0;

long long Ticks() {
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart;
}

void NoteCall() {
    if (GetCurrentThreadId() == g_benchThread || t_returnedAt == 0) return;
    g_awakeTicks.fetch_add(Ticks() - t_returnedAt);
}

void NoteReturn() {
    if (GetCurrentThreadId() == g_benchThread) return;
    g_wakes.fetch_add(1);
    t_returnedAt = Ticks();
}

void WINAPI CountingSleep(DWORD milliseconds) {
    NoteCall();
    Sleep(milliseconds);
    NoteReturn();
}

DWORD WINAPI CountingWait(HANDLE handle, DWORD milliseconds) {
    NoteCall();
    const DWORD result = WaitForSingleObject(handle, milliseconds);
    NoteReturn();
    return result;
}

// Points the module's import of `function` from kernel32 at `replacement`.
bool PatchImport(HMODULE module, const char *function, void *replacement) {
    auto *base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (lstrcmpiA(reinterpret_cast<const char *>(base + entry->Name), "kernel32.dll") != 0) continue;
        const DWORD namesAt = entry->OriginalFirstThunk ? entry->OriginalFirstThunk : entry->FirstThunk;
        auto *names = reinterpret_cast<const IMAGE_THUNK_DATA *>(base + namesAt);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection))
                return false;
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

struct Figures {
    double idle, loop, oneStream, manyStreams; // wake-ups per second
    double processCpu, workerAwake;             // microseconds per second, 16 streams
};

// Wake-ups per second over the span, after the settle.
double WakesPerSecond() {
    Wait(kSettleMs);
    const long wakes = g_wakes.load();
    const double start = WallSeconds();
    Wait(kSpanMs);
    return (g_wakes.load() - wakes) / (WallSeconds() - start);
}

bool Streams(const orvo_test::BoundLibrary &lib, const char *sound, int count) {
    for (int slot = 0; slot < count; ++slot) {
        if (lib.LoadStreamDx(sound, slot, 1) != 0 || lib.PlaySoundDx(slot) != 1) {
            std::fprintf(stderr, "stream %d of %s did not start\n", slot, sound);
            return false;
        }
    }
    return true;
}

// One round with one copy of a DLL, loaded afresh and freed at the end.
bool Round(const char *dll, HWND window, const char *tone, const char *stream, const char *cpuSound, Figures &out) {
    orvo_test::BoundLibrary lib;
    if (!lib.Open(dll)) {
        std::fprintf(stderr, "cannot bind %s\n", dll);
        return false;
    }
    if (!PatchImport(lib.dll, "Sleep", reinterpret_cast<void *>(CountingSleep)) ||
        !PatchImport(lib.dll, "WaitForSingleObject", reinterpret_cast<void *>(CountingWait))) {
        std::fprintf(stderr, "%s: its imports of Sleep and WaitForSingleObject not found\n", dll);
        return false;
    }
    lib.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (!lib.GetDeviceStatusDx(1)) {
        std::fprintf(stderr, "no DirectSound device (X display? ALSA configuration?)\n");
        return false;
    }
    bool ok = lib.LoadSoundDx(tone, 500, 1) == 0 && lib.LoadStreamDx(stream, 501, 1) == 0;
    // Nothing playing: a loaded stream, and a sound that has played once.
    ok = ok && lib.PlaySoundDx(500) == 1;
    out.idle = WakesPerSecond();
    ok = ok && lib.PlaySoundLoopDx(500) == 1;
    out.loop = WakesPerSecond();
    lib.PlayClearDx();
    ok = ok && Streams(lib, stream, 1);
    out.oneStream = WakesPerSecond();
    lib.PlayClearDx();
    ok = ok && Streams(lib, stream, kManyStreams);
    out.manyStreams = WakesPerSecond();
    lib.PlayClearDx();
    ok = ok && Streams(lib, cpuSound, kCpuStreams);
    Wait(kSettleMs);
    const double cpu = CpuSeconds(), wall = WallSeconds();
    const long long awake = g_awakeTicks.load();
    Wait(kCpuSpanMs);
    const double elapsed = WallSeconds() - wall;
    out.processCpu = (CpuSeconds() - cpu) * 1e6 / elapsed;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    out.workerAwake = static_cast<double>(g_awakeTicks.load() - awake) / static_cast<double>(frequency.QuadPart) * 1e6 /
                      elapsed;
    lib.PlayClearDx();
    FreeLibrary(lib.dll);
    return ok;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <first DLL> <second DLL> [rounds] [sound for the CPU figure]\n", argv[0]);
        return 2;
    }
    const char *dlls[2] = {argv[1], argv[2]};
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    g_benchThread = GetCurrentThreadId();

    const char *tone = "orvo-worker-bench-tone.wav";
    const char *stream = "orvo-worker-bench-stream.wav";
    // A second of 22050 Hz tone for the loop; 60 seconds of 8 kHz mono for the streams, which
    // none of them reaches the end of.
    if (!orvo::wav::WriteFile(tone, orvo::wav::SquareWave16(22050, 22050, 25, 3000, -3000).Build()) ||
        !orvo::wav::WriteFile(stream, orvo::wav::SquareWave16(8000, 8000 * 60, 20, 3000, -3000).Build()))
        return 1;
    const char *cpuSound = argc > 4 ? argv[4] : stream;

    HWND window = orvo::HiddenWindow("bench");
    if (!window) {
        std::fprintf(stderr, "no window (X display?)\n");
        return 1;
    }
    std::vector<Figures> figures[2];
    for (int round = -1; round < rounds; ++round) { // one round of warming up
        for (int which = 0; which < 2; ++which) {
            Figures f{};
            if (!Round(dlls[which], window, tone, stream, cpuSound, f)) return 1;
            if (round < 0) continue;
            figures[which].push_back(f);
            std::printf("round %d, %s: wake-ups/s idle %.1f, 1 loop %.1f, 1 stream %.1f, %d streams %.1f; "
                        "%d streams CPU %.0f us/s (worker awake %.0f us/s)\n",
                        round + 1, dlls[which], f.idle, f.loop, f.oneStream, kManyStreams, f.manyStreams, kCpuStreams,
                        f.processCpu, f.workerAwake);
        }
    }
    auto median = [&](int which, double Figures::*field) {
        std::vector<double> values;
        for (const Figures &f : figures[which]) values.push_back(f.*field);
        return Median(values);
    };
    struct Row {
        const char *name;
        double Figures::*field;
    } rows[] = {
        {"wake-ups/s, nothing playing", &Figures::idle},
        {"wake-ups/s, 1 polled loop", &Figures::loop},
        {"wake-ups/s, 1 stream", &Figures::oneStream},
        {"wake-ups/s, 64 streams", &Figures::manyStreams},
        {"CPU us/s, 16 streams (process)", &Figures::processCpu},
        {"worker awake us/s, 16 streams", &Figures::workerAwake},
    };
    std::printf("median of %d rounds: %s | %s | ratio second/first\n", rounds, dlls[0], dlls[1]);
    for (const Row &row : rows) {
        const double first = median(0, row.field), second = median(1, row.field);
        if (first > 0)
            std::printf("  %-32s %10.1f %10.1f %8.3f\n", row.name, first, second, second / first);
        else
            std::printf("  %-32s %10.1f %10.1f        -\n", row.name, first, second);
    }
    DestroyWindow(window);
    DeleteFileA(tone);
    DeleteFileA(stream);
    return 0;
}
