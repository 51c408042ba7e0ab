// What the library depends on that differs between the Windows ABIs it is built for, in one
// place: the 32-bit DLL (x86), the 64-bit DLL (x64), and the native build, which stands for
// the 32-bit DLL (its tests record the calls that DLL makes).
#pragma once

#include "platform/platform.h"

namespace orvo::platform {

#if defined(_WIN64)
// x64: pointers and handles are 8 bytes. DSBUFFERDESC's format pointer is 8 bytes and
// 8-aligned, so the structure is 40 bytes, and 64-bit DirectSound refuses any other dwSize.
static_assert(sizeof(void *) == 8 && sizeof(HANDLE) == 8, "x64 pointers and handles are 8 bytes");
constexpr DWORD kBufferDescSize = 40;
static_assert(sizeof(DSBUFFERDESC) == kBufferDescSize, "DSBUFFERDESC is 40 bytes on 64-bit Windows");
#elif defined(_WIN32)
// x86: everything 4 bytes; DSBUFFERDESC is 36.
static_assert(sizeof(void *) == 4 && sizeof(HANDLE) == 4, "x86 pointers and handles are 4 bytes");
constexpr DWORD kBufferDescSize = 36;
static_assert(sizeof(DSBUFFERDESC) == kBufferDescSize, "DSBUFFERDESC is 36 bytes on 32-bit Windows");
#else
// Native: the size the 32-bit DLL tells the device; the native structure is larger on a
// 64-bit host (its format pointer is 8 bytes); the fake device records the size it is told.
constexpr DWORD kBufferDescSize = 36;
#endif

#if defined(_WIN32)
// The instruction pointer in a thread's context read with CONTEXT_CONTROL.
inline const void *InstructionPointer(const CONTEXT &context) {
#if defined(_WIN64)
    return reinterpret_cast<const void *>(context.Rip);
#else
    return reinterpret_cast<const void *>(context.Eip);
#endif
}
#endif

} // namespace orvo::platform
