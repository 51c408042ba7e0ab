// The WAV file reader through LoadSoundDx: each test of the fixed order, its message and
// caption, the silent failures, and what a failed load leaves behind.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/loader_cases.h"
#include "engine/messages.h"
#include "native/loading_fixture.h"

namespace orvo::test {
namespace {

using wav::Bytes;
using wav::File;

constexpr int kFail = kLoadFailed;

// Joins the loader fixture to the table of reader cases, so each row runs as a test of its own
// with a fresh fixture.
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
        // Only the kNotWaveFile message has a caption. The other messages are shown with an empty
        // one.
        const char *caption = c.message == messages::kNotWaveFile ? " lol " : "";
        EXPECT_EQ(shown[0].caption, caption);
        EXPECT_EQ(shown[0].owner, nullptr);
        EXPECT_EQ(shown[0].type, MB_OK);
    } else {
        // The streamed text is evaluated only when the check fails, so shown[0] is not touched
        // while the list is empty.
        EXPECT_TRUE(shown.empty()) << shown[0].text;
    }
    if (c.result != 0) {
        EXPECT_EQ(engine().buffers[slot], nullptr);
        // Failures without a message are left out of this check, because a silent one may come
        // from a later stage than the file tests.
        if (c.message) {
            EXPECT_TRUE(fake.Buffers().empty()) << "a refused file reaches no device";
        }
    } else {
        EXPECT_NE(engine().buffers[slot], nullptr);
        EXPECT_EQ(LastBufferBytes(), c.buffer);
        const fake::BufferRecord created = fake.Buffer(fake.LastBuffer());
        ASSERT_TRUE(created.hasFormat);
        // The format is compared byte by byte against the expected record, so every field counts,
        // not just the rate and sample size.
        const auto *format = reinterpret_cast<const uint8_t *>(&created.format);
        EXPECT_EQ(Bytes(format, format + sizeof created.format), DeviceFormatRecord(c.format));
    }
}

// The row's name becomes part of the test name, so names must be unique and use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, ReaderTable, ::testing::ValuesIn(ReaderCases()),
                         [](const auto &row) { return std::string(row.param.name); });

// The count includes the "." and ".." entries and the descriptor opendir itself uses. These are
// the same on each call, so only differences between two counts mean anything.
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
    // Counted after the files are written, so that only the loads can change the number.
    const size_t before = OpenDescriptors();
    for (int mode : {0, 1})
        for (const std::string &path : paths) lib->LoadSoundDx(path.c_str(), 2, mode);
    // Adds a device failure, which no file content brings about, to the paths that must close the
    // file.
    fake.FailNext(Fault::Lock);
    lib->LoadSoundDx(paths.back().c_str(), 2, 0);
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LoadingTest, PathsThatDoNotOpenFailSilentlyAndStoreTheMode) {
    mkfifo((dir.path() + "/fifo").c_str(), 0600);
    for (std::string path :
         {std::string(), dir.path() + "/missing.wav", dir.path(), dir.path() + "/fifo", std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        // Reset on each pass. Otherwise the 1 stored for the previous path would satisfy the check
        // below.
        engine().modes[3].store(0);
        EXPECT_EQ(lib->LoadSoundDx(path.c_str(), 3, 1), kFail);
        EXPECT_EQ(engine().modes[3].load(), 1);
    }
    EXPECT_EQ(lib->LoadSoundDx(nullptr, 3, 0), kFail);
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(fake.Buffers().empty());
}

// Both refusals, a stereo file and a RIFF file that is not WAVE, come before the slot is touched.
// The second passes mode 1, so the slot ends with its old buffer, loaded in mode 0, under the new
// mode.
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
    // Mode 1 is passed so that a stray store for slot 1000 would show against the 0 expected
    // below.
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
        // The chunk claims 12 bytes and the file holds 5, so 7 must be filled in. NoPad matters: 5
        // is odd, and a pad byte would be read as a sixth byte of sound.
        file.chunks[1].Size(12).NoPad();
        // Large enough for the parent to cover the claimed 12 bytes.
        file.riffSize = 1000;
        ASSERT_EQ(Load(file, 2, 0), 0);
        // Unsigned 8-bit samples are centred on 128, signed 16-bit ones on 0. With 16 bits the
        // file ends in the middle of the third sample, whose high byte is then filled with 0.
        const uint8_t silence = bits == 8 ? 128 : 0;
        Bytes expected{10, 20, 30, 40, 50};
        expected.resize(12, silence);
        EXPECT_EQ(LastBufferBytes(), expected);
        EXPECT_EQ(fake.Buffer(fake.LastBuffer()).desc.dwBufferBytes, 12u);
    }
}

