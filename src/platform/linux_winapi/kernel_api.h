// Critical sections, threads, events, waits, Sleep and MessageBoxA for the native build.
#pragma once

#include "platform/linux_winapi/win_types.h"

// A re-entrant lock: the holding thread may enter again, and must leave as often.
struct CRITICAL_SECTION {
    void *impl;
};
typedef CRITICAL_SECTION *LPCRITICAL_SECTION;

typedef DWORD(WINAPI *LPTHREAD_START_ROUTINE)(LPVOID parameter);
struct SECURITY_ATTRIBUTES;
typedef SECURITY_ATTRIBUTES *LPSECURITY_ATTRIBUTES;

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define MB_OK 0x00000000u
#define IDOK 1

extern "C" {
void InitializeCriticalSection(LPCRITICAL_SECTION section);
void DeleteCriticalSection(LPCRITICAL_SECTION section);
void EnterCriticalSection(LPCRITICAL_SECTION section);
void LeaveCriticalSection(LPCRITICAL_SECTION section);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);

// Threads start running at once (CREATE_SUSPENDED is honoured until ResumeThread). The stack
// size is left to the C++ runtime. A test may make creation fail (platform/linux_winapi/hooks.h).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE routine,
                    LPVOID parameter, DWORD flags, LPDWORD threadId);
DWORD ResumeThread(HANDLE thread);
// An unnamed event (a name is not supported: null only). An auto-reset one is reset by the
// wait it ends, so one SetEvent ends one wait, also a wait that begins after it.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
// On a thread: until it has finished; on an event: until it is set.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
DWORD GetCurrentThreadId(void);
void Sleep(DWORD milliseconds);
// Milliseconds on a steady clock, wrapping at 2^32 as Windows' does.
DWORD GetTickCount(void);
// WinMM's millisecond clock; here the same steady clock.
DWORD timeGetTime(void);

// Writes caption and text to standard error (code page 932 turned into UTF-8) and returns
// IDOK at once, unless a hook is installed (platform/linux_winapi/hooks.h).
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
}
