// Placeholder until playback controls land.
#include "engine/sound_play.h"

namespace orvo {

int CSoundPlay::PlaySound(int) { return 0; }
void CSoundPlay::PlayStop(int) {}
int CSoundPlay::PlayGetStatus(int) { return 0; }
void CSoundPlay::PlayPan(int, LONG) {}
void CSoundPlay::PlayVolume(int, LONG) {}
void CSoundPlay::PlayPitch(int, DWORD) {}
void CSoundPlay::PlayClear() {}

} // namespace orvo
