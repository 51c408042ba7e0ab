#include "engine/sound_play.h"

#include "engine/state.h"
#include "engine/loop_thread.h"
#include "engine/unload.h"

namespace orvo {

void FreeLoopRecord(LoopRecord *record) {
    if (!record) return;
    if (record->thread) {
        if (record->thread->handle) CloseHandle(record->thread->handle);
        delete record->thread;
    }
    delete record;
}

namespace {

// Makes sure no loop thread runs, or will run, in the library's code once it returns.
void EndLoopThreadsForTeardown(CSoundPlay &engine) {
    // At process exit the system has already ended every other thread: wait for nothing.
    if (g_processExiting.load()) return;
    for (auto &flag : g_stopFlags) flag.store(1);
    LoopThread *threads[kLoopRecordCount];
    int count = 0;
    for (int i = 0; i < engine.loopCount; ++i)
        if (engine.loopRecords[i] && engine.loopRecords[i]->thread) threads[count++] = engine.loopRecords[i]->thread;
    EndLoopThreadsAtUnload(threads, count);
}

// Frees loop records 0 to loop count - 1 and sets the loop count to 0.
void FreeLoopRecords(CSoundPlay &engine) {
    for (int i = 0; i < engine.loopCount; ++i) {
        FreeLoopRecord(engine.loopRecords[i]);
        engine.loopRecords[i] = nullptr;
    }
    engine.loopCount = 0;
}

} // namespace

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
    voiceTrimming.store(1);
    InitializeCriticalSection(&engineLock);
    cutThreshold.store(50);
    // rememberedFrequency is zero with the static data and left alone here.
}

CSoundPlay::~CSoundPlay() {
    // Teardown counts on no loop thread running; the platform's unload makes sure of that
    // first (src/platform/win32/unload.cpp gives the whole sequence).
    EndLoopThreadsForTeardown(*this);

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
    FreeLoopRecords(*this);

    if (!g_processExiting.load()) ReleaseLibraryWideObjects();
}

void CSoundPlay::ReleaseSlotBuffer(int slot) {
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
