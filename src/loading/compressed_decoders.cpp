#include "loading/compressed_decoders.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <FLAC/stream_decoder.h>
#include <ogg/ogg.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/messages.h"
#include "loading/loop_tags.h"
#include "loading/sample_conversion.h"

namespace orvo::loading {

namespace {

LoadStatus Damaged() { return LoadStatus::Failed(messages::kDataDamagedNumber); }

// The Vorbis library takes the source's offsets from its tell callback as a `long`, 32 bits on
// Windows; it asks it once, for the end of the source, which is where the last page ends.
// Every build is held to that, so that every platform takes the same files.
constexpr uint64_t kLargestVorbisOffset = 0x7FFFFFFF;

// The codecs' seek requests in terms of the source: false where the target is out of range.
bool SeekSource(ByteSource &source, int64_t offset, int whence) {
    int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<int64_t>(source.Tell());
    else if (whence == SEEK_END)
        base = static_cast<int64_t>(source.Size());
    else if (whence != SEEK_SET)
        return false;
    const int64_t target = base + offset;
    return target >= 0 && source.Seek(static_cast<uint64_t>(target));
}

// The codecs' libraries pass over some damage in silence: a page whose checksum fails is
// skipped (Opus then starts the sound at the next page), and a stream cut at a page boundary
// simply ends early. So every page of an Ogg source is read once before decoding: each must
// follow the one before with no bytes between them, in its stream's sequence with no page
// missing and no granule position going back, and every stream must end with its last page.
// Bytes after the last page that are no page (a tag some tools append, or any junk) are let be:
// they are searched only as far as a page could lie hidden in them (which would make them
// damage between pages), so the check reads the sound and a little more, whatever follows.
// Each link of a chain must be of the first link's codec (and the Vorbis library leaks on one
// that is not), and a chain of more links than any sound has is refused: the Vorbis library
// opens it by recursion, a level per link, which a crafted file of tiny links would take past
// the stack. `streamCount` is how many logical streams (links) the source holds, `end` where
// its last page ends.
LoadStatus CheckOggPages(ByteSource &source, size_t &streamCount, uint64_t &end) {
    struct Stream {
        int serial;
        long nextPage;
        ogg_int64_t granule;
    };
    // The streams begun and not yet ended: a few at most where streams are interleaved, one in
    // each link of a chain. More is no sound file, and would make every page a long search.
    constexpr size_t kMostOpen = 16, kMostStreams = 256;
    // More than the largest page (65307 bytes) and a read besides.
    constexpr uint64_t kTailSearch = 2 * 65536;
    std::vector<Stream> open;
    constexpr size_t kCodecName = 5; // "\x01vorb", "OpusH" or "\x7FFLAC"
    uint8_t firstCodec[kCodecName] = {};
    streamCount = 0;
    end = 0;
    uint64_t passed = 0; // the bytes the page search has gone through, pages and others
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    bool whole = source.Seek(0), skipped = false;
    while (whole) {
        ogg_page page;
        const long step = ogg_sync_pageseek(&sync, &page);
        if (step < 0) {
            passed += static_cast<uint64_t>(-step);
            skipped = true;
            whole = open.empty(); // a stream not yet ended has bytes that are no page in it
            if (passed - end > kTailSearch) break; // what follows the sound
            continue;
        }
        if (step == 0) {
            constexpr size_t kRead = 65536;
            char *buffer = ogg_sync_buffer(&sync, kRead);
            const size_t got = buffer ? source.Read(buffer, kRead) : 0;
            if (got == 0 || ogg_sync_wrote(&sync, static_cast<long>(got)) != 0) break;
            continue;
        }
        passed += static_cast<uint64_t>(step);
        const int serial = ogg_page_serialno(&page);
        const long number = ogg_page_pageno(&page);
        const ogg_int64_t granule = ogg_page_granulepos(&page);
        auto stream = open.begin();
        while (stream != open.end() && stream->serial != serial) ++stream;
        if (skipped || (ogg_page_bos(&page) != 0) == (stream != open.end())) {
            whole = false; // a corrupt page, a stream begun twice, or a page of none open
            continue;
        }
        if (stream == open.end()) {
            const bool chained = streamCount > 0 && open.empty();
            whole = open.size() < kMostOpen && streamCount < kMostStreams &&
                    page.body_len >= static_cast<long>(kCodecName) &&
                    !(chained && std::memcmp(page.body, firstCodec, kCodecName) != 0);
            if (!whole) continue;
            if (streamCount++ == 0) std::memcpy(firstCodec, page.body, kCodecName);
            stream = open.insert(open.end(), {serial, number, granule});
        } else if (number != stream->nextPage || (granule != -1 && granule < stream->granule)) {
            whole = false;
            continue;
        }
        stream->nextPage = number + 1;
        if (granule != -1) stream->granule = granule;
        if (ogg_page_eos(&page)) open.erase(stream);
        end = passed;
    }
    ogg_sync_clear(&sync);
    if (!whole || !open.empty() || streamCount == 0 || !source.Seek(0)) return Damaged();
    return LoadStatus::Ok();
}

// Vorbis and Opus name their channels in Vorbis order; the pipeline and DirectSound want the
// WAVE order that the speaker mask describes. For each WAVE position, the Vorbis channel.
struct ChannelLayout {
    uint8_t fromVorbis[8];
    uint32_t mask;
};
constexpr ChannelLayout kVorbisLayouts[9] = {
    {{0}, 0},
    {{0}, 0x4},
    {{0, 1}, 0x3},
    {{0, 2, 1}, 0x7},
    {{0, 1, 2, 3}, 0x33},
    {{0, 2, 1, 3, 4}, 0x37},
    {{0, 2, 1, 5, 3, 4}, 0x3F},
    {{0, 2, 1, 6, 5, 3, 4}, 0x70F},
    {{0, 2, 1, 7, 5, 6, 3, 4}, 0x63F},
};

void ReorderFromVorbis(int16_t *samples, size_t frames, uint32_t channels) {
    if (channels < 3 || channels > 8) return;
    const ChannelLayout &layout = kVorbisLayouts[channels];
    int16_t frame[8];
    for (size_t f = 0; f < frames; ++f, samples += channels) {
        std::memcpy(frame, samples, channels * sizeof(int16_t));
        for (uint32_t c = 0; c < channels; ++c) samples[c] = frame[layout.fromVorbis[c]];
    }
}

uint32_t VorbisOrderMask(uint32_t channels) { return channels <= 8 ? kVorbisLayouts[channels].mask : 0; }

// FLAC's format fixes the speakers of each channel count, in the WAVE order already; its
// streams carry no mask of their own. 5.0 and 5.1 name their last two "back/surround", as
// BL BR here; SL SR would fold the same.
constexpr uint32_t kFlacChannelMasks[9] = {
    0,
    0x4,   // C
    0x3,   // L R
    0x7,   // L R C
    0x33,  // FL FR BL BR
    0x37,  // FL FR C BL BR
    0x3F,  // FL FR C LFE BL BR
    0x70F, // FL FR C LFE BC SL SR
    0x63F, // FL FR C LFE BL BR SL SR
};

// The loop tags of Vorbis comments or Opus tags, which hold their comments alike.
template <typename Comments> LoopPoints TaggedLoop(const Comments *comments, const PcmFormat &format) {
    if (!comments) return {};
    LoopTags tags;
    for (int i = 0; i < comments->comments; ++i)
        if (comments->user_comments[i] && comments->comment_lengths[i] >= 0)
            tags.Add(comments->user_comments[i], static_cast<size_t>(comments->comment_lengths[i]));
    return tags.Points(format.framesKnown, format.frames);
}

// Once the stated length is decoded the decoder stops; a stream that ends before it is damaged,
// so that a cut file is never given as the whole sound. So is one with no sound at all: its
// audio pages or frames are missing.
LoadStatus EndOfStream(const PcmFormat &format, uint64_t decoded) {
    return decoded == 0 || (format.framesKnown && decoded < format.frames) ? Damaged() : LoadStatus::Ok();
}

class VorbisDecoder final : public Decoder {
public:
    explicit VorbisDecoder(ByteSource &source) : source_(source), window_(source) {}
    ~VorbisDecoder() override {
        if (open_) ov_clear(&file_);
    }
    VorbisDecoder(const VorbisDecoder &) = delete;
    VorbisDecoder &operator=(const VorbisDecoder &) = delete;

