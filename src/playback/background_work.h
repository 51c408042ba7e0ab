// The library's background work beside the polled loops. One worker thread does all of it
// (src/playback/loops.cpp): each cycle it polls the loops, then each kind of work below, and
// sleeps until the soonest of them is due; it keeps running while any kind has work and is
// ended at unload before anything of theirs is freed. Each kind keeps its state in a file of
// its own and never starts a thread.
#pragma once

#include "platform/platform.h"

namespace orvo {

class CSoundPlay;

// The clock of the worker's due times, in milliseconds. WinMM's clock counts every
// millisecond under Wine, where GetTickCount moves in steps of 16 ms: due times 10 ms ahead
// on that clock came round only every 16 to 20 ms, however punctually Sleep woke the worker.
inline DWORD WorkerClock() { return timeGetTime(); }

// Makes sure a worker thread polls, starting one if none does, and runs `handOver` under the
// engine lock while that worker is sure to poll again afterwards (it decides to leave only
// under the engine lock, after asking each kind whether work is left). False when no worker
// could be had; then `handOver` has not run. The caller holds the API lock.
bool HandToWorker(CSoundPlay &engine, void (*handOver)(CSoundPlay &engine, void *context), void *context);

// Streams' refills (src/playback/streams.cpp). The poll runs on the worker without the engine
// lock held and returns the milliseconds until it next wants to run; the question runs under
// the engine lock; the free runs at teardown, after the worker has ended.
DWORD PollStreams(CSoundPlay &engine);
bool StreamsHaveWork(const CSoundPlay &engine);
void FreeStreams(CSoundPlay &engine);

// Fades (src/playback/fades.cpp), in the same way.
DWORD PollFades(CSoundPlay &engine);
bool FadesHaveWork(const CSoundPlay &engine);
void FreeFades(CSoundPlay &engine);

} // namespace orvo
