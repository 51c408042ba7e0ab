// Loading a 16 MiB 16-bit WAV file through LoadSoundDx (the library loaded as a host loads
// it, with the fake device behind it), against a baseline that reads the same file with one
// fread and copies it into a fresh buffer; LoadSoundMemoryDx of the same bytes against a plain
// copy of them into a fresh buffer (its floor) and against LoadSoundDx; voice loads from memory
// of 16-bit mono and 24-bit stereo whose first half is trimmed, against the positional memory
// load of as many bytes; and LoadSoundMemoryDx of a minute of IMA ADPCM stereo against sox
// decoding the same file to 16-bit PCM. The ratios
// are printed at the end.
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

// The same bytes as a 24-bit stereo file: half near-silence, then sound.
std::vector<uint8_t> AsTwentyFourBitStereo(const std::string &path) {
    orvo::wav::Format format;
    format.bitsPerSample = 24;
    format.channels = 2;
    std::vector<uint8_t> data(kDataBytes / 6 * 6, 0);
    for (size_t i = data.size() / 2 / 6 * 6; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
    const std::vector<uint8_t> bytes = orvo::wav::Simple(format, data).Build();
    if (!orvo::wav::WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
    return bytes;
}

std::vector<uint8_t> ReadAll(const std::string &path) {
    std::vector<uint8_t> bytes;
    if (std::FILE *f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        if (std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size()) bytes.clear();
        std::fclose(f);
    }
    return bytes;
}

// A minute of a stereo tone, IMA ADPCM, written by sox.
std::string WriteAdpcmFixture() {
    std::string path = TempPath("adpcm.wav");
    const std::string command = "sox -V1 -n -r 44100 -c 2 -e ima-adpcm '" + path + "' synth 60 sine 440 sine 660";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("sox cannot write " + path);
    return path;
}

struct Fixtures {
    std::string tone = WriteFixture("tone.wav", false);
    std::string halfSilent = WriteFixture("half-silent.wav", true);
    std::string adpcm = WriteAdpcmFixture();
    std::vector<uint8_t> toneBytes = ReadAll(tone);
    std::vector<uint8_t> halfSilentBytes = ReadAll(halfSilent);
    std::vector<uint8_t> halfSilent24StereoBytes = AsTwentyFourBitStereo(TempPath("half-silent-24.wav"));
    std::vector<uint8_t> adpcmBytes = ReadAll(adpcm);
    ~Fixtures() {
        std::remove(tone.c_str());
        std::remove(halfSilent.c_str());
        std::remove(adpcm.c_str());
        std::remove(TempPath("half-silent-24.wav").c_str());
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
    int LoadMemory(const std::vector<uint8_t> &bytes, int mode) {
        int result = loadMemory_(bytes.data(), bytes.size(), 1, mode);
        if (result != 0) throw std::runtime_error("memory load failed");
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
        loadMemory_ = reinterpret_cast<decltype(&LoadSoundMemoryDx)>(dlsym(handle_, "LoadSoundMemoryDx"));
        init(reinterpret_cast<HWND>(0x1234), ORVOSOUNDDX_CALLER_CODE);
    }
    void Close() {
        if (handle_) dlclose(handle_);
        handle_ = nullptr;
    }
    orvo::fake::FakeAudio fake_;
    void *handle_ = nullptr;
    decltype(&LoadSoundDx) load_ = nullptr;
    decltype(&LoadSoundMemoryDx) loadMemory_ = nullptr;
};

template <typename LoadOnce> void LoadThroughLibrary(benchmark::State &state, LoadOnce load, size_t bytes) {
    Library library;
    int sinceReset = 0;
    for (auto _ : state) {
        if (++sinceReset > kLoadsPerReset) {
            state.PauseTiming();
            library.Renew();
            sinceReset = 1;
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(load(library));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}

void LoadThroughLibrary(benchmark::State &state, const std::string &path, int mode) {
    LoadThroughLibrary(
        state, [&](Library &library) { return library.Load(path, mode); }, kDataBytes);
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

// The floor of a memory load: the file's bytes copied into a fresh buffer.
void BM_Floor_CopyBytes(benchmark::State &state) {
    const std::vector<uint8_t> &bytes = Files().toneBytes;
    for (auto _ : state) {
        std::vector<uint8_t> destination(bytes.size()); // stands for the device's new buffer
        std::memcpy(destination.data(), bytes.data(), bytes.size());
        benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kDataBytes));
}

// sox decoding the ADPCM file to 16-bit PCM, written to nothing.
void BM_SoxDecodeAdpcm(benchmark::State &state) {
    const std::string command = "sox -V1 -D '" + Files().adpcm + "' -t raw -e signed -b 16 /dev/null";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) throw std::runtime_error("sox failed");
}

void BM_LoadPositional(benchmark::State &state) { LoadThroughLibrary(state, Files().tone, 0); }
void BM_LoadMemoryPositional(benchmark::State &state) {
    LoadThroughLibrary(
        state, [](Library &library) { return library.LoadMemory(Files().toneBytes, 0); }, kDataBytes);
}
void BM_LoadMemoryAdpcmVoice(benchmark::State &state) {
    LoadThroughLibrary(
        state, [](Library &library) { return library.LoadMemory(Files().adpcmBytes, 1); }, Files().adpcmBytes.size());
}
void BM_LoadVoiceHalfLeadingSilence(benchmark::State &state) { LoadThroughLibrary(state, Files().halfSilent, 1); }
// Voice trimming of the later loaders: half of each sound is cut.
void BM_LoadMemoryVoiceHalfLeadingSilence(benchmark::State &state) {
    LoadThroughLibrary(
        state, [](Library &library) { return library.LoadMemory(Files().halfSilentBytes, 1); }, kDataBytes);
}
void BM_LoadMemoryVoice24StereoHalfLeadingSilence(benchmark::State &state) {
    LoadThroughLibrary(
        state, [](Library &library) { return library.LoadMemory(Files().halfSilent24StereoBytes, 1); }, kDataBytes);
}

BENCHMARK(BM_Baseline_FreadAndCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadPositional)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadVoiceHalfLeadingSilence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Floor_CopyBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMemoryPositional)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMemoryVoiceHalfLeadingSilence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMemoryVoice24StereoHalfLeadingSilence)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SoxDecodeAdpcm)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadMemoryAdpcmVoice)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    const auto ran = [&](const std::string &name) {
        return reporter.times.count(name) || reporter.medians.count(name);
    };
    const auto ratio = [&](const char *name, const char *baseline) {
        if (ran(name) && ran(baseline))
            std::printf("ratio %s / %s: %.2f\n", name, baseline, reporter.Time(name) / reporter.Time(baseline));
    };
    ratio("BM_LoadPositional", "BM_Baseline_FreadAndCopy");
    ratio("BM_LoadVoiceHalfLeadingSilence", "BM_Baseline_FreadAndCopy");
    ratio("BM_LoadMemoryPositional", "BM_Floor_CopyBytes");
    ratio("BM_LoadMemoryPositional", "BM_LoadPositional");
    ratio("BM_LoadMemoryVoiceHalfLeadingSilence", "BM_LoadMemoryPositional");
    ratio("BM_LoadMemoryVoice24StereoHalfLeadingSilence", "BM_LoadMemoryPositional");
    ratio("BM_LoadMemoryAdpcmVoice", "BM_SoxDecodeAdpcm");
    benchmark::Shutdown();
    return 0;
}
