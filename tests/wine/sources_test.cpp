// The DLL's loaders of UTF-8 and wide paths and memory under Wine, with the fake device behind
// DirectSoundCreate8 so that each buffer is seen whole: for every file named on the command
// line (written by sox at test time, with sox's own decode beside it) the three loaders give
// the same buffer, a voice load of a mono or stereo file equals sox's decode, and a memory
// load's bytes may be overwritten right after the call, and GetLengthDx gives the source's
// length (to within a block or packet where the format has them). Compressed files (Ogg Vorbis, Opus,
// FLAC) come with their reference decoder's output and the steps it may differ by. Then a Japanese file name on a Wine
// whose ANSI code page is not 932: both Unicode loaders load it, LoadSoundDx cannot name it.
//
// A compressed file followed by more than 2 GB of zeros (sparse) loads, whole and as a stream,
// as the file without them does: the offsets past 2 GB are taken right, and the zeros are not
// read (searched through, they took minutes, past the test's time bound).
//
//   sources_test.exe DIR NAME:CHANNELS...   (DIR\NAME.wav and DIR\NAME.raw)
//   or NAME.EXT:CHANNELS:STEPS for a compressed DIR\NAME.EXT, its decode in DIR\NAME.raw
//   or tail:NAME.EXT for DIR\NAME-tail.EXT, which is DIR\NAME.EXT and the zeros
#include <initguid.h>

#include "wine_test.h"

#include <dsound.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "OrvoSoundDx.h"
#include "engine/messages.h"
#include "dll_on_fake.h"

namespace {

using Bytes = std::vector<uint8_t>;

template <typename Fn> Fn Get(HMODULE dll, const char *name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddress(dll, name)));
}

Bytes ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::wstring Widen(const std::string &ascii) { return std::wstring(ascii.begin(), ascii.end()); }

struct Loaders {
    decltype(&LoadSoundDx) ansi;
    decltype(&LoadSoundFileDx) utf8;
    decltype(&LoadSoundFileWDx) wide;
    decltype(&LoadSoundMemoryDx) memory;
    decltype(&GetLengthDx) length;
    decltype(&LoadStreamDx) stream;
};

// Every source is a tone of 0.2 s. A sound's length is exact for PCM, float, the companded
// formats and FLAC; an ADPCM file's last block and a Vorbis or Opus file's last packet may
// hold more.
int LengthTolerance(const std::string &name) {
    if (name == "ima" || name == "msadpcm") return 50;
    if (name == "vorbis") return 2048 * 1000 / 44100 + 1;
    if (name == "opus") return 20;
    return 0;
}

Bytes NewestBuffer(const orvo::fake::FakeAudio &fake) { return fake.Buffer(fake.LastBuffer()).data; }

// Within `steps` of each other, 16-bit sample for sample, and of the same length.
bool WithinSteps(const Bytes &a, const Bytes &b, int steps) {
    if (a.size() != b.size() || a.size() % 2 != 0) return false;
    for (size_t i = 0; i < a.size(); i += 2) {
        const int x = static_cast<int16_t>(a[i] | (a[i + 1] << 8)), y = static_cast<int16_t>(b[i] | (b[i + 1] << 8));
        if (std::abs(x - y) > steps) return false;
    }
    return true;
}

// `steps` < 0: a WAV file, else a compressed one.
void CheckVariant(const Loaders &load, const orvo::fake::FakeAudio &fake, const std::string &dir,
                  const std::string &file, int channels, int steps) {
    const size_t dot = file.find('.');
    const std::string name = file.substr(0, dot);
    const std::string path = dir + "\\" + (dot == std::string::npos ? file + ".wav" : file);
    const Bytes reference = ReadAll(dir + "\\" + name + ".raw");
    for (int mode : {0, 1}) {
        if (!CHECK_EQ(load.utf8(path.c_str(), 5, mode), 0)) {
            std::printf("  %s, mode %d\n", name.c_str(), mode);
            continue;
        }
        const Bytes fromFile = NewestBuffer(fake);
        CHECK_EQ(load.wide(Widen(path).c_str(), 5, mode), 0);
        CHECK(NewestBuffer(fake) == fromFile);
        Bytes held = ReadAll(path);
        CHECK_EQ(load.memory(held.data(), held.size(), 5, mode), 0);
        std::fill(held.begin(), held.end(), uint8_t{0x5A});
        if (!CHECK(NewestBuffer(fake) == fromFile)) std::printf("  %s, mode %d: memory differs\n", name.c_str(), mode);
        const int length = load.length(5);
        if (!CHECK_LE(std::abs(length - 200), LengthTolerance(name)))
            std::printf("  %s, mode %d: GetLengthDx %d ms, the source 200 ms\n", name.c_str(), mode, length);
        // Voice mode keeps one and two channels: sox's decode, up to the fact chunk's end.
        if (mode == 1 && channels <= 2 && steps >= 0) {
            if (!CHECK(WithinSteps(fromFile, reference, steps)))
                std::printf("  %s: differs from the reference decoder's output\n", name.c_str());
        } else if (mode == 1 && channels <= 2) {
            const bool same = fromFile.size() <= reference.size() && reference.size() - fromFile.size() < 4096 &&
                              std::equal(fromFile.begin(), fromFile.end(), reference.begin());
            if (!CHECK(same)) std::printf("  %s: differs from sox's decode\n", name.c_str());
        }
    }
}

