#include "platform/address_space.h"

#include <windows.h>

namespace orvo::platform {

// Walks the free regions from the lowest address up and stops as soon as the answer is
// known, so a 64-bit process, whose first large free region is enough, walks only a few.
bool AddressSpaceHasRoom(uint64_t contiguous, uint64_t total) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const BYTE *at = static_cast<const BYTE *>(system.lpMinimumApplicationAddress);
    const BYTE *const end = static_cast<const BYTE *>(system.lpMaximumApplicationAddress);
    uint64_t freeBytes = 0;
    bool regionFound = false;
    MEMORY_BASIC_INFORMATION region;
    while (at < end && VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_FREE) {
            freeBytes += region.RegionSize;
            if (region.RegionSize >= contiguous) regionFound = true;
            if (regionFound && freeBytes >= total) return true;
        }
        const BYTE *next = static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return false;
}

} // namespace orvo::platform
