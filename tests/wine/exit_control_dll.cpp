// A stand-in for a library that starts a thread and is then unloaded by the process exit:
// the same shape of start and exit as a loop start, without OrvoSoundDx and without sound.
// The exit tests compare the two under Wine.
#include <windows.h>

namespace {

volatile LONG g_detachWorkMs = 0;
HANDLE g_thread = nullptr;

DWORD WINAPI Sleeper(LPVOID) {
    for (;;) Sleep(10);
}

} // namespace

// Starts one sleeping thread whose routine is in this DLL; a nonzero reserve is the stack
// reservation, as a loop thread may ask for. Returns whether the thread was created.
extern "C" __declspec(dllexport) int __cdecl StartSleeper(DWORD stackReserve) {
    g_thread = CreateThread(nullptr, stackReserve, Sleeper, nullptr,
                            stackReserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0, nullptr);
    return g_thread != nullptr;
}

// Milliseconds that the process-detach notification spends at work (spinning, closing the
// thread handle) before it returns; 0 returns at once.
extern "C" __declspec(dllexport) void __cdecl SetDetachWork(DWORD milliseconds) {
    InterlockedExchange(&g_detachWorkMs, static_cast<LONG>(milliseconds));
}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH && g_detachWorkMs) {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < static_cast<DWORD>(g_detachWorkMs)) {
        }
        if (g_thread) CloseHandle(g_thread);
    }
    return TRUE;
}
