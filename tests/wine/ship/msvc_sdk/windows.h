// A stand-in for the Windows SDK's <windows.h>, which this machine lacks, for the MSVC-ABI
// test host: the types that OrvoSoundDx.h uses and the few kernel32 calls of the host, as
// the SDK declares them (the same for 32-bit and 64-bit code: LONG and DWORD stay 32 bits, and
// x64 ignores __stdcall). The host links MinGW's kernel32 import library.
#pragma once

typedef void *HWND;
typedef void *HANDLE;
typedef long LONG;
typedef unsigned long DWORD;
typedef int BOOL;
typedef unsigned int UINT;

#define STD_OUTPUT_HANDLE ((DWORD)-11)

extern "C" {
__declspec(dllimport) HANDLE __stdcall GetStdHandle(DWORD handle);
__declspec(dllimport) BOOL __stdcall WriteFile(HANDLE file, const void *data, DWORD size, DWORD *written,
                                               void *overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(UINT code);
}
