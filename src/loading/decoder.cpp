#include "loading/decoder.h"

#include "engine/messages.h"
#include "loading/compressed_decoders.h"
#include "loading/riff_reader.h"
#include "loading/wave_decoders.h"

namespace orvo::loading {

LoadStatus OpenDecoder(ByteSource &source, std::unique_ptr<Decoder> &decoder) {
    // Judged by content: each container's signature, in turn. A source that is none of them
    // (no sound at all, or one whose signature is missing) is of no format decoded here.
    if (LooksLikeWave(source)) {
        WaveChunks chunks;
        const LoadStatus status = ReadWaveChunks(source, chunks);
        if (!status.ok()) return status;
        return OpenWaveDecoder(source, chunks, decoder);
    }
    const CompressedKind kind = SniffCompressed(source);
    if (kind != CompressedKind::None) return OpenCompressedDecoder(source, kind, decoder);
    return LoadStatus::Failed(messages::kFormatNotDecodedNumber);
}

} // namespace orvo::loading
