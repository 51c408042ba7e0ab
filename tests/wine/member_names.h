// The stub class's exported members (ordinals 14 to 16) under the MSVC names of the DLL's
// architecture: x86 members are __thiscall (QAE), x64 ones use the one x64 convention with a
// 64-bit `this` and references (QEAA, AEAV, AEBV).
#ifndef ORVO_MEMBER_NAMES_H
#define ORVO_MEMBER_NAMES_H

#if defined(_WIN64)
#define ORVO_MEMBER_CONSTRUCT "??0COrvoSoundDx@@QEAA@XZ"
#define ORVO_MEMBER_DESTRUCT "??1COrvoSoundDx@@QEAA@XZ"
#define ORVO_MEMBER_ASSIGN "??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z"
#else
#define ORVO_MEMBER_CONSTRUCT "??0COrvoSoundDx@@QAE@XZ"
#define ORVO_MEMBER_DESTRUCT "??1COrvoSoundDx@@QAE@XZ"
#define ORVO_MEMBER_ASSIGN "??4COrvoSoundDx@@QAEAAV0@ABV0@@Z"
#endif

#endif
