// The library bound at run time with LoadLibrary and GetProcAddress, as a host that loads and
// unloads it does; FreeLibrary on `dll` really unloads it.
#ifndef ORVO_LIBRARY_BINDING_H
#define ORVO_LIBRARY_BINDING_H

#include <windows.h>

#include "OrvoSoundDx.h"

namespace orvo_test {

struct BoundLibrary {
    HMODULE dll = nullptr;
    decltype(&InitSoundDx) Init = nullptr;
    decltype(&LoadSoundDx) Load = nullptr;
    decltype(&PlaySoundDx) Play = nullptr;
    decltype(&PlaySoundLoopDx) Loop = nullptr;
    decltype(&PlayStopDx) Stop = nullptr;
    decltype(&PlayStopLoopDx) StopLoop = nullptr;
    decltype(&PlayGetStatusDx) Status = nullptr;

    // Loads the DLL and binds the functions; false when any is missing.
    bool Open(const char *name = "OrvoSoundDx.dll") {
        dll = LoadLibraryA(name);
        if (!dll) return false;
        return Bind(Init, "InitSoundDx") && Bind(Load, "LoadSoundDx") && Bind(Play, "PlaySoundDx") &&
               Bind(Loop, "PlaySoundLoopDx") && Bind(Stop, "PlayStopDx") && Bind(StopLoop, "PlayStopLoopDx") &&
               Bind(Status, "PlayGetStatusDx");
    }

private:
    template <typename Fn> bool Bind(Fn &fn, const char *name) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
        return fn != nullptr;
    }
};

} // namespace orvo_test

#endif
