// The compressed formats behind the decoder seam: Ogg Vorbis and Ogg Opus (16-bit PCM, Opus
// at 48000 Hz) and FLAC, native or in Ogg (its own depth in an 8, 16 or 24-bit container).
// Each is judged by its signature and decoded by its reference library over the ByteSource.
#pragma once

#include <memory>

#include "loading/byte_source.h"
#include "loading/decoder.h"
#include "loading/load_status.h"

namespace orvo::loading {

enum class CompressedKind { None, Vorbis, Opus, Flac, OggFlac };

// The format the source's first bytes name; the position is back at the start afterwards.
CompressedKind SniffCompressed(ByteSource &source);

LoadStatus OpenCompressedDecoder(ByteSource &source, CompressedKind kind, std::unique_ptr<Decoder> &decoder);

} // namespace orvo::loading
