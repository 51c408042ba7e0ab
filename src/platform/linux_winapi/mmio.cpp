// The multimedia-file calls for the native build: a buffered, read-only RIFF chunk reader on
// the C library's files. Positions are 64-bit inside, so a corrupt chunk size near 2^32
// moves past the end of the file instead of wrapping around to an earlier chunk.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/linux_winapi/mmio_api.h"

// Larger than WinMM's default buffer: each refill is a system call, and a leading scan over
// megabytes of silence refills often. mmioGetInfo reports the real size.
constexpr size_t kBufferBytes = 64 * 1024;

struct NativeMmioFile {
    std::FILE *file = nullptr;
    uint64_t fileSize = 0;
    uint64_t bufferOffset = 0; // file offset of buffer[0]
    uint64_t diskOffset = 0;   // where the underlying stream stands
    char *next = nullptr;      // next byte to hand out
    char *endRead = nullptr;   // one past the last valid byte
    char buffer[kBufferBytes];
};

#ifndef MMSYSERR_INVALPARAM
#define MMSYSERR_INVALPARAM 11
#endif

namespace {

constexpr uint32_t kChunkHeaderBytes = 8;

uint64_t Position(const NativeMmioFile &f) { return f.bufferOffset + static_cast<uint64_t>(f.next - f.buffer); }

// Reads straight from the stream at `offset`; returns how many bytes arrived.
size_t ReadAt(NativeMmioFile &f, uint64_t offset, char *destination, size_t count) {
    if (count == 0 || offset >= f.fileSize) return 0;
    if (f.diskOffset != offset) {
        if (fseeko(f.file, static_cast<off_t>(offset), SEEK_SET) != 0) return 0;
        f.diskOffset = offset;
    }
    size_t got = std::fread(destination, 1, count, f.file);
    f.diskOffset += got;
    if (got < count) std::clearerr(f.file);
    return got;
}

// Loads the buffer with the bytes that follow the valid ones, as WinMM does when a read or
// mmioAdvance runs out of buffered bytes.
void Refill(NativeMmioFile &f) {
    uint64_t offset = f.bufferOffset + static_cast<uint64_t>(f.endRead - f.buffer);
    f.bufferOffset = offset;
    f.next = f.endRead = f.buffer;
    f.endRead += ReadAt(f, offset, f.buffer, sizeof f.buffer);
}

void SeekTo(NativeMmioFile &f, uint64_t offset) {
    uint64_t validEnd = f.bufferOffset + static_cast<uint64_t>(f.endRead - f.buffer);
    if (offset >= f.bufferOffset && offset <= validEnd) {
        f.next = f.buffer + (offset - f.bufferOffset);
        return;
    }
    // Outside the buffered bytes: the next read loads from the new place.
    f.bufferOffset = offset;
    f.next = f.endRead = f.buffer;
}

size_t Read(NativeMmioFile &f, char *destination, size_t count) {
    size_t done = 0;
    size_t buffered = static_cast<size_t>(f.endRead - f.next);
    if (buffered > 0) {
        done = buffered < count ? buffered : count;
        std::memcpy(destination, f.next, done);
        f.next += done;
    }
    if (done == count) return done;
    if (count - done >= sizeof f.buffer) {
        // A large read goes straight into the destination: one copy, not two.
        uint64_t offset = Position(f);
        size_t got = ReadAt(f, offset, destination + done, count - done);
        f.bufferOffset = offset + got;
        f.next = f.endRead = f.buffer;
        return done + got;
    }
    while (done < count) {
        Refill(f);
        size_t available = static_cast<size_t>(f.endRead - f.next);
        if (available == 0) break;
        size_t take = available < count - done ? available : count - done;
        std::memcpy(destination + done, f.next, take);
        f.next += take;
        done += take;
    }
    return done;
}

uint32_t LittleEndian32(const unsigned char *bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// Reads the chunk header at `offset` into `chunk`; false when fewer than 8 bytes are there
// or the data offset would not fit the record's 32 bits. The form type is read for RIFF and
// LIST chunks only and is 0 for every other chunk.
bool ReadChunkHeader(NativeMmioFile &f, uint64_t offset, MMCKINFO &chunk) {
    if (offset + kChunkHeaderBytes > UINT32_MAX) return false;
    SeekTo(f, offset);
    unsigned char header[12];
    size_t got = Read(f, reinterpret_cast<char *>(header), sizeof header);
    if (got < kChunkHeaderBytes) return false;
    chunk.ckid = LittleEndian32(header);
    chunk.cksize = LittleEndian32(header + 4);
    bool hasForm = chunk.ckid == FOURCC_RIFF || chunk.ckid == FOURCC_LIST;
    chunk.fccType = hasForm && got == sizeof header ? LittleEndian32(header + 8) : 0;
    chunk.dwDataOffset = static_cast<DWORD>(offset + kChunkHeaderBytes);
    chunk.dwFlags = 0;
    return true;
}

// The pad byte that follows the data of an odd-sized chunk.
uint64_t PadByte(DWORD size) { return size & 1u; }

// Where the next chunk starts: after the data and its pad byte.
uint64_t ChunkEnd(const MMCKINFO &chunk) {
    return static_cast<uint64_t>(chunk.dwDataOffset) + chunk.cksize + PadByte(chunk.cksize);
}

bool IsRegularFile(int fd, uint64_t &size) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

} // namespace

extern "C" {

HMMIO mmioOpenA(LPSTR path, LPMMIOINFO info, DWORD flags) {
    if (info) info->hmmio = nullptr;
    // Read-only access is all the reader offers.
    if (!path || !*path || (flags & 0x3u) != MMIO_READ) return nullptr;
    // Non-blocking, so a FIFO cannot hang the open; only regular files are accepted.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    uint64_t size = 0;
    if (!IsRegularFile(fd, size)) {
        close(fd);
        return nullptr;
    }
    int fdFlags = fcntl(fd, F_GETFL);
    if (fdFlags != -1) fcntl(fd, F_SETFL, fdFlags & ~O_NONBLOCK);
    auto *f = new (std::nothrow) NativeMmioFile;
    if (!f) {
        close(fd);
        return nullptr;
    }
    f->file = fdopen(fd, "rb");
    if (!f->file) {
        close(fd);
        delete f;
        return nullptr;
    }
    // The reader buffers by itself; a second buffer in stdio would only add a copy.
    std::setvbuf(f->file, nullptr, _IONBF, 0);
    f->fileSize = size;
    f->next = f->endRead = f->buffer;
    return f;
}

MMRESULT mmioClose(HMMIO file, UINT) {
    if (!file) return MMIOERR_INVALIDFILE;
    std::fclose(file->file);
    delete file;
    return MMSYSERR_NOERROR;
}

LONG mmioRead(HMMIO file, HPSTR destination, LONG count) {
    if (!file || count < 0 || (count > 0 && !destination)) return -1;
    return static_cast<LONG>(Read(*file, destination, static_cast<size_t>(count)));
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
    if (!file) return -1;
    int64_t base;
    switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<int64_t>(Position(*file)); break;
    case SEEK_END: base = static_cast<int64_t>(file->fileSize); break;
    default: return -1;
    }
    int64_t target = base + offset;
    if (target < 0) return -1;
    SeekTo(*file, static_cast<uint64_t>(target));
    return target > LONG_MAX ? -1 : static_cast<LONG>(target);
}

MMRESULT mmioDescend(HMMIO file, LPMMCKINFO chunk, const MMCKINFO *parent, UINT flags) {
    if (!file || !chunk) return MMIOERR_CHUNKNOTFOUND;
    NativeMmioFile &f = *file;
    uint64_t start = Position(f);
    uint64_t limit = UINT64_MAX;
    if (parent) {
        limit = static_cast<uint64_t>(parent->dwDataOffset) + parent->cksize;
        if (start < parent->dwDataOffset || start >= limit) return MMIOERR_CHUNKNOTFOUND;
    }

    FOURCC wantedId = 0;
    FOURCC wantedType = 0;
    if (flags & MMIO_FINDCHUNK) wantedId = chunk->ckid;
    if (flags & MMIO_FINDLIST) {
        wantedId = FOURCC_LIST;
        wantedType = chunk->fccType;
    }
    if (flags & MMIO_FINDRIFF) {
        wantedId = FOURCC_RIFF;
        wantedType = chunk->fccType;
    }
    bool searching = (flags & (MMIO_FINDCHUNK | MMIO_FINDLIST | MMIO_FINDRIFF)) != 0;

    MMCKINFO found{};
    uint64_t at = start;
    for (;;) {
        // A search stays inside the parent: a chunk must begin before the parent ends.
        if (at >= limit || !ReadChunkHeader(f, at, found)) {
            SeekTo(f, start);
            return MMIOERR_CHUNKNOTFOUND;
        }
        if (!searching) break;
        if (found.ckid == wantedId && (!wantedType || found.fccType == wantedType)) break;
        at = ChunkEnd(found);
    }
    *chunk = found;
    bool hasForm = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
    SeekTo(f, static_cast<uint64_t>(found.dwDataOffset) + (hasForm ? 4 : 0));
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAscend(HMMIO file, LPMMCKINFO chunk, UINT) {
    if (!file || !chunk) return MMIOERR_CANNOTSEEK;
    SeekTo(*file, ChunkEnd(*chunk));
    return MMSYSERR_NOERROR;
}

MMRESULT mmioGetInfo(HMMIO file, LPMMIOINFO info, UINT) {
    if (!file || !info) return MMIOERR_INVALIDFILE;
    std::memset(info, 0, sizeof *info);
    info->dwFlags = MMIO_ALLOCBUF;
    info->cchBuffer = static_cast<LONG>(sizeof file->buffer);
    info->pchBuffer = file->buffer;
    info->pchNext = file->next;
    info->pchEndRead = file->endRead;
    info->pchEndWrite = file->buffer + sizeof file->buffer;
    info->lBufOffset = static_cast<LONG>(file->bufferOffset);
    info->lDiskOffset = static_cast<LONG>(file->bufferOffset + static_cast<uint64_t>(file->endRead - file->buffer));
    info->hmmio = file;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO *info, UINT) {
    if (!file || !info) return MMIOERR_INVALIDFILE;
    char *begin = file->buffer;
    char *end = file->buffer + sizeof file->buffer;
    // Only pointers into the one buffer are taken back, and never past the bytes read.
    char *validEnd = file->endRead;
    if (info->pchNext < begin || info->pchNext > end || info->pchEndRead < begin || info->pchEndRead > validEnd ||
        info->pchNext > info->pchEndRead)
        return MMSYSERR_INVALPARAM;
    file->next = info->pchNext;
    file->endRead = info->pchEndRead;
    return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO file, LPMMIOINFO info, UINT flags) {
    if (!file) return MMIOERR_INVALIDFILE;
    if (flags != MMIO_READ) return MMSYSERR_INVALPARAM;
    Refill(*file);
    if (info) mmioGetInfo(file, info, 0);
    return MMSYSERR_NOERROR;
}

} // extern "C"
