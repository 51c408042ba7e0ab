// How much of the process's address space is still free, for a load that is about to ask
// the device for a large buffer. Each platform has its own answer: the Windows build tries to
// reserve it, the native stand-in reports what a test set (platform/linux_winapi/hooks.h).
#pragma once

#include <cstdint>

namespace orvo::platform {

// True when the free address space holds one region of at least `contiguous` bytes and at
// least `total` bytes in all.
bool AddressSpaceHasRoom(uint64_t contiguous, uint64_t total);

} // namespace orvo::platform
