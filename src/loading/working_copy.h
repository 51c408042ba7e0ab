// The working copy of a load: the heap block that holds the data chunk's bytes between the
// WAV file reader and sound buffer creation. Move-only; frees itself on every path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace orvo::loading {

// Larger data chunks are refused as if the block could not be allocated: a 32-bit process
// cannot hold them, and a file read takes its byte count as a signed 32-bit number. Defined
// in its own file (working_copy_limit.cpp), so that the fuzz targets link the same compiled
// engine with a lower limit of their own, and a corrupt size costs no gigabytes there.
extern const uint32_t kMaxWorkingCopy;

class WorkingCopy {
public:
    WorkingCopy() = default;
    ~WorkingCopy() { std::free(data_); }
    WorkingCopy(WorkingCopy &&other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    WorkingCopy &operator=(WorkingCopy &&other) noexcept {
        if (this != &other) {
            std::free(data_);
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    WorkingCopy(const WorkingCopy &) = delete;
    WorkingCopy &operator=(const WorkingCopy &) = delete;

    // A block of `size` bytes whose contents the caller fills. False when it cannot be had;
    // a size of 0 always succeeds and holds no memory.
    bool Allocate(uint32_t size) {
        Free();
        if (size > kMaxWorkingCopy) return false;
        if (size == 0) return true;
        data_ = static_cast<uint8_t *>(std::malloc(size));
        if (!data_) return false;
        size_ = size;
        return true;
    }

    // Changes the block's size, keeping its bytes up to the smaller size. False when the
    // larger block cannot be had; the block is then unchanged.
    bool Resize(uint32_t size) {
        if (size > kMaxWorkingCopy) return false;
        if (size == 0) {
            Free();
            return true;
        }
        auto *grown = static_cast<uint8_t *>(std::realloc(data_, size));
        if (!grown) return false;
        data_ = grown;
        size_ = size;
        return true;
    }

    // Sets the bytes from `offset` to the end to `value`: what the file did not supply.
    void FillFrom(size_t offset, uint8_t value) {
        if (offset < size_) std::memset(data_ + offset, value, size_ - offset);
    }

    void Free() {
        std::free(data_);
        data_ = nullptr;
        size_ = 0;
    }

    uint8_t *data() { return data_; }
    const uint8_t *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    uint8_t *data_ = nullptr;
    uint32_t size_ = 0;
};

} // namespace orvo::loading
