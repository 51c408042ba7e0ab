/*
 * Gives each loading test a folder of its own and turns bytes built in memory into sounds loaded
 * through the library. TempDir creates the folder on construction and empties and removes it on
 * destruction; the load helpers write their bytes there, except for memory loads. SetUp must run
 * first, as it opens what the loads use.
 */
#include "native/loading_fixture.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace orvo::test {

TempDir::TempDir() {
    const char *base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvo-loading-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *entry = readdir(d)) {
            std::string name = entry->d_name;
            if (name == "." || name == "..") continue;
            std::string full = path_ + "/" + name;
            // unlink fails on a directory, so rmdir then takes an empty one; the folder itself can
            // only go once nothing is left inside.
            if (unlink(full.c_str()) != 0) rmdir(full.c_str());
        }
        closedir(d);
    }
    rmdir(path_.c_str());
}

std::string TempDir::Write(const wav::Bytes &bytes, const std::string &name) {
    // Unnamed files are numbered f1.wav, f2.wav and so on, so repeated loads never share a path.
    std::string file = path_ + "/" + (name.empty() ? "f" + std::to_string(++counter_) + ".wav" : name);
    if (!wav::WriteFile(file, bytes)) throw std::runtime_error("cannot write " + file);
    return file;
}

void LoadingTest::SetUp() {
    LibraryTest::SetUp();
    Enable();
}

int LoadingTest::Load(const wav::Bytes &bytes, int slot, int mode) {
    return lib->LoadSoundDx(dir.Write(bytes).c_str(), slot, mode);
}

int LoadingTest::LoadVia(Via via, const wav::Bytes &bytes, int slot, int mode) {
    if (via == Via::Memory) {
        wav::Bytes held = bytes;
        // An empty vector may give a null data(), so a zero-length load still passes a real
        // address.
        static const uint8_t kNothing = 0;
        const int result = lib->LoadSoundMemoryDx(held.empty() ? &kNothing : held.data(), held.size(), slot, mode);
        std::fill(held.begin(), held.end(), uint8_t{0xA5});
        return result;
    }
    const std::string path = dir.Write(bytes);
    if (via == Via::Utf8) return lib->LoadSoundFileDx(path.c_str(), slot, mode);
    const std::wstring wide(path.begin(), path.end());
    return lib->LoadSoundFileWDx(wide.c_str(), slot, mode);
}

wav::Bytes LoadingTest::LastBufferBytes() const {
    int id = fake.LastBuffer();
    return id ? fake.Buffer(id).data : wav::Bytes{};
}

} // namespace orvo::test
