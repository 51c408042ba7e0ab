// Runs a fuzz target without libFuzzer, so that any build (ThreadSanitizer among them) can
// check the same inputs: each file named on the command line, or with none the built-in seeds.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz/calls_seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv) {
    if (argc < 2) {
        auto seeds = orvo::fuzz::CallSeeds();
        for (const auto &seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
        std::printf("replayed %zu seeds\n", seeds.size());
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        if (!file) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 2;
        }
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
    std::printf("replayed %d inputs\n", argc - 1);
    return 0;
}
