/*
 * OrvoSoundDx: short sampled sounds through DirectSound 8, for hosts that load the library.
 *
 * Slots 0 to 999 each hold one sound. A slot is loaded in positional mode (0: mono, 3D
 * buffer on the first output device) or voice mode (1: pan control on the second output
 * device, near-silence trimmed from both ends).
 *
 * Gate: InitSoundDx enables the library when given ORVOSOUNDDX_CALLER_CODE. Until then the
 * ten gated exports refuse at once, with the result given below as "refused", and touch
 * nothing.
 *
 * Threads: the ten gated exports run one at a time under the library's API lock; a call
 * from another thread waits until the running one has finished (also while a load shows a
 * message box). The thread that holds the lock may call again, re-entrantly. InitSoundDx,
 * SetCutVoice and ChgSoundSeiteki take no lock and may run beside any other call. Loop
 * threads of the library keep running while a gated call waits.
 *
 * Results: negative means failure. No exception ever leaves an export.
 * Slots outside 0..999 do nothing and give the export's failure result.
 */
#ifndef ORVOSOUNDDX_H
#define ORVOSOUNDDX_H

#if defined(_WIN32)
#include <windows.h>
#define ORVOSOUNDDX_API __stdcall
#else
#include <stdint.h>
typedef void *HWND;
typedef int32_t LONG;
typedef uint32_t DWORD;
#define ORVOSOUNDDX_API
#endif

/* The code that enables the library; the library and its host are built with the same value. */
#ifndef ORVOSOUNDDX_CALLER_CODE
#define ORVOSOUNDDX_CALLER_CODE 0x4F52564F
#endif

/* The library's version, the same as the DLL's version resource gives. The build writes it
 * into the header it ships, from the version of its CMake project; in the source tree zeros
 * stand in for it. */
#define ORVOSOUNDDX_VERSION_MAJOR 0
#define ORVOSOUNDDX_VERSION_MINOR 0
#define ORVOSOUNDDX_VERSION_PATCH 0

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the two output devices on the default playback device, bound to window with
 * exclusive cooperative level, and enables the library when callerCode matches. A null
 * window opens nothing. Devices are opened once; a later call opens nothing more.
 * Not gated, no lock. */
void ORVOSOUNDDX_API InitSoundDx(HWND window, int callerCode);

/* Loads an uncompressed PCM WAV file into slot in the given mode (0 positional, 1 voice).
 * Returns 0 (S_OK) or E_FAIL (0x80004005); faults in the file are also shown in a message
 * box. Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API LoadSoundDx(const char *path, int slot, int mode);

/* Plays the slot once from its start (restarting it if it plays). Returns 1 when played,
 * 0 for an empty slot or a slot whose mode has no device. Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API PlaySoundDx(int slot);

/* Starts a loop thread that replays the slot whenever it has stopped. Returns 1
 * (0 only for a slot outside 0..999 or when 1001 loops are all still running).
 * Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API PlaySoundLoopDx(int slot);

/* Stops the slot; a running loop plays it again at its next poll. Refused: nothing.
 * Gated, API lock. */
void ORVOSOUNDDX_API PlayStopDx(int slot);

/* Ends the slot's loops and stops it; a voice-mode slot above 0 keeps its loops.
 * Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayStopLoopDx(int slot);

/* Ends every loop, stops and releases every slot's sound. Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayClearDx(void);

/* Returns 1 while the slot's sound plays (status exactly playing), else 0.
 * Refused: 0. Gated, API lock. */
int ORVOSOUNDDX_API PlayGetStatusDx(int slot);

/* Sets the slot's pan (DirectSound units, 0 centre). Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayPanDx(int slot, LONG pan);

/* Sets the slot's volume (hundredths of a decibel, 0 full). Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayVolumeDx(int slot, LONG volume);

/* Sets the slot's playback frequency to 1.1 times frequency; the first call ever uses the
 * slot's own frequency instead of its argument. Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayPitchDx(int slot, DWORD frequency);

/* Puts slot 0 in voice mode without loading anything. Not gated, no lock. */
void ORVOSOUNDDX_API ChgSoundSeiteki(void);

/* Sets the cut threshold of voice trimming for later voice loads (default 50).
 * Not gated, no lock. */
void ORVOSOUNDDX_API SetCutVoice(int threshold);

#ifdef __cplusplus
}
#endif

/* The exported stub class: no data, no behaviour; ordinals 14 to 16 are its default
 * constructor, destructor and copy assignment, exported under their 32-bit MSVC names
 * (??0COrvoSoundDx@@QAE@XZ, ??1COrvoSoundDx@@QAE@XZ, ??4COrvoSoundDx@@QAEAAV0@ABV0@@Z) with
 * the MSVC member-call convention. A compiler with the MSVC ABI links them from
 * OrvoSoundDx.lib through this declaration. GNU C++ compilers mangle member names their own
 * way (_ZN12COrvoSoundDxC1Ev), so no declaration can make them link these members by their
 * C++ names; such a host declares them as __thiscall functions with the MSVC names as
 * assembler names, or finds them with GetProcAddress (see the host guide). */
#if defined(__cplusplus) && defined(_MSC_VER) && defined(_M_IX86)
class __declspec(dllimport) COrvoSoundDx {
public:
    COrvoSoundDx();
    ~COrvoSoundDx();
    COrvoSoundDx &operator=(const COrvoSoundDx &other);
};
#endif

#endif /* ORVOSOUNDDX_H */
