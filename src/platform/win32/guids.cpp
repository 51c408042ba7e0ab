// The DirectSound GUIDs that loading passes, defined here once, so the DLL needs no import
// library for them and imports nothing beyond the system DLLs.
#define INITGUID
#include "platform/platform.h"