void CheckTailed(const Loaders &load, const orvo::fake::FakeAudio &fake, const std::string &dir,
                 const std::string &file) {
    const size_t dot = file.find('.');
    const std::string clean = dir + "\\" + file, tailed = dir + "\\" + file.substr(0, dot) + "-tail" + file.substr(dot);
    for (int mode : {0, 1}) {
        Bytes wanted[2];
        for (int stream = 0; stream < 2; ++stream) {
            if (!CHECK_EQ(stream ? load.stream(clean.c_str(), 6, mode) : load.utf8(clean.c_str(), 6, mode), 0)) return;
            wanted[stream] = NewestBuffer(fake);
        }
        const bool whole = CHECK_EQ(load.utf8(tailed.c_str(), 6, mode), 0) && CHECK(NewestBuffer(fake) == wanted[0]);
        const bool wide = CHECK_EQ(load.wide(Widen(tailed).c_str(), 6, mode), 0) && CHECK(NewestBuffer(fake) == wanted[0]);
        const bool stream = CHECK_EQ(load.stream(tailed.c_str(), 6, mode), 0) && CHECK(NewestBuffer(fake) == wanted[1]);
        if (!whole || !wide || !stream) std::printf("  %s with its tail, mode %d\n", file.c_str(), mode);
    }
}

void CheckJapaneseName(const Loaders &load, const std::string &dir, const std::string &source) {
    std::printf("ANSI code page %u\n", GetACP());
    CHECK(GetACP() != 932);
    const std::wstring wide = Widen(dir) + L"\\\u7206\u767a.wav"; // 爆発.wav
    CHECK(CopyFileW(Widen(source).c_str(), wide.c_str(), FALSE));
    char utf8[MAX_PATH * 4], ansi[MAX_PATH * 2];
    CHECK(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8, sizeof utf8, nullptr, nullptr) > 0);
    CHECK(WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, ansi, sizeof ansi, nullptr, nullptr) > 0);
    CHECK_EQ(load.utf8(utf8, 7, 1), 0);
    CHECK_EQ(load.wide(wide.c_str(), 8, 1), 0);
    // The code page has no characters for the name: the ANSI loader fails, without a message.
    CHECK_EQ(load.ansi(ansi, 9, 1), static_cast<int>(0x80004005));
    DeleteFileW(wide.c_str());
}

} // namespace

int main(int argc, char **argv) {
    HWND window = orvo_test::HiddenWindow();
    orvo_test::BoxCatcher boxes;
    if (!CHECK(window) || !CHECK(boxes.Install()) || !CHECK(argc >= 3)) return orvo_test::Finish();

    orvo::fake::FakeAudio *installed = nullptr;
    HMODULE dll = orvo_test::LoadDllOnFake(installed);
    if (!dll) return orvo_test::Finish();
    orvo::fake::FakeAudio &fake = *installed;
    Get<decltype(&InitSoundDx)>(dll, "InitSoundDx")(window, ORVOSOUNDDX_CALLER_CODE);
    Get<decltype(&SetCutVoice)>(dll, "SetCutVoice")(0); // voice loads keep every sample
    const Loaders load{
        Get<decltype(&LoadSoundDx)>(dll, "LoadSoundDx"), Get<decltype(&LoadSoundFileDx)>(dll, "LoadSoundFileDx"),
        Get<decltype(&LoadSoundFileWDx)>(dll, "LoadSoundFileWDx"),
        Get<decltype(&LoadSoundMemoryDx)>(dll, "LoadSoundMemoryDx"), Get<decltype(&GetLengthDx)>(dll, "GetLengthDx"),
        Get<decltype(&LoadStreamDx)>(dll, "LoadStreamDx")};
    if (!CHECK(load.ansi && load.utf8 && load.wide && load.memory && load.length && load.stream))
        return orvo_test::Finish();

    const std::string dir = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("tail:", 0) == 0) {
            CheckTailed(load, fake, dir, arg.substr(5));
            continue;
        }
        const size_t colon = arg.find(':'), second = arg.find(':', colon + 1);
        CheckVariant(load, fake, dir, arg.substr(0, colon), std::atoi(arg.c_str() + colon + 1),
                     second == std::string::npos ? -1 : std::atoi(arg.c_str() + second + 1));
    }
    std::string first = argv[2];
    CheckJapaneseName(load, dir, dir + "\\" + first.substr(0, first.find(':')) + ".wav");
    CHECK_EQ(boxes.Count(), 0u);
    // Names that are not valid UTF-16 or UTF-8, and a folder: "cannot open", one box each.
    const wchar_t loneSurrogate[] = {L'a', wchar_t(0xD800), L'.', L'w', 0};
    CHECK_EQ(load.wide(loneSurrogate, 3, 0), static_cast<int>(0x80004005));
    CHECK_EQ(load.utf8("\xff\xfe.wav", 3, 0), static_cast<int>(0x80004005));
    CHECK_EQ(load.utf8(dir.c_str(), 3, 0), static_cast<int>(0x80004005));
    CHECK_EQ(boxes.Count(), 3u);
    // The code page 932 bytes, which this code page shows garbled.
    for (const orvo_test::Box &box : boxes.Boxes()) CHECK(box.text == orvo::messages::kCannotOpenFile);
    std::printf("%d files\n", argc - 2);
    return orvo_test::Finish();
}