// A small file whose data chunk claims far more than it holds. Positional loads keep the
// claim as the buffer's length where a buffer can have it; voice loads trim the silence past
// the file's end as any other; a length no buffer can have is refused with no message and no
// buffer, as the device would refuse it. None of this allocates the claim itself.
TEST_F(LoadingTest, ClaimsPastTheFileCostOnlyWhatTheFileHolds) {
    Bytes sound = wav::Pcm16(std::vector<int16_t>(500, 3000)); // 1000 bytes, nowhere silent
    Bytes silent(1000, 0);
    // In mode 0 the buffer takes the claimed length, so 0x0FFFFFF0 loads and 0x7FFFFFFF is
    // refused. In mode 1 any claim trims to the 1000 bytes of sound. Data that is silent
    // throughout gives the trim nothing to stop at, so the claim stands: 0x00100000 loads and
    // 0x7FFFFFFF is refused.
    struct Row {
        uint32_t claim;
        int mode;
        bool silentData;
        int result;
        uint32_t bufferBytes; // when it loads
    } rows[] = {
        {0x00100000, 0, false, 0, 0x00100000}, {0x0FFFFFF0, 0, false, 0, 0x0FFFFFF0},
        {0x7FFFFFFF, 0, false, kFail, 0},      {0xFFFFFFFF, 0, false, kFail, 0},
        {0x0FFFFFF0, 1, false, 0, 1000},       {0x7FFFFFFF, 1, false, 0, 1000},
        {0xFFFFFFFF, 1, false, 0, 1000},       {0x7FFFFFFF, 1, true, kFail, 0},
        {0x00100000, 1, true, 0, 0x00100000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.claim << " mode " << row.mode << " silent "
                                        << row.silentData);
        File file = wav::Simple(Mono16(), row.silentData ? silent : sound);
        file.chunks[1].Size(row.claim).NoPad();
        // Keeps the RIFF size from being what limits the data chunk.
        file.riffSize = 0xFFFFFFF0u;
        // Fills the slot first, in the same mode, so the checks below can show what becomes of an
        // earlier buffer.
        ASSERT_EQ(Load(wav::Simple(Mono16(), wav::Pcm16({9, 9})), 3, row.mode), 0);
        const int previous = fake.LastBuffer();
        EXPECT_EQ(Load(file, 3, row.mode), row.result);
        EXPECT_TRUE(Messages().empty());
        // The earlier buffer is released whether or not the new load succeeds. This differs from a
        // refused format, which leaves the slot's buffer in place.
        EXPECT_EQ(fake.Buffer(previous).refs, 0);
        if (row.result == 0) {
            EXPECT_EQ(fake.Buffer(fake.LastBuffer()).desc.dwBufferBytes, row.bufferBytes);
        } else {
            EXPECT_EQ(fake.LastBuffer(), previous) << "no buffer is made for it";
            EXPECT_EQ(engine().buffers[3], nullptr);
            // The per-mode pointer must be cleared along with the slot, or it would still refer to
            // the released buffer.
            EXPECT_EQ(engine().createdBuffersByMode[row.mode], nullptr);
        }
    }
}

} // namespace
} // namespace orvo::test
