/*
 * Owns the API lock, which must be created before any guard enters.
 */
#include "api/api_lock.h"

namespace orvo {

CRITICAL_SECTION g_apiLock;

void CreateApiLock() { InitializeCriticalSection(&g_apiLock); }
void DeleteApiLock() { DeleteCriticalSection(&g_apiLock); }

} // namespace orvo
