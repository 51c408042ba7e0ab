// What a host can count of its own process: threads, handles and address space, to show
// that loading and unloading the library leaves nothing behind.
#ifndef ORVO_PROCESS_COUNTS_H
#define ORVO_PROCESS_COUNTS_H

#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>

#include "wine_test.h"

namespace orvo_test {

inline int ThreadCount() {
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL ok = Thread32First(snap, &entry); ok; ok = Thread32Next(snap, &entry))
        if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
    CloseHandle(snap);
    return count;
}

// The open handles, found by asking about every handle value in turn (Wine's own count of a
// process's handles is always 0).
inline int HandleCount() {
    int count = 0;
    for (uintptr_t value = 4; value < 0x10000; value += 4) {
        DWORD flags = 0;
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
    }
    return count;
}

// Bytes of the address space that are reserved or committed; with `committedOnly`, committed.
inline uint64_t AddressSpaceInUse(bool committedOnly = false) {
    uint64_t total = 0;
    MEMORY_BASIC_INFORMATION region{};
    for (const BYTE *at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (committedOnly ? region.State == MEM_COMMIT : region.State != MEM_FREE) total += region.RegionSize;
        const BYTE *next = static_cast<const BYTE *>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Waits until `count()` has kept one value for `quietMs` and gives that value: Wine starts and
// ends helper threads of its own for a while after devices come and go.
template <typename Count> int SettledCount(Count count, DWORD quietMs = 300) {
    int value = count();
    DWORD stableSince = GetTickCount();
    WaitUntil([&] {
        int now = count();
        if (now != value) {
            value = now;
            stableSince = GetTickCount();
        }
        return GetTickCount() - stableSince > quietMs;
    });
    return value;
}

} // namespace orvo_test

#endif