    LoadStatus Open() {
        ov_callbacks callbacks{};
        callbacks.read_func = [](void *out, size_t size, size_t count, void *source) -> size_t {
            return size == 0 ? 0 : static_cast<ByteSource *>(source)->Read(out, size * count) / size;
        };
        callbacks.seek_func = [](void *source, ogg_int64_t offset, int whence) -> int {
            return SeekSource(*static_cast<ByteSource *>(source), offset, whence) ? 0 : -1;
        };
        callbacks.tell_func = [](void *source) -> long {
            const uint64_t at = static_cast<ByteSource *>(source)->Tell();
            return at <= kLargestVorbisOffset ? static_cast<long>(at) : -1;
        };
        size_t streams = 0;
        uint64_t end = 0;
        const LoadStatus pages = CheckOggPages(source_, streams, end);
        if (!pages.ok()) return pages;
        if (end > kLargestVorbisOffset) return LoadStatus::Failed(messages::kSoundTooLargeNumber);
        window_.EndAt(end);
        if (ov_open_callbacks(&window_, &file_, nullptr, 0, callbacks) != 0) return Damaged();
        open_ = true;
        const vorbis_info *info = ov_info(&file_, 0);
        if (!info || info->channels < 1 || info->channels > 8 || info->rate <= 0) return Damaged();
        // A chained stream whose links change rate or channels cannot be one buffer.
        for (long link = 1; link < ov_streams(&file_); ++link) {
            const vorbis_info *other = ov_info(&file_, static_cast<int>(link));
            if (!other || other->channels != info->channels || other->rate != info->rate) return Damaged();
        }
        // Opening a chained stream leaves it at the last link's start: back to the first.
        if (ov_streams(&file_) > 1 && ov_pcm_seek(&file_, 0) != 0) return Damaged();
        format_.channels = static_cast<uint16_t>(info->channels);
        format_.samplesPerSec = static_cast<uint32_t>(info->rate);
        format_.bitsPerSample = 16;
        format_.channelMask = VorbisOrderMask(format_.channels);
        const ogg_int64_t total = ov_pcm_total(&file_, -1);
        if (total > 0) {
            format_.frames = static_cast<uint64_t>(total);
            format_.framesKnown = true;
        }
        format_.loop = TaggedLoop(ov_comment(&file_, 0), format_);
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    bool Seek(uint64_t frame) override {
        if (ov_pcm_seek(&file_, static_cast<ogg_int64_t>(frame)) != 0) return false;
        decoded_ = frame;
        return true;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        const size_t frameBytes = format_.BytesPerFrame();
        const uint8_t *order = format_.channels > 2 ? kVorbisLayouts[format_.channels].fromVorbis : nullptr;
        while (frames < maxFrames) {
            const size_t wanted = maxFrames - frames;
            int link = 0;
            float **pcm = nullptr;
            const long got = ov_read_float(&file_, &pcm, wanted > 65536 ? 65536 : static_cast<int>(wanted), &link);
            if (got < 0) return Damaged();
            if (got == 0) {
                if (frames == 0) return EndOfStream(format_, decoded_);
                break;
            }
            const vorbis_info *info = ov_info(&file_, link);
            if (!info || info->channels != format_.channels || static_cast<size_t>(got) > wanted) return Damaged();
            const size_t gotFrames = static_cast<size_t>(got);
            FloatsToPcm16(pcm, order, format_.channels, gotFrames,
                          reinterpret_cast<int16_t *>(destination + frames * frameBytes));
            frames += gotFrames;
            decoded_ += gotFrames;
        }
        if (format_.framesKnown && decoded_ == format_.frames && !StatedEndIsTheEnd()) return Damaged();
        return LoadStatus::Ok();
    }

private:
    // Once the stated length is decoded nothing more is asked of the decoder, so sound after it
    // is looked for here: a last granule position that cuts more than the last packet lies.
    bool StatedEndIsTheEnd() {
        char probe[4096];
        int link = 0;
        return ov_read(&file_, probe, sizeof probe, 0, 2, 1, &link) == 0;
    }

    ByteSource &source_;
    SourcePrefix window_; // the pages, which the library reads back from their end when it opens
    OggVorbis_File file_{};
    bool open_ = false;
    PcmFormat format_;
    uint64_t decoded_ = 0;
};

class OpusDecoder final : public Decoder {
public:
    explicit OpusDecoder(ByteSource &source) : source_(source), window_(source) {}
    ~OpusDecoder() override {
        if (file_) op_free(file_);
    }
    OpusDecoder(const OpusDecoder &) = delete;
    OpusDecoder &operator=(const OpusDecoder &) = delete;

