// Damaged compressed files, made at test time from files of Debian's encoders: cut at every Ogg
// page or FLAC frame boundary and inside pages and frames, bytes flipped across the file,
// lengths that lie, and chained Ogg streams. Each either loads exactly what the reference
// decoder gives (Vorbis within one step), or is refused as damaged with the slot's old sound
// kept; never a crash, a hang, or a partial sound loaded as if whole.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/messages.h"
#include "native/codec_tools.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;

Bytes WithGranule(Bytes file, const OggPage &page, int64_t granule) {
    for (size_t b = 0; b < 8; ++b)
        file[page.offset + 6 + b] = static_cast<uint8_t>(static_cast<uint64_t>(granule) >> (8 * b));
    FixPageChecksum(file, page);
    return file;
}

// The byte of STREAMINFO's data that holds the top four bits of its 36-bit sample count.
size_t StreamInfoTotalAt(const Bytes &file) {
    static const char kMarker[] = "fLaC";
    const auto at = std::search(file.begin(), file.end(), kMarker, kMarker + 4);
    return static_cast<size_t>(at - file.begin()) + 8 + 13;
}

uint64_t StreamInfoTotal(const Bytes &file) {
    const size_t at = StreamInfoTotalAt(file);
    uint64_t total = file[at] & 0xFu;
    for (size_t b = 1; b <= 4; ++b) total = total << 8 | file[at + b];
    return total;
}

Bytes WithStreamInfoTotal(Bytes file, uint64_t total, bool inOgg) {
    const size_t at = StreamInfoTotalAt(file);
    file[at] = static_cast<uint8_t>((file[at] & 0xF0u) | ((total >> 32) & 0xFu));
    for (size_t b = 1; b <= 4; ++b) file[at + b] = static_cast<uint8_t>(total >> (8 * (4 - b)));
    if (inOgg)
        for (const OggPage &page : OggPages(file))
            if (at >= page.offset && at < page.offset + page.size) FixPageChecksum(file, page);
    return file;
}

// STREAMINFO with no checksum of the samples, as an encoder writes it that cannot seek back.
Bytes WithoutChecksum(Bytes file) {
    const size_t at = StreamInfoTotalAt(file) + 5;
    std::fill(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 16, uint8_t{0});
    return file;
}

enum class Expect {
    Loads,   // what the reference decoder gives
    Refused, // as damaged
    Either,  // one of the two
};

struct Damage {
    std::string name;
    Bytes bytes;
    Expect expect;
    // When it loads: the samples it must give (empty: the reference decoder's output of the bytes).
    Bytes reference = {};
    const char *message = messages::kDataDamaged; // when it is refused
};

bool InOgg(Codec codec) { return codec != Codec::Flac; }

class DamagedCodecFiles : public LoadingTest, public ::testing::WithParamInterface<CodecCase> {
protected:
    void SetUp() override {
        LoadingTest::SetUp();
        lib->SetCutVoice(0); // voice loads keep every sample
    }

    // A small stereo file of the codec, in more pages or frames than the encoders' defaults give.
    Encoded Small(Codec codec) {
        switch (codec) {
        case Codec::Vorbis: // pages of about 4 KB, and a tone needs few bytes
            return EncodeTone(dir.path(), codec, 2, 0, 1.5, "-q 10");
        case Codec::Opus: return EncodeTone(dir.path(), codec, 2, 0, 0.5, "--max-delay 60");
        case Codec::Flac:
        case Codec::OggFlac: break;
        }
        return EncodeTone(dir.path(), codec, 2, 0, 0.5, "-b 1152 --no-padding");
    }

