// What the host guide promises about a few situations a host meets early, against the shipped
// DLL on Wine: a first InitSoundDx without a window opens nothing and a later one with a window
// opens both devices; a data chunk that claims more bytes than the file holds still loads and
// plays; a load that fails while reading the file keeps the slot's old sound, one that fails
// later has released it; files that cannot be opened, and data too short for a buffer, fail
// without a message; a loop on an empty slot is accepted and never plays, and a loop on a
// loaded slot plays from one of its polls on.
#include "wine_test.h"

#include "OrvoSoundDx.h"
#include "common/wav_writer.h"

namespace {

namespace wav = orvo::wav;

const int kFail = static_cast<int>(0x80004005); // E_FAIL
int g_messages = 0;

void ORVOSOUNDDX_API CountMessage(void *, int, const char *, const char *) { ++g_messages; }

std::string Path(const char *name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name;
}

// 0.2 s of a 16-bit mono square wave at 22050 Hz.
wav::File Tone() { return wav::SquareWave16(22050, 4410, 25, 8000, -8000); }

void CheckInitOpensOnceAWindowAllows() {
    InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(GetDeviceStatusDx(0), 0);
    CHECK_EQ(GetDeviceStatusDx(1), 0);
    HWND window = orvo_test::HiddenWindow();
    if (!CHECK(window != nullptr)) return;
    InitSoundDx(window, ORVOSOUNDDX_CALLER_CODE);
    CHECK_EQ(GetDeviceStatusDx(0), 1);
    CHECK_EQ(GetDeviceStatusDx(1), 1);
}

std::string Written(const char *name, const wav::File &file) {
    const std::string path = Path(name);
    CHECK(wav::WriteFile(path, file.Build()));
    return path;
}

void CheckLoads(const std::string &tone) {
    // Claims 8820 bytes, holds 2000 of them.
    wav::File truncated = Tone();
    truncated.chunks[1].data.resize(2000);
    truncated.chunks[1].Size(8820);
    truncated.riffSize = 4 + 8 + 16 + 8 + 8820;
    const std::string truncatedPath = Written("orvo-truncated.wav", truncated);
    const std::string empty = Written("orvo-data0.wav", wav::Simple(wav::Format{}, {}));
    const std::string oneByte = Written("orvo-data1.wav", wav::Simple(wav::Format{}, {0x10}));
    // One loud sample among near-silence: voice trimming keeps 2 bytes.
    const std::string trimsToTwo =
        Written("orvo-trim2.wav", wav::Simple(wav::Format{}, wav::Pcm16({0, 0, 9000, 0, 0})));
    const std::string missing = Path("orvo-no-such-file.wav");

    struct Case {
        const char *what;
        std::string path;
        int slot, mode, result;
    };
    const Case cases[] = {
        {"a data chunk longer than the file", truncatedPath, 1, 0, 0},
        {"a voice load of the same", truncatedPath, 2, 1, 0},
        {"no such file", missing, 3, 0, kFail},
        {"a folder", Path(""), 3, 1, kFail},
        {"an empty path", "", 3, 0, kFail},
        {"a data chunk of 0 bytes", empty, 3, 0, kFail},
        {"a data chunk of 1 byte", oneByte, 3, 1, kFail},
        {"a voice sound trimmed to 2 bytes", trimsToTwo, 3, 1, kFail},
    };
    for (const Case &c : cases) {
        g_messages = 0;
        const int result = LoadSoundDx(c.path.c_str(), c.slot, c.mode);
        if (!CHECK_EQ(result, c.result) || !CHECK_EQ(g_messages, 0)) std::printf("  case: %s\n", c.what);
    }
    CHECK_EQ(PlaySoundDx(1), 1);
    CHECK(orvo_test::WaitUntil([] { return PlayGetStatusDx(1) == 0; }));

    // A load that fails while reading the file leaves the slot's sound in place; one that
    // fails once the file was read (here: the device refuses an empty buffer) has released it.
    CHECK_EQ(LoadSoundDx(tone.c_str(), 4, 1), 0);
    CHECK_EQ(LoadSoundDx(missing.c_str(), 4, 1), kFail);
    CHECK_EQ(PlaySoundDx(4), 1);
    PlayStopDx(4);
    CHECK_EQ(LoadSoundDx(empty.c_str(), 4, 1), kFail);
    CHECK_EQ(PlaySoundDx(4), 0);
    for (const std::string &path : {truncatedPath, empty, oneByte, trimsToTwo}) DeleteFileA(path.c_str());
}

void CheckLoops(const std::string &tone) {
    // An empty slot: accepted, and nothing ever plays there.
    CHECK_EQ(PlaySoundLoopDx(7), 1);
    CHECK_EQ(PlayGetStatusDx(7), 0);
    Sleep(100);
    CHECK_EQ(PlayGetStatusDx(7), 0);

    // A loaded slot: its loop plays the sound from a poll on, within a few polls.
    CHECK_EQ(LoadSoundDx(tone.c_str(), 8, 0), 0);
    CHECK_EQ(PlaySoundLoopDx(8), 1);
    CHECK(orvo_test::WaitUntil([] { return PlayGetStatusDx(8) == 1; }, 2000));
    PlayStopLoopDx(8);
    CHECK(orvo_test::WaitUntil([] { return PlayGetStatusDx(8) == 0; }, 2000));
}

} // namespace

int main() {
    SetMessageHandlerDx(CountMessage, nullptr);
    const std::string tone = Path("orvo-contract-tone.wav");
    CHECK(wav::WriteFile(tone, Tone().Build()));
    CheckInitOpensOnceAWindowAllows();
    CheckLoads(tone);
    CheckLoops(tone);
    PlayClearDx();
    DeleteFileA(tone.c_str());
    return orvo_test::Finish();
}