    LoadStatus Open() {
        OpusFileCallbacks callbacks{};
        callbacks.read = [](void *source, unsigned char *out, int bytes) -> int {
            return bytes <= 0
                       ? 0
                       : static_cast<int>(static_cast<ByteSource *>(source)->Read(out, static_cast<size_t>(bytes)));
        };
        callbacks.seek = [](void *source, opus_int64 offset, int whence) -> int {
            return SeekSource(*static_cast<ByteSource *>(source), offset, whence) ? 0 : -1;
        };
        callbacks.tell = [](void *source) -> opus_int64 {
            return static_cast<opus_int64>(static_cast<ByteSource *>(source)->Tell());
        };
        size_t streams = 0;
        uint64_t end = 0;
        const LoadStatus pages = CheckOggPages(source_, streams, end);
        if (!pages.ok()) return pages;
        window_.EndAt(end);
        int error = 0;
        file_ = op_open_callbacks(&window_, &callbacks, nullptr, 0, &error);
        if (!file_) return Damaged();
        // The reference decoder's exact output: opusfile's dither is off.
        op_set_dither_enabled(file_, 0);
        const int channels = op_channel_count(file_, 0);
        if (channels < 1 || channels > 8) return Damaged();
        for (int link = 1; link < op_link_count(file_); ++link)
            if (op_channel_count(file_, link) != channels) return Damaged();
        format_.channels = static_cast<uint16_t>(channels);
        format_.samplesPerSec = 48000;
        format_.bitsPerSample = 16;
        format_.channelMask = VorbisOrderMask(format_.channels);
        const ogg_int64_t total = op_pcm_total(file_, -1);
        if (total > 0) {
            format_.frames = static_cast<uint64_t>(total);
            format_.framesKnown = true;
        }
        // Its tags count frames at 48000 Hz from the first decoded one, after the pre-skip.
        format_.loop = TaggedLoop(op_tags(file_, 0), format_);
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    // The decoder's state after opusfile's own seek (80 ms of pre-roll) still differs audibly
    // from a straight decode for a fifth of a second; half a second more, decoded and dropped,
    // brings it within a step of it, so a loop start sounds as the sound's first pass did.
    bool Seek(uint64_t frame) override {
        constexpr uint64_t kPreRoll = 24000;
        const uint64_t from = frame > kPreRoll ? frame - kPreRoll : 0;
        if (op_pcm_seek(file_, static_cast<ogg_int64_t>(from)) != 0) return false;
        std::vector<opus_int16> dropped;
        for (uint64_t left = frame - from; left > 0;) {
            const size_t ask = left < 2048 ? static_cast<size_t>(left) : 2048;
            dropped.resize(ask * format_.channels);
            int link = 0;
            const int got = op_read(file_, dropped.data(), static_cast<int>(dropped.size()), &link);
            if (got <= 0) return false;
            left -= static_cast<uint64_t>(got) < left ? static_cast<uint64_t>(got) : left;
        }
        decoded_ = frame;
        return true;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        const size_t channels = format_.channels;
        while (frames < maxFrames) {
            const size_t wanted = (maxFrames - frames) * channels;
            const int ask = wanted > 65536 ? 65536 : static_cast<int>(wanted);
            auto *to = reinterpret_cast<opus_int16 *>(destination) + frames * channels;
            int link = 0;
            const int got = op_read(file_, to, ask, &link);
            if (got < 0) return Damaged();
            if (got == 0) {
                if (frames == 0) return EndOfStream(format_, decoded_);
                break;
            }
            if (op_channel_count(file_, link) != format_.channels) return Damaged();
            ReorderFromVorbis(to, static_cast<size_t>(got), format_.channels);
            frames += static_cast<size_t>(got);
            decoded_ += static_cast<uint64_t>(got);
        }
        if (format_.framesKnown && decoded_ == format_.frames && !StatedEndIsTheEnd()) return Damaged();
        return LoadStatus::Ok();
    }

private:
    // As for Vorbis: sound after the stated length means the last granule position lies.
    bool StatedEndIsTheEnd() {
        opus_int16 probe[1024];
        return op_read(file_, probe, 1024, nullptr) == 0;
    }

    ByteSource &source_;
    SourcePrefix window_; // the pages
    OggOpusFile *file_ = nullptr;
    PcmFormat format_;
    uint64_t decoded_ = 0;
};

class FlacDecoder final : public Decoder {
public:
    explicit FlacDecoder(ByteSource &source) : source_(source) {}
    ~FlacDecoder() override {
        if (decoder_) FLAC__stream_decoder_delete(decoder_);
    }
    FlacDecoder(const FlacDecoder &) = delete;
    FlacDecoder &operator=(const FlacDecoder &) = delete;