    // Loads each case into a voice slot that holds a sound already, and checks the outcome.
    void Check(const CodecCase &c, const std::vector<Damage> &cases) {
        const Bytes good = wav::Simple(wav::Format{}, wav::Pcm16({100, -100, 200})).Build();
        ASSERT_EQ(lib->LoadSoundMemoryDx(good.data(), good.size(), 7, 1), 0);
        int n = 0;
        for (const Damage &d : cases) {
            SCOPED_TRACE(d.name);
            IDirectSoundBuffer8 *before = engine().buffers[7];
            const size_t shown = Messages().size();
            const int result = lib->LoadSoundMemoryDx(d.bytes.data(), d.bytes.size(), 7, 1);
            if (result == 0) {
                EXPECT_NE(d.expect, Expect::Refused) << "loaded";
                Bytes reference = d.reference;
                if (reference.empty()) {
                    const std::string file =
                        dir.Write(d.bytes, "damaged" + std::to_string(++n) + CodecExtension(c.codec));
                    EXPECT_TRUE(DecodeReference(c.codec, file, reference))
                        << "loaded what the reference decoder refuses";
                }
                const fake::BufferRecord &buffer = fake.Buffer(fake.LastBuffer());
                EXPECT_EQ(+buffer.format.nSamplesPerSec, static_cast<unsigned>(ToneRate(c.codec)));
                const Bytes &loaded = buffer.data;
                const int difference = LargestDifference(Samples(loaded, 16), Samples(reference, 16));
                EXPECT_GE(difference, 0) << "loaded " << loaded.size() << " bytes, the reference gives "
                                         << reference.size();
                EXPECT_LE(difference, c.tolerance);
            } else {
                EXPECT_NE(d.expect, Expect::Loads) << "refused";
                EXPECT_EQ(result, kLoadFailed);
                EXPECT_EQ(engine().buffers[7], before) << "the slot's old sound is gone";
                const auto seen = Messages();
                ASSERT_EQ(seen.size(), shown + 1);
                EXPECT_EQ(seen.back().text, d.message);
            }
            if (::testing::Test::HasFailure()) return;
        }
    }
};

// A file cut anywhere ends before the length its headers or its last page state: at every page
// or frame boundary, inside a page's header or its body, inside a frame. A FLAC file that
// states no length is still refused by the checksum of its samples; one that has no checksum
// either (as an encoder that cannot seek back writes it) gives its whole frames.
TEST_P(DamagedCodecFiles, CutAnywhereIsRefused) {
    const CodecCase &c = GetParam();
    const Encoded encoded = Small(c.codec);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    std::vector<std::pair<size_t, size_t>> spans; // the pages or frames: offset and size
    if (InOgg(c.codec)) {
        for (const OggPage &page : OggPages(file)) spans.emplace_back(page.offset, page.size);
    } else {
        const std::vector<size_t> frames = FlacFrameOffsets(encoded.file);
        ASSERT_GT(frames.size(), 4u);
        spans.emplace_back(0, frames.front()); // the metadata
        for (size_t i = 0; i < frames.size(); ++i)
            spans.emplace_back(frames[i], (i + 1 < frames.size() ? frames[i + 1] : file.size()) - frames[i]);
    }
    ASSERT_GT(spans.size(), 4u);
    ASSERT_EQ(spans.back().first + spans.back().second, file.size());
    // A cut inside the signature or the first Ogg page leaves no codec to name: that file is
    // of no format the loaders read.
    const size_t named = InOgg(c.codec) ? spans.front().second : 4;
    const Bytes noLength = c.codec == Codec::Flac ? WithStreamInfoTotal(file, 0, false) : Bytes{};
    const Bytes noChecksum = c.codec == Codec::Flac ? WithoutChecksum(noLength) : Bytes{};
    std::vector<Damage> cases;
    for (const auto &[offset, size] : spans) {
        for (size_t cut : {offset, offset + 2, offset + size / 2, offset + size - 1}) {
            if (cut < named) continue;
            const std::string at = " cut at " + std::to_string(cut) + " of " + std::to_string(file.size());
            const auto end = static_cast<long>(cut);
            cases.push_back({at, Bytes(file.begin(), file.begin() + end), Expect::Refused});
            if (c.codec != Codec::Flac || offset == 0) continue;
            cases.push_back({"no length," + at, Bytes(noLength.begin(), noLength.begin() + end), Expect::Refused});
            cases.push_back({"no length or checksum," + at, Bytes(noChecksum.begin(), noChecksum.begin() + end),
                             cut != offset              ? Expect::Either
                             : offset == spans[1].first ? Expect::Refused // no sound at all
                                                        : Expect::Loads});
        }
    }
    Check(c, cases);
}

