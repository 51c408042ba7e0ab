// The loaders of UTF-8 and wide paths and memory against the fake device: every WAV that
// LoadSoundDx reads gives the same buffer through each of them, the WAV variants they add,
// down-mixing, what a short file holds, and their refusals with the slot left as before.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "engine/messages.h"
#include "native/decoded_samples.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;
using wav::File;

constexpr int kFail = kLoadFailed;
// The texts by message number, for the refusal table.
const char *const kMessageTexts[] = {nullptr,
                                     nullptr,
                                     messages::kNotWaveFile,
                                     messages::kFmtChunkNotFound,
                                     messages::kFormatReadFailed,
                                     messages::kLinearPcmExpected,
                                     messages::kMonoRequired,
                                     messages::kDataChunkNotFound,
                                     messages::kNoSoundBuffer8,
                                     messages::kNo3DBuffer8,
                                     messages::kCannotOpenFile,
                                     messages::kFormatNotDecoded,
                                     messages::kDataDamaged,
                                     messages::kSoundTooLarge};
const std::wstring kWideNotValid = {wchar_t(0xD800), L'a', 0};

std::wstring Widen(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

class SourcesTest : public LoadingTest {
protected:
    // The format record the device received for the newest buffer.
    WAVEFORMATEX LastFormat() const { return fake.Buffer(fake.LastBuffer()).format; }
};

// A fmt chunk of WAVE_FORMAT_EXTENSIBLE with subformat `tag`.
wav::Chunk ExtensibleFmt(uint16_t channels, uint32_t rate, uint16_t container, uint16_t valid, uint32_t mask,
                         uint16_t tag) {
    wav::Format f;
    f.tag = 0xFFFE;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = container;
    f.cbSize = 22;
    Bytes record = f.Record(18);
    wav::PutLE16(record, valid);
    wav::PutLE32(record, mask);
    wav::PutLE16(record, tag);
    const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    record.insert(record.end(), tail, tail + sizeof tail);
    return wav::Raw("fmt ", record);
}

// Every file LoadSoundDx reads gives the same buffer and format through the three loaders.
TEST_F(SourcesTest, EveryWaveThatLoadSoundDxReadsLoadsTheSame) {
    for (const ReaderCase &c : ReaderCases()) {
        if (c.result != 0) continue;
        SCOPED_TRACE(c.name);
        ASSERT_EQ(lib->LoadSoundDx(dir.Write(c.file).c_str(), 3, c.mode), 0);
        const Bytes expected = LastBufferBytes();
        const WAVEFORMATEX expectedFormat = LastFormat();
        for (Via via : kVias) {
            ASSERT_EQ(LoadVia(via, c.file, 4, c.mode), 0);
            EXPECT_EQ(LastBufferBytes(), expected);
            const WAVEFORMATEX got = LastFormat();
            EXPECT_EQ(std::memcmp(&expectedFormat, &got, sizeof got), 0);
        }
    }
    // And voice trimming of a sound with silence at both ends where the two trimming rules
    // agree: 16-bit mono, where a sample is a frame and the units are the 16-bit scale.
    Bytes data;
    for (int i = 0; i < 301; ++i)
        wav::PutLE16(data, static_cast<uint16_t>(i > 40 && i < 250 ? (i % 7) * 900 - 2700 : i % 3 - 1));
    const Bytes file = wav::Simple(FormatOf(16, 1), data).Build();
    ASSERT_EQ(lib->LoadSoundDx(dir.Write(file).c_str(), 5, 1), 0);
    const Bytes expected = LastBufferBytes();
    EXPECT_LT(expected.size(), data.size());
    for (Via via : kVias) {
        ASSERT_EQ(LoadVia(via, file, 6, 1), 0);
        EXPECT_EQ(LastBufferBytes(), expected);
    }
}

// WAVE_FORMAT_EXTENSIBLE becomes the plain PCM header at the container's depth; valid bits
// below the container keep the bytes as they are.
TEST_F(SourcesTest, ExtensiblePcmBecomesAPlainHeader) {
    const Bytes data = PcmBytes({0x123456, -0x123456, 0x7FFFFF, -0x800000}, 24);
    File file;
    file.Add(ExtensibleFmt(1, 48000, 24, 20, 0x4, 1)).Add(wav::DataChunk(data));
    for (Via via : kVias) {
        ASSERT_EQ(LoadVia(via, file.Build(), 2, 0), 0);
        EXPECT_EQ(LastBufferBytes(), data);
        const WAVEFORMATEX f = LastFormat();
        EXPECT_EQ(+f.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(+f.nChannels, 1);
        EXPECT_EQ(+f.wBitsPerSample, 24);
        EXPECT_EQ(+f.nBlockAlign, 3);
        EXPECT_EQ(+f.nAvgBytesPerSec, 48000u * 3);
        EXPECT_EQ(+f.cbSize, 0);
    }
}

// Positional loads take the mean of the channels; voice loads keep stereo and fold more
// channels to stereo by the channel mask.
TEST_F(SourcesTest, DownMixing) {
    const Bytes stereo = wav::Pcm16({1000, 3001, -1000, -3001, 32767, 32767, 500, -601});
    ASSERT_EQ(LoadVia(Via::Memory, wav::Simple(FormatOf(16, 2), stereo).Build(), 1, 0), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({2001, -2001, 32767, -51}));
    EXPECT_EQ(+LastFormat().nChannels, 1);
    EXPECT_EQ(+LastFormat().nBlockAlign, 2);
    // Other counts and 8-bit samples (unsigned, 128 the middle) round the same way.
    const Bytes three = wav::Pcm16({1, 1, 2, -32768, -32768, -32767, 4, 0, 0, -2, -2, -1});
    ASSERT_EQ(LoadVia(Via::Memory, wav::Simple(FormatOf(16, 3), three).Build(), 1, 0), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({1, -32768, 1, -2}));
    const Bytes eight = {128, 129, 0, 255, 0, 0, 255, 255, 120, 129};
    ASSERT_EQ(LoadVia(Via::Memory, wav::Simple(FormatOf(8, 2), eight).Build(), 1, 0), 0);
    EXPECT_EQ(LastBufferBytes(), (Bytes{129, 127, 0, 255, 124}));

    // 5.1 in the default order FL FR FC LFE BL BR: LFE dropped, the sum scaled by 1 + sqrt(2);
    // the same speakers named by a mask (side instead of back surrounds) mix the same.
    const std::vector<int16_t> frame = {10000, -2000, 4000, 30000, 3000, 1000};
    const double k = 1 / std::sqrt(2.0), scale = 1 + 2 * k;
    const auto left = static_cast<int16_t>(std::lround((10000 + 4000 * k + 3000 * k) / scale));
    const auto right = static_cast<int16_t>(std::lround((-2000 + 4000 * k + 1000 * k) / scale));
    std::vector<int16_t> frames, expected;
    for (int i = 0; i < 4; ++i) {
        frames.insert(frames.end(), frame.begin(), frame.end());
        expected.insert(expected.end(), {left, right});
    }
    File masked;
    masked.Add(ExtensibleFmt(6, 22050, 16, 16, 0x1 | 0x2 | 0x4 | 0x8 | 0x200 | 0x400, 1))
        .Add(wav::DataChunk(wav::Pcm16(frames)));
    for (const Bytes &file : {wav::Simple(FormatOf(16, 6), wav::Pcm16(frames)).Build(), masked.Build()}) {
        ASSERT_EQ(LoadVia(Via::Memory, file, 3, 1), 0);
        EXPECT_EQ(LastBufferBytes(), wav::Pcm16(expected));
        EXPECT_EQ(+LastFormat().nChannels, 2);
        EXPECT_EQ(+LastFormat().nBlockAlign, 4);
    }
    // Stereo stays stereo in voice mode.
    ASSERT_EQ(LoadVia(Via::Memory, wav::Simple(FormatOf(16, 2), stereo).Build(), 4, 1), 0);
    EXPECT_EQ(LastBufferBytes(), stereo);
}

// A data chunk that claims more than the file holds loads the whole frames that are there.
TEST_F(SourcesTest, ShortDataChunkLoadsTheFramesTheFileHolds) {
    Bytes data = wav::Pcm16({100, 200, 300, 400, 500, 600});
    File file;
    file.Add(FormatOf(16, 2).AsChunk()).Add(wav::Raw("data", data).Size(400).NoPad());
    Bytes bytes = file.Build();
    bytes.push_back(0x7F); // half a sample more
    for (Via via : kVias) {
        ASSERT_EQ(LoadVia(via, bytes, 1, 1), 0);
        EXPECT_EQ(LastBufferBytes(), data);
    }
}

struct Refusal {
    const char *name;
    Bytes file;
    int message;
};

// Refused files: the message, E_FAIL, the mode stored and the slot's old sound kept, and no
// buffer made.
TEST_F(SourcesTest, RefusalsKeepTheSlot) {
    const Bytes samples = wav::Pcm16({1000, -1000, 2000, -2000});
    wav::Format unknown = FormatOf(16, 1);
    unknown.tag = 0x0055;
    wav::Format float16 = FormatOf(16, 1);
    float16.tag = 3;
    wav::Format noChannels = FormatOf(16, 1);
    noChannels.channels = 0;
    noChannels.blockAlign = 2;
    wav::Format badAlign = FormatOf(16, 2);
    badAlign.blockAlign = 3;
    File shortFmt;
    shortFmt.Add(wav::Raw("fmt ", Bytes(12, 1))).Add(wav::DataChunk(samples));
    File noData;
    noData.Add(FormatOf(16, 1).AsChunk());
    File noFmt;
    noFmt.Add(wav::DataChunk(samples));
    File otherSubformat;
    otherSubformat.Add(ExtensibleFmt(1, 8000, 16, 16, 0, 0x55)).Add(wav::DataChunk(samples));
    File validAboveContainer;
    validAboveContainer.Add(ExtensibleFmt(1, 8000, 16, 20, 0, 1)).Add(wav::DataChunk(samples));
    // ADPCM whose second block's header is out of range: damaged midway.
    const auto adpcm = [](uint16_t tag, uint8_t badHeaderByte, size_t at) {
        wav::Format f = FormatOf(4, 1);
        f.tag = tag;
        f.samplesPerSec = 8000;
        f.blockAlign = 256;
        f.cbSize = tag == 2 ? 32 : 2;
        Bytes fmt = f.Record(18);
        wav::PutLE16(fmt, tag == 2 ? 500 : 505);
        if (tag == 2) {
            const int16_t coefficients[14] = {256, 0, 512, -256, 0, 0, 192, 64, 240, 0, 460, -208, 392, -232};
            wav::PutLE16(fmt, 7);
            for (int16_t c : coefficients) wav::PutLE16(fmt, static_cast<uint16_t>(c));
        }
        Bytes data(512, 0x11);
        data[0] = 0;
        data[2] = tag == 2 ? 16 : 0; // a valid first block: delta 16, step index 0
        data[256 + at] = badHeaderByte;
        File file;
        file.Add(wav::Raw("fmt ", fmt)).Add(wav::DataChunk(data));
        return file.Build();
    };
    const std::vector<Refusal> table = {
        {"MsAdpcmPredictorOutOfRange", adpcm(2, 7, 0), messages::kDataDamagedNumber},
        {"ImaAdpcmStepIndexOutOfRange", adpcm(0x11, 89, 2), messages::kDataDamagedNumber},
        {"Empty", {}, messages::kFormatNotDecodedNumber},
        {"NotRiff", Bytes{'O', 'g', 'g', 'S', 0, 0, 0, 0, 0, 0, 0, 0}, messages::kFormatNotDecodedNumber},
        {"NoFmt", noFmt.Build(), messages::kFmtChunkNotFoundNumber},
        {"FmtShorterThan16", shortFmt.Build(), messages::kFormatReadFailedNumber},
        {"NoData", noData.Build(), messages::kDataChunkNotFoundNumber},
        {"UnknownTag", wav::Simple(unknown, samples).Build(), messages::kFormatNotDecodedNumber},
        {"Float16", wav::Simple(float16, samples).Build(), messages::kFormatNotDecodedNumber},
        {"NoChannels", wav::Simple(noChannels, samples).Build(), messages::kFormatNotDecodedNumber},
        {"BlockAlignNotFrames", wav::Simple(badAlign, samples).Build(), messages::kFormatNotDecodedNumber},
        {"OtherSubformat", otherSubformat.Build(), messages::kFormatNotDecodedNumber},
        {"ValidBitsAboveContainer", validAboveContainer.Build(), messages::kFormatNotDecodedNumber},
    };
    const Bytes good = wav::Simple(FormatOf(16, 1), samples).Build();
    for (const Refusal &r : table) {
        for (Via via : kVias) {
            SCOPED_TRACE(r.name);
            ASSERT_EQ(LoadVia(via, good, 9, 0), 0);
            IDirectSoundBuffer8 *before = engine().buffers[9];
            const size_t buffers = fake.Buffers().size();
            const size_t shown = Messages().size();
            EXPECT_EQ(LoadVia(via, r.file, 9, 1), kFail);
            EXPECT_EQ(engine().modes[9].load(), 1);
            EXPECT_EQ(engine().buffers[9], before);
            EXPECT_EQ(fake.Buffers().size(), buffers);
            auto seen = Messages();
            ASSERT_EQ(seen.size(), shown + 1);
            EXPECT_EQ(seen.back().text, kMessageTexts[r.message]);
        }
    }
}

// Paths that name no file, a folder, or no valid text: "cannot open", the slot as before.
TEST_F(SourcesTest, PathsThatCannotBeOpened) {
    const std::string missing = dir.path() + "/missing.wav";
    struct {
        const char *utf8;
        std::wstring wide;
    } paths[] = {{missing.c_str(), Widen(missing)},
                 {dir.path().c_str(), Widen(dir.path())},
                 {"\xff\xfe.wav", kWideNotValid},
                 {"", L""}};
    for (const auto &p : paths) {
        EXPECT_EQ(lib->LoadSoundFileDx(p.utf8, 1, 0), kFail);
        EXPECT_EQ(lib->LoadSoundFileWDx(p.wide.c_str(), 1, 0), kFail);
    }
    EXPECT_EQ(lib->LoadSoundFileDx(nullptr, 1, 0), kFail);
    EXPECT_EQ(lib->LoadSoundFileWDx(nullptr, 1, 0), kFail);
    EXPECT_EQ(lib->LoadSoundMemoryDx(nullptr, 100, 1, 0), kFail);
    auto seen = Messages();
    ASSERT_EQ(seen.size(), 11u);
    for (const auto &m : seen) EXPECT_EQ(m.text, messages::kCannotOpenFile);
    EXPECT_TRUE(fake.Buffers().empty());
    // Invalid slots touch nothing and show nothing; the gate refuses before anything.
    EXPECT_EQ(lib->LoadSoundFileDx(missing.c_str(), 1000, 0), kFail);
    EXPECT_EQ(lib->LoadSoundMemoryDx(nullptr, 0, -1, 0), kFail);
    EXPECT_EQ(Messages().size(), 11u);
}

// A file named in Japanese loads through both Unicode loaders.
TEST_F(SourcesTest, JapaneseFileName) {
    const Bytes file = wav::Simple(FormatOf(16, 1), wav::Pcm16({1, 2, 3, 4})).Build();
    dir.Write(file, "\xe7\x88\x86\xe7\x99\xba.wav"); // 爆発.wav
    EXPECT_EQ(lib->LoadSoundFileDx((dir.path() + "/\xe7\x88\x86\xe7\x99\xba.wav").c_str(), 1, 0), 0);
    EXPECT_EQ(lib->LoadSoundFileWDx((Widen(dir.path()) + L"/\u7206\u767a.wav").c_str(), 2, 0), 0);
    EXPECT_EQ(LastBufferBytes(), wav::Pcm16({1, 2, 3, 4}));
}

// A sound whose decoded size passes DirectSound's largest buffer is refused before any
// memory is taken for it (the file is sparse: its data costs no disk).
TEST_F(SourcesTest, TooLargeIsRefused) {
    File file;
    file.Add(FormatOf(8, 1).AsChunk()).Add(wav::Raw("data", {}).Size(0x10000000u));
    const std::string path = dir.Write(file.Build());
    ASSERT_EQ(truncate(path.c_str(), 44 + 0x10000000LL), 0);
    EXPECT_EQ(lib->LoadSoundFileDx(path.c_str(), 1, 0), kFail);
    auto seen = Messages();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, messages::kSoundTooLarge);
    EXPECT_TRUE(fake.Buffers().empty());
}

} // namespace
} // namespace orvo::test
