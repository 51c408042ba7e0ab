#include "engine/sound_play.h"

#include "engine/state.h"
#include "engine/unload.h"

namespace orvo {

CSoundPlay::CSoundPlay() {
    for (auto &flag : g_stopFlags) flag.store(1);
    for (auto &record : loopRecords) record = nullptr;
    for (auto &created : createdBuffersByMode) created = nullptr;
    for (int i = 0; i < kTableSize; ++i) {
        buffers[i] = nullptr;
        buffers3D[i] = nullptr;
        modes[i].store(0);
        bufferGenerations[i] = 0;
        seamlessStarts[i] = false;
    }
    loopCount = 0;
    worker = nullptr;
    loops = nullptr;
    streams = nullptr;
    fades = nullptr;
    playback = nullptr;
    InitializeCriticalSection(&engineLock);
    cutThreshold.store(50);
    // rememberedFrequency is zero with the static data and left alone here.
}

CSoundPlay::~CSoundPlay() {
    // Teardown counts on no loop being polled: the worker is ended first
    // (src/platform/win32/unload.cpp gives the whole sequence of an unload).
    if (playback) playback->endWork(*this);

    // At process exit the slot buffers are left to the system, like the devices: the sound
    // system's own threads are already gone, and a Stop or Release can wait forever for a
    // lock that one of them held (seen on Wine with loops running).
    for (int i = 0; i < kSlotCount && !g_processExiting.load(); ++i) {
        if (buffers[i]) {
            buffers[i]->Stop();
            buffers[i]->Release();
            buffers[i] = nullptr;
        }
        ReleaseSlot3DBuffer(i);
        if (i < kModeCount) ReleaseCreatedBuffer(i);
    }
    DeleteCriticalSection(&engineLock);
    if (playback) playback->freeBookkeeping(*this);

    if (!g_processExiting.load()) ReleaseLibraryWideObjects();
}

void CSoundPlay::ReleaseSlotBuffer(int slot) {
    if (playback) playback->slotBufferReleasing(*this, slot);
    // Another reference (the creation table's) may keep a released buffer alive, and one
    // played with DSBPLAY_LOOPING would then sound for ever.
    if (seamlessStarts[slot]) {
        if (buffers[slot]) buffers[slot]->Stop();
        seamlessStarts[slot] = false;
    }
    if (buffers[slot]) {
        buffers[slot]->Release();
        buffers[slot] = nullptr;
    }
    shapes[slot] = SoundShape{};
    ++bufferGenerations[slot];
}

void CSoundPlay::ReleaseSlot3DBuffer(int slot) {
    if (buffers3D[slot]) {
        buffers3D[slot]->Release();
        buffers3D[slot] = nullptr;
    }
}

void CSoundPlay::ReleaseCreatedBuffer(int mode) {
    IDirectSoundBuffer *&created = createdBuffersByMode[mode];
    if (created) {
        created->Release();
        created = nullptr;
    }
}

} // namespace orvo
