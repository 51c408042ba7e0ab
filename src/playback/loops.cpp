// Placeholder until loop playback lands.
#include "playback/loops.h"

#include "engine/sound_play.h"

namespace orvo {

int CSoundPlay::PlaySoundLoop(int) { return 0; }
void CSoundPlay::PlayStopLoop(int) {}

void EndLoopThreadsForTeardown(CSoundPlay &) {}

void FreeLoopRecords(CSoundPlay &engine) {
    for (int i = 0; i < engine.loopCount; ++i) {
        delete engine.loopRecords[i];
        engine.loopRecords[i] = nullptr;
    }
    engine.loopCount = 0;
}

} // namespace orvo
