// The stand-in has no address space to run out of; a test sets what it reports.
#include <atomic>

#include "platform/address_space.h"
#include "platform/linux_winapi/hooks.h"

namespace orvo::platform {

namespace {
std::atomic<uint64_t> g_freeTotal{UINT64_MAX};
std::atomic<uint64_t> g_freeLargest{UINT64_MAX};
} // namespace

void SetFreeAddressSpace(uint64_t total, uint64_t largestRegion) {
    g_freeTotal.store(total);
    g_freeLargest.store(largestRegion);
}

bool AddressSpaceHasRoom(uint64_t contiguous, uint64_t total) {
    return g_freeLargest.load() >= contiguous && g_freeTotal.load() >= total;
}

} // namespace orvo::platform
