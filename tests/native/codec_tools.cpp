/*
 * Builds shell commands for the external audio tools and edits Ogg files byte by byte. A tone
 * passes from sox through an encoder to the reference decoder, each step running only if the one
 * before it succeeded, and the decoder's raw output is read back into memory. The Ogg helpers
 * share one page parser, whose offsets and sizes drive both the removal of a page and the
 * rewriting of its checksum. The tools write their results beside the input under fixed names, so
 * work on the same path replaces earlier output.
 */
#include "native/codec_tools.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "native/decoded_samples.h"

namespace orvo::test {

bool Run(const std::string &command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

int ToneRate(Codec codec) { return codec == Codec::Opus ? 48000 : 44100; }

const char *CodecExtension(Codec codec) {
    switch (codec) {
    case Codec::Vorbis: return ".ogg";
    case Codec::Opus: return ".opus";
    case Codec::Flac: return ".flac";
    case Codec::OggFlac: return ".oga";
    }
    return "";
}

bool Encode(Codec codec, const std::string &wav, const std::string &out, const std::string &options) {
    switch (codec) {
    case Codec::Vorbis: return Run("oggenc -Q " + options + " -o " + out + " " + wav);
    case Codec::Opus: return Run("opusenc --quiet " + options + " " + wav + " " + out);
    case Codec::Flac: return Run("flac -s -f " + options + " -o " + out + " " + wav);
    case Codec::OggFlac: return Run("flac -s -f --ogg " + options + " -o " + out + " " + wav);
    }
    return false;
}

bool DecodeReference(Codec codec, const std::string &file, wav::Bytes &samples) {
    const std::string raw = file + ".raw";
    // Output left from an earlier decode of the same path would otherwise be read as this one's if
    // the decoder fails before writing.
    std::remove(raw.c_str());
    bool ok = false;
    switch (codec) {
    case Codec::Vorbis: ok = Run("oggdec -Q -R -o " + raw + " " + file); break;
    case Codec::Opus: ok = Run("opusdec --quiet --no-dither --rate 48000 " + file + " " + raw); break;
    case Codec::Flac:
    case Codec::OggFlac:
        ok = Run(std::string("flac -s -f -d ") + (codec == Codec::OggFlac ? "--ogg " : "") +
                 "--force-raw-format --endian=little --sign=signed -o " + raw + " " + file);
        break;
    }
    // Read even when the decoder failed, so a damaged file still yields whatever samples came out
    // before the fault; with no output at all the list is empty.
    samples = ReadAll(raw);
    return ok;
}

// Each row lists, per output position, the channel to copy from: for 6 channels, position 3 takes
// source channel 5, which moves the LFE from last to fourth.
wav::Bytes InWaveOrder(Codec codec, const wav::Bytes &samples, int channels) {
    // For each WAVE position, the Vorbis channel; up to stereo the orders agree.
    static const int kFromVorbis[9][8] = {
        {},
        {0},
        {0, 1},
        {0, 2, 1},
        {0, 1, 2, 3},
        {0, 2, 1, 3, 4},
        {0, 2, 1, 5, 3, 4},
        {0, 2, 1, 6, 5, 3, 4},
        {0, 2, 1, 7, 5, 6, 3, 4},
    };
    if (codec == Codec::Flac || codec == Codec::OggFlac || channels < 3 || channels > 8) return samples;
    const size_t frameBytes = size_t{2} * static_cast<size_t>(channels);
    // Rounds down to whole frames: with 6 channels a frame is 12 bytes, so 100 bytes of input give
    // 96.
    wav::Bytes out(samples.size() / frameBytes * frameBytes);
    for (size_t at = 0; at < out.size(); at += frameBytes)
        for (int c = 0; c < channels; ++c)
            for (int b = 0; b < 2; ++b) out[at + 2 * c + b] = samples[at + 2 * kFromVorbis[channels][c] + b];
    return out;
}

bool MakeTone(const std::string &wav, int rate, int channels, double seconds, double silence) {
    std::string synth = "synth " + std::to_string(seconds);
    for (int c = 0; c < channels; ++c) synth += " sine " + std::to_string(300 + 170 * c);
    std::string command = "sox -V1 -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " -b 16 " +
                          wav + " " + synth + " gain -1";
    if (silence > 0) command += " pad " + std::to_string(silence);
    return Run(command);
}

Encoded EncodeTone(const std::string &dir, Codec codec, int channels, double silence, double seconds,
                   const std::string &options) {
    Encoded out;
    out.rate = ToneRate(codec);
    const std::string tone = dir + "/tone.wav", file = dir + "/sound" + CodecExtension(codec);
    // The file name is set last, after all three steps succeed, because callers take an empty name
    // as failure.
    if (MakeTone(tone, out.rate, channels, seconds, silence) && Encode(codec, tone, file, options) &&
        DecodeReference(codec, file, out.reference))
        out.file = file;
    return out;
}

std::vector<OggPage> OggPages(const wav::Bytes &file) {
    std::vector<OggPage> pages;
    size_t at = 0;
    // A page header has 27 fixed bytes, the last of which counts the segments. One length byte per
    // segment follows, then the data: two segments of 255 and 10 bytes make a page of 27 + 2 + 265
    // = 294.
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        const size_t segments = file[at + 26];
        if (at + 27 + segments > file.size()) break;
        size_t size = 27 + segments;
        for (size_t s = 0; s < segments; ++s) size += file[at + 27 + s];
        if (at + size > file.size()) break;
        int64_t granule = 0;
        // The granule position is little-endian, so it is built from its highest byte down.
        for (int b = 7; b >= 0; --b) granule = granule * 256 + file[at + 6 + static_cast<size_t>(b)];
        pages.push_back({at, size, granule});
        at += size;
    }
    return pages;
}

void FixPageChecksum(wav::Bytes &file, const OggPage &page) {
    // The checksum covers the whole page with its own field taken as zero, so the field must be
    // cleared before the sum starts.
    std::memset(&file[page.offset + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = page.offset; i < page.offset + page.size; ++i) {
        crc ^= uint32_t{file[i]} << 24;
        for (int bit = 0; bit < 8; ++bit) crc = crc & 0x80000000u ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    for (size_t b = 0; b < 4; ++b) file[page.offset + 22 + b] = static_cast<uint8_t>(crc >> (8 * b));
}

wav::Bytes WithoutOggPage(const wav::Bytes &file, size_t index, bool renumber) {
    const std::vector<OggPage> pages = OggPages(file);
    if (index >= pages.size()) return file;
    const OggPage &gone = pages[index];
    wav::Bytes shorter = file;
    shorter.erase(shorter.begin() + static_cast<long>(gone.offset),
                  shorter.begin() + static_cast<long>(gone.offset + gone.size));
    if (!renumber) return shorter;
    for (const OggPage &page : OggPages(shorter)) {
        // Pages before the gap keep their numbers. Those after it now start at the removed page's
        // offset or later, and each number drops by one: with page 4 gone, 5 becomes 4.
        if (page.offset < gone.offset) continue;
        uint32_t number = 0;
        for (int b = 3; b >= 0; --b) number = number * 256 + shorter[page.offset + 18 + static_cast<size_t>(b)];
        --number;
        for (size_t b = 0; b < 4; ++b) shorter[page.offset + 18 + b] = static_cast<uint8_t>(number >> (8 * b));
        // The sequence number is part of the checksummed bytes, so this must follow the
        // renumbering.
        FixPageChecksum(shorter, page);
    }
    return shorter;
}

std::vector<size_t> FlacFrameOffsets(const std::string &file) {
    const std::string analysis = file + ".ana";
    std::vector<size_t> offsets;
    if (!Run("flac -s -f -a -o " + analysis + " " + file)) return offsets;
    std::ifstream in(analysis);
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("\toffset=");
        // Only lines that begin with "frame=" count; the 8 skips the tab and "offset=" to reach
        // the digits.
        if (line.rfind("frame=", 0) == 0 && at != std::string::npos)
            offsets.push_back(std::strtoull(line.c_str() + at + 8, nullptr, 10));
    }
    return offsets;
}

} // namespace orvo::test
