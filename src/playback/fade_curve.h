// The level curve of a volume fade, kept free of any device so it can be checked alone.
#pragma once

#include <cmath>

#include "platform/platform.h"

namespace orvo {

// The quietest and loudest volumes a buffer takes, in hundredths of a decibel.
constexpr LONG kSilentVolume = -10000;
constexpr LONG kFullVolume = 0;

inline LONG ClampVolume(LONG volume) {
    return volume < kSilentVolume ? kSilentVolume : volume > kFullVolume ? kFullVolume : volume;
}

// The volume `elapsed` ms into a fade of `duration` ms from `from` to `to`: the amplitude
// (10^(volume/2000)) moves evenly from the one to the other, so the level falls away gently
// instead of collapsing in the last moments as an even glide in decibels would. Both ends
// are clamped to the buffer's range; -10000 counts as amplitude 0.
inline LONG FadeVolumeAt(LONG from, LONG to, DWORD elapsed, DWORD duration) {
    from = ClampVolume(from);
    to = ClampVolume(to);
    if (elapsed >= duration) return to;
    const auto amplitude = [](LONG volume) { return volume <= kSilentVolume ? 0.0 : std::pow(10.0, volume / 2000.0); };
    const double a0 = amplitude(from), a1 = amplitude(to);
    const double a = a0 + (a1 - a0) * (static_cast<double>(elapsed) / duration);
    if (a <= std::pow(10.0, kSilentVolume / 2000.0)) return kSilentVolume; // and log10 of 0
    return ClampVolume(static_cast<LONG>(std::lround(2000.0 * std::log10(a))));
}

} // namespace orvo
