// The compressed formats' reference tools, run by the loaders' tests on files they write: sox
// makes a tone, Debian's encoders (oggenc, opusenc, flac) encode it, and the reference decoders
// (oggdec -R, opusdec without dither at 48000 Hz, flac -d) decode a file, whole or damaged, to
// raw 16-bit little-endian samples. The tools are build packages: a machine without them fails
// the tests that use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/wav_writer.h"

namespace orvo::test {

enum class Codec { Vorbis, Opus, Flac, OggFlac };

// Runs a shell command quietly; true when it exits with 0.
bool Run(const std::string &command);

// The rate a tone is made at for the codec (Opus decodes at 48000 Hz only).
int ToneRate(Codec codec);

// The file name ending the encoder is given for the codec.
const char *CodecExtension(Codec codec);

// Encodes the WAV file `wav` into `out`, with extra encoder options.
bool Encode(Codec codec, const std::string &wav, const std::string &out, const std::string &options = "");

// The reference decoder's output of `file`, 16-bit samples; false when the decoder reports a
// fault (its raw output is written beside the file). Vorbis and Opus channels come in the codec's own (Vorbis) order.
bool DecodeReference(Codec codec, const std::string &file, wav::Bytes &samples);

// The reference output put in the WAVE channel order (FL FR FC LFE BL BR ...) that the loaders
// give: Vorbis and Opus files name their channels in Vorbis order (FL FC FR BL BR LFE for 5.1).
wav::Bytes InWaveOrder(Codec codec, const wav::Bytes &samples, int channels);

// A WAV file of a tone of a pitch per channel (300 Hz, 470 Hz, ...), after `silence` seconds
// of silence.
bool MakeTone(const std::string &wav, int rate, int channels, double seconds, double silence = 0);

struct Encoded {
    std::string file;
    wav::Bytes reference; // the reference decoder's samples, in the codec's channel order
    int rate = 0;
};

// A tone (MakeTone) at the codec's rate encoded and decoded by the reference tools; `file` is
// empty when a tool failed.
Encoded EncodeTone(const std::string &dir, Codec codec, int channels, double silence = 0, double seconds = 0.3,
                   const std::string &options = "");

struct OggPage {
    size_t offset;
    size_t size;
    int64_t granule;
};

// The pages of an Ogg file, up to the first bytes that are not a whole page.
std::vector<OggPage> OggPages(const wav::Bytes &file);

// Writes the page's checksum again after a change to its bytes.
void FixPageChecksum(wav::Bytes &file, const OggPage &page);

// The file without its page `index`; with `renumber`, the pages after it numbered again, so that
// the sequence shows no gap.
wav::Bytes WithoutOggPage(const wav::Bytes &file, size_t index, bool renumber);

// The byte offsets of a native FLAC file's frames, as the reference tool's analysis gives them.
std::vector<size_t> FlacFrameOffsets(const std::string &file);

// Each codec the loaders decode, with how far its samples may stray from its reference
// decoder's.
struct CodecCase {
    const char *name;
    Codec codec;
    int tolerance; // in 16-bit steps against the reference decoder
};

inline const CodecCase kCodecs[] = {
    {"Vorbis", Codec::Vorbis, 1},
    {"Opus", Codec::Opus, 0},
    {"Flac", Codec::Flac, 0},
    {"OggFlac", Codec::OggFlac, 0},
};

} // namespace orvo::test
