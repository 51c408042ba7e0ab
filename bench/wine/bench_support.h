// What the Windows benchmark programs share: a window for the devices (common/), the wall
// clock and the process's CPU time, a wait that keeps the window's queue empty, and the
// median of a round's timings, which they report instead of the mean so that one slow round
// under Wine does not move the figure.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

#include "common/hidden_window.h"

namespace orvo::bench {

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Seconds on the performance counter.
inline double WallSeconds() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return static_cast<double>(t.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// The process's CPU seconds so far, kernel and user.
inline double CpuSeconds() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto seconds = [](const FILETIME &t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) * 1e-7;
    };
    return seconds(kernel) + seconds(user);
}

// Lets `milliseconds` pass while the thread's window queue is kept empty.
inline void Wait(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(10);
    }
}

} // namespace orvo::bench
