// The loader's case tables: WAV files built in memory with what a load of each must give.
// The native tests run them against the platform layer's chunk reader and the fake device;
// a Windows test runs the same rows through the shipped DLL on WinMM, so the two readers are
// held to one table. Header-only, portable C++17, no test framework.
#pragma once

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/messages.h"
#include "common/wav_writer.h"

namespace orvo::test {

constexpr int kLoadFailed = static_cast<int>(0x80004005); // E_FAIL

inline wav::Format Mono16() { return wav::Format{}; }
inline wav::Format Mono8() {
    wav::Format f;
    f.bitsPerSample = 8;
    return f;
}
inline wav::Format FormatOf(uint16_t bits, uint16_t channels) {
    wav::Format f;
    f.bitsPerSample = bits;
    f.channels = channels;
    return f;
}

// The 18 bytes of the format record as the device receives it: as written, cbSize 0.
inline wav::Bytes DeviceFormatRecord(const wav::Format &format) {
    wav::Format f = format;
    f.cbSize = 0;
    return f.Record(18);
}

// The reader's fixed order of tests: one row per message and silent failure, and files that
// load. A row that loads names the bytes the slot's buffer receives and the format written.
struct ReaderCase {
    const char *name;
    wav::Bytes file;
    int mode;
    int result;
    const char *message;  // nullptr: none shown
    wav::Bytes buffer{};  // what a load that succeeds hands the device
    wav::Format format{}; // the format record in the file of a load that succeeds
};
inline void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

inline wav::File Stereo16(wav::Bytes data) { return wav::Simple(FormatOf(16, 2), std::move(data)); }

inline std::vector<ReaderCase> ReaderCases() {
    using namespace messages;
    using wav::Bytes;
    using wav::File;
    const int kFail = kLoadFailed;
    const Bytes samples = wav::Pcm16({1000, -1000, 1000, -1000});
    wav::Format floatFormat;
    floatFormat.tag = 3;
    wav::Format extensibleStereo;
    extensibleStereo.tag = 0xFFFE;
    extensibleStereo.channels = 2;

    File riffTooSmall = wav::Simple(Mono16(), samples);
    riffTooSmall.riffSize = 4; // holds the form type only
    File dataBeforeFmt;
    dataBeforeFmt.Add(wav::DataChunk(samples)).Add(Mono16().AsChunk(18));
    File noData;
    noData.Add(Mono16().AsChunk()).Add(wav::Raw("LIST", Bytes(6, 'x')));
    File fmtEndsFile;
    fmtEndsFile.Add(Mono16().AsChunk(16)); // 16 bytes of format, then the end of the file
    File onlyData;
    onlyData.Add(wav::DataChunk(samples));
    File otherForm = wav::Simple(Mono16(), samples);
    otherForm.form = "AVI ";
    File rifx = wav::Simple(Mono16(), samples);
    rifx.riffId = "RIFX";
    File withList;
    withList
        .Add(wav::Raw("JUNK", Bytes(3, 0x55))) // odd size: skipped with its pad byte
        .Add(Mono16().AsChunk())
        .Add(wav::Raw("LIST", Bytes(9, 'i')))
        .Add(wav::Raw("fact", Bytes(4, 0)))
        .Add(wav::DataChunk(samples));
    File fmt18 = wav::File{};
    fmt18.Add(Mono16().AsChunk(18)).Add(wav::DataChunk(samples));
    File fmt40;
    fmt40.Add(Mono16().AsChunk(40)).Add(wav::DataChunk(samples));

    // Chunk sizes that would take a 32-bit reader past 4 GiB, where it wraps around.
    File wrapsBeforeFmt;
    wrapsBeforeFmt.Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF8u))
        .Add(Mono16().AsChunk())
        .Add(wav::DataChunk(samples));
    File wrapsBeforeData;
    wrapsBeforeData.Add(Mono16().AsChunk())
        .Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF0u))
        .Add(wav::DataChunk(samples));
    File fmtEndsPast4GiB;
    fmtEndsPast4GiB.Add(Mono16().AsChunk(18).Size(0xFFFFFFFFu)).Add(wav::DataChunk(samples));
    File hugeData = wav::Simple(Mono16(), samples);
    hugeData.chunks[1].Size(0xFFFFFFFEu);

    // The RIFF chunk bounds the searches: a data chunk right after its declared end is not
    // found even when the search starts inside it, and a declared end at or past 4 GiB is no
    // bound that wraps.
    File dataAfterRiffEnd;
    dataAfterRiffEnd.Add(Mono16().AsChunk()).Add(wav::Raw("JUNK", Bytes(4, 0))).Add(wav::DataChunk(samples));
    dataAfterRiffEnd.riffSize = 4 + (8 + 16) + (8 + 4);
    File riffEndsAt4GiB = wav::Simple(Mono16(), samples);
    riffEndsAt4GiB.riffSize = 0xFFFFFFF8u;
    File riffEndsPast4GiB = Stereo16(samples);
    riffEndsPast4GiB.riffSize = 0xFFFFFFFFu;

    return {
        {"EmptyFile", {}, 0, kFail, nullptr},
        {"SizeWrapsBeforeFmt", wrapsBeforeFmt.Build(), 0, kFail, kFmtChunkNotFound},
        {"SizeWrapsBeforeData", wrapsBeforeData.Build(), 1, kFail, kDataChunkNotFound},
        {"FmtEndsPast4GiB", fmtEndsPast4GiB.Build(), 0, kFail, nullptr},
        {"DataTooLargeToHold", hugeData.Build(), 0, kFail, nullptr},
        {"ShorterThanChunkHeader", Bytes{'R', 'I', 'F', 'F', 4, 0, 0}, 0, kFail, nullptr},
        {"RiffWithoutFormType", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, 0, kFail, kNotWaveFile},
        {"OtherFirstChunk", rifx.Build(), 0, kFail, kNotWaveFile},
        {"OtherFormType", otherForm.Build(), 1, kFail, kNotWaveFile},
        {"NoFmtChunk", onlyData.Build(), 0, kFail, kFmtChunkNotFound},
        {"FmtOutsideRiffSize", riffTooSmall.Build(), 0, kFail, kFmtChunkNotFound},
        {"DataAfterRiffEnd", dataAfterRiffEnd.Build(), 0, kFail, kDataChunkNotFound},
        {"RiffEndsAt4GiB", riffEndsAt4GiB.Build(), 0, 0, nullptr, samples, Mono16()},
        {"RiffEndsPast4GiB", riffEndsPast4GiB.Build(), 1, 0, nullptr, samples, FormatOf(16, 2)},
        {"FewerThan18FormatBytes", fmtEndsFile.Build(), 0, kFail, kFormatReadFailed},
        {"FloatFormat", wav::Simple(floatFormat, samples).Build(), 1, kFail, kLinearPcmExpected},
        {"CompressedStereoPositionalShowsPcmFirst", wav::Simple(extensibleStereo, samples).Build(), 0, kFail,
         kLinearPcmExpected},
        {"StereoPositional", Stereo16(samples).Build(), 0, kFail, kMonoRequired},
        {"StereoVoice", Stereo16(samples).Build(), 1, 0, nullptr, samples, FormatOf(16, 2)},
        {"DataBeforeFmt", dataBeforeFmt.Build(), 0, kFail, kDataChunkNotFound},
        {"NoDataChunk", noData.Build(), 0, kFail, kDataChunkNotFound},
        {"ChunksAroundAreSkipped", withList.Build(), 0, 0, nullptr, samples, Mono16()},
        {"Fmt18", fmt18.Build(), 0, 0, nullptr, samples, Mono16()},
        {"FmtLongerThan18", fmt40.Build(), 1, 0, nullptr, samples, Mono16()},
        {"OtherModeTakesThePlainReadAndHasNoDevice", Stereo16(samples).Build(), 7, kFail, nullptr},
    };
}

