// Every PCM format of a grid (bits, rate, channels, block align, byte rate) loaded and played
// through the real DLL on Wine's DirectSound. Some formats that the device accepts fault
// inside its mixer at the first Play, killing the process; the library must refuse those
// itself, so the whole grid plays (or is refused) with the process alive, and the formats of
// real files load.
#include "wine_test.h"

#include <cstdio>
#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "common/wav_writer.h"

namespace {

struct Cell {
    uint16_t bits;
    uint32_t rate;
    uint16_t channels;
    bool blockAlignFits;
    bool byteRateFits;
};

constexpr uint16_t kBits[] = {0, 1, 7, 8, 12, 16, 24, 32, 40, 48, 56, 63, 64, 65, 128, 4096};
constexpr uint32_t kRates[] = {0, 99, 100, 8000, 44100, 192000, 200000, 200001, 0xFFFFFFFFu};

bool RealFileFormat(const Cell &cell) {
    bool bits = cell.bits == 8 || cell.bits == 16 || cell.bits == 24 || cell.bits == 32;
    return bits && cell.rate >= 8000 && cell.rate <= 192000 && cell.blockAlignFits && cell.byteRateFits;
}

std::string WriteCell(const std::string &dir, int index, const Cell &cell) {
    orvo::wav::Format format;
    format.bitsPerSample = cell.bits;
    format.samplesPerSec = cell.rate;
    format.channels = cell.channels;
    uint16_t align = static_cast<uint16_t>(cell.channels * ((cell.bits + 7) / 8));
    format.blockAlign = cell.blockAlignFits ? align : static_cast<uint16_t>(align + 1);
    uint32_t byteRate = cell.rate * align;
    format.avgBytesPerSec = cell.byteRateFits ? byteRate : byteRate / 2 + 1;
    size_t bytes = align ? align * 64u : 256u;
    orvo::wav::Bytes data(bytes);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37);
    std::string path = dir + "grid_" + std::to_string(index) + ".wav";
    orvo::wav::WriteFile(path, orvo::wav::Simple(format, data).Build());
    return path;
}

} // namespace

int main() {
    HWND window = orvo_test::HiddenWindow();
    CHECK(window != nullptr);
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);

    std::vector<Cell> cells;
    for (uint16_t bits : kBits)
        for (uint32_t rate : kRates)
            for (uint16_t channels : {1, 2})
                for (int fits = 0; fits < 3; ++fits) cells.push_back({bits, rate, channels, fits != 1, fits != 2});

    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    const std::string dir = std::string(temp) + std::to_string(GetCurrentProcessId()) + "_";

    // In batches that fill many slots, so the mixer meets many formats at once.
    const int kBatch = 200;
    int loaded = 0, realRefused = 0;
    for (size_t first = 0; first < cells.size(); first += kBatch) {
        std::vector<int> playing;
        for (size_t i = first; i < cells.size() && i < first + kBatch; ++i) {
            const Cell &cell = cells[i];
            int slot = static_cast<int>(i - first);
            std::string path = WriteCell(dir, static_cast<int>(i), cell);
            // Mono cells alternate between the positional and voice devices.
            int mode = cell.channels == 2 || i % 2 ? 1 : 0;
            HRESULT result = LoadSoundDx(path.c_str(), slot, mode);
            DeleteFileA(path.c_str());
            if (result == S_OK) {
                ++loaded;
                CHECK_EQ(PlaySoundDx(slot), 1);
                playing.push_back(slot);
            } else if (RealFileFormat(cell)) {
                ++realRefused;
                std::printf("refused: %u bits, %lu Hz, %u channels, mode %d\n", cell.bits,
                            static_cast<unsigned long>(cell.rate), cell.channels, mode);
            }
        }
        // Long enough for the mixer to have mixed every playing buffer several times.
        DWORD start = GetTickCount();
        orvo_test::WaitUntil([&] { return GetTickCount() - start > 300; });
        PlayClearDx();
    }
    std::printf("%d of %d formats loaded and played\n", loaded, static_cast<int>(cells.size()));
    CHECK_EQ(realRefused, 0);
    CHECK_GT(loaded, 0);
    return orvo_test::Finish();
}
