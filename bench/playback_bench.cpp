// The cost of the library's frame (gate, API lock, engine lock) around the device calls of
// PlaySoundDx, PlayGetStatusDx and PlayVolumeDx, against the same fake-device calls made
// directly; the CPU cost of idle loops (buffers playing, the worker polling every loop)
// against plain threads that poll the same way; and the CPU per second of seamless loops against as
// many polled ones. Each figure is printed as a ratio to its baseline, measured in the same
// run.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <time.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "OrvoSoundDx.h"
#include "support/fake/fake_audio.h"
#include "platform/platform.h"
#include "platform/linux_winapi/hooks.h"
#include "common/temp_tone.h"

namespace {

using namespace std::chrono_literals;
using orvo::fake::Fault;

std::string WriteWav() {
    std::string path = orvo::wav::WriteTempTone("bench.wav");
    if (path.empty()) throw std::runtime_error("cannot write the bench's sound");
    return path;
}

// One loaded, enabled copy of the library over the fake device, with a sound in slot 0.
struct Library {
    orvo::fake::FakeAudio fake;
    void *handle = nullptr;
    decltype(&::InitSoundDx) Init;
    decltype(&::LoadSoundDx) Load;
    decltype(&::PlaySoundDx) Play;
    decltype(&::PlaySoundLoopDx) Loop;
    decltype(&::PlaySoundLoopSeamlessDx) LoopSeamless;
    decltype(&::PlayGetStatusDx) Status;
    decltype(&::PlayVolumeDx) Volume;
    decltype(&::PlayClearDx) Clear;
    std::string wav = WriteWav();

    template <typename Fn> void Bind(Fn &fn, const char *name) {
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        if (!fn) throw std::runtime_error(std::string("missing ") + name);
    }
    Library() {
        fake.Install();
        fake.SetRecording(false);
        orvo::platform::SetMessageBoxHook([](void *, HWND, const char *, const char *, unsigned) { return IDOK; },
                                          nullptr);
        handle = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle) throw std::runtime_error(dlerror());
        Bind(Init, "InitSoundDx");
        Bind(Load, "LoadSoundDx");
        Bind(Play, "PlaySoundDx");
        Bind(Loop, "PlaySoundLoopDx");
        Bind(LoopSeamless, "PlaySoundLoopSeamlessDx");
        Bind(Status, "PlayGetStatusDx");
        Bind(Volume, "PlayVolumeDx");
        Bind(Clear, "PlayClearDx");
        Init(reinterpret_cast<HWND>(0x1234), ORVOSOUNDDX_CALLER_CODE);
        if (Load(wav.c_str(), 0, 0) != 0) throw std::runtime_error("load failed");
    }
    ~Library() {
        dlclose(handle);
        orvo::platform::SetMessageBoxHook(nullptr, nullptr);
        fake.Uninstall();
        std::remove(wav.c_str());
    }
};

// A buffer made directly on a fake device, for the baselines.
struct DirectBuffer {
    orvo::fake::FakeAudio fake;
    IDirectSound8 *device = nullptr;
    IDirectSoundBuffer *created = nullptr;
    IDirectSoundBuffer8 *buffer = nullptr;
    WAVEFORMATEX format{1, 1, 22050, 44100, 2, 16, 0};
    CRITICAL_SECTION lock; // stands for the lock a caller would need anyway

    DirectBuffer() {
        fake.SetRecording(false);
        fake.CreateDevice(&device);
        DSBUFFERDESC desc{};
        desc.dwSize = sizeof desc;
        desc.dwFlags = 0xB0;
        desc.dwBufferBytes = 4410;
        desc.lpwfxFormat = &format;
        device->CreateSoundBuffer(&desc, &created, nullptr);
        created->QueryInterface(IID_IDirectSoundBuffer8, reinterpret_cast<void **>(&buffer));
        InitializeCriticalSection(&lock);
    }
    ~DirectBuffer() {
        DeleteCriticalSection(&lock);
        buffer->Release();
        created->Release();
        device->Release();
    }
};