// A flipped byte fails a page's or a frame's checksum; in FLAC's metadata, which has none, it
// may leave a file that still decodes, and then it loads as the reference decodes it. Bytes
// after the end that are no page or frame (a tag some tools append) are let be.
TEST_P(DamagedCodecFiles, CorruptBytesAreRefusedOrLoadAsTheReferenceDecodes) {
    const CodecCase &c = GetParam();
    const Encoded encoded = Small(c.codec);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    std::vector<Damage> cases;
    const size_t spread = 29;
    for (size_t i = 0; i < spread; ++i) {
        // Past the four signature bytes, which make a file of no known format.
        const size_t at = 4 + i * (file.size() - 5) / (spread - 1);
        Bytes flipped = file;
        flipped[at] ^= 0x21;
        cases.push_back({"flipped at " + std::to_string(at) + " of " + std::to_string(file.size()), flipped,
                         InOgg(c.codec) ? Expect::Refused : Expect::Either});
    }
    // FLAC's STREAMINFO: the sizes of blocks and frames are hints; a rate, channel count or
    // depth other than the frames' contradicts them, a length they do not hold is a lie. The
    // samples' checksum is not asked of a stream of stated length: with the checksum changed it
    // loads its samples as they are (the reference decoder refuses it).
    if (c.codec == Codec::Flac) {
        const struct {
            size_t at;
            const char *field;
            Expect expect;
        } fields[] = {
            {9, "least block size", Expect::Either},
            {11, "largest block size", Expect::Either},
            {14, "least frame size", Expect::Either},
            {17, "largest frame size", Expect::Either},
            {19, "rate", Expect::Refused},
            {20, "rate's last bits", Expect::Refused},
            {21, "depth", Expect::Refused},
            {24, "length", Expect::Refused},
            {30, "checksum", Expect::Loads},
        };
        for (const auto &field : fields) {
            Bytes flipped = file;
            flipped[field.at] ^= 0x10;
            cases.push_back({std::string("STREAMINFO's ") + field.field + " changed", flipped, field.expect,
                             field.expect == Expect::Loads ? encoded.reference : Bytes{}});
        }
    }
    Bytes tagged = file;
    const char tag[] = "TAG a title of thirty bytes at most";
    tagged.insert(tagged.end(), tag, tag + sizeof tag);
    tagged.resize(file.size() + 128, 0);
    cases.push_back({"a tag after the end", tagged, Expect::Loads, encoded.reference});
    Check(c, cases);
}

