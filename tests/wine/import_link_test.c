/* A host in plain C that links the shipped import library and includes the shipped header:
 * it links only if the header's declarations match the library's calling convention, and it
 * starts only if Wine's loader binds every import to the DLL. */
#include <stdio.h>

#include "OrvoSoundDx.h"

static int passed, failed;

#define EXPECT(expr)                                                                                                   \
    do {                                                                                                               \
        if (expr) {                                                                                                    \
            passed++;                                                                                                  \
        } else {                                                                                                       \
            printf("FAILED %s:%d: %s\n", __FILE__, __LINE__, #expr);                                                   \
            failed++;                                                                                                  \
        }                                                                                                              \
    } while (0)

int main(void) {
    SetCutVoice(50);
    ChgSoundSeiteki();
    EXPECT(LoadSoundDx("no-such-file.wav", 0, 0) == -1);
    EXPECT(PlaySoundDx(0) == -1);
    EXPECT(PlaySoundLoopDx(0) == -1);
    EXPECT(PlayGetStatusDx(0) == 0);
    EXPECT(PlaySoundLoopSeamlessDx(0) == -1);
    SetMessageHandlerDx(NULL, NULL);

    /* No window: enabled, but no device opens. */
    InitSoundDx(NULL, ORVOSOUNDDX_CALLER_CODE);
    EXPECT(LoadSoundDx("no-such-file.wav", 0, 0) == (int)0x80004005);
    EXPECT(PlaySoundDx(0) == 0);
    EXPECT(PlayGetStatusDx(0) == 0);
    EXPECT(PlaySoundLoopSeamlessDx(0) == 0);
    EXPECT(GetDeviceStatusDx(0) == 0 && GetDeviceStatusDx(1) == 0);
    PlayPanDx(0, -10000);
    PlayVolumeDx(0, -600);
    PlayPitchDx(0, 22050);
    PlayStopDx(0);
    PlayStopLoopDx(0);
    PlayClearDx();

    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
