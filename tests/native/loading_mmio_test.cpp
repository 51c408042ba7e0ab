// The native RIFF chunk reader behind the mmio calls: the results that the WAV file reader
// relies on, its buffer pointers, and chunk sizes that would wrap 32-bit arithmetic.
#include <sys/stat.h>

#include <cstring>

#include "native/loading_fixture.h"
#include "platform/platform.h"

namespace orvo::test {
namespace {

using wav::Bytes;

// mmioFOURCC packs the first character into the lowest byte, so these values equal an id read as a
// little-endian 32-bit word. The trailing space belongs to the id.
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// Holds at most one open handle. Open overwrites it without closing the previous one, so a test
// that opens several files must call mmioClose between them, and TearDown closes the last.
class MmioTest : public ::testing::Test {
protected:
    // The path is a local non-const string because mmioOpenA takes a mutable pointer.
    // MMIO_ALLOCBUF asks for buffered I/O, which the buffer pointer test below depends on.
    HMMIO Open(const Bytes &bytes) {
        std::string path = dir.Write(bytes);
        file = mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF);
        return file;
    }
    void TearDown() override {
        if (file) mmioClose(file, 0);
    }
    // A seek of zero bytes from the current place returns the position without moving it.
    LONG Tell() { return mmioSeek(file, 0, SEEK_CUR); }

    TempDir dir;
    HMMIO file = nullptr;
};

// Descends with no parent and no search flag, so the header at the current position is taken as it
// is. RIFF has its form type read too, leaving the position at 8 + 4 = 12, while any other id
// leaves it at 8.
TEST_F(MmioTest, FirstChunkDescentReadsTheFormTypeOfRiffOnly) {
    wav::File riff = wav::Simple(Mono16(), Bytes(4, 1));
    ASSERT_TRUE(Open(riff.Build()));
    MMCKINFO chunk{};
    ASSERT_EQ(mmioDescend(file, &chunk, nullptr, 0), 0u);
    EXPECT_EQ(chunk.ckid, FOURCC_RIFF);
    EXPECT_EQ(chunk.fccType, mmioFOURCC('W', 'A', 'V', 'E'));
    // The size counts everything after the 8-byte header, form type included, which is also why
    // the data offset is 8 and not 12.
    EXPECT_EQ(chunk.cksize, riff.Build().size() - 8);
    EXPECT_EQ(chunk.dwDataOffset, 8u);
    EXPECT_EQ(Tell(), 12);
    mmioClose(file, 0);

    ASSERT_TRUE(Open(Bytes{'a', 'b', 'c', 'd', 2, 0, 0, 0, 'W', 'A', 'V', 'E'}));
    // Clears the WAVE form type left by the first descent, so the zero expected below cannot be
    // confused with a stale value.
    chunk = MMCKINFO{};
    ASSERT_EQ(mmioDescend(file, &chunk, nullptr, 0), 0u);
    EXPECT_EQ(chunk.fccType, 0u);
    EXPECT_EQ(Tell(), 8);
    mmioClose(file, 0);

    ASSERT_TRUE(Open(Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0}));
    EXPECT_EQ(mmioDescend(file, &chunk, nullptr, 0), 0u) << "a chunk header is 8 bytes";
    EXPECT_EQ(chunk.fccType, 0u);
    mmioClose(file, 0);

    // One byte short of a header: the descent fails and puts the position back at the start. This
    // handle stays open for TearDown.
    ASSERT_TRUE(Open(Bytes{'R', 'I', 'F', 'F', 0, 0, 0}));
    EXPECT_NE(mmioDescend(file, &chunk, nullptr, 0), 0u);
    EXPECT_EQ(Tell(), 0);
}

TEST_F(MmioTest, FindSkipsOtherChunksBySizeAndPadByteInsideTheParent) {
    wav::File f;
    f.Add(wav::Raw("JUNK", Bytes(5, 0xAA))).Add(wav::Raw("LIST", Bytes(1, 0xBB))).Add(wav::Raw("data", Bytes(3, 7)));
    ASSERT_TRUE(Open(f.Build()));
    MMCKINFO riff{};
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), 0u);
    MMCKINFO chunk{};
    chunk.ckid = kData;
    ASSERT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(chunk.cksize, 3u);
    // The form type ends at 12. JUNK takes 8 + 5 + 1 pad = 14 bytes, to 26, LIST takes 8 + 1 + 1 =
    // 10, to 36, and the 8-byte data header ends at 44.
    EXPECT_EQ(chunk.dwDataOffset, 12u + 8 + 6 + 8 + 2 + 8);
    EXPECT_EQ(Tell(), static_cast<LONG>(chunk.dwDataOffset));
    char bytes[4] = {};
    // mmioRead is not limited by the chunk descended into, so asking for 4 bytes of a 3-byte chunk
    // also returns its pad byte.
    EXPECT_EQ(mmioRead(file, bytes, 4), 4) << "the pad byte follows";
    EXPECT_EQ(std::memcmp(bytes, "\x07\x07\x07\x00", 4), 0);

    // Ascend: after the data and its pad byte; then nothing more inside the parent.
    ASSERT_EQ(mmioAscend(file, &chunk, 0), 0u);
    EXPECT_EQ(Tell(), static_cast<LONG>(chunk.dwDataOffset + 4));
    // The position is now 48, which is also where the parent ends (8 + 40), so the search has no
    // header left to look at.
    chunk.ckid = kFmt;
    EXPECT_NE(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
}

