// Volume fades, run by the library's worker.
#include "engine/sound_play.h"
#include "playback/background_work.h"

namespace orvo {

DWORD PollFades(CSoundPlay &) { return INFINITE; }
bool FadesHaveWork(const CSoundPlay &) { return false; }
void FreeFades(CSoundPlay &) {}

} // namespace orvo
