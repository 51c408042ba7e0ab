// Writes the calls fuzzer's seed inputs (calls_seeds.h) into a directory.
#include <string>

#include "fuzz/calls_seeds.h"
#include "common/wav_writer.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    int n = 0;
    for (const auto &seed : orvo::fuzz::CallSeeds())
        if (!orvo::wav::WriteFile(std::string(argv[1]) + "/calls" + std::to_string(++n), seed)) return 1;
    return 0;
}
