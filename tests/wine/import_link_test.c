/* A host in plain C that links the shipped import library and includes the shipped header:
 * it links only if the header's declarations match the library's calling convention, and it
 * starts only if Wine's loader binds every import to the DLL. */
#include <stdio.h>

#include "OrvoSoundDx.h"

static int passed, failed;
static int lastMessage;

static void ORVOSOUNDDX_API Remember(void *context, int message, const char *text, const char *caption) {
    (void)context;
    (void)text;
    (void)caption;
    lastMessage = message;
}

/* A whole WAV file: 16-bit mono PCM, four samples. */
static const unsigned char kWave[] = {
    'R', 'I', 'F',  'F',  44, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x22, 0x56,
    0,   0,   0x44, 0xAC, 0,  0, 2, 0, 16,  0,   'd', 'a', 't', 'a', 8,   0,   0,  0, 1, 0, 2, 0, 3, 0, 4,    0};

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
    EXPECT(LoadSoundFileDx("no-such-file.wav", 0, 0) == -1);
    EXPECT(LoadSoundFileWDx(L"no-such-file.wav", 0, 0) == -1);
    EXPECT(LoadSoundMemoryDx(kWave, sizeof kWave, 0, 0) == -1);
    EXPECT(LoadStreamDx("no-such-file.wav", 0, 0) == -1);
    EXPECT(LoadStreamMemoryDx(kWave, sizeof kWave, 0, 0) == -1);
    EXPECT(PlayFadeDx(0, -10000, 100, 1) == -1);
    EXPECT(GetPositionDx(0) == -1 && SetPositionDx(0, 10) == -1 && GetLengthDx(0) == -1);
    SetMessageHandlerDx(Remember, NULL);

    /* No window: enabled, but no device opens. */
    InitSoundDx(NULL, ORVOSOUNDDX_CALLER_CODE);
    EXPECT(LoadSoundDx("no-such-file.wav", 0, 0) == (int)0x80004005);
    EXPECT(PlaySoundDx(0) == 0);
    EXPECT(PlayGetStatusDx(0) == 0);
    EXPECT(PlaySoundLoopSeamlessDx(0) == 0);
    EXPECT(PlayFadeDx(0, -10000, 100, 1) == 0);
    EXPECT(GetPositionDx(0) == -1 && SetPositionDx(0, 10) == 0 && GetLengthDx(0) == -1);
    EXPECT(GetDeviceStatusDx(0) == 0 && GetDeviceStatusDx(1) == 0);
    /* The later loaders: a good file fails for want of a device, without a message; a missing
     * one says that it cannot be opened. */
    EXPECT(LoadSoundMemoryDx(kWave, sizeof kWave, 0, 0) == (int)0x80004005 && lastMessage == 0);
    EXPECT(LoadSoundFileDx("no-such-file.wav", 0, 0) == (int)0x80004005);
    EXPECT(lastMessage == ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE);
    lastMessage = 0;
    EXPECT(LoadSoundFileWDx(L"no-such-file.wav", 1, 1) == (int)0x80004005);
    EXPECT(lastMessage == ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE);
    /* The stream loaders, likewise. */
    lastMessage = 0;
    EXPECT(LoadStreamMemoryDx(kWave, sizeof kWave, 2, 0) == (int)0x80004005 && lastMessage == 0);
    EXPECT(LoadStreamDx("no-such-file.wav", 2, 0) == (int)0x80004005);
    EXPECT(lastMessage == ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE);
    SetMessageHandlerDx(NULL, NULL);
    PlayPanDx(0, -10000);
    PlayVolumeDx(0, -600);
    PlayPitchDx(0, 22050);
    PlayStopDx(0);
    PlayStopLoopDx(0);
    PlayClearDx();

    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
