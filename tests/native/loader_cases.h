// The loader's fixture tables: WAV files with what loading them must give. Portable C++17
// with no test framework, so that the native tests (against the fake device) and the Windows
// tests (against Wine's WinMM and DirectSound) run the same cases and the two RIFF readers
// cannot drift apart.
#pragma once

#include <climits>
#include <cstdint>
#include <vector>

#include "engine/messages.h"
#include "native/wav_writer.h"

namespace orvo::test {

inline constexpr int kLoadFailed = static_cast<int>(0x80004005); // E_FAIL

using wav::Bytes;
using wav::File;

inline wav::Format FormatOf(uint16_t bits, uint16_t channels) {
    wav::Format f;
    f.bitsPerSample = bits;
    f.channels = channels;
    return f;
}

struct ReaderCase {
    const char *name;
    Bytes file;
    int mode;
    int result;
    const char *message; // nullptr: none shown
};
inline File Stereo16(Bytes data) {
    wav::Format f;
    f.channels = 2;
    return wav::Simple(f, std::move(data));
}

inline std::vector<ReaderCase> ReaderCases() {
    using namespace messages;
    const Bytes samples = wav::Pcm16({1000, -1000, 1000, -1000});
    wav::Format floatFormat;
    floatFormat.tag = 3;
    wav::Format extensibleStereo;
    extensibleStereo.tag = 0xFFFE;
    extensibleStereo.channels = 2;

    File riffTooSmall = wav::Simple(FormatOf(16, 1), samples);
    riffTooSmall.riffSize = 4; // holds the form type only
    File dataBeforeFmt;
    dataBeforeFmt.Add(wav::DataChunk(samples)).Add(FormatOf(16, 1).AsChunk(18));
    File noData;
    noData.Add(FormatOf(16, 1).AsChunk()).Add(wav::Raw("LIST", Bytes(6, 'x')));
    File fmtEndsFile;
    fmtEndsFile.Add(FormatOf(16, 1).AsChunk(16)); // 16 bytes of format, then the end of the file
    File onlyData;
    onlyData.Add(wav::DataChunk(samples));
    File otherForm = wav::Simple(FormatOf(16, 1), samples);
    otherForm.form = "AVI ";
    File rifx = wav::Simple(FormatOf(16, 1), samples);
    rifx.riffId = "RIFX";
    File withList;
    withList.Add(wav::Raw("JUNK", Bytes(3, 0x55))) // odd size: skipped with its pad byte
        .Add(FormatOf(16, 1).AsChunk())
        .Add(wav::Raw("LIST", Bytes(9, 'i')))
        .Add(wav::Raw("fact", Bytes(4, 0)))
        .Add(wav::DataChunk(samples));
    File fmt18 = wav::File{};
    fmt18.Add(FormatOf(16, 1).AsChunk(18)).Add(wav::DataChunk(samples));
    File fmt40;
    fmt40.Add(FormatOf(16, 1).AsChunk(40)).Add(wav::DataChunk(samples));

    // Chunk sizes that would take a 32-bit reader past 4 GiB, where it wraps around.
    File wrapsBeforeFmt;
    wrapsBeforeFmt.Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF8u)).Add(FormatOf(16, 1).AsChunk()).Add(wav::DataChunk(samples));
    File wrapsBeforeData;
    wrapsBeforeData.Add(FormatOf(16, 1).AsChunk()).Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF0u)).Add(wav::DataChunk(samples));
    File fmtEndsPast4GiB;
    fmtEndsPast4GiB.Add(FormatOf(16, 1).AsChunk(18).Size(0xFFFFFFFFu)).Add(wav::DataChunk(samples));
    File hugeData = wav::Simple(FormatOf(16, 1), samples);
    hugeData.chunks[1].Size(0xFFFFFFFEu);

    return {
        {"EmptyFile", {}, 0, kLoadFailed, nullptr},
        {"SizeWrapsBeforeFmt", wrapsBeforeFmt.Build(), 0, kLoadFailed, kFmtChunkNotFound},
        {"SizeWrapsBeforeData", wrapsBeforeData.Build(), 1, kLoadFailed, kDataChunkNotFound},
        {"FmtEndsPast4GiB", fmtEndsPast4GiB.Build(), 0, kLoadFailed, nullptr},
        {"DataTooLargeToHold", hugeData.Build(), 0, kLoadFailed, nullptr},
        {"ShorterThanChunkHeader", Bytes{'R', 'I', 'F', 'F', 4, 0, 0}, 0, kLoadFailed, nullptr},
        {"RiffWithoutFormType", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, 0, kLoadFailed, kNotWaveFile},
        {"OtherFirstChunk", rifx.Build(), 0, kLoadFailed, kNotWaveFile},
        {"OtherFormType", otherForm.Build(), 1, kLoadFailed, kNotWaveFile},
        {"NoFmtChunk", onlyData.Build(), 0, kLoadFailed, kFmtChunkNotFound},
        {"FmtOutsideRiffSize", riffTooSmall.Build(), 0, kLoadFailed, kFmtChunkNotFound},
        {"FewerThan18FormatBytes", fmtEndsFile.Build(), 0, kLoadFailed, kFormatReadFailed},
        {"FloatFormat", wav::Simple(floatFormat, samples).Build(), 1, kLoadFailed, kLinearPcmExpected},
        {"CompressedStereoPositionalShowsPcmFirst", wav::Simple(extensibleStereo, samples).Build(), 0, kLoadFailed,
         kLinearPcmExpected},
        {"StereoPositional", Stereo16(samples).Build(), 0, kLoadFailed, kMonoRequired},
        {"StereoVoice", Stereo16(samples).Build(), 1, 0, nullptr},
        {"DataBeforeFmt", dataBeforeFmt.Build(), 0, kLoadFailed, kDataChunkNotFound},
        {"NoDataChunk", noData.Build(), 0, kLoadFailed, kDataChunkNotFound},
        {"ChunksAroundAreSkipped", withList.Build(), 0, 0, nullptr},
        {"Fmt18", fmt18.Build(), 0, 0, nullptr},
        {"FmtLongerThan18", fmt40.Build(), 1, 0, nullptr},
        {"OtherModeTakesThePlainReadAndHasNoDevice", Stereo16(samples).Build(), 7, kLoadFailed, nullptr},
    };
}

struct TrimCase {
    const char *name;
    uint16_t bits;
    uint16_t channels;
    int threshold;
    wav::File file;
    Bytes expected; // what the slot's buffer holds; its size is the data length
    int mode = 1;
};
inline TrimCase Make(const char *name, uint16_t bits, uint16_t channels, int threshold, Bytes data, Bytes expected) {
    return {name, bits, channels, threshold, wav::Simple(FormatOf(bits, channels), std::move(data)),
            std::move(expected)};
}

// A 16-bit mono chunk of 100 bytes, silent but for the samples at offsets 20 and 60.
inline Bytes HundredBytes() {
    std::vector<int16_t> samples(50, 3);
    samples[10] = 1200;
    samples[30] = -900;
    return wav::Pcm16(samples);
}

inline std::vector<TrimCase> TrimCases() {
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

    TrimCase positional = Make("PositionalIsNeverTrimmed", 16, 1, 50, wav::Pcm16({0, 0, 500, 0}),
                               wav::Pcm16({0, 0, 500, 0}));
    positional.mode = 0;
    cases.push_back(positional);
    return cases;
}

} // namespace orvo::test