Library *g_library = nullptr;
Library &Lib() {
    if (!g_library) g_library = new Library;
    return *g_library;
}

// Played once beforehand, so every call finds the buffer playing: stop, rewind, rewind, play.
void BM_PlaySoundDx(benchmark::State &state) {
    Library &lib = Lib();
    lib.Play(0);
    for (auto _ : state) benchmark::DoNotOptimize(lib.Play(0));
}

void BM_PlaySoundDirect(benchmark::State &state) {
    DirectBuffer direct;
    direct.buffer->Play(0, 0, 0);
    for (auto _ : state) {
        DWORD status = 0;
        direct.buffer->GetStatus(&status);
        if (status == DSBSTATUS_PLAYING) {
            direct.buffer->Stop();
            direct.buffer->SetCurrentPosition(0);
        }
        direct.buffer->SetCurrentPosition(0);
        direct.buffer->Play(0, 0, 0);
    }
}

void BM_PlayGetStatusDx(benchmark::State &state) {
    Library &lib = Lib();
    for (auto _ : state) benchmark::DoNotOptimize(lib.Status(0));
}

void BM_PlayGetStatusDirect(benchmark::State &state) {
    DirectBuffer direct;
    for (auto _ : state) {
        DWORD status = 0;
        direct.buffer->GetStatus(&status);
        benchmark::DoNotOptimize(status);
    }
}

void BM_PlayVolumeDx(benchmark::State &state) {
    Library &lib = Lib();
    for (auto _ : state) lib.Volume(0, -600);
}

void BM_PlayVolumeDirect(benchmark::State &state) {
    DirectBuffer direct;
    for (auto _ : state) direct.buffer->SetVolume(-600);
}

double ProcessCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr auto kIdleSpan = 2s;

void WaitForPolls(const orvo::fake::FakeAudio &fake, size_t polls) {
    size_t start = fake.MethodCount(Fault::GetStatus);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (fake.MethodCount(Fault::GetStatus) < start + polls && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
}

// The process's CPU time over one idle span, per poll that the device saw meanwhile and
// per second of the span.
void MeasureIdleSpan(benchmark::State &state, const orvo::fake::FakeAudio &fake) {
    size_t polls = fake.MethodCount(Fault::GetStatus);
    double cpu = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kIdleSpan);
    cpu = ProcessCpuSeconds() - cpu;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    polls = fake.MethodCount(Fault::GetStatus) - polls;
    state.counters["polls"] = static_cast<double>(polls);
    state.counters["cpu_us_per_poll"] = polls ? cpu * 1e6 / static_cast<double>(polls) : 0.0;
    state.counters["cpu_us_per_s"] = cpu * 1e6 / seconds;
}

// N slots looping while their buffers play: every poll is a flag read, the engine lock and
// one GetStatus. Reports CPU time per poll.
void BM_IdleLoops(benchmark::State &state) {
    const int slots = static_cast<int>(state.range(0));
    Library &lib = Lib();
    for (int slot = 0; slot < slots; ++slot) {
        if (lib.Load(lib.wav.c_str(), slot, slot % 2) != 0) state.SkipWithError("load failed");
        lib.Play(slot);
        lib.Loop(slot);
    }
    WaitForPolls(lib.fake, 2 * static_cast<size_t>(slots)); // every loop is being polled
    for (auto _ : state) MeasureIdleSpan(state, lib.fake);
    lib.Clear();
}

// N slots looping seamlessly: the buffers loop by themselves, no thread polls. Reports CPU
// time per second, against BM_IdleLoops with as many slots.
void BM_IdleSeamlessLoops(benchmark::State &state) {
    const int slots = static_cast<int>(state.range(0));
    Library &lib = Lib();
    for (int slot = 0; slot < slots; ++slot) {
        if (lib.Load(lib.wav.c_str(), slot, slot % 2) != 0) state.SkipWithError("load failed");
        if (lib.LoopSeamless(slot) != 1) state.SkipWithError("seamless start failed");
    }
    for (auto _ : state) MeasureIdleSpan(state, lib.fake);
    lib.Clear();
}

