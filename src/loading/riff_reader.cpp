#include "loading/riff_reader.h"

#include "engine/messages.h"

namespace orvo::loading {

namespace {

constexpr uint32_t kRiffId = 0x46464952; // "RIFF"
constexpr uint32_t kWaveId = 0x45564157; // "WAVE"
constexpr uint32_t kFmtId = 0x20746D66;  // "fmt "
constexpr uint32_t kDataId = 0x61746164; // "data"
constexpr uint32_t kFactId = 0x74636166; // "fact"
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr uint32_t kMinFmtBytes = 16;
// Larger fmt chunks are not formats anyone writes; the bytes past this are not needed.
constexpr uint32_t kMaxFmtBytes = 4096;

uint32_t Le32(const uint8_t *bytes) {
    return uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) | (uint32_t{bytes[3]} << 24);
}

bool ReadAt(ByteSource &source, uint64_t offset, void *destination, size_t count) {
    return source.Seek(offset) && source.Read(destination, count) == count;
}

} // namespace

bool LooksLikeWave(ByteSource &source) {
    uint8_t header[12];
    return ReadAt(source, 0, header, sizeof header) && Le32(header) == kRiffId && Le32(header + 8) == kWaveId;
}

LoadStatus ReadWaveChunks(ByteSource &source, WaveChunks &out) {
    uint8_t header[12];
    if (!ReadAt(source, 0, header, sizeof header) || Le32(header) != kRiffId || Le32(header + 8) != kWaveId)
        return LoadStatus::Failed(messages::kNotWaveFileNumber);
    const uint64_t fileSize = source.Size();
    const uint64_t riffEnd = kChunkHeaderBytes + Le32(header + 4);
    const uint64_t end = riffEnd < fileSize ? riffEnd : fileSize;

    bool haveFmt = false;
    for (uint64_t at = 12; at + kChunkHeaderBytes <= end;) {
        uint8_t chunk[kChunkHeaderBytes];
        if (!ReadAt(source, at, chunk, sizeof chunk)) break;
        const uint32_t id = Le32(chunk);
        const uint32_t size = Le32(chunk + 4);
        const uint64_t body = at + kChunkHeaderBytes;
        const uint64_t held = body + size <= fileSize ? size : fileSize - body;
        if (!haveFmt && id == kFmtId) {
            if (held < kMinFmtBytes) return LoadStatus::Failed(messages::kFormatReadFailedNumber);
            const size_t taken = held < kMaxFmtBytes ? static_cast<size_t>(held) : kMaxFmtBytes;
            try {
                out.fmt.resize(taken);
            } catch (...) {
                return LoadStatus::Failed(messages::kSoundTooLargeNumber);
            }
            if (!ReadAt(source, body, out.fmt.data(), taken))
                return LoadStatus::Failed(messages::kFormatReadFailedNumber);
            haveFmt = true;
        } else if (id == kFactId && size >= 4 && held >= 4) {
            uint8_t frames[4];
            if (ReadAt(source, body, frames, sizeof frames)) {
                out.hasFactFrames = true;
                out.factFrames = Le32(frames);
            }
        } else if (haveFmt && id == kDataId) {
            out.dataOffset = body;
            out.dataBytes = held;
            return LoadStatus::Ok();
        }
        at = body + size + (size & 1u);
    }
    return LoadStatus::Failed(haveFmt ? messages::kDataChunkNotFoundNumber : messages::kFmtChunkNotFoundNumber);
}

} // namespace orvo::loading
