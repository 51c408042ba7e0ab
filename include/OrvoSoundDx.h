/*
 * OrvoSoundDx: short sampled sounds through DirectSound 8, for hosts that load the library.
 *
 * Copyright (c) 2026 OrvoSoundDx contributors. Released under the MIT licence: see the file
 * LICENSE that comes with the library. The host guide (hosts.md) describes every function.
 *
 * Slots 0 to 999 each hold one sound. A slot is loaded in positional mode (0: mono, 3D
 * buffer on the first output device) or voice mode (1: pan control on the second output
 * device, near-silence trimmed from both ends).
 *
 * Gate: InitSoundDx enables the library when given ORVOSOUNDDX_CALLER_CODE. Until then the
 * gated exports refuse at once, with the result given below as "refused", and touch
 * nothing.
 *
 * Threads: the gated exports run one at a time under the library's API lock; a call
 * from another thread waits until the running one has finished (also while a load shows a
 * message box or runs the message handler). The thread that holds the lock may call again,
 * re-entrantly. InitSoundDx, SetCutVoice, ChgSoundSeiteki, SetMessageHandlerDx and
 * GetDeviceStatusDx take no API lock and may run beside any other call (InitSoundDx takes a
 * lock of its own around the device opening). The library's one loop worker thread keeps
 * polling the loops while a gated call waits.
 *
 * Ordinals 1 to 28 never change. 1 to 16 are the library's first export table; the later
 * exports (PlaySoundLoopSeamlessDx 17, SetMessageHandlerDx 18, GetDeviceStatusDx 19; since
 * 1.2.0 LoadSoundFileDx 20, LoadSoundFileWDx 21, LoadSoundMemoryDx 22; since 1.4.0 LoadStreamDx 23,
 * LoadStreamMemoryDx 24, PlayFadeDx 25, GetPositionDx 26, SetPositionDx 27, GetLengthDx 28) were
 * added after them.
 *
 * Results: negative means failure. No exception ever leaves an export (but see
 * SetMessageHandlerDx for a handler that throws).
 * Slots outside 0..999 do nothing and give the export's failure result.
 */
#ifndef ORVOSOUNDDX_H
#define ORVOSOUNDDX_H

/* The exports' calling convention. 32-bit Windows: __stdcall (the callee pops the arguments).
 * 64-bit Windows has one calling convention for every function, so there ORVOSOUNDDX_API
 * stands for nothing and the exports use that one convention. */
#if defined(_WIN64)
#include <windows.h>
#define ORVOSOUNDDX_API
#elif defined(_WIN32)
#include <windows.h>
#define ORVOSOUNDDX_API __stdcall
#else
#include <stddef.h>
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

/* The library's version, the same as the DLL's version resource gives. */
#define ORVOSOUNDDX_VERSION_MAJOR 1
#define ORVOSOUNDDX_VERSION_MINOR 4
#define ORVOSOUNDDX_VERSION_PATCH 1

/* The messages that the library shows, by number (see SetMessageHandlerDx). */
#define ORVOSOUNDDX_MESSAGE_COOPERATIVE_LEVEL_FAILED 1 /* InitSoundDx: cooperative level refused */
#define ORVOSOUNDDX_MESSAGE_NOT_WAVE_FILE 2            /* not a RIFF WAVE file (caption " lol ") */
#define ORVOSOUNDDX_MESSAGE_FMT_CHUNK_NOT_FOUND 3      /* no fmt chunk */
#define ORVOSOUNDDX_MESSAGE_FORMAT_READ_FAILED 4       /* the WAV format could not be read */
#define ORVOSOUNDDX_MESSAGE_LINEAR_PCM_EXPECTED 5      /* the format is not linear PCM */
#define ORVOSOUNDDX_MESSAGE_MONO_REQUIRED 6            /* positional mode: the sound must be mono */
#define ORVOSOUNDDX_MESSAGE_DATA_CHUNK_NOT_FOUND 7     /* no data chunk */
#define ORVOSOUNDDX_MESSAGE_NO_SOUND_BUFFER8 8         /* IDirectSoundBuffer8 not obtained */
#define ORVOSOUNDDX_MESSAGE_NO_3D_BUFFER8 9            /* IDirectSound3DBuffer8 not obtained */
/* Since 1.2.0, from LoadSoundFileDx, LoadSoundFileWDx and LoadSoundMemoryDx only: */
#define ORVOSOUNDDX_MESSAGE_CANNOT_OPEN_FILE 10   /* the file cannot be opened (or the path is not valid) */
#define ORVOSOUNDDX_MESSAGE_FORMAT_NOT_DECODED 11 /* a format the library does not decode */
#define ORVOSOUNDDX_MESSAGE_DATA_DAMAGED 12       /* the sound's data is damaged */
#define ORVOSOUNDDX_MESSAGE_SOUND_TOO_LARGE 13    /* the decoded sound is too large for a buffer */

