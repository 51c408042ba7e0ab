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
    wav::Bytes data; // the data chunk's bytes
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

inline std::vector<Sound> BundledSounds() { return {Chime(), VoiceLike(), Blip8()}; }

} // namespace orvo::tools
