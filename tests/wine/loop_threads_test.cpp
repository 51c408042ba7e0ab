// Loops at scale on the real DLL under Wine: many loads and unloads, with loops running and
// without, leave the process's memory, threads and handles as they were (no thread is ended by force,
// so the system keeps nothing of one), and the loops of the last cycle still play; and a host can
// run as many loops as the loop table holds, all on the one worker thread, each keeping its
// slot looping, and the worker is gone once they have ended.
#include "wine_test.h"

#include <cstdio>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "library_binding.h"
#include "common/temp_tone.h"
#include "process_counts.h"

namespace {

using Api = orvo_test::BoundLibrary;

std::string WriteTone(const char *name, uint32_t frames) {
    return orvo::wav::WriteTempTone(name, {22050, frames, 25, 8000});
}

constexpr int kSlots = 6;

// A loop is live when a PlayStopDx is undone at its next poll.
bool KeepsLooping(Api &api, int slot) {
    api.PlayStopDx(slot);
    return orvo_test::WaitUntil([&] { return api.PlayGetStatusDx(slot) == 1; }, 5000);
}

// Load, enable, load a sound into each slot, optionally loop them all and wait until every
// loop has polled, then unload. In the last cycle the loops are shown to play.
void Cycles(HWND window, const std::string &tone, int cycles, bool loops) {
    for (int cycle = 0; cycle < cycles; ++cycle) {
        Api api;
        if (!CHECK(api.Open())) return;
        api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
        for (int slot = 0; slot < kSlots; ++slot) CHECK_EQ(api.LoadSoundDx(tone.c_str(), slot, slot % 2), 0);
        if (loops) {
            for (int slot = 0; slot < kSlots; ++slot) CHECK_EQ(api.PlaySoundLoopDx(slot), 1);
            CHECK(orvo_test::WaitUntil([&] {
                for (int slot = 0; slot < kSlots; ++slot)
                    if (api.PlayGetStatusDx(slot) != 1) return false;
                return true;
            }));
            if (cycle == cycles - 1)
                for (int slot = 0; slot < kSlots; ++slot) CHECK(KeepsLooping(api, slot));
        }
        FreeLibrary(api.dll);
        CHECK(GetModuleHandleA("OrvoSoundDx.dll") == nullptr);
    }
}

struct Footprint {
    double committedMb;
    int threads;
    int handles;
};

Footprint Measure() {
    int threads = orvo_test::SettledCount(orvo_test::ThreadCount);
    int handles = orvo_test::SettledCount(orvo_test::HandleCount);
    return {static_cast<double>(orvo_test::AddressSpaceInUse(true)) / (1 << 20), threads, handles};
}

// Handles of Wine's own that may come and go between two settled counts; a handle left by
// every cycle of hundreds is far above it.
constexpr int kHandleSlack = 4;

void UnloadsWithLoopsLeaveNothing(HWND window, const std::string &tone) {
    const int kCycles = 250;
    Cycles(window, tone, 2, true); // lets Wine start what it keeps
    Footprint start = Measure();
    Cycles(window, tone, kCycles, false);
    Footprint plain = Measure();
    Cycles(window, tone, kCycles, true);
    Footprint looped = Measure();
    std::printf("committed: %.1f MB at the start, +%.1f MB after %d cycles without loops, +%.1f MB after %d "
                "with loops; threads %d, %d, %d; handles %d, %d, %d\n",
                start.committedMb, plain.committedMb - start.committedMb, kCycles,
                looped.committedMb - plain.committedMb, kCycles, start.threads, plain.threads, looped.threads,
                start.handles, plain.handles, looped.handles);
    // A load and unload of the DLL leaves nothing committed: 250 of them once lost 4.5 MB in
    // the 32-bit DLL and 18 MB in the 64-bit one (the C++ runtime's exception reserve).
    CHECK_LT(plain.committedMb - start.committedMb, 1.0);
    CHECK_LT(looped.committedMb - plain.committedMb, 1.0);
    CHECK_LE(looped.threads, start.threads);
    // Nor a handle: the 32-bit DLL once left one a load (the lock of the C++ runtime's
    // unwinder over the module's frame tables), the 64-bit one none.
    CHECK_LE(plain.handles, start.handles + kHandleSlack);
    CHECK_LE(looped.handles, plain.handles + kHandleSlack);
}

void ManyLoopsOnOneWorker(HWND window, const std::string &tone) {
    Api api;
    if (!CHECK(api.Open())) return;
    api.InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(api.LoadSoundDx(tone.c_str(), 1, 0), 0);
    const int threadsBefore = orvo_test::SettledCount(orvo_test::ThreadCount);
    const uint64_t spaceBefore = orvo_test::AddressSpaceInUse();
    int started = 0, refused = 0;
    for (int i = 0; i < 1001; ++i) {
        int result = api.PlaySoundLoopDx(1);
        if (result == 1)
            ++started;
        else if (CHECK_EQ(result, 0))
            ++refused;
    }
    const int threads = orvo_test::ThreadCount();
    const uint64_t space = orvo_test::AddressSpaceInUse();
    std::printf("%d loops started, %d refused; %d threads more; %.1f KiB of address space per loop\n", started, refused,
                threads - threadsBefore, started ? static_cast<double>(space - spaceBefore) / 1024 / started : 0.0);
    CHECK_LE(threads - threadsBefore, 1); // the worker
    CHECK_GE(started, 900);
    CHECK_EQ(started, 1001); // the whole table
    CHECK(KeepsLooping(api, 1));
    api.PlayStopLoopDx(1);
    CHECK(orvo_test::WaitUntil([&] { return orvo_test::ThreadCount() <= threadsBefore; }, 30000));
    CHECK_EQ(api.PlayGetStatusDx(1), 0);
    // Once they have ended, their room is there for new loops.
    CHECK_EQ(api.PlaySoundLoopDx(1), 1);
    CHECK(KeepsLooping(api, 1));
    FreeLibrary(api.dll);
}

} // namespace

int main() {
    const std::string tone = WriteTone("loop_threads_tone.wav", 2205); // 0.1 s
    HWND window = orvo_test::HiddenWindow();
    CHECK(window != nullptr);
    std::printf("many loops\n");
    ManyLoopsOnOneWorker(window, tone);
    std::printf("unloads with loops running\n");
    UnloadsWithLoopsLeaveNothing(window, tone);
    DeleteFileA(tone.c_str());
    return orvo_test::Finish();
}