/* Receives a message instead of its message box: the message number (above), its text and
 * caption as the code page 932 (Shift-JIS) bytes the box would show, NUL-terminated, valid
 * for the call only; context as given to SetMessageHandlerDx. */
typedef void(ORVOSOUNDDX_API *OrvoSoundDxMessageHandler)(void *context, int message, const char *text,
                                                         const char *caption);

#ifdef __cplusplus
extern "C" {
#endif

/* Opens the two output devices on the default playback device, bound to window with
 * exclusive cooperative level, and enables the library when callerCode matches. A null
 * window opens nothing. The devices open once, when a call with a window first allows it: a
 * call with a window after one without opens both; once the first is open, later calls open
 * nothing more, and callers on several threads at once wait for the first and open nothing
 * more either. Not gated, device-opening lock. (Not the API lock: a lock of its own lets
 * one caller at a time open the devices.) */
void ORVOSOUNDDX_API InitSoundDx(HWND window, int callerCode);

/* Loads an uncompressed PCM WAV file into slot in the given mode (0 positional, 1 voice).
 * Returns 0 (S_OK) or E_FAIL (0x80004005); faults in the file are also shown in a message
 * box. A data chunk that claims more bytes than the file holds costs only what the file
 * holds: the rest is silence (a positional sound keeps the claimed length; a voice load
 * trims it as any silence). Like a device's refusal, with E_FAIL and no message: a sound of
 * more than 0x0FFFFFFF bytes, and one whose buffer would leave the process less than 64 MB
 * of free address space (the slot is then empty). Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API LoadSoundDx(const char *path, int slot, int mode);

/* Plays the slot once from its start (restarting it if it plays). Returns 1 when played,
 * 0 for an empty slot or a slot whose mode has no device. Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API PlaySoundDx(int slot);

/* Starts a loop that replays the slot whenever it has stopped, polled every 10 ms by the
 * library's one worker thread (started with the first loop, gone with the last). Returns 1
 * when the loop runs; 0 for a slot outside 0..999, when 1001 loops are all still running,
 * or when the worker is needed and the system cannot create its thread (then nothing
 * changes: the slot's other loops and its stop state are as before). Refused: -1. Gated,
 * API lock. */
int ORVOSOUNDDX_API PlaySoundLoopDx(int slot);

/* Stops the slot; a running loop plays it again at its next poll. Refused: nothing.
 * Gated, API lock. */
void ORVOSOUNDDX_API PlayStopDx(int slot);

/* Ends the slot's loops and stops it; a voice-mode slot above 0 keeps its loops.
 * Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayStopLoopDx(int slot);

/* Ends every loop, stops and releases every slot's sound, and with it all the memory the
 * library held for the sounds. Refused: nothing. Gated, API lock. */
void ORVOSOUNDDX_API PlayClearDx(void);

/* Returns 1 while the slot's sound plays (status exactly playing; for a slot last started by
 * PlaySoundLoopSeamlessDx, exactly playing and looping), else 0.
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

/* Loops the slot without a gap and without a thread: raises the slot's stop flag (its
 * polled loops from PlaySoundLoopDx end at their next poll), then rewinds the sound and plays
 * it with DSBPLAY_LOOPING. Returns 1 when the loop starts, 0 for an empty slot, a slot whose
 * mode has no device, or a slot outside 0..999. It ends like any loop: PlayStopLoopDx (a
 * voice-mode slot above 0 keeps it: PlayStopDx ends it there), PlayStopDx, PlayClearDx, a
 * reload of the slot and unloading the library; PlaySoundDx plays the slot once instead, and
 * PlaySoundLoopDx turns it into a polled loop. PlayGetStatusDx gives 1 while it plays.
 * Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API PlaySoundLoopSeamlessDx(int slot);

/* Sets the function that receives the library's messages instead of the message boxes, and
 * the context passed to it; the two are set together, so a message never reaches the new
 * handler with the old context or the reverse. A null handler brings the boxes back.
 * The handler is called on the thread and at the point where the box would be shown, with
 * the same locks held: during a load (LoadSoundDx, PlaySoundDx on an empty slot) the API
 * lock is held, so gated calls from other threads wait until the handler returns, while the
 * handler itself may call the library again on its thread; in InitSoundDx no lock is held.
 * Results and every other effect of the call that shows the message stay as with the box.
 * Returns nothing. It works before InitSoundDx and may be called from any thread, also while
 * messages are shown on others. Not gated, no lock.
 * The handler must return normally: no C++ throw, no longjmp, no structured exception out of
 * it, and it must not unload the library. If it throws anyway: the 64-bit DLL catches the
 * exception and goes on as after a closed box; in the 32-bit DLL the process ends in
 * std::terminate. A longjmp out of it leaves the API lock held for good on both: other
 * threads' gated calls never return. A structured exception ends the process. */
void ORVOSOUNDDX_API SetMessageHandlerDx(OrvoSoundDxMessageHandler handler, void *context);

/* Returns 1 when the device for slot mode `mode` (0 positional, 1 voice) is open, else 0
 * (also for any other mode). A device whose cooperative level was refused is open and counts.
 * Tells a host that InitSoundDx opened no device (a null window, a failed open), so that
 * loads fail with E_FAIL whatever the file, from a bad file. Not gated, no lock. */
int ORVOSOUNDDX_API GetDeviceStatusDx(int mode);

/* Since 1.2.0. Loads a sound file named by a UTF-8 path (any name the file system holds,
 * whatever the system's ANSI code page) into slot in the given mode, with the slot and mode
 * rules of LoadSoundDx. Reads, judged by content: linear PCM WAV of 8 to 32 bits,
 * WAVE_FORMAT_EXTENSIBLE with the PCM or IEEE-float subformat, IEEE float (32 and 64 bits),
 * MS ADPCM, IMA ADPCM, mu-law and A-law; since 1.3.0 also Ogg Vorbis, Ogg Opus (at 48000
 * Hz) and FLAC, native or in Ogg, of 1 to 8 channels. A sound keeps the rate its file states,
 * 100 to 200000 Hz (another rate fails as a format the device refuses: E_FAIL, no
 * message). Integer PCM and FLAC keep their depth
 * (FLAC in an 8, 16 or 24-bit container); the others become 16-bit PCM, rounded and clipped. Positional mode (0) mixes any channel count down to mono (the
 * mean of the channels); voice mode keeps mono and stereo and folds more channels to stereo.
 * A data chunk shorter than it claims loads the frames the file holds; a compressed stream cut
 * short or corrupt, or a chained Ogg whose links change rate or channels, is refused as
 * damaged (message 12); content of no format it reads (a text file, FLAC or Ogg without its
 * signature) and FLAC deeper than 24 bits are a format not decoded (message 11). Voice mode
 * trims near-silent frames at both ends, at 16-bit scale whatever the depth. Faults are shown
 * as messages 3, 4, 7 to 13. Returns 0 (S_OK) or E_FAIL (0x80004005). Refused: -1. Gated, API
 * lock. */
int ORVOSOUNDDX_API LoadSoundFileDx(const char *utf8Path, int slot, int mode);

/* Since 1.2.0. As LoadSoundFileDx, for a UTF-16 path (wchar_t on Windows). Returns 0 (S_OK)
 * or E_FAIL (0x80004005). Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API LoadSoundFileWDx(const wchar_t *path, int slot, int mode);

/* Since 1.2.0. As LoadSoundFileDx, for a whole file's bytes in memory (data, bytes). The
 * library reads them during the call only: the host may change or free them as soon as it
 * returns. Returns 0 (S_OK) or E_FAIL (0x80004005). Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API LoadSoundMemoryDx(const void *data, size_t bytes, int slot, int mode);

/* Since 1.4.0. Loads a sound file named by a UTF-8 path into slot as a stream: the slot's
 * buffer is a ring of about a second (at most 768 KB), which the library's worker thread
 * refills from the file as it plays, so the call returns once the first second is decoded and
 * memory stays the same whatever the sound's length; the file stays open while the slot
 * holds the stream. Reads every format LoadSoundFileDx reads, with its channel rules, results
 * and messages (a fault past the first second ends the sound there); voice mode does not trim
 * a stream. Every slot export works on a stream slot as on a loaded one, judged by what is
 * heard: PlaySoundDx plays it once from the start, PlayGetStatusDx gives 1 while it plays
 * (also while it loops) and 0 once its last frame has been heard, PlayStopDx, PlayStopLoopDx,
 * pan, volume, pitch, PlayClearDx, a reload and unloading as ever; PlaySoundLoopSeamlessDx
 * loops it without a gap (from the end, or the loop end, into the start, or the loop start),
 * PlaySoundLoopDx plays it again from the start after each end. Loop points: the tags
 * LOOPSTART with LOOPLENGTH or LOOPEND (in samples) or a WAV sampler chunk's first loop make
 * PlaySoundLoopSeamlessDx play from the start through the loop end once, then the region
 * for ever; points outside the sound, or crossing, are ignored. A refill that falls behind
 * plays silence. Returns 0 (S_OK) or E_FAIL (0x80004005). Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API LoadStreamDx(const char *utf8Path, int slot, int mode);

/* Since 1.4.0. As LoadStreamDx, for a whole file's bytes in memory (data, bytes): the library
 * keeps its own copy of them for the stream's life, so the host may change or free them as
 * soon as the call returns. Returns 0 (S_OK) or E_FAIL (0x80004005). Refused: -1. Gated, API
 * lock. */
int ORVOSOUNDDX_API LoadStreamMemoryDx(const void *data, size_t bytes, int slot, int mode);

/* Since 1.4.0. Glides the slot's volume from where it stands to volume (hundredths of a dB,
 * as PlayVolumeDx; clamped to -10000..0) over milliseconds, evenly in amplitude, stepped
 * every 10 ms (as often as the system's timer wakes the library's one worker thread, each step
 * at the level of its own moment); 0 ms sets the volume at once. With
 * stopAtEnd non-zero the slot stops when the fade ends, its loops ended as PlayStopLoopDx
 * ends them (in either mode, a voice-mode slot above 0 too). PlayVolumeDx, a new
 * PlayFadeDx, any load of the slot and PlayClearDx end a running fade where it stands;
 * PlayStopDx and PlayStopLoopDx leave it running. Returns 1 when the fade starts (or, for 0
 * ms, is done); 0 for an empty slot, a slot outside 0..999, or when the worker is needed and
 * the system cannot create its thread (then nothing changes). Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API PlayFadeDx(int slot, LONG volume, DWORD milliseconds, int stopAtEnd);

/* Since 1.4.0. Returns the milliseconds from the start of the slot's sound (as loaded, after
 * voice trimming) to the sample the device plays now, in the sound's own time: PlayPitchDx
 * changes how fast it moves, not its scale. For a loop, the position in the current pass; a
 * stopped slot keeps its position (after a pass that ran to its end, 0). It is DirectSound's
 * play cursor, the sample that a change made now first affects; the output's own buffering,
 * which DirectSound does not report, comes on top. A stream slot (and a slot whose loop
 * points play) tells it in the whole sound, not in its ring. -1 for an empty slot, a slot
 * outside 0..999, or when the device cannot tell.
 * Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API GetPositionDx(int slot);

/* Since 1.4.0. Moves the slot so that the next sample played is the first at or after
 * milliseconds into its sound (the sound's own time, as GetPositionDx), clamped to the
 * sound's last sample; a playing slot goes on from there, a stopped one starts there with
 * its next PlaySoundLoopDx or loop pass (PlaySoundDx always starts from the beginning). A
 * stream seeks its decoder and refills its ring from there.
 * Returns 1; 0 for an empty slot or a slot outside 0..999. Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API SetPositionDx(int slot, DWORD milliseconds);

/* Since 1.4.0. Returns the length of the slot's sound as loaded (after voice trimming), in
 * milliseconds of its own time, rounded down; -1 for an empty slot or a slot outside 0..999,
 * and for a stream whose file does not state its length until it has played to its end.
 * Refused: -1. Gated, API lock. */
int ORVOSOUNDDX_API GetLengthDx(int slot);

#ifdef __cplusplus
}
#endif

