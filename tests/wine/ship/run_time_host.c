/* A host that loads OrvoSoundDx.dll at run time, as the host guide shows: every export looked
 * up with ORVOSOUNDDX_GET_PROC into its PFN_ type (a few by ordinal), with no import library.
 * It is built as C and as C++ with -Wall -Wextra -Werror, so a cast in the header that a
 * compiler warns about (-Wcast-function-type) fails the build. */
#include <stdio.h>
#include <windows.h>

#include "OrvoSoundDx.h"

static int failed;

static void Expect(int ok, const char *what) {
    if (!ok) {
        printf("FAILED: %s\n", what);
        failed = 1;
    }
}

int main(void) {
    HMODULE dll = LoadLibraryA("OrvoSoundDx.dll");
    PFN_InitSoundDx init;
    PFN_LoadSoundDx load;
    PFN_PlaySoundDx play;
    PFN_PlayGetStatusDx status;
    PFN_GetDeviceStatusDx devices;
    PFN_SetCutVoice cut;
    PFN_PlayClearDx clear;
    if (!dll) {
        printf("FAILED: LoadLibraryA(\"OrvoSoundDx.dll\"): error %lu\n", (unsigned long)GetLastError());
        return 1;
    }
    init = ORVOSOUNDDX_GET_PROC(dll, InitSoundDx);
    load = ORVOSOUNDDX_GET_PROC(dll, LoadSoundDx);
    play = (PFN_PlaySoundDx)(void (*)(void))GetProcAddress(dll, MAKEINTRESOURCEA(3)); /* by ordinal */
    status = ORVOSOUNDDX_GET_PROC(dll, PlayGetStatusDx);
    devices = ORVOSOUNDDX_GET_PROC(dll, GetDeviceStatusDx);
    cut = ORVOSOUNDDX_GET_PROC(dll, SetCutVoice);
    clear = ORVOSOUNDDX_GET_PROC(dll, PlayClearDx);
    Expect(init && load && play && status && devices && cut && clear, "an export was not found");
    Expect(ORVOSOUNDDX_GET_PROC(dll, PlayStopDx) != NULL && ORVOSOUNDDX_GET_PROC(dll, PlayStopLoopDx) != NULL &&
               ORVOSOUNDDX_GET_PROC(dll, PlaySoundLoopDx) != NULL && ORVOSOUNDDX_GET_PROC(dll, PlayPanDx) != NULL &&
               ORVOSOUNDDX_GET_PROC(dll, PlayVolumeDx) != NULL && ORVOSOUNDDX_GET_PROC(dll, PlayPitchDx) != NULL &&
               ORVOSOUNDDX_GET_PROC(dll, ChgSoundSeiteki) != NULL &&
               ORVOSOUNDDX_GET_PROC(dll, PlaySoundLoopSeamlessDx) != NULL &&
               ORVOSOUNDDX_GET_PROC(dll, SetMessageHandlerDx) != NULL,
           "a later export was not found");
    if (failed) return 1;

    Expect(play(0) == -1, "PlaySoundDx before InitSoundDx is not -1");
    cut(50);
    init(NULL, ORVOSOUNDDX_CALLER_CODE);
    Expect(devices(0) == 0, "a null window opened a device");
    Expect(load("no-such-file.wav", 0, 0) == (int)0x80004005, "a load with no device is not E_FAIL");
    Expect(play(0) == 0 && status(0) == 0, "an empty slot plays");
    clear();
    Expect(FreeLibrary(dll) != 0, "FreeLibrary failed");
    printf("%s\n", failed ? "run-time host failed" : "run-time host: every export found and called through its type");
    return failed;
}
