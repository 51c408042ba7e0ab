// orvo-sounds: writes the bundled demo sounds, and turns a capture of the mixed output into a
// WAV file that people can listen to.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/sound_analysis.h"
#include "common/sounds.h"
#include "common/wav_writer.h"

namespace {

using namespace orvo::tools;
namespace wav = orvo::wav;

// Raw captures are read without any rate being passed, so this value is assumed for all of them;
// it sets the WAV header, the printed length and the quiet limit.
constexpr double kCaptureRate = 48000; // the output device's rate under the test sound set-up

// The stream also decides the exit status: 0 for help that was asked for, 2 for a usage error.
int Usage(std::FILE *to) {
    std::fprintf(to, "usage: orvo-sounds make DIR\n"
                     "         writes the bundled sounds into DIR (which must exist):\n"
                     "         chime.wav, voice.wav, blip8.wav and music.wav\n"
                     "       orvo-sounds wav OUT.wav CAPTURE.raw...\n"
                     "         joins captures of the mixed output (32-bit float stereo, 48000 Hz)\n"
                     "         into a 16-bit PCM WAV file, with long quiet stretches cut to 0.4 s,\n"
                     "         and prints its length\n");
    return to == stderr ? 2 : 0;
}

// Stops at the first file that cannot be written; those written before it stay in place.
int Make(const std::string &dir) {
    for (const Sound &sound : BundledSounds()) {
        const std::string path = dir + "/" + sound.name;
        wav::File file = wav::Simple(sound.format, sound.data);
        // Extra chunks must be added before Build, which produces the bytes to write.
        for (const wav::Chunk &chunk : sound.after) file.Add(chunk);
        if (!wav::WriteFile(path, file.Build())) {
            std::fprintf(stderr, "orvo-sounds: cannot write %s\n", path.c_str());
            return 1;
        }
        // Bytes divided by block size and rate give seconds: 192000 bytes in 4-byte blocks at
        // 48000 Hz is 1.00 s. The cast keeps the division from dropping the fraction.
        std::printf("%s: %s, %.2f s\n", path.c_str(), sound.description.c_str(),
                    static_cast<double>(sound.data.size()) / sound.format.BlockAlign() / sound.format.samplesPerSec);
    }
    return 0;
}

int Wav(const char *outPath, int count, char **captures) {
    // 1e-4 of full scale is -80 dB. The same limit serves for shortening and for the final silence
    // test.
    constexpr float kQuiet = 1e-4f;
    Stereo joined;
    for (int i = 0; i < count; ++i) {
        Stereo capture;
        // All captures are read before anything is written, so an unreadable one leaves the output
        // file untouched.
        if (!ReadFloatStereo(captures[i], 0, capture)) {
            std::fprintf(stderr, "orvo-sounds: cannot read %s\n", captures[i]);
            return 1;
        }
        // 0.4 x 48000 gives 19200 frames. Each capture is shortened by itself, so quiet running
        // across a join is not treated as one stretch.
        const Stereo shortened = ShortenQuietStretches(capture, kQuiet, static_cast<size_t>(0.4 * kCaptureRate));
        joined.left.insert(joined.left.end(), shortened.left.begin(), shortened.left.end());
        joined.right.insert(joined.right.end(), shortened.right.begin(), shortened.right.end());
    }
    // Only channels and rate are set, so the defaults of wav::Format must match the 16-bit samples
    // from Pcm16.
    wav::Format format;
    format.channels = 2;
    format.samplesPerSec = static_cast<uint32_t>(kCaptureRate);
    if (!wav::WriteFile(outPath, wav::Simple(format, wav::Pcm16(ToPcm16(joined))).Build())) {
        std::fprintf(stderr, "orvo-sounds: cannot write %s\n", outPath);
        return 1;
    }
    const Span left = SoundingSpan(joined.left, kQuiet), right = SoundingSpan(joined.right, kQuiet);
    const bool sounding = !left.Empty() || !right.Empty();
    std::printf("%s: 16-bit stereo, 48000 Hz, %.2f s long, %s\n", outPath, joined.Frames() / kCaptureRate,
                sounding ? "with sound" : "silent (nothing was played)");
    // A silent result is still written, but returns 1 so that a script can notice it.
    return sounding ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) return Usage(stdout);
    if (argc == 3 && !std::strcmp(argv[1], "make")) return Make(argv[2]);
    // At least four arguments guarantee one capture; with "wav out.wav a.raw b.raw" argc is 5 and
    // the count 2.
    if (argc >= 4 && !std::strcmp(argv[1], "wav")) return Wav(argv[2], argc - 3, argv + 3);
    return Usage(stderr);
}
