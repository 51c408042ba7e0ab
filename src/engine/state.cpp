#include "engine/state.h"

#include "engine/unload.h"

namespace orvo {

std::atomic<int32_t> g_stopFlags[kSlotCount];
std::atomic<int32_t> g_libraryEnabled{0};
std::atomic<IDirectSound8 *> g_devices[2];
IDirectSound3DListener *g_listener = nullptr;
std::atomic<int32_t> g_processExiting{0};

namespace {
// Constructed before the entry point's attach work (which has the next priority) and so
// destroyed after its detach work.
CSoundPlay g_engine __attribute__((init_priority(101)));
} // namespace

CSoundPlay &Engine() { return g_engine; }

void ReleaseLibraryWideObjects() {
    if (g_listener) {
        g_listener->Release();
        g_listener = nullptr;
    }
    for (auto &entry : g_devices) {
        if (IDirectSound8 *device = entry.exchange(nullptr)) ReleaseDeviceAtUnload(device);
    }
}

} // namespace orvo