// Voice trimming's worked examples: the bytes the slot's buffer receives, whose count is the
// data length, for a threshold and a file.
struct TrimCase {
    const char *name;
    uint16_t bits;
    uint16_t channels;
    int threshold;
    wav::File file;
    wav::Bytes expected; // what the slot's buffer holds; its size is the data length
    int mode = 1;
};
inline void PrintTo(const TrimCase &c, std::ostream *os) { *os << c.name; }

inline TrimCase MakeTrimCase(const char *name, uint16_t bits, uint16_t channels, int threshold, wav::Bytes data,
                             wav::Bytes expected) {
    return {
        name, bits, channels, threshold, wav::Simple(FormatOf(bits, channels), std::move(data)), std::move(expected)};
}

// A 16-bit mono chunk of 100 bytes, silent but for the samples at offsets 20 and 60.
inline wav::Bytes HundredBytes() {
    std::vector<int16_t> samples(50, 3);
    samples[10] = 1200;
    samples[30] = -900;
    return wav::Pcm16(samples);
}

inline std::vector<TrimCase> TrimCases() {
    using wav::Bytes;
    const auto Make = MakeTrimCase;
    std::vector<TrimCase> cases = {
        Make("Empty", 16, 1, 50, {}, {}),
        Make("EightBitLosesTheFirstTwo", 8, 1, 50, {128, 100, 200, 60, 128, 128}, {200, 60}),
        Make("SixteenBitLosesTheFirstThree", 16, 1, 50, wav::Pcm16({0, 49, -49, 50, 7, 7}), wav::Pcm16({50})),
        Make("MinusFiftyStopsLikeFifty", 16, 1, 50, wav::Pcm16({0, 49, -49, -50, 7}), wav::Pcm16({-50})),
        Make("ThresholdZeroRemovesNothingButEvens", 8, 1, 0, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 128}),
        Make("NegativeThresholdRemovesNothing", 16, 1, -5, {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5, 0}),
        Make("HugeThresholdMakesEverythingSilent", 16, 1, INT_MAX, wav::Pcm16({32767, -32768, 5}),
             wav::Pcm16({32767, -32768, 5})),
        Make("MostNegativeThreshold", 8, 1, INT_MIN, {128, 128, 7}, {128, 128, 7, 128}),
        Make("AllSilentStaysWhole", 16, 1, 50, wav::Pcm16({1, 2, -3, 4}), wav::Pcm16({1, 2, -3, 4})),
        Make("AllSilentOddEightBitGetsASilentByte", 8, 1, 50, {128, 130, 126}, {128, 130, 126, 128}),
        Make("StereoStartsAtTheSecondSampleOfAFrame", 16, 2, 50, wav::Pcm16({0, 0, 0, 300, 5, 5}), wav::Pcm16({300})),
        // Only the visited byte decides for 8-bit samples; its neighbour goes with it (255 here).
        Make("EightBitNeighbourGoesWithTheVisitedByte", 8, 1, 50, {200, 128, 128, 255, 128, 128}, {200, 128}),
        Make("EightBitNeighbourKeptWithASoundByte", 8, 1, 50, {200, 128, 250, 128}, {200, 128, 250, 128}),
        // Odd kept length with 2-byte samples: the pair at 3 straddles two samples.
        Make("SixteenBitOddKeptLengthStraddles", 16, 1, 50, {0, 0, 100, 0, 0, 0, 9}, {100, 0, 0, 0, 9, 0}),
        Make("EightBitOddKeptLengthWithSilentOddOffsets", 8, 1, 50, {60, 128, 0, 128, 250, 128, 128},
             {60, 128, 128, 128, 128, 128, 128, 128}),
    };

    TrimCase hundred = Make("HundredBytesGiveFortyTwo", 16, 1, 50, HundredBytes(), {});
    Bytes all = HundredBytes();
    hundred.expected.assign(all.begin() + 20, all.begin() + 62);
    cases.push_back(hundred);

    // An odd 16-bit chunk: the last sample the leading scan tests takes its high byte from
    // the pad byte that follows the chunk.
    TrimCase padLoud = Make("OddChunkLastSampleHighByteFromPadLoud", 16, 1, 50, {0, 0, 0x10}, {0x10, 0});
    padLoud.file.chunks[1].padValue = 0x40;
    cases.push_back(padLoud);
    cases.push_back(Make("OddChunkLastSampleHighByteFromPadQuiet", 16, 1, 50, {0, 0, 0x10}, {0, 0, 0x10, 0}));

    // The file ends inside the data chunk: what it does not supply is silence.
    TrimCase partial = Make("FileEndsAfterTheSound", 8, 1, 50, {128, 128, 200}, {200, 128});
    partial.file.chunks[1].Size(10).NoPad();
    cases.push_back(partial);
    TrimCase partialSilent = Make("FileEndsInsideSilence", 8, 1, 50, {128, 128}, Bytes(10, 128));
    partialSilent.file.chunks[1].Size(10);
    cases.push_back(partialSilent);
    TrimCase partialHalfSample = Make("FileEndsInsideASample", 16, 1, 50, {0, 0, 90}, {90, 0});
    partialHalfSample.file.chunks[1].Size(8).NoPad();
    cases.push_back(partialHalfSample);

    TrimCase positional =
        Make("PositionalIsNeverTrimmed", 16, 1, 50, wav::Pcm16({0, 0, 500, 0}), wav::Pcm16({0, 0, 500, 0}));
    positional.mode = 0;
    cases.push_back(positional);
    return cases;
}

} // namespace orvo::test
