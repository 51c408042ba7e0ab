// The real OrvoSoundDx.dll as a host that binds at run time sees it: every export by name
// and by ordinal, the stub class's members under the MSVC member-call convention, the gate
// before InitSoundDx, InitSoundDx on Wine's DirectSound (both devices, and a refused
// cooperative level with its message), and unload followed by a reload.
#include "wine_test.h"

#include <dsound.h>

#include "OrvoSoundDx.h"
#include "engine/messages.h"
#include "orvo_export_list.h"

namespace {

const char kDll[] = "OrvoSoundDx.dll";
const int kFail = static_cast<int>(0x80004005); // E_FAIL
const char kMissing[] = "no-such-file.wav";

// The export table in ordinal order, as the module-definition file gives it.
#define ORVO_FUNCTION_NAME(ordinal, name) #name,
#define ORVO_MEMBER_NAME(ordinal, name) name,
#define ORVO_ORDINAL(ordinal, name) ordinal,
const char *const kExports[] = {ORVO_EXPORT_LIST(ORVO_FUNCTION_NAME, ORVO_MEMBER_NAME)};
const int kOrdinals[] = {ORVO_EXPORT_LIST(ORVO_ORDINAL, ORVO_ORDINAL)};
const int kExportCount = sizeof kExports / sizeof kExports[0];

template <typename Fn> Fn Get(HMODULE dll, const char *name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

// What the library gets from DirectSound, seen through its import of DirectSoundCreate8.
struct DeviceWatch {
    void *realCreate;
    int created;      // devices handed to the library
    bool refuseLevel; // their SetCooperativeLevel fails
} g_watch;

void *g_refusingTable[12]; // IDirectSound8's function table with SetCooperativeLevel refused

HRESULT STDMETHODCALLTYPE RefuseLevel(IDirectSound8 *, HWND, DWORD) { return DSERR_INVALIDPARAM; }

HRESULT WINAPI WatchedCreate(LPCGUID guid, LPDIRECTSOUND8 *device, LPUNKNOWN outer) {
    HRESULT hr = reinterpret_cast<decltype(&DirectSoundCreate8)>(g_watch.realCreate)(guid, device, outer);
    if (FAILED(hr)) return hr;
    ++g_watch.created;
    if (g_watch.refuseLevel) {
        // Entry 6 is SetCooperativeLevel; every other call still reaches Wine's device.
        void ***object = reinterpret_cast<void ***>(*device);
        std::memcpy(g_refusingTable, *object, sizeof g_refusingTable);
        g_refusingTable[6] = reinterpret_cast<void *>(&RefuseLevel);
        *object = g_refusingTable;
    }
    return hr;
}

struct MemberCall {
    void *result;
    long stackLeft; // bytes the call left on the stack; 0 when the callee popped its argument
};

// Calls fn the way an MSVC-built host calls a member function.
#if defined(_WIN64)
// x64: `this` and the argument as the first two arguments, the caller cleaning up, as for any
// function; nothing can be left on the stack.
MemberCall CallMember(void *fn, void *self, const void *arg, bool withArg) {
    void *result;
    if (withArg)
        result = reinterpret_cast<void *(*)(void *, const void *)>(fn)(self, arg);
    else
        result = reinterpret_cast<void *(*)(void *)>(fn)(self);
    return {result, 0};
}
#else
// x86: this in ECX, the one argument (if any) pushed, the callee cleaning up. The stack
// pointer is restored whatever the callee did, so a wrong convention shows up as stackLeft
// instead of a crash.
MemberCall CallMember(void *fn, void *self, const void *arg, bool withArg) {
    void *result;
    long left;
    void *ecx = self;
    if (withArg) {
        asm volatile("movl %%esp, %%esi\n\t"
                     "pushl %[arg]\n\t"
                     "call *%[fn]\n\t"
                     "subl %%esp, %%esi\n\t"
                     "addl %%esi, %%esp"
                     : "=a"(result), "=&S"(left), "+c"(ecx)
                     : [fn] "b"(fn), [arg] "D"(arg)
                     : "edx", "memory", "cc");
    } else {
        asm volatile("movl %%esp, %%esi\n\t"
                     "call *%[fn]\n\t"
                     "subl %%esp, %%esi\n\t"
                     "addl %%esi, %%esp"
                     : "=a"(result), "=&S"(left), "+c"(ecx)
                     : [fn] "b"(fn)
                     : "edx", "memory", "cc");
    }
    return {result, left};
}
#endif

void CheckExportTable(HMODULE dll) {
    int next = 1; // ordinals the table leaves free hold nothing
    for (int i = 0; i < kExportCount; ++i) {
        for (; next < kOrdinals[i]; ++next)
            if (!CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(next)) == nullptr)) std::printf("  ordinal %d\n", next);
        FARPROC byName = GetProcAddress(dll, kExports[i]);
        FARPROC byOrdinal = GetProcAddress(dll, MAKEINTRESOURCEA(kOrdinals[i]));
        if (!CHECK(byName && byName == byOrdinal)) std::printf("  export %d: %s\n", kOrdinals[i], kExports[i]);
        next = kOrdinals[i] + 1;
    }
    CHECK(GetProcAddress(dll, MAKEINTRESOURCEA(next)) == nullptr);
}