// Lengths that lie. Ogg: the last page's granule position, which ends the stream at a sample,
// claims more than its packets hold (refused: they end before it) or trims the last packet
// (the standard end of a stream, which loads). FLAC: a STREAMINFO sample count of more or fewer
// samples than the frames hold is refused; 0 says the count is unknown, and every frame loads.
// A length larger than any buffer is refused as too large.
TEST_P(DamagedCodecFiles, LengthsThatLie) {
    const CodecCase &c = GetParam();
    const Encoded encoded = Small(c.codec);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    std::vector<Damage> cases;
    if (InOgg(c.codec)) {
        const std::vector<OggPage> pages = OggPages(file);
        ASSERT_GT(pages.size(), 3u);
        const OggPage &last = pages.back();
        const int64_t before = pages[pages.size() - 2].granule;
        ASSERT_GT(last.granule, before + 100);
        // The FLAC decoder counts samples by its frames and STREAMINFO, never by granules.
        const Expect more = c.codec == Codec::OggFlac ? Expect::Loads : Expect::Refused;
        cases.push_back({"last granule claims more", WithGranule(file, last, last.granule + 5000), more});
        cases.push_back(
            {"last granule trims the last packet", WithGranule(file, last, last.granule - 20), Expect::Loads});
        cases.push_back({"last granule before the page before", WithGranule(file, last, before / 2), Expect::Refused});
        // A length no buffer could hold is refused as too large before anything is decoded.
        if (c.codec != Codec::OggFlac)
            cases.push_back({"last granule past the largest buffer",
                             WithGranule(file, last, int64_t{1} << 40),
                             Expect::Refused,
                             {},
                             messages::kSoundTooLarge});
    }
    if (c.codec == Codec::Flac || c.codec == Codec::OggFlac) {
        const uint64_t total = StreamInfoTotal(file);
        ASSERT_GT(total, 1152u * 3);
        const bool inOgg = InOgg(c.codec);
        cases.push_back({"STREAMINFO claims more", WithStreamInfoTotal(file, total + 1000, inOgg), Expect::Refused});
        cases.push_back(
            {"STREAMINFO claims four times as much", WithStreamInfoTotal(file, total * 4, inOgg), Expect::Refused});
        cases.push_back(
            {"STREAMINFO ends inside the last frame", WithStreamInfoTotal(file, total - 100, inOgg), Expect::Refused});
        cases.push_back({"STREAMINFO ends frames early",
                         WithStreamInfoTotal(file, total / 1152 * 1152 - 2 * 1152, inOgg), Expect::Refused});
        cases.push_back({"STREAMINFO count unknown", WithStreamInfoTotal(file, 0, inOgg), Expect::Loads});
        cases.push_back({"STREAMINFO past the largest buffer",
                         WithStreamInfoTotal(file, (uint64_t{1} << 36) - 1, inOgg),
                         Expect::Refused,
                         {},
                         messages::kSoundTooLarge});
    }
    Check(c, cases);
}

// A page or a frame missing from the middle: the file as it is, and (Ogg) with the later pages
// numbered again so that the sequence shows no gap. The libraries would pass over the hole
// (FLAC fills it with silence), so every such file is refused, as `flac -d` refuses the FLAC one.
// Numbered again, a stream without its first page of sound is one that starts later, and one
// without a page of FLAC's metadata (its comments) is whole: those load as the reference
// decodes them.
TEST_P(DamagedCodecFiles, PageOrFrameMissingFromTheMiddleIsRefused) {
    const CodecCase &c = GetParam();
    const Encoded encoded = Small(c.codec);
    ASSERT_FALSE(encoded.file.empty());
    const Bytes file = ReadAll(encoded.file);
    std::vector<Damage> cases;
    if (InOgg(c.codec)) {
        const std::vector<OggPage> pages = OggPages(file);
        ASSERT_GT(pages.size(), 4u);
        size_t firstSound = 0;
        while (firstSound < pages.size() && pages[firstSound].granule <= 0) ++firstSound;
        for (size_t i = 1; i + 1 < pages.size(); ++i) {
            const std::string name = "page " + std::to_string(i) + " of " + std::to_string(pages.size());
            cases.push_back({name + " missing", WithoutOggPage(file, i, false), Expect::Refused});
            cases.push_back({name + " missing, the later pages numbered again", WithoutOggPage(file, i, true),
                             i <= firstSound ? Expect::Either : Expect::Refused});
        }
    } else {
        const std::vector<size_t> frames = FlacFrameOffsets(encoded.file);
        ASSERT_GT(frames.size(), 4u);
        for (size_t i = 1; i + 1 < frames.size(); ++i) {
            Bytes shorter = file;
            shorter.erase(shorter.begin() + static_cast<long>(frames[i]), shorter.begin() + static_cast<long>(frames[i + 1]));
            cases.push_back({"frame " + std::to_string(i) + " of " + std::to_string(frames.size()) + " missing",
                             shorter, Expect::Refused});
        }
    }
    Check(c, cases);
}

INSTANTIATE_TEST_SUITE_P(Codecs, DamagedCodecFiles, ::testing::ValuesIn(kCodecs),
                         [](const auto &row) { return std::string(row.param.name); });

// The link with another serial number on each of its pages.
Bytes WithSerial(Bytes link, uint32_t serial) {
    for (const OggPage &page : OggPages(link)) {
        for (size_t b = 0; b < 4; ++b) link[page.offset + 14 + b] = static_cast<uint8_t>(serial >> (8 * b));
        FixPageChecksum(link, page);
    }
    return link;
}

