// Where the new loaders' bytes come from: a file opened by a Unicode name, or a block of the
// host's memory. A decoder reads, seeks, tells and asks the size, which is all that codec
// libraries' read callbacks and a later streaming decoder need of a source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/files.h"

namespace orvo::loading {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `count` bytes from the current position; fewer only at the end (or on an error).
    virtual size_t Read(void *destination, size_t count) = 0;
    // False past the end or when the system refuses; the position is then unchanged.
    virtual bool Seek(uint64_t offset) = 0;
    virtual uint64_t Tell() const = 0;
    virtual uint64_t Size() const = 0;
};

// The host's bytes, read in place: they need to live only until the load returns, because
// everything the slot keeps is decoded into the load's own working copy.
class MemorySource final : public ByteSource {
public:
    MemorySource(const void *data, size_t bytes) : data_(static_cast<const uint8_t *>(data)), size_(bytes) {}
    size_t Read(void *destination, size_t count) override;
    bool Seek(uint64_t offset) override;
    uint64_t Tell() const override { return position_; }
    uint64_t Size() const override { return size_; }

private:
    const uint8_t *data_;
    size_t size_;
    size_t position_ = 0;
};

// The part of another source that holds the sound, from its start to `EndAt` (at first the
// whole source), which must outlive it: a codec's library given it never reads, nor searches
// back from the end through, what follows the sound.
class SourcePrefix final : public ByteSource {
public:
    explicit SourcePrefix(ByteSource &source) : source_(source) {}
    void EndAt(uint64_t end) { end_ = end; }
    size_t Read(void *destination, size_t count) override;
    bool Seek(uint64_t offset) override { return offset <= Size() && source_.Seek(offset); }
    uint64_t Tell() const override { return source_.Tell(); }
    uint64_t Size() const override {
        const uint64_t size = source_.Size();
        return end_ < size ? end_ : size;
    }

private:
    ByteSource &source_;
    uint64_t end_ = UINT64_MAX;
};

// A file opened by the platform layer; closes it when it goes.
class FileSource final : public ByteSource {
public:
    explicit FileSource(platform::OpenedFile *file) : file_(file) {}
    ~FileSource() override { platform::CloseReadFile(file_); }
    FileSource(const FileSource &) = delete;
    FileSource &operator=(const FileSource &) = delete;
    bool IsOpen() const { return file_ != nullptr; }
    size_t Read(void *destination, size_t count) override;
    bool Seek(uint64_t offset) override;
    uint64_t Tell() const override { return position_; }
    uint64_t Size() const override { return file_ ? platform::FileSize(file_) : 0; }

private:
    platform::OpenedFile *file_;
    uint64_t position_ = 0;
};

} // namespace orvo::loading
