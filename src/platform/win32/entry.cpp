// The DLL entry point. Static objects (the engine) are constructed before DLL_PROCESS_ATTACH
// and destroyed after DLL_PROCESS_DETACH, so the API lock lives strictly inside the engine's
// lifetime.
#include "api/api_lock.h"
#include "engine/unload.h"

#if defined(__GLIBCXX__)
// The C++ runtime linked into the DLL allocates a reserve for exceptions thrown when memory
// runs out as the DLL loads, and never frees it: about 19 KB lost at every FreeLibrary. This
// is its own hook to free that reserve.
namespace __gnu_cxx {
void __freeres();
}
#endif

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
#if defined(__GLIBCXX__)
        // Last: nothing of the library runs after this but the static objects' destructors,
        // which throw nothing. At process exit the memory goes with the process.
        if (!reserved) __gnu_cxx::__freeres();
#endif
        break;
    default: break;
    }
    return TRUE;
}