    LoadStatus Open(bool inOgg) {
        decoder_ = FLAC__stream_decoder_new();
        // The FLAC library decodes the first link of a chain only: more would be lost unseen.
        size_t streams = 1;
        if (!decoder_) return Damaged();
        if (inOgg) {
            uint64_t end = 0;
            const LoadStatus pages = CheckOggPages(source_, streams, end);
            if (!pages.ok()) return pages;
            source_.EndAt(end);
        }
        if (streams != 1) return Damaged();
        // A stream that states its length is held to it (one cut short or running on is
        // refused) and its frames to their own checksums. Only one that states none is also held
        // to the checksum of its samples, as the reference decoder checks it: there it is the
        // one sign of a cut at a frame's end. It costs about a third of the decoding, so a
        // stream of stated length is opened again without it.
        LoadStatus status = Start(inOgg, true);
        if (status.ok() && format_.framesKnown) {
            FLAC__stream_decoder_finish(decoder_);
            status = Start(inOgg, false);
        }
        if (!status.ok()) return status;
        // A seek bisects the source between the first frame and its end, and searches from each
        // guess to the next frame: through whatever follows the sound, if the guess lands there.
        // So the frames end, for the decoder, where the stated length would end stored at the
        // most (every sample verbatim, a bit more for a side channel, a frame's header, subframe
        // headers and checksum every 16 samples): nothing the sound needs lies past that.
        if (!inOgg && format_.framesKnown) { // (until the last frame has been met)
            const uint64_t frames = format_.frames, channels = format_.channels;
            source_.EndAt(source_.Tell() + frames * channels * (sourceBits_ + 1) / 8 +
                          (frames / 16 + 1) * (19 + 5 * channels) + 65536);
        }
        inOgg_ = inOgg;
        format_.loop = tags_.Points(format_.framesKnown, format_.frames);
        return LoadStatus::Ok();
    }

