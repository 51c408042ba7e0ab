// Playback's side of the engine's own steps (the release of a slot's buffer, the teardown),
// which the engine reaches only through the hooks that this sets (engine/sound_play.h), since
// it stands below playback.
#pragma once

namespace orvo {

class CSoundPlay;

// Sets the engine's playback hooks. Called before playback keeps anything on the engine (the
// worker's first hand-over, the first stream load); again is harmless. The caller holds the
// API lock.
void AttachPlayback(CSoundPlay &engine);

} // namespace orvo
