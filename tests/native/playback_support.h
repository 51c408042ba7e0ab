// Shared by the playback and loop tests: a loaded library with sounds in slots, and waiting
// on conditions with generous bounds.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "native/library_fixture.h"
#include "playback/loops.h"
#include "playback/worker.h"
#include "common/temp_tone.h"

namespace orvo::test {

// Polls until the condition holds or the bound has passed; returns the condition's value.
inline bool WaitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds bound = std::chrono::milliseconds(5000)) {
    auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class PlaybackTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        Enable();
    }

    // Loads a sound into the slot and returns the id of its fake buffer (0 on failure).
    int Load(int slot, int mode = 0, uint32_t rate = 22050) {
        std::string path = wav::WriteTempTone("s" + std::to_string(rate) + ".wav", {rate});
        if (lib->LoadSoundDx(path.c_str(), slot, mode) != 0) return 0;
        std::remove(path.c_str());
        return fake.LastBuffer();
    }

    int Plays(int buffer) const { return fake.Buffer(buffer).playCount; }

    // Whether every loop started so far has ended.
    bool AllLoopsEnded() const {
        const CSoundPlay &engine = lib->engine();
        for (int i = 0; i < engine.loopCount; ++i)
            if (!LoopEnded(*engine.loopRecords[i])) return false;
        return true;
    }

    // Whether the worker has gone: no thread of the library polls.
    bool WorkerGone() const {
        const Worker *worker = lib->engine().worker;
        if (!worker) return true;
        EngineLockGuard lock(lib->engine().engineLock);
        if (worker->polling) return false;
        for (int i = 0; i < worker->threadCount; ++i)
            if (WaitForSingleObject(worker->threads[i]->handle, 0) != WAIT_OBJECT_0) return false;
        return true;
    }
};

} // namespace orvo::test
