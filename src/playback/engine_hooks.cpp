// Playback's side of the engine's steps: a released slot buffer lets its stream go, and the
// teardown ends the worker before it frees what the worker works on.
#include "playback/engine_hooks.h"

#include "engine/sound_play.h"
#include "playback/fades.h"
#include "playback/loops.h"
#include "playback/streams.h"
#include "playback/worker.h"

namespace orvo {

namespace {

// The teardown's first step: no thread of the library runs the library's code once the worker
// has ended, so what it worked on can go.
void EndWork(CSoundPlay &engine) {
    EndWorkerForTeardown(engine);
    FreeFades(engine);
    FreeStreams(engine);
}

// The teardown's last step.
void FreeBookkeeping(CSoundPlay &engine) {
    FreeLoopRecords(engine);
    FreeWorker(engine);
}

constexpr PlaybackHooks kPlaybackHooks{DetachSlotStream, EndWork, FreeBookkeeping};

} // namespace

void AttachPlayback(CSoundPlay &engine) { engine.playback = &kPlaybackHooks; }

} // namespace orvo
