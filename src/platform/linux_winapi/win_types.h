// The Win32 scalar types, result codes and GUIDs that the library uses, for the native build.
// Sizes match 32-bit Windows wherever a value crosses the library's boundary.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Fixed at 32 bits, because a plain long has 64 bits on 64-bit Linux.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef unsigned int UINT;
// Signed on purpose: the top bit marks a failure, and SUCCEEDED and FAILED test nothing but the
// sign.
typedef int32_t HRESULT;
typedef uint32_t FOURCC;
typedef UINT MMRESULT;
typedef float D3DVALUE;
// Follows the width of the build's pointers, unlike DWORD, so a value of this type may not fit a
// DWORD in a 64-bit build.
typedef size_t SIZE_T;
typedef void *HWND;
typedef void *HANDLE;
typedef void *LPVOID;
typedef DWORD *LPDWORD;
typedef LONG *LPLONG;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef char *HPSTR;

#define WINAPI
#define STDMETHODCALLTYPE

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

#define S_OK ((HRESULT)0)
#define DS_OK S_OK
#define E_FAIL ((HRESULT)0x80004005)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define DSERR_INVALIDCALL ((HRESULT)0x88780032)
#define DSERR_BUFFERLOST ((HRESULT)0x88780096)
// Any value of zero or more is a success, not just S_OK. E_FAIL, 0x80004005, is negative as a
// 32-bit signed number and so counts as a failure.
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// The fields add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
typedef GUID IID;
// The REF types are C++ references and always name a GUID; LPCGUID is a pointer and can be null.
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const GUID *LPCGUID;

inline bool operator==(const GUID &a, const GUID &b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i)
        if (a.Data4[i] != b.Data4[i]) return false;
    return true;
}
inline bool operator!=(const GUID &a, const GUID &b) { return !(a == b); }

// GUIDs of the published DirectSound interfaces and 3D algorithms.
static constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
static constexpr GUID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// This id and the two 3D interface ids differ only in the last byte of Data1 (85 here, 86 for the
// 3D buffer, 84 for the listener), so a comparison must include Data1.
static constexpr GUID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
static constexpr GUID IID_IDirectSoundBuffer8 = {
    0x6825A449, 0x7524, 0x4D82, {0x92, 0x0F, 0x50, 0xE3, 0x6A, 0xB3, 0xAB, 0x1E}};
static constexpr GUID IID_IDirectSound3DBuffer = {
    0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
static constexpr GUID IID_IDirectSound3DListener = {
    0x279AFA84, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Equal to GUID_NULL, so operator== can't tell the two apart.
static constexpr GUID DS3DALG_DEFAULT = GUID_NULL;
static constexpr GUID DS3DALG_HRTF_FULL = {
    0xC2413340, 0x1C1B, 0x11D2, {0x94, 0xF5, 0x00, 0xC0, 0x4F, 0xC2, 0x8A, 0xCA}};
