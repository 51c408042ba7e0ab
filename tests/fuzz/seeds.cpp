// Writes the fuzzer's seed inputs: three control bytes (see load_fuzzer.cpp) followed by a
// small WAV file, one well-formed or broken file per seed.
#include <string>
#include <vector>

#include "common/wav_writer.h"

using namespace orvo::wav;

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    const std::string dir = argv[1];
    std::vector<File> files;
    Format mono16;
    Format mono8;
    mono8.bitsPerSample = 8;
    Format stereo16;
    stereo16.channels = 2;
    files.push_back(Simple(mono16, Pcm16({0, 0, 10, 300, -300, 5, 0})));
    files.push_back(Simple(mono8, {128, 128, 200, 60, 128, 127}));
    files.push_back(Simple(stereo16, Pcm16({0, 0, 0, 400, 20, -20})));
    File withList;
    withList.Add(Raw("JUNK", Bytes(3, 1)))
        .Add(mono16.AsChunk(18))
        .Add(Raw("LIST", Bytes(5, 'a')))
        .Add(DataChunk(Pcm16({1, 2, 3000})));
    files.push_back(withList);
    File cut = Simple(mono16, Pcm16({0, 900}));
    cut.chunks[1].Size(64).NoPad();
    files.push_back(cut);
    File dataFirst;
    dataFirst.Add(DataChunk(Bytes(4, 9))).Add(mono16.AsChunk(18));
    files.push_back(dataFirst);
    File odd = Simple(mono16, {0, 0, 0x10});
    odd.chunks[1].padValue = 0x40;
    files.push_back(odd);
    File huge = Simple(mono8, {1, 2, 3});
    huge.chunks[0].Size(0xFFFFFFF8u);
    files.push_back(huge);
    // Formats that a device accepts and then faults on in its mixer: sample sizes past 32
    // bits and a rate far out of range.
    for (uint16_t bits : {48, 64, 4096}) {
        Format wide;
        wide.bitsPerSample = bits;
        files.push_back(Simple(wide, Bytes(static_cast<size_t>(wide.BlockAlign()) * 4, 0x55)));
    }
    // A sampler chunk's loop after the data, and one that claims more loops than it holds.
    File looped = Simple(mono16, Pcm16({0, 10, 300, -300, 5, 0, 7, 9}));
    looped.Add(SamplerChunk(22050, {{2, 5}}));
    files.push_back(looped);
    File shortSampler = Simple(stereo16, Pcm16({0, 0, 0, 400, 20, -20}));
    shortSampler.Add(SamplerChunk(22050, {{0, 1}}, 3));
    files.push_back(shortSampler);
    Format fast;
    fast.samplesPerSec = 0xFFFFFFFFu;
    files.push_back(Simple(fast, Pcm16({1, 2, 3, 4})));

    int n = 0;
    const unsigned char controls[][3] = {{0, 0, 0}, {1, 0, 0}, {0x41, 0x42, 0x04}, {0x09, 0x81, 0x05}};
    for (const File &file : files) {
        for (const auto &control : controls) {
            Bytes bytes(control, control + 3);
            Bytes body = file.Build();
            bytes.insert(bytes.end(), body.begin(), body.end());
            if (!WriteFile(dir + "/seed" + std::to_string(++n), bytes)) return 1;
        }
    }
    return 0;
}
