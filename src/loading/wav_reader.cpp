#include "loading/wav_reader.h"

#include <climits>

#include "engine/message_dispatch.h"
#include "engine/messages.h"
#include "engine/sound_play.h"
#include "loading/silence.h"
#include "loading/voice_trim.h"

namespace orvo::loading {

namespace {

static_assert(sizeof(WAVEFORMATEX) == 18, "the format record is the first 18 bytes of the fmt chunk");

constexpr FOURCC kWaveForm = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmtChunk = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kDataChunk = mmioFOURCC('d', 'a', 't', 'a');
constexpr LONG kFormatRecordBytes = 18;

// A failure that shows no message: as where the system's own calls fail.
LoadStatus Silent() { return LoadStatus::Failed(0); }

uint32_t LittleEndian32(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Where the next chunk starts, for a chunk whose data begins at `dataOffset`: past its data
// and pad byte, in 64 bits.
uint64_t NextChunkOffset(uint64_t dataOffset, DWORD size) { return dataOffset + size + (size & 1u); }
constexpr uint64_t kFileOffsetLimit = uint64_t{1} << 32;
constexpr uint64_t kChunkHeaderBytes = 8;

// Finds the chunk `id` inside the RIFF chunk, from the current position: the first chunk
// with that identifier that begins before the RIFF chunk ends, the others skipped by size and
// pad byte. The walk is ours, in 64 bits, because WinMM's own search neither stops at the
// parent's end nor survives a parent size that wraps its 32-bit bound, and a chunk size that
// points past 4 GiB would send it round the file forever. mmioDescend then reads the found
// chunk's header from where it stands, with no parent to bound it.
bool FindChunk(HMMIO file, MMCKINFO &chunk, const MMCKINFO &riff, FOURCC id) {
    const LONG start = mmioSeek(file, 0, SEEK_CUR);
    if (start < 0) return false;
    const uint64_t end = uint64_t{riff.dwDataOffset} + riff.cksize;
    const LONG fileSize = mmioSeek(file, 0, SEEK_END); // negative: too large for a LONG
    for (uint64_t at = static_cast<uint64_t>(start); at < end;) {
        if (at + kChunkHeaderBytes >= kFileOffsetLimit) break;
        if (at > static_cast<uint64_t>(LONG_MAX)) {
            if (fileSize >= 0) break; // past the end of the file
            // A file past 2 GiB, which only a reader with wider offsets opens: its own
            // search takes over where a seek can no longer name the position.
            mmioSeek(file, start, SEEK_SET);
            chunk.ckid = id;
            return mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
        }
        unsigned char header[kChunkHeaderBytes];
        if (mmioSeek(file, static_cast<LONG>(at), SEEK_SET) < 0 ||
            mmioRead(file, reinterpret_cast<HPSTR>(header), sizeof header) < static_cast<LONG>(sizeof header))
            break;
        if (LittleEndian32(header) == id) {
            mmioSeek(file, static_cast<LONG>(at), SEEK_SET);
            chunk = MMCKINFO{};
            return mmioDescend(file, &chunk, nullptr, 0) == MMSYSERR_NOERROR && chunk.ckid == id;
        }
        at = NextChunkOffset(at + kChunkHeaderBytes, LittleEndian32(header + 4));
    }
    mmioSeek(file, start, SEEK_SET);
    return false;
}

// The plain read: the chunk in one call. The working copy holds what the file has; the rest
// of the declared size is silence, which buffer creation writes.
bool ReadWhole(HMMIO file, const MMCKINFO &data, uint16_t bitsPerSample, WaveData &out) {
    if (!out.samples.Allocate(BytesHeld(file, data.cksize, data.dwDataOffset))) return false;
    mmioSeek(file, static_cast<LONG>(data.dwDataOffset), SEEK_SET);
    LONG got = 0;
    if (out.samples.size() > 0)
        got = mmioRead(file, reinterpret_cast<HPSTR>(out.samples.data()), static_cast<LONG>(out.samples.size()));
    out.samples.FillFrom(got > 0 ? static_cast<size_t>(got) : 0, SilenceByteForBits(bitsPerSample));
    out.dataLength = data.cksize;
    return true;
}

} // namespace

LoadStatus ReadWaveFile(const WaveFile &file, int mode, const CSoundPlay &engine, WaveData &out) {
    HMMIO h = file.get();
    if (!h) return Silent();

    MMCKINFO riff{};
    if (mmioDescend(h, &riff, nullptr, 0) != MMSYSERR_NOERROR) return Silent();
    if (riff.ckid != FOURCC_RIFF || riff.fccType != kWaveForm) return LoadStatus::Failed(messages::kNotWaveFileNumber);

    MMCKINFO chunk{};
    if (!FindChunk(h, chunk, riff, kFmtChunk)) return LoadStatus::Failed(messages::kFmtChunkNotFoundNumber);

    // 18 bytes whatever size the chunk declares: a 16-byte chunk lends the next two.
    if (mmioRead(h, reinterpret_cast<HPSTR>(&out.format), kFormatRecordBytes) != kFormatRecordBytes)
        return LoadStatus::Failed(messages::kFormatReadFailedNumber);
    if (out.format.wFormatTag != WAVE_FORMAT_PCM) return LoadStatus::Failed(messages::kLinearPcmExpectedNumber);
    if (out.format.nChannels > 1 && mode == kPositionalMode) return LoadStatus::Failed(messages::kMonoRequiredNumber);

    // An end past 4 GiB is no position a 32-bit reader can ascend to: the ascent fails.
    if (NextChunkOffset(chunk.dwDataOffset, chunk.cksize) >= kFileOffsetLimit) return Silent();
    if (mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR) return Silent();
    if (!FindChunk(h, chunk, riff, kDataChunk)) return LoadStatus::Failed(messages::kDataChunkNotFoundNumber);

    if (mode == kVoiceMode) {
        TrimmedData trimmed;
        if (!TrimVoice(h, chunk.cksize, chunk.dwDataOffset, out.format.wBitsPerSample, engine.cutThreshold.load(),
                       trimmed))
            return Silent();
        out.samples = std::move(trimmed.samples);
        out.dataLength = trimmed.dataLength;
        return LoadStatus::Ok();
    }
    return ReadWhole(h, chunk, out.format.wBitsPerSample, out) ? LoadStatus::Ok() : Silent();
}

} // namespace orvo::loading
