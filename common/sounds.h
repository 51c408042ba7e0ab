// Synthesised sounds: the bundled demo sounds and the plain tones the tests play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/wav_writer.h"

namespace orvo::tools {
namespace wav = orvo::wav;

// A sound and the format of its WAV file.
struct Sound {
    std::string name;        // file name, e.g. "chime.wav"
    std::string description; // one line for people
    wav::Format format;
    wav::Bytes data;                 // the data chunk's bytes
    std::vector<wav::Chunk> after{}; // chunks written after the data chunk
};

// A sine tone, 16-bit mono, starting at phase 0.
std::vector<int16_t> SineTone(double hertz, double seconds, uint32_t rate, double amplitude);

// A struck bell: 16-bit mono, 44100 Hz, about one second.
Sound Chime();

// A voiced, vowel-like sample: 16-bit stereo, 22050 Hz, with leading and trailing
// near-silence (noise within +-30, inside the default cut threshold) around the voice.
Sound VoiceLike();

// A short square-wave arpeggio: 8-bit unsigned mono, 11025 Hz.
Sound Blip8();

// A music-like track with an intro and a loop region: 16-bit stereo, 44100 Hz, 6 s. The
// intro is frames 0 to kMusicLoopStart - 1; the loop region the next kMusicLoopLength
// frames, to the end, marked by the first loop of its smpl chunk. Every tone in the loop
// region makes whole cycles over it and every note dies away before the next, so its end runs
// on into its start without a click.
constexpr uint32_t kMusicLoopStart = 88200;
constexpr uint32_t kMusicLoopLength = 176400;
Sound MusicLoop();

inline std::vector<Sound> BundledSounds() { return {Chime(), VoiceLike(), Blip8(), MusicLoop()}; }

} // namespace orvo::tools
