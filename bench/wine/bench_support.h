// What the Windows benchmark programs share: a window for the devices, and the median of a
// round's timings, which they report instead of the mean so that one slow round under Wine
// does not move the figure.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

namespace orvo::bench {

// A small window of the program's own, never shown, for InitSoundDx and the devices' cooperative
// level; null when there is no display.
inline HWND BenchWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OrvoBench";
    RegisterClassA(&windowClass);
    return CreateWindowA("OrvoBench", "bench", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr, nullptr,
                         windowClass.hInstance, nullptr);
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace orvo::bench
