#include "loading/wav_reader.h"

#include <climits>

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

// Closes the file exactly once, on whichever path leaves the reader.
class OpenFile {
public:
    explicit OpenFile(const char *path)
        : file_(path ? mmioOpenA(const_cast<LPSTR>(path), nullptr, MMIO_READ | MMIO_ALLOCBUF) : nullptr) {}
    ~OpenFile() {
        if (file_) mmioClose(file_, 0);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;
    HMMIO get() const { return file_; }

private:
    HMMIO file_;
};

uint32_t LittleEndian32(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Where the chunk after `chunk` starts: past its data and pad byte, in 64 bits.
uint64_t NextChunkOffset(uint64_t dataOffset, DWORD size) { return dataOffset + size + (size & 1u); }
constexpr uint64_t kFileOffsetLimit = uint64_t{1} << 32;

// Whether a chunk search from the current position can run its course. A file reader with
// 32-bit offsets (WinMM's is one) wraps around when a chunk size points past 4 GiB and may
// then walk the same chunks forever. Walks the chunk headers as the search will, up to the
// wanted chunk or the end of the file, and puts the file back where it was.
bool SearchEnds(HMMIO file, FOURCC wanted) {
    const LONG start = mmioSeek(file, 0, SEEK_CUR);
    if (start < 0) return false;
    bool ends = true;
    for (uint64_t at = static_cast<uint64_t>(start);;) {
        if (at > static_cast<uint64_t>(LONG_MAX) || mmioSeek(file, static_cast<LONG>(at), SEEK_SET) < 0) break;
        unsigned char header[8];
        if (mmioRead(file, reinterpret_cast<HPSTR>(header), sizeof header) < static_cast<LONG>(sizeof header)) break;
        const FOURCC id = LittleEndian32(header);
        const DWORD size = LittleEndian32(header + 4);
        if (id == wanted) break;
        const uint64_t next = NextChunkOffset(at + sizeof header, size);
        if (next >= kFileOffsetLimit) {
            ends = false;
            break;
        }
        at = next;
    }
    mmioSeek(file, start, SEEK_SET);
    return ends;
}

// Finds the chunk `id` inside the RIFF chunk, from the current position.
bool FindChunk(HMMIO file, MMCKINFO &chunk, const MMCKINFO &riff, FOURCC id) {
    if (!SearchEnds(file, id)) return false;
    chunk.ckid = id;
    return mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK) == MMSYSERR_NOERROR;
}

// Shown before the file is closed, with the API lock held and the engine lock free.
bool Refuse(const char *text, const char *caption = messages::kEmptyCaption) {
    MessageBoxA(nullptr, text, caption, MB_OK);
    return false;
}

// The plain read: the whole chunk in one call; what the file does not supply is silence.
bool ReadWhole(HMMIO file, const MMCKINFO &data, uint16_t bitsPerSample, WaveData &out) {
    if (!out.samples.Allocate(data.cksize)) return false;
    mmioSeek(file, static_cast<LONG>(data.dwDataOffset), SEEK_SET);
    LONG got = 0;
    if (data.cksize > 0)
        got = mmioRead(file, reinterpret_cast<HPSTR>(out.samples.data()), static_cast<LONG>(data.cksize));
    out.samples.FillFrom(got > 0 ? static_cast<size_t>(got) : 0, SilenceByteForBits(bitsPerSample));
    out.dataLength = data.cksize;
    return true;
}

} // namespace

bool ReadWaveFile(const char *path, int mode, const CSoundPlay &engine, WaveData &out) {
    OpenFile file(path);
    HMMIO h = file.get();
    if (!h) return false;

    MMCKINFO riff{};
    if (mmioDescend(h, &riff, nullptr, 0) != MMSYSERR_NOERROR) return false;
    if (riff.ckid != FOURCC_RIFF || riff.fccType != kWaveForm)
        return Refuse(messages::kNotWaveFile, messages::kNotWaveFileCaption);

    MMCKINFO chunk{};
    if (!FindChunk(h, chunk, riff, kFmtChunk)) return Refuse(messages::kFmtChunkNotFound);

    // 18 bytes whatever size the chunk declares: a 16-byte chunk lends the next two.
    if (mmioRead(h, reinterpret_cast<HPSTR>(&out.format), kFormatRecordBytes) != kFormatRecordBytes)
        return Refuse(messages::kFormatReadFailed);
    if (out.format.wFormatTag != WAVE_FORMAT_PCM) return Refuse(messages::kLinearPcmExpected);
    if (out.format.nChannels > 1 && mode == kPositionalMode) return Refuse(messages::kMonoRequired);

    // An end past 4 GiB is no position a 32-bit reader can ascend to: the ascent fails.
    if (NextChunkOffset(chunk.dwDataOffset, chunk.cksize) >= kFileOffsetLimit) return false;
    if (mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR) return false;
    if (!FindChunk(h, chunk, riff, kDataChunk)) return Refuse(messages::kDataChunkNotFound);

    if (mode == kVoiceMode && engine.voiceTrimming.load() != 0) {
        TrimmedData trimmed;
        if (!TrimVoice(h, chunk.cksize, chunk.dwDataOffset, out.format.wBitsPerSample, engine.cutThreshold.load(),
                       trimmed))
            return false;
        out.samples = std::move(trimmed.samples);
        out.dataLength = trimmed.dataLength;
        return true;
    }
    return ReadWhole(h, chunk, out.format.wBitsPerSample, out);
}

} // namespace orvo::loading
