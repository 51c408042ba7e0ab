// The API lock: serialises the gated exports. Re-entrant for the holding thread.
#pragma once

#include "platform/platform.h"

namespace orvo {

extern CRITICAL_SECTION g_apiLock;

// The entry point's attach and detach work.
void CreateApiLock();
void DeleteApiLock();

class ApiLockGuard {
public:
    ApiLockGuard() { EnterCriticalSection(&g_apiLock); }
    ~ApiLockGuard() { LeaveCriticalSection(&g_apiLock); }
    ApiLockGuard(const ApiLockGuard &) = delete;
    ApiLockGuard &operator=(const ApiLockGuard &) = delete;
};

} // namespace orvo
