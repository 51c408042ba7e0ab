#include "loading/wav_reader.h"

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
    chunk.ckid = kFmtChunk;
    if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return Refuse(messages::kFmtChunkNotFound);

    // 18 bytes whatever size the chunk declares: a 16-byte chunk lends the next two.
    if (mmioRead(h, reinterpret_cast<HPSTR>(&out.format), kFormatRecordBytes) != kFormatRecordBytes)
        return Refuse(messages::kFormatReadFailed);
    if (out.format.wFormatTag != WAVE_FORMAT_PCM) return Refuse(messages::kLinearPcmExpected);
    if (out.format.nChannels > 1 && mode == kPositionalMode) return Refuse(messages::kMonoRequired);

    if (mmioAscend(h, &chunk, 0) != MMSYSERR_NOERROR) return false;
    chunk.ckid = kDataChunk;
    if (mmioDescend(h, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) return Refuse(messages::kDataChunkNotFound);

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
