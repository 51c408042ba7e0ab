// The native shared library's equivalent of the DLL entry point: an object constructed right
// after the engine (attach) and destroyed right before it (detach).
#include "api/api_lock.h"

namespace {

struct EntryPoint {
    EntryPoint() { orvo::CreateApiLock(); }
    ~EntryPoint() { orvo::DeleteApiLock(); }
};

EntryPoint g_entryPoint __attribute__((init_priority(102)));

} // namespace
