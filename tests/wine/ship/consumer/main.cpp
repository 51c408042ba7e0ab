// The consumer project's host: a MinGW C++ program that uses the package's header and DLL.
#include <cstdio>
#include <string>

#include "OrvoSoundDx.h"

namespace {
int failures = 0;

// A failed check is only counted, so the later ones still run and main turns the count into the
// exit code.
void Expect(bool ok, const std::string &what) {
    std::printf("%s %s\n", ok ? "ok    " : "FAILED", what.c_str());
    if (!ok) ++failures;
}
} // namespace

int main() {
    Expect(ORVOSOUNDDX_VERSION_MAJOR == PACKAGE_VERSION_MAJOR && ORVOSOUNDDX_VERSION_MINOR == PACKAGE_VERSION_MINOR &&
               ORVOSOUNDDX_VERSION_PATCH == PACKAGE_VERSION_PATCH,
           "header version " + std::to_string(ORVOSOUNDDX_VERSION_MAJOR) + "." +
               std::to_string(ORVOSOUNDDX_VERSION_MINOR) + "." + std::to_string(ORVOSOUNDDX_VERSION_PATCH) +
               " is the package's");
    // Must stay ahead of InitSoundDx: once enabled, an empty slot gives 0 instead of -1.
    const int refused = PlaySoundDx(0);
    Expect(refused == -1, "PlaySoundDx before InitSoundDx: " + std::to_string(refused) + ", expected -1");
    // With a null window no device opens, so the load below fails without a message box.
    InitSoundDx(nullptr, ORVOSOUNDDX_CALLER_CODE);
    const int loaded = LoadSoundDx("no-such-file.wav", 1, 1);
    // The cast makes the unsigned constant the negative int that LoadSoundDx returns, -2147467259.
    Expect(loaded == static_cast<int>(0x80004005),
           "LoadSoundDx with no device: " + std::to_string(loaded) + ", expected E_FAIL");
    PlayClearDx();
    return failures == 0 ? 0 : 1;
}
