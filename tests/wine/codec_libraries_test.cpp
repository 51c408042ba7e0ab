// The codec libraries as the DLL links them (static, cross-built from Debian's sources by
// scripts/build-codecs.sh) decode from memory what Debian's encoders wrote, exactly as
// Debian's reference decoders decode the same files: libFLAC (native and Ogg FLAC) and
// opusfile with its dither off byte for byte, vorbisfile within one 16-bit step (Debian's
// own libvorbis is built with -ffast-math). A wrong cross-build (the i686 floating point,
// opusfile's dither, a broken archive) shows here, before any loader uses them.
// Run as: codec_libraries_test DIR, with the files that codec_libraries_test.sh makes in DIR.
#include "wine_test.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <FLAC/stream_decoder.h>
#include <opusfile.h>
#include <vorbis/vorbisfile.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, the same as an empty file; Compare turns
// that into a failed check through the size of the reference.
std::vector<unsigned char> ReadWholeFile(const std::string &path) {
    std::vector<unsigned char> bytes;
    if (FILE *file = std::fopen(path.c_str(), "rb")) {
        unsigned char chunk[65536];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
        std::fclose(file);
    }
    return bytes;
}

// A file's bytes being read, as the codecs' callbacks see them.
struct MemoryReader {
    // A reference, not a copy: the vector must outlive the reader and keep its size while a
    // decoder runs.
    const std::vector<unsigned char> &bytes;
    // Stays between 0 and bytes.size(), which keeps the subtraction in Read from wrapping around.
    size_t at = 0;

    // Gives what is left when less than `wanted` remains: at 3 of 5 bytes, a request for 4096
    // returns 2, and the next returns 0, the end of the data.
    size_t Read(void *out, size_t wanted) {
        size_t n = std::min(wanted, bytes.size() - at);
        std::memcpy(out, bytes.data() + at, n);
        at += n;
        return n;
    }
    bool SeekTo(long long offset) {
        // The sign is tested before the cast, which would turn a negative offset into a huge one.
        // An offset equal to the size is allowed, since decoders seek to the end to learn the
        // length.
        if (offset < 0 || static_cast<unsigned long long>(offset) > bytes.size()) return false;
        at = static_cast<size_t>(offset);
        return true;
    }
};

// `ok` becomes true only after a decoder reaches the end of the stream without an error, so an
// early return reports failure. A frame is one sample per channel: 100 stereo frames are 200
// entries in `samples`.
struct Decoded {
    bool ok = false;
    std::vector<int16_t> samples; // interleaved
    long long statedFrames = -1;  // the length the stream states up front
    int channels = 0;
};

// Feeds vorbisfile through stdio-like callbacks on a local reader. The close callback stays null,
// so ov_clear does not try to close a source that it does not own.
Decoded DecodeVorbis(const std::vector<unsigned char> &file) {
    MemoryReader reader{file};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void *out, size_t size, size_t count, void *source) {
        // Like fread, returns whole items and not bytes; the test for zero guards the division.
        return size == 0 ? 0 : static_cast<MemoryReader *>(source)->Read(out, size * count) / size;
    };
    // Turns the three fseek origins into an absolute offset: SEEK_END with offset 0 on a 500-byte
    // file goes to 500. A refused seek leaves the position as it was.
    callbacks.seek_func = [](void *source, ogg_int64_t offset, int whence) {
        auto *r = static_cast<MemoryReader *>(source);
        long long base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? static_cast<long long>(r->at)
                                              : static_cast<long long>(r->bytes.size());
        return r->SeekTo(base + offset) ? 0 : -1;
    };
    callbacks.tell_func = [](void *source) { return static_cast<long>(static_cast<MemoryReader *>(source)->at); };
    Decoded result;
    OggVorbis_File vf;
    if (ov_open_callbacks(&reader, &vf, nullptr, 0, callbacks) != 0) return result;
    result.channels = ov_info(&vf, -1)->channels;
    result.statedFrames = ov_pcm_total(&vf, -1);
    char chunk[8192];
    int section = 0;
    long got;
    // The arguments 0, 2, 1 ask for little-endian, 16-bit, signed samples, the layout of the
    // reference. The result counts bytes over all channels, so 4096 bytes add 2048 samples.
    while ((got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &section)) > 0) {
        size_t old = result.samples.size();
        result.samples.resize(old + static_cast<size_t>(got) / 2);
        std::memcpy(result.samples.data() + old, chunk, static_cast<size_t>(got));
    }
    // The loop ends on 0 at the end of the stream or on a negative code, so a gap in the data
    // fails the decode instead of being skipped.
    result.ok = got == 0;
    ov_clear(&vf);
    return result;
}