/* Function-pointer types of the exports, for a host that finds them with GetProcAddress:
 * PFN_<name> is a pointer to the export <name>. ORVOSOUNDDX_GET_PROC(module, name) looks
 * <name> up and gives it with its type; it casts through void (*)(void), which compilers take
 * for "any function", so that -Wcast-function-type has no cast to warn about. */
typedef void(ORVOSOUNDDX_API *PFN_InitSoundDx)(HWND window, int callerCode);
typedef int(ORVOSOUNDDX_API *PFN_LoadSoundDx)(const char *path, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_PlaySoundDx)(int slot);
typedef int(ORVOSOUNDDX_API *PFN_PlaySoundLoopDx)(int slot);
typedef void(ORVOSOUNDDX_API *PFN_PlayStopDx)(int slot);
typedef void(ORVOSOUNDDX_API *PFN_PlayStopLoopDx)(int slot);
typedef void(ORVOSOUNDDX_API *PFN_PlayClearDx)(void);
typedef int(ORVOSOUNDDX_API *PFN_PlayGetStatusDx)(int slot);
typedef void(ORVOSOUNDDX_API *PFN_PlayPanDx)(int slot, LONG pan);
typedef void(ORVOSOUNDDX_API *PFN_PlayVolumeDx)(int slot, LONG volume);
typedef void(ORVOSOUNDDX_API *PFN_PlayPitchDx)(int slot, DWORD frequency);
typedef void(ORVOSOUNDDX_API *PFN_ChgSoundSeiteki)(void);
typedef void(ORVOSOUNDDX_API *PFN_SetCutVoice)(int threshold);
typedef int(ORVOSOUNDDX_API *PFN_PlaySoundLoopSeamlessDx)(int slot);
typedef void(ORVOSOUNDDX_API *PFN_SetMessageHandlerDx)(OrvoSoundDxMessageHandler handler, void *context);
typedef int(ORVOSOUNDDX_API *PFN_GetDeviceStatusDx)(int mode);
typedef int(ORVOSOUNDDX_API *PFN_LoadSoundFileDx)(const char *utf8Path, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_LoadSoundFileWDx)(const wchar_t *path, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_LoadSoundMemoryDx)(const void *data, size_t bytes, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_LoadStreamDx)(const char *utf8Path, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_LoadStreamMemoryDx)(const void *data, size_t bytes, int slot, int mode);
typedef int(ORVOSOUNDDX_API *PFN_PlayFadeDx)(int slot, LONG volume, DWORD milliseconds, int stopAtEnd);
typedef int(ORVOSOUNDDX_API *PFN_GetPositionDx)(int slot);
typedef int(ORVOSOUNDDX_API *PFN_SetPositionDx)(int slot, DWORD milliseconds);
typedef int(ORVOSOUNDDX_API *PFN_GetLengthDx)(int slot);
#if defined(_WIN32)
#define ORVOSOUNDDX_GET_PROC(module, name) ((PFN_##name)(void (*)(void))GetProcAddress((module), #name))
#endif

