#include "loading/sound_pipeline.h"

#include <cstdlib>
#include <memory>

#include "engine/messages.h"
#include "engine/sound_play.h"
#include "loading/decoder.h"
#include "loading/down_mix.h"
#include "loading/format_limits.h"
#include "loading/silence.h"

namespace orvo::loading {

namespace {

// Frames decoded per step when they are down-mixed on their way into the working copy.
constexpr size_t kChunkFrames = 4096;
// The first working copy of a decoder that cannot tell its length, grown by doubling.
constexpr uint32_t kFirstGuessBytes = 1u << 20;

LoadStatus TooLarge() { return LoadStatus::Failed(messages::kSoundTooLargeNumber); }

// A decoded sound larger than DirectSound's largest buffer, or than the working copy may be,
// is refused as too large.
uint64_t LargestCopy() { return kMaxBufferBytes < kMaxWorkingCopy ? kMaxBufferBytes : kMaxWorkingCopy; }

// Room for at least `needed` bytes in the working copy (decoders of unknown length only).
bool MakeRoom(WorkingCopy &copy, uint64_t needed) {
    if (needed <= copy.size()) return true;
    uint64_t size = copy.size() < kFirstGuessBytes ? kFirstGuessBytes : uint64_t{copy.size()} * 2;
    if (size < needed) size = needed;
    if (size > LargestCopy()) size = LargestCopy();
    return needed <= size && copy.Resize(static_cast<uint32_t>(size));
}

// A marked loop in frames of the sound after voice trimming dropped `leadFrames` frames from
// its start; none if the loop began in the lead.
LoopPoints AfterLead(const LoopPoints &marked, uint64_t leadFrames) {
    if (!marked.present || marked.start < leadFrames) return {};
    return {marked.start - leadFrames, marked.end - leadFrames, true};
}

} // namespace

LoadStatus DecodeSound(ByteSource &source, int mode, int32_t threshold, DecodedSound &out) {
    std::unique_ptr<Decoder> decoder;
    LoadStatus status = OpenDecoder(source, decoder);
    if (!status.ok()) return status;
    const PcmFormat &format = decoder->Format();

    const uint32_t inputChannels = format.channels;
    const uint32_t outputChannels = mode == kPositionalMode ? 1u : inputChannels < 2 ? inputChannels : 2u;
    const uint32_t sampleBytes = format.bitsPerSample / 8u;
    const uint32_t outputFrameBytes = outputChannels * sampleBytes;
    const uint64_t largest = LargestCopy() / outputFrameBytes * outputFrameBytes;

    if (format.framesKnown) {
        if (format.frames > largest / outputFrameBytes) return TooLarge();
        if (!out.samples.Allocate(static_cast<uint32_t>(format.frames * outputFrameBytes))) return TooLarge();
    }

    const bool mixing = outputChannels != inputChannels;
    DownMix mix(inputChannels, outputChannels, format.channelMask);
    std::unique_ptr<uint8_t, decltype(&std::free)> chunk(nullptr, &std::free);
    if (mixing) {
        chunk.reset(static_cast<uint8_t *>(std::malloc(kChunkFrames * format.BytesPerFrame())));
        if (!chunk || !mix.Ready()) return TooLarge();
    }

    uint64_t produced = 0; // bytes in the working copy
    for (;;) {
        size_t room;
        if (format.framesKnown) {
            room = static_cast<size_t>((out.samples.size() - produced) / outputFrameBytes);
            if (room == 0) break;
        } else {
            const uint64_t step = uint64_t{kChunkFrames} * outputFrameBytes;
            const uint64_t want = produced + step <= largest ? produced + step : largest;
            if (want <= produced || !MakeRoom(out.samples, want)) return TooLarge();
            room = static_cast<size_t>((out.samples.size() - produced) / outputFrameBytes);
        }
        uint8_t *to = out.samples.data() + produced;
        size_t frames = 0;
        if (mixing) {
            status = decoder->Decode(chunk.get(), room < kChunkFrames ? room : kChunkFrames, frames);
            if (status.ok()) mix.Mix(chunk.get(), to, frames, sampleBytes);
        } else {
            status = decoder->Decode(to, room, frames);
        }
        if (!status.ok()) return status;
        if (frames == 0) break;
        produced += uint64_t{frames} * outputFrameBytes;
    }

    WAVEFORMATEX &header = out.format;
    header.wFormatTag = WAVE_FORMAT_PCM;
    header.nChannels = static_cast<WORD>(outputChannels);
    header.nSamplesPerSec = format.samplesPerSec;
    header.wBitsPerSample = format.bitsPerSample;
    header.nBlockAlign = static_cast<WORD>(outputFrameBytes);
    header.nAvgBytesPerSec = static_cast<DWORD>(uint64_t{format.samplesPerSec} * outputFrameBytes);
    header.cbSize = 0;

    out.dataLength = static_cast<uint32_t>(produced);
    if (mode != kVoiceMode) {
        // Down-mixing keeps the frame count, so the marked points stand.
        out.loop = UsableLoop(format.loop, produced / outputFrameBytes);
        return LoadStatus::Ok();
    }
    uint32_t leadFrames = 0;
    const uint32_t kept = TrimSilentFrames(out.samples.data(), static_cast<uint32_t>(produced / outputFrameBytes),
                                           outputChannels, sampleBytes, threshold, leadFrames);
    out.dataLength = kept * outputFrameBytes;
    out.loop = UsableLoop(AfterLead(format.loop, leadFrames), kept);
    return LoadStatus::Ok();
}

} // namespace orvo::loading
