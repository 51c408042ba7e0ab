// Sound buffer creation: the device half of a load. Turns the working copy into the slot's
// buffer on the device of the slot's mode, with the 3D buffer and, once, the listener.
#pragma once

#include <cstdint>

#include "loading/working_copy.h"
#include "platform/abi.h"
#include "engine/sound_play.h"
#include "platform/platform.h"

namespace orvo::loading {

// The dwSize of every buffer description: DSBUFFERDESC's size in the DLL's ABI (36 bytes on
// 32-bit Windows, 40 on 64-bit; see platform/abi.h).
constexpr DWORD kBufferDescSize = platform::kBufferDescSize;

constexpr DWORD kPositionalBufferFlags = DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLFX;
constexpr DWORD kVoiceBufferFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME;
constexpr DWORD kListenerPrimaryFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME;
static_assert(kPositionalBufferFlags == 0x2B0 && kVoiceBufferFlags == 0xE0 && kListenerPrimaryFlags == 0x91,
              "buffer flags");

// The descriptor of a slot buffer for `mode`; positional for 0, voice for every other mode.
DSBUFFERDESC SlotBufferDesc(int mode, DWORD dataLength, WAVEFORMATEX *format);

// What a buffer of `dataLength` bytes in `format` holds, in frames of the sound's own rate.
SoundShape SoundShapeOf(const WAVEFORMATEX &format, DWORD dataLength);

// Creates the slot's buffer from `samples` and gives the load's result. The slot is valid;
// its mode is in the mode table. The working copy is freed before this returns, or, with
// `keep`, moved there once the buffer holds it, sized and filled as the buffer is.
// `extraFlags` adds capabilities (a stream's ring asks for the exact play cursor).
HRESULT CreateSlotBuffer(CSoundPlay &engine, int slot, WAVEFORMATEX &format, WorkingCopy samples, DWORD dataLength,
                         DWORD extraFlags = 0, WorkingCopy *keep = nullptr);

} // namespace orvo::loading
