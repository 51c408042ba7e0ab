// The library bound at run time with LoadLibrary and GetProcAddress, as a host that loads and
// unloads it does; FreeLibrary on `dll` really unloads it.
#ifndef ORVO_LIBRARY_BINDING_H
#define ORVO_LIBRARY_BINDING_H

#include <windows.h>

#include "OrvoSoundDx.h"
#include "orvo_export_list.h"

namespace orvo_test {

struct BoundLibrary {
    HMODULE dll = nullptr;
    // Every function of the export table, by its own name.
#define ORVO_BOUND_FUNCTION(ordinal, name) decltype(&::name) name = nullptr;
#define ORVO_BOUND_MEMBER(ordinal, name)
    ORVO_EXPORT_LIST(ORVO_BOUND_FUNCTION, ORVO_BOUND_MEMBER)
#undef ORVO_BOUND_FUNCTION

    // Loads the DLL and binds the functions; false when any is missing.
    bool Open(const char *name = "OrvoSoundDx.dll") {
        dll = LoadLibraryA(name);
        if (!dll) return false;
        bool bound = true;
#define ORVO_BOUND_FUNCTION(ordinal, name) bound = Bind(this->name, #name) && bound;
        ORVO_EXPORT_LIST(ORVO_BOUND_FUNCTION, ORVO_BOUND_MEMBER)
#undef ORVO_BOUND_FUNCTION
#undef ORVO_BOUND_MEMBER
        return bound;
    }

private:
    template <typename Fn> bool Bind(Fn &fn, const char *name) {
        fn = reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
        return fn != nullptr;
    }
};

} // namespace orvo_test

#endif
