// Support for the Windows test programs that run under Wine: checks with a closing tally, a
// hidden window for InitSoundDx, a catcher for the library's message boxes, and waiting on a
// condition. Header only, C++17.
#ifndef ORVO_WINE_TEST_H
#define ORVO_WINE_TEST_H

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orvo_test {

// Unbuffered, so a test killed by its timeout still shows what it printed.
inline const bool kUnbufferedStdout = std::setvbuf(stdout, nullptr, _IONBF, 0) == 0;

inline int &Passed() { static int n = 0; return n; }
inline int &Failed() { static int n = 0; return n; }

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
    // Every value checked this way is 32 bits wide.
    std::printf("FAILED %s:%d: %s == %s (0x%08lx vs 0x%08lx)\n", file, line, ea, eb,
                static_cast<unsigned long>(a), static_cast<unsigned long>(b));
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

// A top-level window that is never shown, owned by the calling thread.
inline HWND HiddenWindow() {
    static ATOM cls = [] {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "OrvoTestHidden";
        return RegisterClassA(&wc);
    }();
    if (!cls) return nullptr;
    return CreateWindowExA(0, "OrvoTestHidden", "orvo test", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64,
                           nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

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
    static BoxCatcher *&Instance() { static BoxCatcher *p = nullptr; return p; }

    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE) {
            HWND box = reinterpret_cast<HWND>(wParam);
            char cls[16] = {};
            DWORD pid = 0;
            GetWindowThreadProcessId(box, &pid);
            GetClassNameA(box, cls, sizeof cls);
            if (pid == GetCurrentProcessId() && std::string(cls) == "#32770" && Instance())
                Instance()->Take(box);
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    void Take(HWND box) {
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
};

} // namespace orvo_test

#define CHECK(expr) ::orvo_test::Check(static_cast<bool>(expr), #expr, __FILE__, __LINE__)
// For integers (results, HRESULTs): a failure prints both values.
#define CHECK_EQ(a, b) ::orvo_test::CheckEq((a), (b), #a, #b, __FILE__, __LINE__)

#endif // ORVO_WINE_TEST_H
