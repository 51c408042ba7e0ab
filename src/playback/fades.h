// Volume fades: how other playback code ends them. The fades themselves run on the
// library's worker (src/playback/fades.cpp, background_work.h).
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

} // namespace orvo
