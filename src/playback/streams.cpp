// Stream slots' refills, run by the library's worker.
#include "engine/sound_play.h"
#include "playback/background_work.h"

namespace orvo {

DWORD PollStreams(CSoundPlay &) { return INFINITE; }
bool StreamsHaveWork(const CSoundPlay &) { return false; }
void FreeStreams(CSoundPlay &) {}

} // namespace orvo
