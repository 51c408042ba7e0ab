// The 32-bit DLL's exception frame tables, registered and deregistered with the unwinder of
// the C++ runtime that is linked into it.
//
// The 32-bit runtime unwinds with DWARF frame tables: as the DLL loads, its first static
// constructor (the runtime's crtend.o, through crtbegin.o's __gcc_register_frame) hands the
// module's table to __register_frame_info, and an atexit entry hands it back through
// __deregister_frame_info as the DLL unloads. The unwinder guards its list of tables with a
// lock of its own (libgcc's unwind-dw2-fde.c, `object_mutex`), which the win32 thread model
// makes of a semaphore (CreateSemaphoreW(NULL, 0, 65535, NULL)) the first time the list is
// touched, that is in the registration, and which nothing ever closes: every load of the DLL
// left one semaphore handle in the host. (The 64-bit runtime unwinds through the system's own
// tables and has no such list.)
//
// The link routes both calls through the functions below (-Wl,--wrap, see
// cmake/Win32Build.cmake). The registration notes the semaphore made during it: the module's
// import of CreateSemaphoreW is defined here, and it passes every call on to the system's.
// Once the table is deregistered, the lock is closed: this is the atexit entry that was
// registered first, so it runs last, after every static destructor; no code of the library
// unwinds after it.
#include <windows.h>

#if defined(__i386__)

extern "C" {
void __real___register_frame_info(const void *table, void *object);
void *__real___deregister_frame_info(const void *table);
}

namespace {

using CreateSemaphoreWFunction = HANDLE(WINAPI *)(LPSECURITY_ATTRIBUTES, LONG, LONG, LPCWSTR);

bool g_registering = false;       // only under the loader lock, as the DLL loads
HANDLE g_frameListLock = nullptr; // the unwinder's lock, made while registering

HANDLE WINAPI CreateSemaphoreNoted(LPSECURITY_ATTRIBUTES security, LONG initial, LONG maximum, LPCWSTR name) {
    const auto create = reinterpret_cast<CreateSemaphoreWFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateSemaphoreW")));
    if (!create) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    HANDLE semaphore = create(security, initial, maximum, name);
    if (g_registering && !g_frameListLock) g_frameListLock = semaphore;
    return semaphore;
}

} // namespace

extern "C" {

// The module's CreateSemaphoreW import (the runtime's code calls through this pointer),
// defined here in place of the import library's.
CreateSemaphoreWFunction orvo_CreateSemaphoreW_import __asm__("__imp__CreateSemaphoreW@16") = CreateSemaphoreNoted;

void __wrap___register_frame_info(const void *table, void *object) {
    g_registering = true;
    __real___register_frame_info(table, object);
    g_registering = false;
}

void *__wrap___deregister_frame_info(const void *table) {
    void *object = __real___deregister_frame_info(table);
    if (g_frameListLock) CloseHandle(g_frameListLock);
    g_frameListLock = nullptr;
    return object;
}

} // extern "C"

#endif
