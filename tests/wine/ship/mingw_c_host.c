/* A MinGW host in plain C, built by mingw_c_host.sh with the host guide's command line against
 * the install tree: the installed header, lib/libOrvoSoundDx.dll.a, and at run time
 * bin/OrvoSoundDx.dll. It calls every export through the import library, the stub class's
 * members by their MSVC names, so it starts only if the import library binds each of them to
 * a name the DLL exports. */
#include <stdio.h>

#include "OrvoSoundDx.h"

/* The stub class's members as a C host declares them: the MSVC member-call convention and the
 * MSVC names as assembler names; on x86 __thiscall (this in ECX, callee pops), on x64 the one
 * convention of every function there. */
typedef struct COrvoSoundDx {
    char unused;
} COrvoSoundDx;
#if defined(_WIN64)
COrvoSoundDx *COrvoSoundDx_construct(COrvoSoundDx *self) __asm__("\"??0COrvoSoundDx@@QEAA@XZ\"");
void COrvoSoundDx_destruct(COrvoSoundDx *self) __asm__("\"??1COrvoSoundDx@@QEAA@XZ\"");
COrvoSoundDx *COrvoSoundDx_assign(COrvoSoundDx *self,
                                  const COrvoSoundDx *other) __asm__("\"??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z\"");
#else
COrvoSoundDx *__attribute__((thiscall))
COrvoSoundDx_construct(COrvoSoundDx *self) __asm__("\"??0COrvoSoundDx@@QAE@XZ\"");
void __attribute__((thiscall)) COrvoSoundDx_destruct(COrvoSoundDx *self) __asm__("\"??1COrvoSoundDx@@QAE@XZ\"");
COrvoSoundDx *__attribute__((thiscall))
COrvoSoundDx_assign(COrvoSoundDx *self, const COrvoSoundDx *other) __asm__("\"??4COrvoSoundDx@@QAEAAV0@ABV0@@Z\"");
#endif

static int passed, failed;

#define EXPECT_EQ(actual, expected)                                                                                    \
    do {                                                                                                               \
        long a_ = (long)(actual), e_ = (long)(expected);                                                               \
        if (a_ == e_) {                                                                                                \
            passed++;                                                                                                  \
        } else {                                                                                                       \
            printf("FAILED %s:%d: %s == %s (0x%08lx vs 0x%08lx)\n", __FILE__, __LINE__, #actual, #expected,            \
                   (unsigned long)a_, (unsigned long)e_);                                                              \
            failed++;                                                                                                  \
        }                                                                                                              \
    } while (0)

int main(void) {
    COrvoSoundDx a, b;

    /* Before InitSoundDx: the ungated exports work, the gated ones refuse. */
    SetCutVoice(50);
    ChgSoundSeiteki();
    EXPECT_EQ(LoadSoundDx("no-such-file.wav", 0, 0), -1);
    EXPECT_EQ(PlaySoundDx(0), -1);
    EXPECT_EQ(PlaySoundLoopDx(0), -1);
    EXPECT_EQ(PlayGetStatusDx(0), 0);

    /* Enabled, but with no window no device opens: loads fail without a message. */
    InitSoundDx(NULL, ORVOSOUNDDX_CALLER_CODE);
    EXPECT_EQ(LoadSoundDx("no-such-file.wav", 0, 0), (int)0x80004005);
    EXPECT_EQ(PlaySoundDx(0), 0);
    EXPECT_EQ(PlaySoundLoopDx(0), 1);
    EXPECT_EQ(PlayGetStatusDx(0), 0);
    PlayPanDx(0, -10000);
    PlayVolumeDx(0, -600);
    PlayPitchDx(0, 22050);
    PlayStopDx(0);
    PlayStopLoopDx(0);
    PlayClearDx();

    /* The members touch nothing; the constructor and the assignment give back the object. */
    EXPECT_EQ(COrvoSoundDx_construct(&a) == &a, 1);
    EXPECT_EQ(COrvoSoundDx_construct(&b) == &b, 1);
    EXPECT_EQ(COrvoSoundDx_assign(&a, &b) == &a, 1);
    COrvoSoundDx_destruct(&b);
    COrvoSoundDx_destruct(&a);

    printf("%d passed, %d failed\n", passed, failed);
    return failed != 0;
}
