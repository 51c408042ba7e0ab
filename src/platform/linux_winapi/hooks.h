// What tests and tools may replace behind the native platform layer: the audio device
// behind DirectSoundCreate8, the way a message box reaches the user, whether a thread can be
// created, and how much address space is free; and how many threads were. The library
// itself never includes this header.
#pragma once

#include <cstdint>

#include "platform/linux_winapi/dsound_api.h"

namespace orvo::platform {

// Creates the device object that DirectSoundCreate8 hands out. It returns the HRESULT of the
// create call; on success *device holds a new reference.
using AudioDeviceFactory = HRESULT (*)(void *context, IDirectSound8 **device);

// Installs the factory; nullptr restores the default, which refuses with E_INVALIDARG as a
// machine without a sound card does.
void SetAudioDeviceFactory(AudioDeviceFactory factory, void *context);

// Receives every MessageBoxA call with its raw bytes and returns the box's result. While
// installed, nothing is written to standard error. nullptr restores the default.
using MessageBoxHook = int (*)(void *context, HWND owner, const char *text, const char *caption, unsigned type);
void SetMessageBoxHook(MessageBoxHook hook, void *context);

// While set, CreateThread fails and returns null, as on a system that has no room left for
// another thread's stack.
void SetThreadCreationFails(bool fails);

// How many threads CreateThread has started in this process so far, so that a test can tell
// that a call started none.
unsigned long ThreadsCreated();

// What the address-space query of platform/address_space.h reports from now on: the free
// bytes in all and the largest free region. Both are unlimited until a test sets them.
void SetFreeAddressSpace(uint64_t total, uint64_t largestRegion);

} // namespace orvo::platform
