// The WAV formats the new loaders decode: integer PCM (kept at its depth), IEEE float,
// mu-law and A-law (to 16 bits), IMA and MS ADPCM (to 16 bits). Each reads its data chunk
// from the source a block at a time.
#pragma once

#include <memory>

#include "loading/decoder.h"
#include "loading/riff_reader.h"

namespace orvo::loading {

// The decoder for the format in `chunks.fmt`; "format not decoded" for a format it does not
// know or a header that contradicts itself.
LoadStatus OpenWaveDecoder(ByteSource &source, const WaveChunks &chunks, std::unique_ptr<Decoder> &decoder);

// The sample conversions, on their own for the table tests.
int16_t MuLawToLinear(uint8_t code);
int16_t ALawToLinear(uint8_t code);
// A float sample to 16 bits: to 32 bits first (rounded half away from zero, clipped), then to
// 16 bits rounded half up and clipped, the two steps reference decoders take.
int16_t FloatToPcm16(double value);

} // namespace orvo::loading
