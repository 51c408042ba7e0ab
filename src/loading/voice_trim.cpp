#include "loading/voice_trim.h"

#include "loading/silence.h"

namespace orvo::loading {

namespace {

// The leading scan's bytes, one at a time, as one-byte mmioRead calls would give them, but
// taken straight from the buffer of the file opened with MMIO_ALLOCBUF: refilled through
// mmioAdvance exactly where mmioRead would refill it, and handed back with mmioSetInfo before
// any other call on the file. Without a buffer it falls back to one-byte reads.
class ScanBytes {
public:
    explicit ScanBytes(HMMIO file) : file_(file) {
        direct_ = mmioGetInfo(file_, &info_, 0) == MMSYSERR_NOERROR && info_.pchBuffer && info_.cchBuffer > 0 &&
                  info_.pchNext && info_.pchEndRead;
    }
    ~ScanBytes() { Finish(); }
    ScanBytes(const ScanBytes &) = delete;
    ScanBytes &operator=(const ScanBytes &) = delete;

    // The next byte of the file; false at the end of the file.
    bool Next(uint8_t &byte) {
        if (!direct_) return mmioRead(file_, reinterpret_cast<HPSTR>(&byte), 1) == 1;
        if (info_.pchNext >= info_.pchEndRead) {
            if (mmioAdvance(file_, &info_, MMIO_READ) != MMSYSERR_NOERROR) return false;
            if (info_.pchNext >= info_.pchEndRead) return false;
        }
        byte = static_cast<uint8_t>(*info_.pchNext++);
        return true;
    }

    // The bytes buffered right now, which the scan may consume in bulk with Skip; none
    // without a buffer.
    const uint8_t *Buffered(size_t &count) const {
        count = direct_ && info_.pchNext < info_.pchEndRead ? static_cast<size_t>(info_.pchEndRead - info_.pchNext) : 0;
        return reinterpret_cast<const uint8_t *>(info_.pchNext);
    }
    void Skip(size_t count) { info_.pchNext += count; }

    // Gives the buffer position back to the file; the file's own calls are safe again.
    void Finish() {
        if (direct_) mmioSetInfo(file_, &info_, 0);
        direct_ = false;
    }

private:
    HMMIO file_;
    MMIOINFO info_{};
    bool direct_ = false;
};

// Reads `count` bytes into `destination` with one call; returns how many arrived.
uint32_t ReadBlock(HMMIO file, uint8_t *destination, uint32_t count) {
    if (count == 0) return 0;
    LONG got = mmioRead(file, reinterpret_cast<HPSTR>(destination), static_cast<LONG>(count));
    return got > 0 ? static_cast<uint32_t>(got) : 0;
}

} // namespace

uint32_t BytesHeld(HMMIO file, uint32_t size, uint32_t dataOffset) {
    const LONG here = mmioSeek(file, 0, SEEK_CUR);
    const LONG end = mmioSeek(file, 0, SEEK_END);
    mmioSeek(file, here, SEEK_SET);
    if (end < 0 || here < 0) return size; // past what a seek can name: the claim stands
    if (static_cast<uint32_t>(end) <= dataOffset) return 0;
    const uint32_t held = static_cast<uint32_t>(end) - dataOffset;
    return held < size ? held : size;
}

bool TrimVoice(HMMIO file, uint32_t size, uint32_t dataOffset, uint16_t bitsPerSample, int32_t threshold,
               TrimmedData &out) {
    out = TrimmedData{};
    if (!out.samples.Allocate(BytesHeld(file, size, dataOffset))) return false;
    // Bytes of the chunk from `stored` on are silence that the working copy does not hold.
    const uint32_t stored = out.samples.size();
    const SampleLayout layout = LayoutForBits(bitsPerSample);
    const SilenceBand band = MakeSilenceBand(layout.centre, threshold);
    uint8_t *copy = out.samples.data();

    // Leading scan, on the file. A byte past the end of the file counts as silence: every
    // later byte is missing too, so once the file ends inside a silent sample no sound can
    // follow, and the scan stops there with the same result that reading on would give.
    bool found = false;
    uint32_t p = 0;
    uint8_t sample[2] = {layout.silenceByte, layout.silenceByte};
    {
        ScanBytes bytes(file);
        while (p < size) {
            // Whole samples already in the buffer are tested in place.
            size_t available;
            const uint8_t *buffered = bytes.Buffered(available);
            const size_t remaining = (static_cast<size_t>(size - p) + layout.size - 1) / layout.size;
            const size_t whole = available / layout.size < remaining ? available / layout.size : remaining;
            if (whole > 0) {
                const size_t first = FirstSoundSample(buffered, whole, layout, band);
                if (first < whole) {
                    for (uint32_t i = 0; i < layout.size; ++i) sample[i] = buffered[first * layout.size + i];
                    bytes.Skip((first + 1) * layout.size);
                    p += static_cast<uint32_t>(first * layout.size);
                    found = true;
                    break;
                }
                bytes.Skip(whole * layout.size);
                p += static_cast<uint32_t>(whole * layout.size);
                continue;
            }
            sample[0] = sample[1] = layout.silenceByte;
            bool fileEnded = false;
            for (uint32_t i = 0; i < layout.size; ++i) {
                if (!bytes.Next(sample[i])) {
                    sample[i] = layout.silenceByte;
                    fileEnded = true;
                    break;
                }
            }
            if (!band.Contains(DecodeSample(sample, layout.size))) {
                found = true;
                break;
            }
            if (fileEnded) break;
            p += layout.size;
        }
    }

    uint32_t dataLength;
    if (!found) {
        // Silent throughout (or empty): the chunk stays whole.
        mmioSeek(file, static_cast<LONG>(dataOffset), SEEK_SET);
        out.samples.FillFrom(ReadBlock(file, copy, stored), layout.silenceByte);
        dataLength = size;
    } else {
        // The chunk from p on goes to the start of the working copy: the sample just tested,
        // then the rest with one read, as far as the working copy reaches.
        const uint32_t kept = size - p;
        const uint32_t room = kept < stored ? kept : stored;
        const uint32_t head = room < layout.size ? room : layout.size;
        for (uint32_t i = 0; i < head; ++i) copy[i] = sample[i];
        uint32_t written = head;
        if (room > head) written += ReadBlock(file, copy + head, room - head);
        out.samples.FillFrom(written, layout.silenceByte);
        dataLength = TrailingCut(copy, kept, layout, band, stored);
    }

    // The data length is even; the byte added is silence, in the working copy where it
    // reaches that far.
    if (dataLength % 2 != 0) {
        if (dataLength < stored) copy[dataLength] = layout.silenceByte;
        ++dataLength;
    }
    out.dataLength = dataLength;
    return true;
}

} // namespace orvo::loading