// One link of a chain: a stereo or mono tone of a rate, encoded with its own serial number.
struct Link {
    Bytes file;
    Bytes reference;
};

class ChainedOgg : public DamagedCodecFiles {
protected:
    Link Encode(Codec codec, int rate, int channels, int serial) {
        Link link;
        const std::string name = dir.path() + "/link" + std::to_string(serial);
        const std::string option = codec == Codec::Vorbis ? "-s " + std::to_string(serial)
                                   : codec == Codec::Opus ? "--serial " + std::to_string(serial)
                                                          : "--serial-number=" + std::to_string(serial);
        const std::string file = name + CodecExtension(codec);
        if (MakeTone(name + ".wav", rate, channels, 0.3) && test::Encode(codec, name + ".wav", file, option) &&
            DecodeReference(codec, file, link.reference))
            link.file = ReadAll(file);
        return link;
    }
    static Bytes Joined(const Bytes &a, const Bytes &b) {
        Bytes joined = a;
        joined.insert(joined.end(), b.begin(), b.end());
        return joined;
    }
};

// Links of one format play one after the other, as the reference decodes each; links that
// change it cannot be one buffer. Opus always decodes at 48000 Hz, so its links may differ in
// the rate they were made at.
TEST_F(ChainedOgg, SameFormatLinksLoadAndChangingOnesAreRefused) {
    const Link vorbis = Encode(Codec::Vorbis, 44100, 2, 11), vorbis2 = Encode(Codec::Vorbis, 44100, 2, 12),
               vorbis22k = Encode(Codec::Vorbis, 22050, 2, 13), vorbisMono = Encode(Codec::Vorbis, 44100, 1, 14);
    const Link opus = Encode(Codec::Opus, 48000, 2, 21), opus2 = Encode(Codec::Opus, 48000, 2, 22),
               opus24k = Encode(Codec::Opus, 24000, 2, 23), opusMono = Encode(Codec::Opus, 48000, 1, 24);
    const Link flac = Encode(Codec::OggFlac, 44100, 2, 31), flac2 = Encode(Codec::OggFlac, 44100, 2, 32),
               flac22k = Encode(Codec::OggFlac, 22050, 2, 33);
    for (const Link *link :
         {&vorbis, &vorbis2, &vorbis22k, &vorbisMono, &opus, &opus2, &opus24k, &opusMono, &flac, &flac2, &flac22k})
        ASSERT_FALSE(link->file.empty()) << "an encoder or reference decoder failed";

    Check(kCodecs[0], {
                          {"two links alike", Joined(vorbis.file, vorbis2.file), Expect::Loads,
                           Joined(vorbis.reference, vorbis2.reference)},
                          {"the rate changes", Joined(vorbis.file, vorbis22k.file), Expect::Refused},
                          {"the channels change", Joined(vorbis.file, vorbisMono.file), Expect::Refused},
                          {"an Opus link follows", Joined(vorbis.file, opus.file), Expect::Refused},
                      });
    Check(kCodecs[1], {
                          {"two links alike", Joined(opus.file, opus2.file), Expect::Loads,
                           Joined(opus.reference, opus2.reference)},
                          {"made at another rate", Joined(opus.file, opus24k.file), Expect::Loads,
                           Joined(opus.reference, opus24k.reference)},
                          {"the channels change", Joined(opus.file, opusMono.file), Expect::Refused},
                          {"a Vorbis link follows", Joined(opus.file, vorbis.file), Expect::Refused},
                      });
    // More links than any sound has: a crafted chain of tiny ones must not take the decoder's
    // opening past its stack.
    Bytes many;
    for (uint32_t serial = 1; serial <= 257; ++serial) many = Joined(many, WithSerial(vorbis.file, serial));
    Check(kCodecs[0], {{"257 links", many, Expect::Refused}});
    Check(kCodecs[3], {
                          {"two links alike", Joined(flac.file, flac2.file), Expect::Refused},
                          {"the rate changes", Joined(flac.file, flac22k.file), Expect::Refused},
                      });
}

} // namespace
} // namespace orvo::test
