// Loading tests: the library with the fake device and both devices open, plus a folder of
// fixture files written by the test itself.
#pragma once

#include <string>

#include "support/loader_cases.h"
#include "native/library_fixture.h"
#include "common/wav_writer.h"

namespace orvo::test {

// A temporary folder that removes itself and its files.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return path_; }
    // Writes `bytes` to a new file in the folder and returns its path.
    std::string Write(const wav::Bytes &bytes, const std::string &name = "");

private:
    std::string path_;
    int counter_ = 0;
};

class LoadingTest : public LibraryTest {
protected:
    void SetUp() override;

    // Writes the file and loads it into `slot`.
    int Load(const wav::Bytes &bytes, int slot, int mode);
    int Load(const wav::File &file, int slot, int mode) { return Load(file.Build(), slot, mode); }

    // The loaders of ordinals 20 to 22: a UTF-8 path, a wide path, the host's memory.
    enum class Via { Utf8, Wide, Memory };
    static constexpr Via kVias[] = {Via::Utf8, Via::Wide, Via::Memory};
    // Loads the bytes through `via`: written to a file, or from a copy of their own in memory,
    // overwritten once the call has returned, as a host may.
    int LoadVia(Via via, const wav::Bytes &bytes, int slot, int mode);

    // The bytes the slot's newest buffer received, up to its length.
    wav::Bytes LastBufferBytes() const;

    CSoundPlay &engine() { return lib->engine(); }
    TempDir dir;
};

} // namespace orvo::test
