// A top-level window of the program's own, never shown, for InitSoundDx: DirectSound binds a
// device's cooperative level to a window. For the Windows test programs, benchmarks and tools.
#pragma once

#include <windows.h>

namespace orvo {

// Owned by the calling thread; null when no window can be made (no display).
inline HWND HiddenWindow(const char *title = "OrvoSoundDx") {
    static const ATOM windowClass = [] {
        WNDCLASSA description{};
        description.lpfnWndProc = DefWindowProcA;
        description.hInstance = GetModuleHandleA(nullptr);
        description.lpszClassName = "OrvoHiddenWindow";
        return RegisterClassA(&description);
    }();
    if (!windowClass) return nullptr;
    return CreateWindowExA(0, "OrvoHiddenWindow", title, WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

} // namespace orvo
