#include "loading/riff_reader.h"

#include "engine/messages.h"

namespace orvo::loading {

namespace {

constexpr uint32_t kRiffId = 0x46464952; // "RIFF"
constexpr uint32_t kWaveId = 0x45564157; // "WAVE"
constexpr uint32_t kFmtId = 0x20746D66;  // "fmt "
constexpr uint32_t kDataId = 0x61746164; // "data"
constexpr uint32_t kFactId = 0x74636166; // "fact"
constexpr uint32_t kSmplId = 0x6C706D73; // "smpl"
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

// The sampler chunk: 36 bytes of header, whose cSampleLoops is at 28, then 24 bytes a loop,
// with dwStart at 8 and dwEnd at 12. dwEnd is the loop's last frame, which the loop plays.
constexpr uint32_t kSmplHeaderBytes = 36;
constexpr uint32_t kSmplLoopCountAt = 28;
constexpr uint32_t kSmplLoopBytes = 24;
constexpr uint32_t kSmplLoopStartAt = 8;
constexpr uint32_t kSmplLoopEndAt = 12;

// The first loop of a smpl chunk of `held` bytes at `body`; none when the chunk holds no loop
// or is too short for the loops it declares.
LoopPoints ReadSamplerLoop(ByteSource &source, uint64_t body, uint64_t held) {
    uint8_t header[kSmplHeaderBytes + kSmplLoopBytes];
    if (held < sizeof header || !ReadAt(source, body, header, sizeof header)) return {};
    const uint32_t loops = Le32(header + kSmplLoopCountAt);
    if (loops == 0 || held < kSmplHeaderBytes + uint64_t{loops} * kSmplLoopBytes) return {};
    const uint8_t *first = header + kSmplHeaderBytes;
    return {Le32(first + kSmplLoopStartAt), uint64_t{Le32(first + kSmplLoopEndAt)} + 1, true};
}

} // namespace

bool LooksLikeWave(ByteSource &source) {
    uint8_t header[12];
    return ReadAt(source, 0, header, sizeof header) && Le32(header) == kRiffId && Le32(header + 8) == kWaveId;
}

LoadStatus ReadWaveChunks(ByteSource &source, WaveChunks &out) {
    uint8_t header[12];
    if (!ReadAt(source, 0, header, sizeof header) || Le32(header) != kRiffId || Le32(header + 8) != kWaveId)
        return LoadStatus::Failed(messages::kFormatNotDecodedNumber); // as OpenDecoder judges it
    const uint64_t fileSize = source.Size();
    const uint64_t riffEnd = kChunkHeaderBytes + Le32(header + 4);
    const uint64_t end = riffEnd < fileSize ? riffEnd : fileSize;

    bool haveFmt = false, haveData = false, haveSmpl = false;
    for (uint64_t at = 12; at + kChunkHeaderBytes <= end;) {
        uint8_t chunk[kChunkHeaderBytes];
        if (!ReadAt(source, at, chunk, sizeof chunk)) break;
        const uint32_t id = Le32(chunk);
        const uint32_t size = Le32(chunk + 4);
        const uint64_t body = at + kChunkHeaderBytes;
        const uint64_t held = body + size <= fileSize ? size : fileSize - body;
        if (id == kSmplId) {
            if (!haveSmpl) out.loop = ReadSamplerLoop(source, body, held);
            haveSmpl = true;
            if (haveData) break;
        } else if (haveData) {
            // Past the data chunk only a smpl chunk is looked for, among chunks: bytes whose
            // name is not four printable characters are junk after the sound (zeros read as
            // empty chunks would be gone through 8 bytes at a time, however many).
            bool named = true;
            for (size_t i = 0; i < 4; ++i) named = named && chunk[i] >= 0x20 && chunk[i] <= 0x7E;
            if (!named) break;
        } else if (!haveFmt && id == kFmtId) {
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
            haveData = true;
            if (haveSmpl) break;
        }
        at = body + size + (size & 1u);
    }
    if (haveData) return LoadStatus::Ok();
    return LoadStatus::Failed(haveFmt ? messages::kDataChunkNotFoundNumber : messages::kFmtChunkNotFoundNumber);
}

} // namespace orvo::loading
