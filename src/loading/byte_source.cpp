/*
 * Memory and file sources track their own position, while a prefix keeps none and moves the source
 * it wraps, so reading either moves both.
 */
#include "loading/byte_source.h"

#include <cstring>

namespace orvo::loading {

size_t MemorySource::Read(void *destination, size_t count) {
    // Cannot wrap, since Read and Seek both keep position_ at or below size_.
    const size_t left = size_ - position_;
    const size_t taken = count < left ? count : left;
    if (taken > 0) std::memcpy(destination, data_ + position_, taken);
    position_ += taken;
    return taken;
}

bool MemorySource::Seek(uint64_t offset) {
    if (offset > size_) return false;
    position_ = static_cast<size_t>(offset);
    return true;
}

size_t SourcePrefix::Read(void *destination, size_t count) {
    const uint64_t at = source_.Tell(), end = Size();
    // The source may already stand past the prefix's end, where subtracting would wrap; with end
    // 100, a 50-byte read at 90 gets 10.
    const uint64_t left = at < end ? end - at : 0;
    return source_.Read(destination, count < left ? count : static_cast<size_t>(left));
}

size_t FileSource::Read(void *destination, size_t count) {
    if (!file_) return 0;
    const size_t got = platform::ReadFromFile(file_, destination, count);
    // Counts the bytes obtained, not those requested, so Tell stays right after a short read.
    position_ += got;
    return got;
}

bool FileSource::Seek(uint64_t offset) {
    if (!file_ || offset > Size() || !platform::SeekFile(file_, offset)) return false;
    position_ = offset;
    return true;
}

} // namespace orvo::loading
