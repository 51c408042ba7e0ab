// Volume fades: how other playback code ends them. The fades themselves are one kind of the
// library's worker's work (src/playback/fades.cpp, worker.h).
#pragma once

#include "playback/fade_curve.h"
#include "platform/platform.h"

namespace orvo {

class CSoundPlay;

// Ends the slot's running fade, if one runs, leaving the volume where its last step put it.
// Takes the engine lock (which the caller may hold); the caller holds the API lock.
void EndFade(CSoundPlay &engine, int slot);
// Ends every fade. The caller holds the engine lock.
void EndAllFades(CSoundPlay &engine);

// The fades' part of the worker's work. The poll runs on the worker without the engine lock
// held and returns the milliseconds until the next round of steps; the question runs under
// the engine lock.
DWORD PollFades(CSoundPlay &engine);
bool FadesHaveWork(const CSoundPlay &engine);
extern const struct WorkKind kFadeWork;
// Frees the fades at teardown, after the worker has ended.
void FreeFades(CSoundPlay &engine);

} // namespace orvo