// op_open_memory reads from the caller's bytes without copying them, so `file` must stay alive
// until op_free.
Decoded DecodeOpus(const std::vector<unsigned char> &file) {
    Decoded result;
    int error = 0;
    OggOpusFile *of = op_open_memory(file.data(), file.size(), &error);
    if (!of) return result;
    // Must come before the first read: dither adds noise to the 16-bit output, and this decode is
    // compared with tolerance 0.
    op_set_dither_enabled(of, 0);
    result.channels = op_channel_count(of, -1);
    result.statedFrames = op_pcm_total(of, -1);
    // 5760 is 120 ms at 48 kHz, the longest Opus packet, per channel. The 46080 values hold such a
    // packet for up to eight channels.
    opus_int16 chunk[5760 * 2 * 4];
    int frames;
    // The size passed is in values, not bytes, while the result is frames per channel: 960 stereo
    // frames append 1920 values.
    while ((frames = op_read(of, chunk, static_cast<int>(std::size(chunk)), nullptr)) > 0) {
        result.samples.insert(result.samples.end(), chunk, chunk + frames * result.channels);
    }
    result.ok = frames == 0;
    op_free(of);
    return result;
}

// The one object that libFLAC hands back to each callback as `client`, carrying both the input
// position and the output.
struct FlacState {
    MemoryReader reader;
    Decoded result;
    bool sixteenBits = true;
};

// The callbacks are lambdas without captures, because only those convert to the C function
// pointers that libFLAC takes; what they share goes through `state`, which outlives the decoder.
Decoded DecodeFlac(const std::vector<unsigned char> &file, bool ogg) {
    FlacState state{MemoryReader{file}, {}, true};
    auto read = [](const FLAC__StreamDecoder *, FLAC__byte out[], size_t *bytes, void *client) {
        *bytes = static_cast<FlacState *>(client)->reader.Read(out, *bytes);
        return *bytes ? FLAC__STREAM_DECODER_READ_STATUS_CONTINUE : FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    };
    auto seek = [](const FLAC__StreamDecoder *, FLAC__uint64 offset, void *client) {
        return static_cast<FlacState *>(client)->reader.SeekTo(static_cast<long long>(offset))
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    };
    auto tell = [](const FLAC__StreamDecoder *, FLAC__uint64 *offset, void *client) {
        *offset = static_cast<FlacState *>(client)->reader.at;
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    };
    auto length = [](const FLAC__StreamDecoder *, FLAC__uint64 *bytes, void *client) {
        *bytes = static_cast<FlacState *>(client)->reader.bytes.size();
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    };
    auto eof = [](const FLAC__StreamDecoder *, void *client) -> FLAC__bool {
        auto &r = static_cast<FlacState *>(client)->reader;
        return r.at == r.bytes.size();
    };
    // libFLAC delivers one array per channel, and the loops interleave them: two channels give
    // left 0, right 0, left 1, right 1.
    auto write = [](const FLAC__StreamDecoder *, const FLAC__Frame *frame, const FLAC__int32 *const buffer[],
                    void *client) {
        auto *s = static_cast<FlacState *>(client);
        // Once false it stays false, so a single frame of another depth fails the decode; the cast
        // to int16_t below would cut such wider samples.
        s->sixteenBits = s->sixteenBits && frame->header.bits_per_sample == 16;
        for (unsigned i = 0; i < frame->header.blocksize; ++i) {
            for (unsigned ch = 0; ch < frame->header.channels; ++ch) {
                s->result.samples.push_back(static_cast<int16_t>(buffer[ch][i]));
            }
        }
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    };
    auto metadata = [](const FLAC__StreamDecoder *, const FLAC__StreamMetadata *block, void *client) {
        if (block->type != FLAC__METADATA_TYPE_STREAMINFO) return;
        auto *s = static_cast<FlacState *>(client);
        s->result.channels = static_cast<int>(block->data.stream_info.channels);
        // Despite its name, total_samples counts per channel, so it is a frame count. It is 0 when
        // the encoder did not know the length.
        s->result.statedFrames = static_cast<long long>(block->data.stream_info.total_samples);
    };
    // Only prints: libFLAC may resynchronize and carry on after an error, and frames lost that way
    // show up as a length mismatch in Compare.
    auto error = [](const FLAC__StreamDecoder *, FLAC__StreamDecoderErrorStatus status, void *) {
        std::printf("libFLAC error: %s\n", FLAC__StreamDecoderErrorStatusString[status]);
    };
    FLAC__StreamDecoder *decoder = FLAC__stream_decoder_new();
    if (!decoder) return state.result;
    FLAC__StreamDecoderInitStatus init =
        ogg ? FLAC__stream_decoder_init_ogg_stream(decoder, read, seek, tell, length, eof, write, metadata, error,
                                                   &state)
            : FLAC__stream_decoder_init_stream(decoder, read, seek, tell, length, eof, write, metadata, error, &state);
    if (init == FLAC__STREAM_DECODER_INIT_STATUS_OK) {
        // A true result alone is not enough: the decoder must also have stopped at the end of the
        // stream, with every frame 16 bits deep.
        state.result.ok = FLAC__stream_decoder_process_until_end_of_stream(decoder) &&
                          FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM &&
                          state.sixteenBits;
        FLAC__stream_decoder_finish(decoder);
    } else {
        std::printf("libFLAC init: %s\n", FLAC__StreamDecoderInitStatusString[init]);
    }
    FLAC__stream_decoder_delete(decoder);
    return state.result;
}

