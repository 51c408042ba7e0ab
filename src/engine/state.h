// The library's state outside the engine object: stop flags, the enabled flag, the output
// devices and the listener, and the one engine instance.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/sound_play.h"

namespace orvo {

CSoundPlay &Engine();

// Nonzero ends the loops of that slot at their next poll. Raised at construction.
extern std::atomic<int32_t> g_stopFlags[kSlotCount];
// The library's one enabled flag: set by InitSoundDx when it sees the caller code, never
// cleared, and read without a lock by the gate of every gated export.
extern std::atomic<int32_t> g_libraryEnabled;
// The two output devices, indexed by slot mode. InitSoundDx fills them without a lock while
// gated exports may read them, so each entry is an atomic pointer.
extern std::atomic<IDirectSound8 *> g_devices[2];
// The one 3D listener, from the first positional load whose set-up worked.
extern IDirectSound3DListener *g_listener;
// Set when the library is unloaded because the process exits: no other thread runs then.
extern std::atomic<int32_t> g_processExiting;

// The device for a slot mode, or nullptr (also for modes other than 0 and 1).
inline IDirectSound8 *DeviceForMode(int mode) { return mode == 0 || mode == 1 ? g_devices[mode].load() : nullptr; }

// Releases the listener and then both devices; the last step of an unload that is not a
// process exit, so that a host may unload and reload the library without leaking them.
void ReleaseLibraryWideObjects();

} // namespace orvo