void CheckStubClass(HMODULE dll) {
    void *construct = reinterpret_cast<void *>(GetProcAddress(dll, kExports[13]));
    void *destruct = reinterpret_cast<void *>(GetProcAddress(dll, kExports[14]));
    void *assign = reinterpret_cast<void *>(GetProcAddress(dll, kExports[15]));
    if (!CHECK(construct && destruct && assign)) return;
    alignas(4) char object[4], other[4];

    MemberCall c = CallMember(construct, object, nullptr, false);
    CHECK(c.result == object);
    CHECK_EQ(c.stackLeft, 0);
    MemberCall a = CallMember(assign, object, other, true);
    CHECK(a.result == object);
    CHECK_EQ(a.stackLeft, 0);
    MemberCall d = CallMember(destruct, object, nullptr, false);
    CHECK_EQ(d.stackLeft, 0);
}

// One load of the library: refusals, then InitSoundDx with a real window and the code.
void CheckSession(HMODULE dll, HWND window, orvo_test::BoxCatcher &boxes, bool refuseLevel) {
    auto init = Get<decltype(&InitSoundDx)>(dll, "InitSoundDx");
    auto load = Get<decltype(&LoadSoundDx)>(dll, "LoadSoundDx");
    auto play = Get<decltype(&PlaySoundDx)>(dll, "PlaySoundDx");
    auto loop = Get<decltype(&PlaySoundLoopDx)>(dll, "PlaySoundLoopDx");
    auto status = Get<decltype(&PlayGetStatusDx)>(dll, "PlayGetStatusDx");
    auto seamless = Get<decltype(&PlaySoundLoopSeamlessDx)>(dll, "PlaySoundLoopSeamlessDx");
    auto device = Get<decltype(&GetDeviceStatusDx)>(dll, "GetDeviceStatusDx");
    auto loadUtf8 = Get<decltype(&LoadSoundFileDx)>(dll, "LoadSoundFileDx");
    auto loadWide = Get<decltype(&LoadSoundFileWDx)>(dll, "LoadSoundFileWDx");
    auto loadMemory = Get<decltype(&LoadSoundMemoryDx)>(dll, "LoadSoundMemoryDx");
    auto loadStream = Get<decltype(&LoadStreamDx)>(dll, "LoadStreamDx");
    auto loadStreamMemory = Get<decltype(&LoadStreamMemoryDx)>(dll, "LoadStreamMemoryDx");
    auto fade = Get<decltype(&PlayFadeDx)>(dll, "PlayFadeDx");
    auto getPosition = Get<decltype(&GetPositionDx)>(dll, "GetPositionDx");
    auto setPosition = Get<decltype(&SetPositionDx)>(dll, "SetPositionDx");
    auto length = Get<decltype(&GetLengthDx)>(dll, "GetLengthDx");
    if (!CHECK(init && load && play && loop && status && seamless && device && loadUtf8 && loadWide && loadMemory &&
               loadStream && loadStreamMemory && fade && getPosition && setPosition && length))
        return;
    // The three later loaders at their ordinals.
    CHECK(reinterpret_cast<void *>(loadUtf8) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(20))));
    CHECK(reinterpret_cast<void *>(loadWide) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(21))));
    CHECK(reinterpret_cast<void *>(loadMemory) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(22))));
    // The stream loaders.
    CHECK(reinterpret_cast<void *>(loadStream) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(23))));
    CHECK(reinterpret_cast<void *>(loadStreamMemory) ==
          reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(24))));
    // Fades, positions and lengths at theirs.
    CHECK(reinterpret_cast<void *>(fade) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(25))));
    CHECK(reinterpret_cast<void *>(getPosition) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(26))));
    CHECK(reinterpret_cast<void *>(setPosition) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(27))));
    CHECK(reinterpret_cast<void *>(length) == reinterpret_cast<void *>(GetProcAddress(dll, MAKEINTRESOURCEA(28))));
    g_watch = {
        orvo_test::PatchImport(dll, "dsound.dll", "DirectSoundCreate8", reinterpret_cast<void *>(&WatchedCreate)), 0,
        refuseLevel};
    if (!CHECK(g_watch.realCreate)) return;

    // Refused before any InitSoundDx (code 0 here), and after one with a wrong code.
    for (int code : {0, ORVOSOUNDDX_CALLER_CODE + 1}) {
        if (code) init(nullptr, code);
        CHECK_EQ(load(kMissing, 0, 0), -1);
        CHECK_EQ(loadUtf8(kMissing, 0, 0), -1);
        CHECK_EQ(loadWide(L"no-such-file.wav", 0, 0), -1);
        CHECK_EQ(loadMemory(kMissing, sizeof kMissing, 0, 0), -1);
        CHECK_EQ(loadStream(kMissing, 0, 0), -1);
        CHECK_EQ(loadStreamMemory(kMissing, sizeof kMissing, 0, 0), -1);
        CHECK_EQ(play(0), -1);
        CHECK_EQ(loop(0), -1);
        CHECK_EQ(seamless(0), -1);
        CHECK_EQ(status(0), 0);
        CHECK_EQ(fade(0, -10000, 100, 1), -1);
        CHECK_EQ(getPosition(0), -1);
        CHECK_EQ(setPosition(0, 10), -1);
        CHECK_EQ(length(0), -1);
        // No window so far, so no device, whatever the gate says.
        CHECK_EQ(device(0), 0);
        CHECK_EQ(device(1), 0);
    }

    size_t before = boxes.Count();
    init(window, ORVOSOUNDDX_CALLER_CODE);
    if (!refuseLevel) {
        // Both devices open on Wine's DirectSound, without a message.
        CHECK_EQ(g_watch.created, 2);
        CHECK_EQ(boxes.Count(), before);
    } else {
        // Device 0's refused level is shown once; device 1 is never opened, not even later.
        CHECK_EQ(g_watch.created, 1);
        std::vector<orvo_test::Box> seen = boxes.Boxes();
        if (CHECK_EQ(seen.size(), before + 1)) {
            CHECK(seen.back().caption.empty());
            CHECK(seen.back().text == orvo::messages::kCooperativeLevelFailed);
            CHECK(seen.back().wtext == L"協調レベル設定失敗");
        }
        init(window, ORVOSOUNDDX_CALLER_CODE);
        CHECK_EQ(g_watch.created, 1);
        CHECK_EQ(boxes.Count(), before + 1);
    }
    // A device whose cooperative level was refused is in the table and counts.
    CHECK_EQ(device(0), 1);
    CHECK_EQ(device(1), refuseLevel ? 0 : 1);
    CHECK_EQ(device(2), 0);
    CHECK_EQ(device(-1), 0);
    // Enabled either way: the load gets past the gate and fails on the file.
    CHECK_EQ(load(kMissing, 0, 0), kFail);
    CHECK_EQ(load(kMissing, 1, 1), kFail);
    CHECK_EQ(status(0), 0);
    // Past the gate, on an empty slot.
    CHECK_EQ(fade(0, -10000, 100, 1), 0);
    CHECK_EQ(getPosition(0), -1);
    CHECK_EQ(setPosition(0, 10), 0);
    CHECK_EQ(length(0), -1);
    // The later loaders get past the gate too, and say that the file cannot be opened.
    const size_t shown = boxes.Count();
    CHECK_EQ(loadUtf8(kMissing, 0, 0), kFail);
    CHECK_EQ(loadWide(L"no-such-file.wav", 1, 1), kFail);
    CHECK_EQ(boxes.Count(), shown + 2);
    CHECK(boxes.Boxes().back().text == orvo::messages::kCannotOpenFile);
}

} // namespace

int main() {
    orvo_test::BoxCatcher boxes;
    CHECK(boxes.Install());
    HWND window = orvo_test::HiddenWindow();
    CHECK(window);

    // The second round, which also refuses the cooperative level, proves that unloading
    // left nothing behind that a reload trips on.
    for (int round = 0; round < 2; ++round) {
        HMODULE dll = LoadLibraryA(kDll);
        if (!CHECK(dll)) break;
        CheckExportTable(dll);
        CheckStubClass(dll);
        CheckSession(dll, window, boxes, round == 1);
        CHECK(FreeLibrary(dll));
        CHECK(GetModuleHandleA(kDll) == nullptr);
    }
    // The refused cooperative level once, and the later loaders' two "cannot open" messages
    // in each round.
    CHECK_EQ(boxes.Count(), 5u);
    DestroyWindow(window);
    return orvo_test::Finish();
}