// The decode against the reference decoder's 16-bit little-endian output: same length, and
// no sample further from it than `tolerance`.
void Compare(const char *name, const Decoded &decoded, const std::vector<unsigned char> &reference, int tolerance) {
    std::printf("%s: %s, %d channels, %zu samples decoded, %lld frames stated, reference %zu bytes\n", name,
                decoded.ok ? "decoded" : "FAILED", decoded.channels, decoded.samples.size(), decoded.statedFrames,
                reference.size());
    CHECK(decoded.ok);
    // Without this check, a missing reference and a decode that gave no samples would agree with
    // each other.
    CHECK_GT(reference.size(), 0u);
    CHECK_EQ(decoded.samples.size() * 2, reference.size());
    // Also fails when the stream states no usable length, since -1 or 0 frames cannot match
    // decoded samples.
    CHECK_EQ(decoded.statedFrames * decoded.channels, static_cast<long long>(decoded.samples.size()));
    // A failed check does not leave the function, so the loop is limited to what both sides hold.
    size_t n = std::min(decoded.samples.size(), reference.size() / 2);
    size_t differing = 0, beyond = 0, firstBeyond = 0;
    int largest = 0;
    for (size_t i = 0; i < n; ++i) {
        // Joins low and high byte, then restores the sign: 0x18 and 0xFC give 0xFC18, which
        // becomes -1000.
        int expected = static_cast<int16_t>(reference[2 * i] | reference[2 * i + 1] << 8);
        int difference = std::abs(decoded.samples[i] - expected);
        if (difference == 0) continue;
        ++differing;
        largest = std::max(largest, difference);
        // `beyond` grows only when the tolerance is exceeded, and the index is kept the first
        // time. With tolerance 1, differences of 0, 1, 2, 3 give 3 differing, 2 beyond, the first
        // at 2.
        if (difference > tolerance && beyond++ == 0) firstBeyond = i;
    }
    std::printf("%s: %zu of %zu samples differ (largest %d, allowed %d); %zu beyond, the first at %zu\n", name,
                differing, n, largest, tolerance, beyond, firstBeyond);
    CHECK_EQ(beyond, 0u);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::printf("usage: codec_libraries_test DIR\n");
        return 2;
    }
    const std::string dir = std::string(argv[1]) + "/";
    auto file = [&](const char *name) { return ReadWholeFile(dir + name); };

    // The vectors are temporaries that live until the whole statement ends, so the decoders can
    // refer to their bytes. Only Vorbis is allowed a difference of 1.
    Compare("Ogg Vorbis (vorbisfile)", DecodeVorbis(file("tone.ogg")), file("tone-ogg.raw"), 1);
    Compare("Ogg Opus (opusfile, no dither)", DecodeOpus(file("tone.opus")), file("tone-opus.raw"), 0);
    Compare("FLAC (libFLAC)", DecodeFlac(file("tone.flac"), false), file("tone-flac.raw"), 0);
    Compare("Ogg FLAC (libFLAC)", DecodeFlac(file("tone.oga"), true), file("tone-oga.raw"), 0);
    // A file of none of them is refused by each, without a crash.
    const std::vector<unsigned char> junk(4096, 0x5A);
    CHECK(!DecodeVorbis(junk).ok);
    CHECK(!DecodeOpus(junk).ok);
    CHECK(!DecodeFlac(junk, false).ok);
    CHECK(!DecodeFlac(junk, true).ok);
    return orvo_test::Finish();
}