TEST_F(MmioTest, FindStopsAtTheEndOfTheParent) {
    wav::File f;
    f.Add(wav::Raw("JUNK", Bytes(4, 0))).Add(wav::Raw("data", Bytes(4, 0)));
    // The parent now ends at 8 + 16 = 24, exactly where the data header begins, so that header
    // counts as outside.
    f.riffSize = 4 + 12; // form type and JUNK only: data lies after the RIFF chunk
    ASSERT_TRUE(Open(f.Build()));
    MMCKINFO riff{};
    ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), 0u);
    MMCKINFO chunk{};
    chunk.ckid = kData;
    EXPECT_NE(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);

    // A chunk that begins inside the parent is found, even though it runs past its end.
    riff.cksize = 4 + 12 + 1;
    // A descent searches from the current position, so go back to the first chunk after the form
    // type. With the size raised to 17 the parent ends at 25, and the header at 24 begins inside
    // it.
    mmioSeek(file, 12, SEEK_SET);
    EXPECT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
    EXPECT_EQ(chunk.dwDataOffset, 12u + 12 + 8);

    // A search that starts outside the parent finds nothing.
    mmioSeek(file, 8, SEEK_SET);
    EXPECT_NE(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
}

// JUNK's data starts at 20. In 32-bit arithmetic 20 + 0xFFFFFFF8 wraps to 12, JUNK's own header,
// and a search could then loop for ever. 0xFFFFFFFF wraps to 20 once its pad byte is added, and
// 0x80000000 is negative as a signed LONG.
TEST_F(MmioTest, SizesNearTwoToThe32DoNotWrapBackwards) {
    for (uint32_t size : {0xFFFFFFFFu, 0xFFFFFFF8u, 0xFFFFFFF0u, 0x80000000u}) {
        SCOPED_TRACE(size);
        wav::File f;
        f.Add(wav::Raw("JUNK", Bytes(8, 0)).Size(size)).Add(wav::Raw("data", Bytes(4, 0)));
        // The parent claims the largest size, so its own end (8 + size) must not wrap either.
        f.riffSize = 0xFFFFFFFFu;
        ASSERT_TRUE(Open(f.Build()));
        MMCKINFO riff{};
        ASSERT_EQ(mmioDescend(file, &riff, nullptr, 0), 0u);
        MMCKINFO chunk{};
        chunk.ckid = kData;
        // A data header does follow in the file, but JUNK's claimed size covers it, so it must not
        // be found.
        EXPECT_NE(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
        chunk.ckid = mmioFOURCC('J', 'U', 'N', 'K');
        mmioSeek(file, 12, SEEK_SET);
        ASSERT_EQ(mmioDescend(file, &chunk, &riff, MMIO_FINDCHUNK), 0u);
        // Ascending succeeds even though the target lies far beyond the file. The read below shows
        // that the position did not land back inside it.
        ASSERT_EQ(mmioAscend(file, &chunk, 0), 0u);
        char byte;
        EXPECT_EQ(mmioRead(file, &byte, 1), 0) << "past the end of the file";
        mmioClose(file, 0);
        // The loop ends with the handle closed, so clear it or TearDown would close it a second
        // time.
        file = nullptr;
    }
}

TEST_F(MmioTest, CountedReadsAndSeeks) {
    Bytes content(20000);
    // i * 7 alone repeats every 256 bytes. Adding i / 256 makes the blocks differ, so data taken
    // from the wrong block shows up.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + i / 256);
    ASSERT_TRUE(Open(content));
    Bytes got(content.size() + 100);
    EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(got.data()), 3), 3);
    EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(got.data() + 3), 9000), 9000);
    EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(got.data() + 9003), 100), 100);
    // Asks for more than is left: the count returned is 20000 - 9103 = 10897.
    EXPECT_EQ(mmioRead(file, reinterpret_cast<HPSTR>(got.data() + 9103), 20000), 20000 - 9103);
    got.resize(content.size());
    EXPECT_EQ(got, content);
    EXPECT_EQ(mmioSeek(file, 19990, SEEK_SET), 19990);
    char tail[20];
    EXPECT_EQ(mmioRead(file, tail, 20), 10);
    // Seeking past the end is allowed and returns the requested position. Reads there give 0
    // bytes, and the handle still works after seeking back.
    EXPECT_EQ(mmioSeek(file, 30000, SEEK_SET), 30000);
    EXPECT_EQ(mmioRead(file, tail, 20), 0);
    EXPECT_EQ(mmioSeek(file, 5, SEEK_SET), 5);
    EXPECT_EQ(mmioRead(file, tail, 1), 1);
    EXPECT_EQ(static_cast<uint8_t>(tail[0]), content[5]);
}

