// Loading a 16 MiB 16-bit WAV file through LoadSoundDx (the library loaded as a host loads
// it, with the fake device behind it), against a baseline that reads the same file with one
// fread and copies it into a fresh buffer. The ratios load / baseline are printed at the end.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "common/wav_writer.h"
#include "support/fake/fake_audio.h"
#include "platform/linux_winapi/hooks.h"

namespace {

constexpr size_t kDataBytes = 16u << 20;
// The fake keeps every buffer until it is reset; resetting it (untimed) before every load
// gives each load's device buffer the memory the previous one had, as the baseline's
// destination gets it.
constexpr int kLoadsPerReset = 1;

std::string TempPath(const char *name) {
    const char *base = std::getenv("TMPDIR");
    return std::string(base && *base ? base : "/tmp") + "/orvo-bench-" + std::to_string(getpid()) + "-" + name;
}

// A 16-bit mono file: a tone throughout, or silence for its first half and then the tone.
std::string WriteFixture(const char *name, bool leadingSilence) {
    std::vector<int16_t> samples(kDataBytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 64) * 512 - 16384);
    if (leadingSilence) std::fill(samples.begin(), samples.begin() + samples.size() / 2, 0);
    std::string path = TempPath(name);
    if (!orvo::wav::WriteFile(path, orvo::wav::Simple(orvo::wav::Format{}, orvo::wav::Pcm16(samples)).Build()))
        throw std::runtime_error("cannot write " + path);
    return path;
}

struct Fixtures {
    std::string tone = WriteFixture("tone.wav", false);
    std::string halfSilent = WriteFixture("half-silent.wav", true);
    ~Fixtures() {
        std::remove(tone.c_str());
        std::remove(halfSilent.c_str());
    }
};
Fixtures &Files() {
    static Fixtures files;
    return files;
}

// One copy of the library with the fake device, enabled and with both devices open.
class Library {
public:
    Library() {
        fake_.Install();
        orvo::platform::SetMessageBoxHook([](void *, HWND, const char *, const char *, unsigned) { return 1; },
                                          nullptr);
        Open();
    }
    ~Library() {
        Close();
        orvo::platform::SetMessageBoxHook(nullptr, nullptr);
    }
    int Load(const std::string &path, int mode) {
        int result = load_(path.c_str(), 1, mode);
        if (result != 0) throw std::runtime_error("load failed");
        return result;
    }
    // Unloads, forgets the fake's buffers and loads the library again.
    void Renew() {
        Close();
        fake_.Reset();
        Open();
    }

private:
    void Open() {
        handle_ = dlopen(ORVO_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle_) throw std::runtime_error(dlerror());
        auto init = reinterpret_cast<decltype(&InitSoundDx)>(dlsym(handle_, "InitSoundDx"));
        load_ = reinterpret_cast<decltype(&LoadSoundDx)>(dlsym(handle_, "LoadSoundDx"));
        init(reinterpret_cast<HWND>(0x1234), ORVOSOUNDDX_CALLER_CODE);
    }
    void Close() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    orvo::fake::FakeAudio fake_;
    void *handle_ = nullptr;
    decltype(&LoadSoundDx) load_ = nullptr;
};

void LoadThroughLibrary(benchmark::State &state, const std::string &path, int mode) {
    Library library;
    int sinceReset = 0;
    for (auto _ : state) {
        if (++sinceReset > kLoadsPerReset) {
            state.PauseTiming();
            library.Renew();
            sinceReset = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(library.Load(path, mode));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes));
}

void BM_Baseline_FreadAndCopy(benchmark::State &state) {
    const std::string &path = Files().tone;
    for (auto _ : state) {
        std::FILE *f = std::fopen(path.c_str(), "rb");
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        auto *memory = static_cast<uint8_t *>(std::malloc(static_cast<size_t>(size)));
        size_t got = std::fread(memory, 1, static_cast<size_t>(size), f);
        std::fclose(f);
        std::vector<uint8_t> destination(got); // stands for the device's new buffer
        std::memcpy(destination.data(), memory, got);
        benchmark::DoNotOptimize(destination.data());
        std::free(memory);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes));
}

void BM_LoadPositional(benchmark::State &state) { LoadThroughLibrary(state, Files().tone, 0); }
void BM_LoadVoiceHalfLeadingSilence(benchmark::State &state) { LoadThroughLibrary(state, Files().halfSilent, 1); }

BENCHMARK(BM_Baseline_FreadAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPositional)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVoiceHalfLeadingSilence)->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints as usual and remembers each benchmark's time per iteration (the median, when the
// run has repetitions), for the ratios. All cases share one time unit.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            const std::string &name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !medians.count(name))
                times[name] = run.GetAdjustedRealTime();
        }
    }
    double Time(const std::string &name) const {
        auto median = medians.find(name);
        return median != medians.end() ? median->second : times.at(name);
    }
    std::map<std::string, double> medians, times;
};

} // namespace

int main(int argc, char **argv) {
    // Large blocks come from the heap and stay there, so neither side's figure depends on
    // when the allocator happens to hand pages back to the system.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string baseline = "BM_Baseline_FreadAndCopy";
    if (reporter.times.count(baseline) || reporter.medians.count(baseline)) {
        for (const char *name : {"BM_LoadPositional", "BM_LoadVoiceHalfLeadingSilence"})
            if (reporter.times.count(name) || reporter.medians.count(name))
                std::printf("ratio %s / baseline: %.2f\n", name, reporter.Time(name) / reporter.Time(baseline));
    }
    benchmark::Shutdown();
    return 0;
}
