// Support for the Windows test programs that run under Wine (tests/wine/CMakeLists.txt
// builds and registers them): checks with a closing tally, waiting on a condition, the
// captured sound output, patching a module's import, a hidden window for InitSoundDx, and a
// catcher that reads and closes message boxes. Header only, C++17.
#ifndef ORVO_WINE_TEST_H
#define ORVO_WINE_TEST_H

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "common/hidden_window.h"

namespace orvo_test {

// Unbuffered, so a test killed by its timeout still shows what it printed.
inline const bool kUnbufferedStdout = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;

inline int &Passed() {
    static int n = 0;
    return n;
}
inline int &Failed() {
    static int n = 0;
    return n;
}

inline bool Check(bool ok, const char *expr, const char *file, int line) {
    if (ok) {
        ++Passed();
    } else {
        ++Failed();
        std::printf("FAILED %s:%d: %s\n", file, line, expr);
        std::fflush(stdout);
    }
    return ok;
}

template <typename A, typename B>
bool CheckEq(const A &a, const B &b, const char *ea, const char *eb, const char *file, int line) {
    if (a == b) return Check(true, ea, file, line);
    // In hex at the values' width: 32 bits, or 64 for the sizes (and anything else that wide)
    // of the 64-bit build, printed whole.
    const bool wide = sizeof(A) > 4 || sizeof(B) > 4;
    std::printf("FAILED %s:%d: %s == %s (0x%0*llx vs 0x%0*llx)\n", file, line, ea, eb, wide ? 16 : 8,
                sizeof(A) > 4 ? static_cast<unsigned long long>(a) : static_cast<uint32_t>(a), wide ? 16 : 8,
                sizeof(B) > 4 ? static_cast<unsigned long long>(b) : static_cast<uint32_t>(b));
    ++Failed();
    std::fflush(stdout);
    return false;
}

// One value of a failed comparison as text: integers in decimal and hex, floating-point values
// with their significant digits, pointers as addresses.
template <typename T> std::string ValueText(const T &value) {
    char text[64];
    if constexpr (std::is_floating_point_v<T>) {
        std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        const long long number = static_cast<long long>(value);
        std::snprintf(text, sizeof text, "%lld (0x%llx)", number, static_cast<unsigned long long>(number));
    } else if constexpr (std::is_pointer_v<T>) {
        std::snprintf(text, sizeof text, "%p", static_cast<const void *>(value));
    } else {
        std::snprintf(text, sizeof text, "(a value)");
    }
    return text;
}

// An ordering check (<, <=, >, >=): a failure prints the expression and both values.
template <typename A, typename B, typename Holds>
bool CheckOrder(const A &a, const B &b, Holds holds, const char *expr, const char *file, int line) {
    if (holds(a, b)) return Check(true, expr, file, line);
    std::printf("FAILED %s:%d: %s (%s vs %s)\n", file, line, expr, ValueText(a).c_str(), ValueText(b).c_str());
    ++Failed();
    std::fflush(stdout);
    return false;
}

// Prints the tally; main returns this, so any failed check fails the test.
inline int Finish() {
    std::printf("%d passed, %d failed\n", Passed(), Failed());
    return Failed() == 0 ? 0 : 1;
}

// Polls cond every millisecond until it holds or timeoutMs has passed; true when it held.
template <typename Cond> bool WaitUntil(Cond cond, DWORD timeoutMs = 10000) {
    const DWORD start = GetTickCount();
    while (!cond()) {
        if (GetTickCount() - start > timeoutMs) return false;
        Sleep(1);
    }
    return true;
}

// The mixed output captured into ORVO_CAPTURE so far: interleaved 32-bit float stereo at
// Wine's output rate (48000 Hz here), produced faster than real time, so judge it by its
// content. Wine runs all DirectSound objects of a process on the default output through one
// stream, so this is the mix of everything played since that stream opened (a stream that
// opens later, after every object was released, starts the file again). The last part is
// written when the stream closes: read it after releasing every DirectSound object.
inline std::vector<float> ReadCapture() {
    std::vector<float> samples;
    const char *path = std::getenv("ORVO_CAPTURE");
    if (!path) return samples;
    if (FILE *f = std::fopen(path, "rb")) {
        float chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, sizeof(float), 4096, f)) > 0) samples.insert(samples.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return samples;
}

// Points module's import of dll!function (imported by name) at replacement, so a test can
// watch or steer what the library asks of the system. Returns the previous address, which
// the replacement calls on, or nullptr when module has no such import.
inline void *PatchImport(HMODULE module, const char *dll, const char *function, void *replacement) {
    auto *base = reinterpret_cast<BYTE *>(module);
    auto *nt = reinterpret_cast<IMAGE_NT_HEADERS *>(base + reinterpret_cast<IMAGE_DOS_HEADER *>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress) return nullptr;
    for (auto *desc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress); desc->Name; ++desc) {
        if (lstrcmpiA(reinterpret_cast<char *>(base + desc->Name), dll) != 0) continue;
        auto *names = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + desc->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto *entry = reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char *>(entry->Name), function) != 0) continue;
            void **slot = reinterpret_cast<void **>(&slots->u1.Function);
            DWORD protection;
            if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return nullptr;
            void *previous = *slot;
            *slot = replacement;
            VirtualProtect(slot, sizeof *slot, protection, &protection);
            return previous;
        }
    }
    return nullptr;
}