TEST_F(MmioTest, BufferPointersGiveTheSameBytesAsOneByteReads) {
    // This one-byte file is opened just to learn the buffer size, from which the real content is
    // sized to span more than three buffers.
    ASSERT_TRUE(Open(Bytes(1)));
    MMIOINFO info{};
    ASSERT_EQ(mmioGetInfo(file, &info, 0), 0u);
    const size_t bufferBytes = static_cast<size_t>(info.cchBuffer);
    ASSERT_GT(bufferBytes, 0u);
    mmioClose(file, 0);

    Bytes content(3 * bufferBytes + 123);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i ^ (i >> 8));
    ASSERT_TRUE(Open(content));
    mmioSeek(file, 100, SEEK_SET);
    char first;
    // Reading one byte moves the position to 101, so the walk starts partway through the content
    // and not on a buffer boundary.
    ASSERT_EQ(mmioRead(file, &first, 1), 1);
    ASSERT_EQ(mmioGetInfo(file, &info, 0), 0u);
    Bytes got;
    while (got.size() < 2 * bufferBytes) {
        // pchNext up to pchEndRead is the readable window. When it is used up, mmioAdvance refills
        // the buffer and resets the pointers in info. The check after it keeps the loop from
        // reading an empty window.
        if (info.pchNext >= info.pchEndRead) {
            ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ), 0u);
            ASSERT_LT(info.pchNext, info.pchEndRead);
        }
        got.push_back(static_cast<uint8_t>(*info.pchNext++));
    }
    // The loop moved pchNext only in the local copy. mmioSetInfo hands it back to the handle, and
    // without it the seek and read below would not continue from the last byte taken.
    ASSERT_EQ(mmioSetInfo(file, &info, 0), 0u);
    EXPECT_EQ(got, Bytes(content.begin() + 101, content.begin() + 101 + got.size()));
    EXPECT_EQ(Tell(), static_cast<LONG>(101 + got.size()));
    Bytes rest(content.size());
    LONG n = mmioRead(file, reinterpret_cast<HPSTR>(rest.data()), static_cast<LONG>(rest.size()));
    EXPECT_EQ(n, static_cast<LONG>(content.size() - 101 - got.size()));
    rest.resize(static_cast<size_t>(n));
    EXPECT_EQ(rest, Bytes(content.begin() + 101 + got.size(), content.end()));
    // At the end of the file, advancing gives no bytes.
    ASSERT_EQ(mmioGetInfo(file, &info, 0), 0u);
    // Advancing at the end is not an error. An empty window is the sole sign, so callers must
    // compare the pointers and not rely on the result.
    ASSERT_EQ(mmioAdvance(file, &info, MMIO_READ), 0u);
    EXPECT_EQ(info.pchNext, info.pchEndRead);
    // Pointers outside the buffer are refused.
    MMIOINFO bad = info;
    // pchBuffer + cchBuffer is the end of the buffer, so this is one byte beyond it.
    bad.pchNext = info.pchBuffer + info.cchBuffer + 1;
    EXPECT_NE(mmioSetInfo(file, &bad, 0), 0u);
}

TEST_F(MmioTest, OnlyRegularFilesOpen) {
    // Opening a FIFO for reading normally blocks until a writer appears, so a reader that did not
    // check the file type could hang here.
    mkfifo((dir.path() + "/fifo").c_str(), 0600);
    for (std::string path :
         {dir.path(), dir.path() + "/fifo", dir.path() + "/missing", std::string("/dev/zero"), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(mmioOpenA(path.data(), nullptr, MMIO_READ | MMIO_ALLOCBUF), nullptr);
    }
    EXPECT_EQ(mmioOpenA(nullptr, nullptr, MMIO_READ), nullptr);
}

} // namespace
} // namespace orvo::test