    const PcmFormat &Format() const override { return format_; }

    // The library decodes the target's frame during the seek and hands over only the frames
    // from the target on, which then wait in the pending block. A decoder that checked the
    // samples' checksum at the end is finished by then and is set up again first.
    bool Seek(uint64_t frame) override {
        pending_.clear();
        pendingAt_ = 0;
        decoded_ = frame;
        readsStopped_ = false;
        writesInStep_ = 0;
        if (finished_) {
            const PcmFormat format = format_;
            const bool started = Start(inOgg_, false).ok();
            format_ = format;
            if (!started) return false;
            finished_ = false;
        }
        if (FLAC__stream_decoder_seek_absolute(decoder_, frame) && !failed_) return true;
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_SEEK_ERROR)
            FLAC__stream_decoder_flush(decoder_);
        pending_.clear();
        return false;
    }

    LoadStatus Decode(uint8_t *destination, size_t maxFrames, size_t &frames) override {
        frames = 0;
        if (failed_) return Damaged();
        const size_t frameBytes = format_.BytesPerFrame();
        // What the last frame left over comes first.
        if (pendingAt_ < pending_.size()) {
            const size_t available = (pending_.size() - pendingAt_) / frameBytes;
            frames = available < maxFrames ? available : maxFrames;
            std::memcpy(destination, pending_.data() + pendingAt_, frames * frameBytes);
            pendingAt_ += frames * frameBytes;
        }
        // Past the stated length only the check below looks, so that bytes after the last frame
        // never fail the frames before them.
        while (frames < maxFrames && !finished_ && !(format_.framesKnown && decoded_ >= format_.frames) &&
               FLAC__stream_decoder_get_state(decoder_) != FLAC__STREAM_DECODER_END_OF_STREAM) {
            // The write callback puts the frame straight here, and only what does not fit
            // into pending_.
            out_ = destination + frames * frameBytes;
            outRoom_ = maxFrames - frames;
            outFrames_ = 0;
            writesInStep_ = 0;
            const bool decoded = FLAC__stream_decoder_process_single(decoder_) != 0;
            out_ = nullptr;
            outRoom_ = 0;
            if (!decoded || failed_) {
                // The frames before the damage stand (a stream plays up to it); the next call
                // ends the sound.
                failed_ = true;
                pending_.clear();
                pendingAt_ = 0;
                return frames > 0 ? LoadStatus::Ok() : Damaged();
            }
            frames += outFrames_;
        }
        if (frames == 0) {
            const LoadStatus end = EndOfStream(format_, decoded_);
            return end.ok() && !ChecksumMatches() ? Damaged() : end;
        }
        if (format_.framesKnown && decoded_ == format_.frames && pendingAt_ == pending_.size() &&
            (!StatedEndIsTheEnd() || !ChecksumMatches()))
            return Damaged();
        return LoadStatus::Ok();
    }

private:
    // Reads the stream's metadata from its start; the decoder is new or finished.
    LoadStatus Start(bool inOgg, bool checkSamples) {
        if (!source_.Seek(0)) return Damaged();
        readsStopped_ = false;
        format_ = PcmFormat{};
        tags_ = LoopTags{};
        haveInfo_ = false;
        FLAC__stream_decoder_set_metadata_respond(decoder_, FLAC__METADATA_TYPE_VORBIS_COMMENT);
        FLAC__stream_decoder_set_md5_checking(decoder_, checkSamples);
        const FLAC__StreamDecoderInitStatus init =
            inOgg ? FLAC__stream_decoder_init_ogg_stream(decoder_, ReadCallback, SeekCallback, TellCallback,
                                                         LengthCallback, EofCallback, WriteCallback, MetadataCallback,
                                                         ErrorCallback, this)
                  : FLAC__stream_decoder_init_stream(decoder_, ReadCallback, SeekCallback, TellCallback, LengthCallback,
                                                     EofCallback, WriteCallback, MetadataCallback, ErrorCallback, this);
        if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK) return Damaged();
        if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder_) || failed_ || !haveInfo_)
            return notDecoded_ ? LoadStatus::Failed(messages::kFormatNotDecodedNumber) : Damaged();
        return LoadStatus::Ok();
    }