// Runs this test program again with one argument and gives its exit code; -1 when it could
// not be started or did not end within the bound.
inline long RunSelf(const char *argument, DWORD timeoutMs) {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string command = std::string("\"") + self + "\" " + argument;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child))
        return -1;
    long result = -1;
    DWORD code = 0;
    if (WaitForSingleObject(child.hProcess, timeoutMs) == WAIT_OBJECT_0 && GetExitCodeProcess(child.hProcess, &code))
        result = static_cast<long>(code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    return result;
}

// A top-level window that is never shown, owned by the calling thread.
using orvo::HiddenWindow;

// One message box as it appeared: caption and text as the ANSI bytes the box holds (the
// library's own bytes under code page 932) and as Unicode.
struct Box {
    std::string caption, text;
    std::wstring wcaption, wtext;
};

// Reads and closes every message box that this process shows on the threads that called
// Install(). Wine runs all processes of a prefix on one desktop, so a box of another test
// program may be reported too; those are left alone.
class BoxCatcher {
public:
    BoxCatcher() { InitializeCriticalSection(&lock_); }
    ~BoxCatcher() {
        for (HHOOK h : hooks_) UnhookWindowsHookEx(h);
        DeleteCriticalSection(&lock_);
    }
    BoxCatcher(const BoxCatcher &) = delete;
    BoxCatcher &operator=(const BoxCatcher &) = delete;

    // Watches the calling thread; call it on every thread that may show a box.
    bool Install() {
        HHOOK h = SetWindowsHookExA(WH_CBT, &BoxCatcher::Hook, nullptr, GetCurrentThreadId());
        if (!h) return false;
        EnterCriticalSection(&lock_);
        Instance() = this;
        hooks_.push_back(h);
        LeaveCriticalSection(&lock_);
        return true;
    }

    std::vector<Box> Boxes() {
        EnterCriticalSection(&lock_);
        std::vector<Box> copy = boxes_;
        LeaveCriticalSection(&lock_);
        return copy;
    }
    size_t Count() { return Boxes().size(); }

private:
    static BoxCatcher *&Instance() {
        static BoxCatcher *p = nullptr;
        return p;
    }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE) {
            HWND box = reinterpret_cast<HWND>(wParam);
            char cls[16] = {};
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            GetClassNameA(box, cls, sizeof cls);
            if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" && Instance()) Instance()->Take(box);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Take(HWND box) {
        // A box that another program's box deactivates is activated again before it closes:
        // each box counts once.
        EnterCriticalSection(&lock_);
        const bool seen = std::find(taken_.begin(), taken_.end(), box) != taken_.end();
        if (!seen) taken_.push_back(box);
        LeaveCriticalSection(&lock_);
        if (seen) return;
        Box b;
        char text[1024];
        wchar_t wtext[1024];
        text[GetWindowTextA(box, text, sizeof text)] = 0;
        b.caption = text;
        wtext[GetWindowTextW(box, wtext, 1024)] = 0;
        b.wcaption = wtext;
        // 0xFFFF is the id of a message box's static text.
        b.text.assign(text, GetDlgItemTextA(box, 0xFFFF, text, sizeof text));
        b.wtext.assign(wtext, GetDlgItemTextW(box, 0xFFFF, wtext, 1024));
        EnterCriticalSection(&lock_);
        boxes_.push_back(b);
        LeaveCriticalSection(&lock_);
        PostMessageA(box, WM_COMMAND, IDOK, 0);
    }

    CRITICAL_SECTION lock_;
    std::vector<HHOOK> hooks_;
    std::vector<Box> boxes_;
    std::vector<HWND> taken_;
};

} // namespace orvo_test

#define CHECK(expr) ::orvo_test::Check(static_cast<bool>(expr), #expr, __FILE__, __LINE__)
// For integers (results, HRESULTs): a failure prints both values.
#define CHECK_EQ(a, b) ::orvo_test::CheckEq((a), (b), #a, #b, __FILE__, __LINE__)
// Orderings of numbers of any kind: a failure prints both values.
#define ORVO_CHECK_ORDER(a, op, b)                                                                                     \
    ::orvo_test::CheckOrder((a), (b), [](const auto &x, const auto &y) { return x op y; }, #a " " #op " " #b,          \
                            __FILE__, __LINE__)
#define CHECK_LT(a, b) ORVO_CHECK_ORDER(a, <, b)
#define CHECK_LE(a, b) ORVO_CHECK_ORDER(a, <=, b)
#define CHECK_GT(a, b) ORVO_CHECK_ORDER(a, >, b)
#define CHECK_GE(a, b) ORVO_CHECK_ORDER(a, >=, b)

#endif // ORVO_WINE_TEST_H
