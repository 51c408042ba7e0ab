// The fake's interfaces in the native build: the platform layer's own, unchanged.
#pragma once

#include <mutex>

#include "platform/linux_winapi/dsound_api.h"

namespace orvo::fake {

using DeviceInterface = IDirectSound8;
using BufferInterface = IDirectSoundBuffer8;
using Buffer3DInterface = IDirectSound3DBuffer;
using ListenerInterface = IDirectSound3DListener;

using Mutex = std::mutex;

// The interface that CreateSoundBuffer hands out, for a buffer's IDirectSoundBuffer8.
inline IDirectSoundBuffer *AsBuffer(IDirectSoundBuffer8 *buffer) { return buffer; }

} // namespace orvo::fake
