// Memory and address space in the shipped DLL on Wine's DirectSound: PlayClearDx gives back
// what the loads took (positional slots too), a round of voice loads after a positional round
// and a clear succeeds, loads stop with E_FAIL before the 32-bit process runs out of address
// space (where Wine's DirectSound would crash instead of refusing) and the process lives on,
// and a tiny file that claims a huge data chunk costs no more than its buffer.
//
// With the arguments "probe [MB]" it only loads voice sounds of that size (4 MB unless given)
// until a load fails, and prints the address space left on the way: the figures that the
// library's margin is set from.
#include "wine_test.h"

#include <atomic>

#include "OrvoSoundDx.h"
#include "process_counts.h"
#include "sound_capture.h"

namespace {

using orvo_test::AddressSpaceInUse;

const int kFail = static_cast<int>(0x80004005); // E_FAIL
constexpr uint64_t kMiB = 1u << 20;
// What may stay committed after a clear: Wine's mixer and heap keep a little.
constexpr uint64_t kClearSlack = 8 * kMiB;

double InMiB(uint64_t bytes) { return static_cast<double>(bytes) / kMiB; }

// The address space the process can still have: how many MB can be reserved one after
// another (and are then given back). Wine keeps most of a 32-bit process's address space
// reserved for itself and allocates from there, so the free regions are not the measure.
uint64_t ReservableMiB() {
    std::vector<void *> blocks;
    while (void *block = VirtualAlloc(nullptr, kMiB, MEM_RESERVE, PAGE_NOACCESS)) {
        blocks.push_back(block);
        if (blocks.size() >= 4096) break; // enough to know: a 64-bit process has far more
    }
    for (void *block : blocks) VirtualFree(block, 0, MEM_RELEASE);
    return blocks.size();
}

// A mono 16-bit sound of `bytes` bytes with no silence anywhere, so voice trimming keeps it
// whole.
std::string WriteLoud(const char *name, uint32_t bytes) {
    const std::string path = orvo_test::SoundPath(name);
    std::vector<int16_t> samples(bytes / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 50) % 2 ? 8000 : -8000;
    orvo_test::WriteSound(path, 1, 22050, 16, orvo::wav::Pcm16(samples));
    return path;
}

// The highest committed figure while `work` runs, sampled from another thread.
struct PeakSampler {
    std::atomic<bool> done{false};
    std::atomic<uint64_t> peak{0};
    static DWORD WINAPI Run(LPVOID self) {
        auto &sampler = *static_cast<PeakSampler *>(self);
        while (!sampler.done.load()) {
            const uint64_t now = AddressSpaceInUse(true);
            if (now > sampler.peak.load()) sampler.peak.store(now);
            Sleep(1);
        }
        return 0;
    }
};
template <typename Work> uint64_t PeakCommitted(Work work) {
    PeakSampler sampler;
    sampler.peak.store(AddressSpaceInUse(true));
    HANDLE thread = CreateThread(nullptr, 0, &PeakSampler::Run, &sampler, 0, nullptr);
    work();
    sampler.done.store(true);
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return std::max(sampler.peak.load(), AddressSpaceInUse(true));
}

// 1000 x 1 MB positional, a clear, 1000 x 1 MB voice, a clear.
void ClearGivesTheMemoryBack() {
    const std::string path = WriteLoud("megabyte", 1 << 20);
    const uint64_t start = AddressSpaceInUse(true);
    for (int mode : {0, 1}) {
        int loaded = 0;
        for (int slot = 0; slot < 1000; ++slot) loaded += LoadSoundDx(path.c_str(), slot, mode) == 0;
        const uint64_t full = AddressSpaceInUse(true);
        CHECK_EQ(loaded, 1000);
        PlayClearDx();
        const uint64_t cleared = AddressSpaceInUse(true);
        std::printf("mode %d: committed %.1f MB before the loads, %.1f MB after, %.1f MB after PlayClearDx\n", mode,
                    InMiB(start), InMiB(full), InMiB(cleared));
        CHECK_GE(full, start + 1000 * kMiB);
        CHECK_LE(cleared, start + kClearSlack);
    }
    DeleteFileA(path.c_str());
}

// Loads the sound in voice mode into one slot after another until a load fails; the slot
// that failed, or 1000 when none did.
int LoadUntilRefused(const std::string &path, bool print) {
    for (int slot = 0; slot < 1000; ++slot) {
        if (print) {
            // Every 50 slots, and each one once little is left.
            static uint64_t left = UINT64_MAX;
            if (slot % 50 == 0 || left < 256)
                std::printf("slot %d: %llu MB reservable\n", slot, left = ReservableMiB());
        }
        if (LoadSoundDx(path.c_str(), slot, 1) != 0) return slot;
    }
    return 1000;
}

// The 32-bit process: loads stop cleanly, and everything works afterwards.
void LoadsStopBeforeTheAddressSpaceEnds() {
    const std::string path = WriteLoud("four", 4 << 20);
    const int refusedAt = LoadUntilRefused(path, false);
    const uint64_t left = ReservableMiB();
    std::printf("the first refused 4 MB load: slot %d, with %llu MB reservable\n", refusedAt, left);
    CHECK_LT(refusedAt, 1000);
    CHECK_GE(left, 64u);
    // Refused again, and the process goes on: what is loaded plays, and a clear frees it all.
    CHECK_EQ(LoadSoundDx(path.c_str(), refusedAt, 1), kFail);
    CHECK_EQ(PlaySoundDx(0), 1);
    PlayStopDx(0);
    PlayClearDx();
    CHECK_EQ(LoadSoundDx(path.c_str(), refusedAt, 1), 0);
    PlayClearDx();
    DeleteFileA(path.c_str());
}

// A 1 KB file whose data chunk claims far more: the same results on both DLLs, and no more
// memory than the buffer that a positional load keeps.
void ClaimsCostNoMoreThanTheBuffer() {
    struct Row {
        uint32_t claim;
        int mode;
        int result;
    } rows[] = {
        {0x0FFFFFF0, 0, 0}, {0x7FFFFFFF, 0, kFail}, {0xFFFFFFFF, 0, kFail},
        {0x0FFFFFF0, 1, 0}, {0x7FFFFFFF, 1, 0},     {0xFFFFFFFF, 1, 0},
    };
    std::vector<int16_t> samples(500);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 10) % 2 ? 6000 : -6000;
    for (const Row &row : rows) {
        orvo::wav::File file = orvo::wav::Simple(orvo::wav::Format{}, orvo::wav::Pcm16(samples));
        file.chunks[1].Size(row.claim).NoPad();
        file.riffSize = 0xFFFFFFF0u;
        const std::string path = orvo_test::SoundPath("claim");
        orvo::wav::WriteFile(path, file.Build());
        const uint64_t before = AddressSpaceInUse(true);
        int result = 1;
        const uint64_t peak = PeakCommitted([&] { result = LoadSoundDx(path.c_str(), 7, row.mode); });
        const uint64_t after = AddressSpaceInUse(true);
        // What a positional load keeps is its buffer of the claimed length; nothing else grows.
        const uint64_t buffer = row.mode == 0 && result == 0 ? row.claim : 0;
        std::printf("claim 0x%08x mode %d: result 0x%08x, peak +%.1f MB, kept +%.1f MB\n", row.claim, row.mode,
                    static_cast<unsigned>(result), InMiB(peak - before), InMiB(after > before ? after - before : 0));
        CHECK_EQ(result, row.result);
        CHECK_LE(peak, before + buffer + 16 * kMiB);
        PlayClearDx();
        DeleteFileA(path.c_str());
    }
}

} // namespace

int main(int argc, char **argv) {
    HWND window = orvo_test::HiddenWindow();
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    if (argc > 1 && std::strcmp(argv[1], "probe") == 0) {
        const uint32_t megabytes = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 4;
        const std::string path = WriteLoud("probe", megabytes << 20);
        const int slot = LoadUntilRefused(path, true);
        std::printf("refused at slot %d with %llu MB reservable\n", slot, ReservableMiB());
        return 0;
    }
    ClearGivesTheMemoryBack();
    ClaimsCostNoMoreThanTheBuffer();
    // A 64-bit process has more address space than 1000 slots can fill.
    if (sizeof(void *) == 4) LoadsStopBeforeTheAddressSpaceEnds();
    DestroyWindow(window);
    return orvo_test::Finish();
}
