/*
 * Exports pointers to the engine's live globals through one unmangled symbol, so reads through
 * them see current values.
 */
#include "support/engine_view.h"

#include "api/api_lock.h"
#include "engine/state.h"

extern "C" __attribute__((visibility("default"))) const orvo::EngineView *OrvoSoundDxEngineView() {
    static const orvo::EngineView view{&orvo::Engine(), orvo::g_stopFlags, &orvo::g_libraryEnabled,
                                       orvo::g_devices, &orvo::g_listener, &orvo::g_apiLock};
    return &view;
}