    // Once the stated length is decoded nothing more is asked of the decoder, so the frame after
    // it is looked for here: a whole frame more means STREAMINFO understates the stream. Bytes
    // there that are no frame (a tag appended by some tools, or any junk) are let be: they end
    // the search, and are no damage to the sound before them (a loop still goes back).
    bool StatedEndIsTheEnd() {
        if (FLAC__stream_decoder_get_state(decoder_) == FLAC__STREAM_DECODER_END_OF_STREAM) return true;
        const bool failed = failed_;
        writesInStep_ = 0;
        FLAC__stream_decoder_process_single(decoder_);
        failed_ = failed || beyondStated_;
        return !beyondStated_;
    }

    // Ends the decoding once all is decoded; false when the samples' checksum is not the stated one.
    bool ChecksumMatches() {
        if (!finished_) {
            finished_ = true;
            checksumMatches_ = FLAC__stream_decoder_finish(decoder_) != 0;
        }
        return checksumMatches_;
    }

    static FlacDecoder &Self(void *client) { return *static_cast<FlacDecoder *>(client); }

    // Bytes that are no frame, met at the end or in damage, are searched by the library for the
    // next frame to the end of the source, however far that is: the decoder reads on only once
    // it has been moved (a seek, a new start).
    static FLAC__StreamDecoderReadStatus ReadCallback(const FLAC__StreamDecoder *, FLAC__byte buffer[], size_t *bytes,
                                                      void *client) {
        if (*bytes == 0) return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        FlacDecoder &self = Self(client);
        *bytes = self.readsStopped_ ? 0 : self.source_.Read(buffer, *bytes);
        return *bytes == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }
    static FLAC__StreamDecoderSeekStatus SeekCallback(const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client) {
        return Self(client).source_.Seek(offset) ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                                                 : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }
    static FLAC__StreamDecoderTellStatus TellCallback(const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client) {
        *offset = Self(client).source_.Tell();
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }
    static FLAC__StreamDecoderLengthStatus LengthCallback(const FLAC__StreamDecoder *, FLAC__uint64 *length,
                                                          void *client) {
        *length = Self(client).source_.Size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }
    static FLAC__bool EofCallback(const FLAC__StreamDecoder *, void *client) {
        const ByteSource &source = Self(client).source_;
        return source.Tell() >= source.Size();
    }
    static void MetadataCallback(const FLAC__StreamDecoder *, const FLAC__StreamMetadata *metadata, void *client) {
        FlacDecoder &self = Self(client);
        if (metadata->type == FLAC__METADATA_TYPE_VORBIS_COMMENT) {
            self.TakeComments(metadata->data.vorbis_comment);
            return;
        }
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self.haveInfo_) return;
        const FLAC__StreamMetadata_StreamInfo &info = metadata->data.stream_info;
        if (info.channels < 1 || info.channels > 8 || info.bits_per_sample < 4 || info.sample_rate == 0) {
            self.failed_ = true;
            return;
        }
        // A valid stream deeper than the 24-bit container the loaders give.
        if (info.bits_per_sample > 24) {
            self.notDecoded_ = self.failed_ = true;
            return;
        }
        self.haveInfo_ = true;
        self.sourceBits_ = info.bits_per_sample;
        self.format_.channels = static_cast<uint16_t>(info.channels);
        self.format_.samplesPerSec = info.sample_rate;
        self.format_.bitsPerSample = info.bits_per_sample <= 8 ? 8 : info.bits_per_sample <= 16 ? 16 : 24;
        self.format_.channelMask = kFlacChannelMasks[info.channels];
        if (info.total_samples > 0) {
            self.format_.frames = info.total_samples;
            self.format_.framesKnown = true;
        }
    }
    void TakeComments(const FLAC__StreamMetadata_VorbisComment &block) {
        if (!block.comments) return;
        for (FLAC__uint32 i = 0; i < block.num_comments; ++i)
            if (block.comments[i].entry)
                tags_.Add(reinterpret_cast<const char *>(block.comments[i].entry), block.comments[i].length);
    }
    static void ErrorCallback(const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus, void *client) {
        Self(client).failed_ = Self(client).readsStopped_ = true;
    }
    static FLAC__StreamDecoderWriteStatus WriteCallback(const FLAC__StreamDecoder *, const FLAC__Frame *frame,
                                                        const FLAC__int32 *const buffer[], void *client) {
        FlacDecoder &self = Self(client);
        const PcmFormat &format = self.format_;
        // A frame that contradicts STREAMINFO cannot go into the same buffer.
        if (!self.haveInfo_ || frame->header.channels != format.channels ||
            frame->header.bits_per_sample != self.sourceBits_ || frame->header.sample_rate != format.samplesPerSec) {
            self.failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // The library gives one frame a step, and fills a gap in the frames' numbering (a frame
        // missing) with silent frames first, in the same step: a sound with a hole in it.
        if (++self.writesInStep_ > 1) {
            self.failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        const size_t blocksize = frame->header.blocksize;
        // Frames that hold more than STREAMINFO states cannot be told from a lying header.
        if (format.framesKnown && self.decoded_ + blocksize > format.frames) {
            self.beyondStated_ = self.failed_ = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }
        // All of the last frame has been read: nothing the sound needs lies past what has been.
        if (format.framesKnown && self.decoded_ + blocksize == format.frames && !self.inOgg_)
            self.source_.EndAt(self.source_.Tell());
        const size_t direct = blocksize < self.outRoom_ ? blocksize : self.outRoom_;
        self.Interleave(buffer, 0, direct, self.out_);
        self.outFrames_ = direct;
        self.pending_.resize((blocksize - direct) * format.BytesPerFrame());
        self.pendingAt_ = 0;
        self.Interleave(buffer, direct, blocksize - direct, self.pending_.data());
        self.decoded_ += blocksize;
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    // Frames [first, first + count) of the decoded channels, interleaved into `to` in the
    // output format: unsigned 8-bit, or signed 16- or 24-bit little-endian, the samples'
    // bits at the top of their container.
    void Interleave(const FLAC__int32 *const channel[], size_t first, size_t count, uint8_t *to) const {
        if (count == 0) return;
        const unsigned channels = format_.channels;
        const unsigned shift = format_.bitsPerSample - sourceBits_;
        if (format_.bitsPerSample == 16) {
            // The common case, kept to one store per sample.
            auto *samples = reinterpret_cast<int16_t *>(to);
            for (size_t i = first; i < first + count; ++i)
                for (unsigned c = 0; c < channels; ++c)
                    *samples++ = static_cast<int16_t>(static_cast<uint32_t>(channel[c][i]) << shift);
            return;
        }
        const unsigned sampleBytes = format_.bitsPerSample / 8u;
        for (size_t i = first; i < first + count; ++i) {
            for (unsigned c = 0; c < channels; ++c) {
                const uint32_t value = static_cast<uint32_t>(channel[c][i]) << shift;
                if (sampleBytes == 1) {
                    *to++ = static_cast<uint8_t>(value + 128u);
                } else {
                    for (unsigned b = 0; b < sampleBytes; ++b) *to++ = static_cast<uint8_t>(value >> (8 * b));
                }
            }
        }
    }

    SourcePrefix source_; // in Ogg, the pages
    FLAC__StreamDecoder *decoder_ = nullptr;
    PcmFormat format_;
    unsigned sourceBits_ = 0;
    bool haveInfo_ = false;
    bool failed_ = false;
    bool notDecoded_ = false; // STREAMINFO names a format the loaders do not decode
    LoopTags tags_;
    bool inOgg_ = false;
    bool beyondStated_ = false;
    bool finished_ = false;
    bool checksumMatches_ = false;
    bool readsStopped_ = false;
    unsigned writesInStep_ = 0; // frames the library gave in the current step
    uint8_t *out_ = nullptr; // where the frame being decoded goes, room for outRoom_ frames
    size_t outRoom_ = 0;
    size_t outFrames_ = 0;         // frames the write callback put at out_
    std::vector<uint8_t> pending_; // the rest of a frame that did not fit, not yet handed on
    size_t pendingAt_ = 0;
    uint64_t decoded_ = 0;
};

// The bytes an ID3v2 tag at the start takes (its header, body and footer), or 0 for none. Some
// taggers put one in front of native FLAC, and libFLAC skips it.
uint64_t Id3v2TagBytes(const uint8_t *head, size_t got) {
    if (got < 10 || std::memcmp(head, "ID3", 3) != 0 || head[3] == 0xFF || head[4] == 0xFF) return 0;
    uint64_t body = 0;
    for (int i = 6; i < 10; ++i) {
        if (head[i] & 0x80) return 0; // sizes are 7 bits a byte
        body = body << 7 | head[i];
    }
    const bool footer = (head[5] & 0x10) != 0;
    return 10 + body + (footer ? 10 : 0);
}

} // namespace

CompressedKind SniffCompressed(ByteSource &source) {
    // An Ogg page: 27 header bytes, its segment table, then the first packet's start, which
    // names the codec.
    uint8_t head[27 + 255 + 8] = {};
    if (!source.Seek(0)) return CompressedKind::None;
    const size_t got = source.Read(head, sizeof head);
    source.Seek(0);
    if (got >= 4 && std::memcmp(head, "fLaC", 4) == 0) return CompressedKind::Flac;
    if (const uint64_t tag = Id3v2TagBytes(head, got)) {
        uint8_t marker[4] = {};
        const bool flac = source.Seek(tag) && source.Read(marker, sizeof marker) == sizeof marker &&
                          std::memcmp(marker, "fLaC", 4) == 0;
        source.Seek(0);
        return flac ? CompressedKind::Flac : CompressedKind::None;
    }
    if (got < 28 || std::memcmp(head, "OggS", 4) != 0) return CompressedKind::None;
    const size_t packet = 27u + head[26];
    if (got < packet + 8) return CompressedKind::None;
    const uint8_t *first = head + packet;
    if (std::memcmp(first, "\x01vorbis", 7) == 0) return CompressedKind::Vorbis;
    if (std::memcmp(first, "OpusHead", 8) == 0) return CompressedKind::Opus;
    if (std::memcmp(first,
                    "\x7F"
                    "FLAC",
                    5) == 0)
        return CompressedKind::OggFlac;
    return CompressedKind::None;
}

LoadStatus OpenCompressedDecoder(ByteSource &source, CompressedKind kind, std::unique_ptr<Decoder> &decoder) {
    LoadStatus status = Damaged();
    switch (kind) {
    case CompressedKind::Vorbis: {
        auto vorbis = std::make_unique<VorbisDecoder>(source);
        status = vorbis->Open();
        decoder = std::move(vorbis);
        break;
    }
    case CompressedKind::Opus: {
        auto opus = std::make_unique<OpusDecoder>(source);
        status = opus->Open();
        decoder = std::move(opus);
        break;
    }
    case CompressedKind::Flac:
    case CompressedKind::OggFlac: {
        auto flac = std::make_unique<FlacDecoder>(source);
        status = flac->Open(kind == CompressedKind::OggFlac);
        decoder = std::move(flac);
        break;
    }
    case CompressedKind::None: break;
    }
    if (!status.ok()) decoder.reset();
    return status;
}

} // namespace orvo::loading
