#include "platform/address_space.h"

#include <windows.h>

#include <cstddef>

namespace orvo::platform {

namespace {

// Reservations stand in for the allocations to come: they take address space and no memory.
// The free regions that VirtualQuery reports are not the measure: Wine keeps most of a 32-bit
// process's address space reserved for itself and allocates from there.
class Reservations {
public:
    Reservations() = default;
    ~Reservations() {
        for (int i = 0; i < count_; ++i) VirtualFree(held_[i], 0, MEM_RELEASE);
    }
    Reservations(const Reservations &) = delete;
    Reservations &operator=(const Reservations &) = delete;
    bool Add(uint64_t bytes) {
        if (bytes == 0) return true;
        if (bytes > SIZE_MAX || count_ == kMaxPieces) return false;
        void *block = VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_RESERVE, PAGE_NOACCESS);
        if (!block) return false;
        held_[count_++] = block;
        return true;
    }
    static constexpr int kMaxPieces = 33;

private:
    void *held_[kMaxPieces];
    int count_ = 0;
};

} // namespace

// Reserves one block of `contiguous` bytes and the rest of `total` in up to 32 pieces (a
// fragmented address space may still hold the rest), then gives all of it back. One block
// of the whole is tried first: while there is room, that is the only reservation.
bool AddressSpaceHasRoom(uint64_t contiguous, uint64_t total) {
    if (total >= contiguous) {
        Reservations whole;
        if (whole.Add(total)) return true;
    }
    Reservations reserved;
    if (!reserved.Add(contiguous)) return false;
    uint64_t rest = total > contiguous ? total - contiguous : 0;
    constexpr uint64_t kMinPiece = uint64_t{2} << 20;
    const uint64_t piece = rest / 32 + 1 > kMinPiece ? rest / 32 + 1 : kMinPiece;
    while (rest > 0) {
        const uint64_t bytes = rest < piece ? rest : piece;
        if (!reserved.Add(bytes)) return false;
        rest -= bytes;
    }
    return true;
}

} // namespace orvo::platform
