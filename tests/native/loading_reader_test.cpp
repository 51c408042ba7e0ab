// The WAV file reader through LoadSoundDx: each test of the fixed order, its message and
// caption, the silent failures, and what a failed load leaves behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/messages.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;
using wav::Chunk;
using wav::File;

constexpr int kFail = static_cast<int>(E_FAIL);

struct ReaderCase {
    const char *name;
    Bytes file;
    int mode;
    int result;
    const char *message; // nullptr: none shown
};
void PrintTo(const ReaderCase &c, std::ostream *os) { *os << c.name; }

File Stereo16(Bytes data) {
    wav::Format f;
    f.channels = 2;
    return wav::Simple(f, std::move(data));
}

std::vector<ReaderCase> ReaderCases() {
    using namespace messages;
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
    withList.Add(wav::Raw("JUNK", Bytes(3, 0x55))) // odd size: skipped with its pad byte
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
    wrapsBeforeFmt.Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF8u)).Add(Mono16().AsChunk()).Add(wav::DataChunk(samples));
    File wrapsBeforeData;
    wrapsBeforeData.Add(Mono16().AsChunk()).Add(wav::Raw("JUNK", Bytes(8, 0)).Size(0xFFFFFFF0u)).Add(wav::DataChunk(samples));
    File fmtEndsPast4GiB;
    fmtEndsPast4GiB.Add(Mono16().AsChunk(18).Size(0xFFFFFFFFu)).Add(wav::DataChunk(samples));
    File hugeData = wav::Simple(Mono16(), samples);
    hugeData.chunks[1].Size(0xFFFFFFFEu);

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
        {"FewerThan18FormatBytes", fmtEndsFile.Build(), 0, kFail, kFormatReadFailed},
        {"FloatFormat", wav::Simple(floatFormat, samples).Build(), 1, kFail, kLinearPcmExpected},
        {"CompressedStereoPositionalShowsPcmFirst", wav::Simple(extensibleStereo, samples).Build(), 0, kFail,
         kLinearPcmExpected},
        {"StereoPositional", Stereo16(samples).Build(), 0, kFail, kMonoRequired},
        {"StereoVoice", Stereo16(samples).Build(), 1, 0, nullptr},
        {"DataBeforeFmt", dataBeforeFmt.Build(), 0, kFail, kDataChunkNotFound},
        {"NoDataChunk", noData.Build(), 0, kFail, kDataChunkNotFound},
        {"ChunksAroundAreSkipped", withList.Build(), 0, 0, nullptr},
        {"Fmt18", fmt18.Build(), 0, 0, nullptr},
        {"FmtLongerThan18", fmt40.Build(), 1, 0, nullptr},
        {"OtherModeTakesThePlainReadAndHasNoDevice", Stereo16(samples).Build(), 7, kFail, nullptr},
    };
}

class ReaderTable : public LoadingTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(ReaderTable, ResultMessageAndMode) {
    const ReaderCase &c = GetParam();
    const int slot = 17;
    EXPECT_EQ(lib->LoadSoundDx(dir.Write(c.file).c_str(), slot, c.mode), c.result);
    EXPECT_EQ(engine().modes[slot].load(), c.mode) << "the mode is stored whatever follows";
    auto shown = Messages();
    if (c.message) {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, c.message);
        const char *caption = c.message == messages::kNotWaveFile ? " lol " : "";
        EXPECT_EQ(shown[0].caption, caption);
        EXPECT_EQ(shown[0].owner, nullptr);
        EXPECT_EQ(shown[0].type, MB_OK);
    } else {
        EXPECT_TRUE(shown.empty()) << shown[0].text;
    }
    if (c.result != 0) {
        EXPECT_EQ(engine().buffers[slot], nullptr);
        if (c.message) {
            EXPECT_TRUE(fake.Buffers().empty()) << "a refused file reaches no device";
        }
    } else {
        EXPECT_NE(engine().buffers[slot], nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, ::testing::ValuesIn(ReaderCases()),
                         [](const auto &info) { return std::string(info.param.name); });

size_t OpenDescriptors() {
    size_t n = 0;
    if (DIR *d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(LoadingTest, EveryPathClosesTheFile) {
    std::vector<std::string> paths;
    for (const ReaderCase &c : ReaderCases()) paths.push_back(dir.Write(c.file));
    const size_t before = OpenDescriptors();
    for (int mode : {0, 1})
        for (const std::string &path : paths) lib->LoadSoundDx(path.c_str(), 2, mode);
    fake.FailNext("Lock");
    lib->LoadSoundDx(paths.back().c_str(), 2, 0);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LoadingTest, PathsThatDoNotOpenFailSilentlyAndStoreTheMode) {
    mkfifo((dir.path() + "/fifo").c_str(), 0600);
    for (std::string path : {std::string(), dir.path() + "/missing.wav", dir.path(), dir.path() + "/fifo",
                             std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        engine().modes[3].store(0);
        EXPECT_EQ(lib->LoadSoundDx(path.c_str(), 3, 1), kFail);
        EXPECT_EQ(engine().modes[3].load(), 1);
    }
    EXPECT_EQ(lib->LoadSoundDx(nullptr, 3, 0), kFail);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fake.Buffers().empty());
}

TEST_F(LoadingTest, FailedLoadKeepsTheSlotsBufferAndChangesItsMode) {
    ASSERT_EQ(Load(wav::Simple(Mono16(), wav::Pcm16({500, 600})), 5, 0), 0);
    IDirectSoundBuffer8 *before = engine().buffers[5];
    File stereo = Stereo16(wav::Pcm16({1, 2}));
    EXPECT_EQ(Load(stereo, 5, 0), kFail);
    EXPECT_EQ(engine().buffers[5], before);
    EXPECT_EQ(Load(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}, 5, 1), kFail);
    EXPECT_EQ(engine().buffers[5], before);
    EXPECT_EQ(engine().modes[5].load(), 1);
    EXPECT_EQ(fake.Buffers().size(), 1u);
}

TEST_F(LoadingTest, InvalidSlotsTouchNothing) {
    const std::string path = dir.Write(wav::Simple(Mono16(), wav::Pcm16({500, 600})).Build());
    for (int slot : {-1, 1000, 1001, 123456}) EXPECT_EQ(lib->LoadSoundDx(path.c_str(), slot, 1), kFail);
    EXPECT_EQ(engine().modes[1000].load(), 0);
    EXPECT_TRUE(fake.Buffers().empty());
}

TEST_F(LoadingTest, PlainReadHoldsTheDeclaredSizeWithSilenceWhereTheFileEnds) {
    for (uint16_t bits : {uint16_t{8}, uint16_t{16}}) {
        SCOPED_TRACE(bits);
        wav::Format format;
        format.bitsPerSample = bits;
        File file = wav::Simple(format, Bytes{10, 20, 30, 40, 50});
        file.chunks[1].Size(12).NoPad();
        file.riffSize = 1000;
        ASSERT_EQ(Load(file, 2, 0), 0);
        const uint8_t silence = bits == 8 ? 128 : 0;
        Bytes expected{10, 20, 30, 40, 50};
        expected.resize(12, silence);
        EXPECT_EQ(LastBufferBytes(), expected);
        EXPECT_EQ(fake.Buffer(fake.LastBuffer()).desc.dwBufferBytes, 12u);
    }
}

} // namespace
} // namespace orvo::test