/* The exported stub class: no data, no behaviour; ordinals 14 to 16 are its default
 * constructor, destructor and copy assignment, exported under their MSVC names with the
 * MSVC member-call convention: in the 32-bit DLL ??0COrvoSoundDx@@QAE@XZ,
 * ??1COrvoSoundDx@@QAE@XZ and ??4COrvoSoundDx@@QAEAAV0@ABV0@@Z (__thiscall: this in ECX),
 * in the 64-bit DLL ??0COrvoSoundDx@@QEAA@XZ, ??1COrvoSoundDx@@QEAA@XZ and
 * ??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z (x64's one convention: this as the first argument).
 * A compiler with the MSVC ABI links them from OrvoSoundDx.lib through the first declaration.
 * GNU C++ (MinGW g++, clang for a MinGW target) mangles member names its own way, so for it the
 * class's members call the three exports through functions that carry the MSVC names as
 * assembler names (and __thiscall on x86); such a host links them from libOrvoSoundDx.dll.a
 * (or OrvoSoundDx.lib) like the functions above. */
#if defined(__cplusplus) && defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
class __declspec(dllimport) COrvoSoundDx {
public:
    COrvoSoundDx();
    ~COrvoSoundDx();
    COrvoSoundDx &operator=(const COrvoSoundDx &other);
};
#elif defined(__cplusplus) && defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__)) && defined(_WIN32)
#if defined(_WIN64)
#define ORVOSOUNDDX_MEMBER_NAME(x86, x64) __asm__(x64)
#define ORVOSOUNDDX_MEMBER_CALL
#else
#define ORVOSOUNDDX_MEMBER_NAME(x86, x64) __asm__(x86)
#define ORVOSOUNDDX_MEMBER_CALL __attribute__((thiscall))
#endif
class COrvoSoundDx {
public:
    COrvoSoundDx() { Construct(this); }
#if __cplusplus >= 201103L
    COrvoSoundDx(const COrvoSoundDx &) = default; /* copies nothing, as in an MSVC host */
#endif
    ~COrvoSoundDx() { Destruct(this); }
    COrvoSoundDx &operator=(const COrvoSoundDx &other) { return *Assign(this, &other); }

private:
    /* The inner quotes let the assembler take the ? and @ of the MSVC names. */
    static COrvoSoundDx *ORVOSOUNDDX_MEMBER_CALL Construct(COrvoSoundDx *self)
        ORVOSOUNDDX_MEMBER_NAME("\"??0COrvoSoundDx@@QAE@XZ\"", "\"??0COrvoSoundDx@@QEAA@XZ\"");
    static void ORVOSOUNDDX_MEMBER_CALL Destruct(COrvoSoundDx *self)
        ORVOSOUNDDX_MEMBER_NAME("\"??1COrvoSoundDx@@QAE@XZ\"", "\"??1COrvoSoundDx@@QEAA@XZ\"");
    static COrvoSoundDx *ORVOSOUNDDX_MEMBER_CALL Assign(COrvoSoundDx *self, const COrvoSoundDx *other)
        ORVOSOUNDDX_MEMBER_NAME("\"??4COrvoSoundDx@@QAEAAV0@ABV0@@Z\"", "\"??4COrvoSoundDx@@QEAAAEAV0@AEBV0@@Z\"");
};
#undef ORVOSOUNDDX_MEMBER_NAME
#undef ORVOSOUNDDX_MEMBER_CALL
#endif

#endif /* ORVOSOUNDDX_H */
