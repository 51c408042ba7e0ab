// Runs a fuzz target without libFuzzer, so that any build (ThreadSanitizer among them) can
// check the same inputs: each file named on the command line, every file of each folder named
// there, or with no argument the target's built-in seeds where it has them.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#if defined(ORVO_REPLAY_CALL_SEEDS)
#include "fuzz/calls_seeds.h"
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace {

bool Replay(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
#if defined(ORVO_REPLAY_CALL_SEEDS)
        auto seeds = orvo::fuzz::CallSeeds();
        for (const auto &seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
        std::printf("replayed %zu seeds\n", seeds.size());
        return 0;
#else
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
#endif
    }
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        std::vector<std::filesystem::path> inputs;
        if (std::filesystem::is_directory(argv[i])) {
            for (const auto &entry : std::filesystem::directory_iterator(argv[i]))
                if (entry.is_regular_file()) inputs.push_back(entry.path());
        } else {
            inputs.emplace_back(argv[i]);
        }
        for (const auto &input : inputs) {
            if (!Replay(input)) return 2;
            ++replayed;
        }
    }
    std::printf("replayed %d inputs\n", replayed);
    return replayed > 0 ? 0 : 2;
}
