// Native build only: a view of the library's internal state for the unit tests, which load
// the library afresh for every case and cannot otherwise see inside it.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sound_play.h"

namespace orvo {

struct EngineView {
    CSoundPlay *engine;
    std::atomic<int32_t> *stopFlags; // kSlotCount entries
    std::atomic<int32_t> *enabled;
    std::atomic<IDirectSound8 *> *devices; // 2 entries
    IDirectSound3DListener **listener;
    CRITICAL_SECTION *apiLock;
};

} // namespace orvo

extern "C" const orvo::EngineView *OrvoSoundDxEngineView();