// The baseline: N plain threads doing the same poll on buffers of their own, as one thread
// per loop would.
void BM_IdlePollingThreads(benchmark::State &state) {
    const int threads = static_cast<int>(state.range(0));
    DirectBuffer direct;
    direct.buffer->Play(0, 0, 0);
    std::atomic<int> stop{0};
    std::vector<std::thread> pollers;
    for (int i = 0; i < threads; ++i)
        pollers.emplace_back([&] {
            for (;;) {
                Sleep(10);
                if (stop.load()) return;
                EnterCriticalSection(&direct.lock);
                DWORD status = 0;
                direct.buffer->GetStatus(&status);
                if (status != DSBSTATUS_PLAYING) direct.buffer->Play(0, 0, 0);
                LeaveCriticalSection(&direct.lock);
            }
        });
    WaitForPolls(direct.fake, 2 * static_cast<size_t>(threads));
    for (auto _ : state) MeasureIdleSpan(state, direct.fake);
    stop.store(1);
    for (auto &poller : pollers) poller.join();
}

BENCHMARK(BM_PlaySoundDx);
BENCHMARK(BM_PlaySoundDirect);
BENCHMARK(BM_PlayGetStatusDx);
BENCHMARK(BM_PlayGetStatusDirect);
BENCHMARK(BM_PlayVolumeDx);
BENCHMARK(BM_PlayVolumeDirect);
BENCHMARK(BM_IdleLoops)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdlePollingThreads)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleSeamlessLoops)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints each library figure as a ratio to its baseline once the runs are done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        // With repetitions the median stands for the case; without, its one run does.
        for (const auto &run : runs) {
            if (run.error_occurred) continue;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!median && run.run_type != Run::RT_Iteration) continue;
            std::string name = run.run_name.str();
            if (!median && medians_.count(name)) continue;
            auto it = run.counters.find("cpu_us_per_poll");
            figures_[name] = it != run.counters.end() ? double(it->second) : run.GetAdjustedRealTime();
            auto perSecond = run.counters.find("cpu_us_per_s");
            if (perSecond != run.counters.end()) cpuPerSecond_[name] = double(perSecond->second);
            if (median) medians_.insert(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios to the baseline measured in this run (library / direct):\n");
        Ratio("PlaySoundDx", "BM_PlaySoundDx", "BM_PlaySoundDirect");
        Ratio("PlayGetStatusDx", "BM_PlayGetStatusDx", "BM_PlayGetStatusDirect");
        Ratio("PlayVolumeDx", "BM_PlayVolumeDx", "BM_PlayVolumeDirect");
        for (const char *n : {"100", "1000"})
            Ratio(std::string("idle loops, CPU per poll, ") + n, std::string("BM_IdleLoops/") + n + "/iterations:1",
                  std::string("BM_IdlePollingThreads/") + n + "/iterations:1");
        std::printf("\nSeamless loops against polled loops (CPU per second, seamless / polled):\n");
        Ratio("100 loops, CPU per second", "BM_IdleSeamlessLoops/100/iterations:1", "BM_IdleLoops/100/iterations:1",
              cpuPerSecond_);
    }

private:
    void Ratio(const std::string &label, const std::string &library, const std::string &baseline) {
        Ratio(label, library, baseline, figures_);
    }
    static void Ratio(const std::string &label, const std::string &library, const std::string &baseline,
                      const std::map<std::string, double> &figures) {
        auto a = figures.find(library), b = figures.find(baseline);
        if (a == figures.end() || b == figures.end() || b->second <= 0) return;
        std::printf("  %-32s %.3g (%.0f / %.0f us)\n", label.c_str(), a->second / b->second, a->second, b->second);
    }
    std::map<std::string, double> figures_;
    std::map<std::string, double> cpuPerSecond_;
    std::set<std::string> medians_;
};

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    delete g_library;
    return 0;
}
