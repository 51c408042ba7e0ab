// The DirectSound interfaces that the fake device implements, and the lock that guards it.
// In the native build they are the platform layer's declarations, which hold exactly the
// methods the library calls. In a Windows test program they are MinGW's <dsound.h>, whose
// function tables also hold the methods the library never calls; win32/interfaces.h answers
// those, so the fake's objects implement only what both builds share.
#pragma once

#include "platform/platform.h"

#if defined(_WIN32)
#include "support/fake/win32/interfaces.h"
#else
#include "support/fake/native/interfaces.h"
#endif
