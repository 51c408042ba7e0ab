// The DLL entry point. Static objects (the engine) are constructed before DLL_PROCESS_ATTACH
// and destroyed after DLL_PROCESS_DETACH, so the API lock lives strictly inside the engine's
// lifetime.
#include "api/api_lock.h"
#include "engine/unload.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        orvo::CreateApiLock();
        // WinMM is kept loaded once the library has brought it in: Wine's WinMM leaves a dozen
        // handles behind every time it is unloaded, so a host that loads and frees the
        // library repeatedly would lose them on every cycle.
        HMODULE winmm = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, "winmm.dll", &winmm);
        break;
    }
    case DLL_PROCESS_DETACH:
        // A non-null reserved means the process is exiting: its other threads are gone.
        orvo::NoteDetach(reserved != nullptr);
        orvo::DeleteApiLock();
        break;
    default: break;
    }
    return TRUE;
}
