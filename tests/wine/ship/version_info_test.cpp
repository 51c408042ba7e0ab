// The installed DLL's version resource, read back as Windows shows it in the file's
// properties: the fixed file and product versions, and the strings (the copyright and the
// company among them), against the project's version (argument 2) and the version macros of
// the header that hosts include.
#include <windows.h>

#include <string>
#include <vector>

#include "OrvoSoundDx.h"
#include "wine_test.h"

namespace {

// Looks only in the string table for language 0409 (US English) and code page 04B0 (Unicode).
// VerQueryValueA hands back a pointer into info, so the text is copied out here. An absent or
// empty string comes back as "(none)", which then fails the comparison and shows up in the printed
// line.
std::string StringValue(const std::vector<char> &info, const char *name) {
    void *value = nullptr;
    UINT size = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), &value, &size) || size == 0) return "(none)";
    return std::string(static_cast<const char *>(value));
}

void ExpectString(const std::vector<char> &info, const char *name, const std::string &expected) {
    const std::string found = StringValue(info, name);
    if (!CHECK(found == expected))
        std::printf("  %s: \"%s\", expected \"%s\"\n", name, found.c_str(), expected.c_str());
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::printf("usage: version_info OrvoSoundDx.dll MAJOR.MINOR.PATCH\n");
        return 2;
    }
    const char *dll = argv[1];
    const std::string version = argv[2];
    unsigned major = 0, minor = 0, patch = 0;
    // All three numbers must be read: "2.1" yields 2 and fails. The run goes on after a failure,
    // with any number not read left at 0 for the comparisons below.
    CHECK(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch) == 3);

    const std::string header = std::to_string(ORVOSOUNDDX_VERSION_MAJOR) + "." +
                               std::to_string(ORVOSOUNDDX_VERSION_MINOR) + "." +
                               std::to_string(ORVOSOUNDDX_VERSION_PATCH);
    if (!CHECK(header == version)) std::printf("  header %s, project %s\n", header.c_str(), version.c_str());

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(dll, &ignored);
    // Without a size there is no block to read, so the test ends here with this failure counted.
    if (!CHECK(size > 0)) {
        std::printf("  %s has no version resource (error %lu)\n", dll, GetLastError());
        return orvo_test::Finish();
    }
    std::vector<char> info(size);
    CHECK(GetFileVersionInfoA(dll, 0, size, info.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT fixedSize = 0;
    // The root path "\" selects the fixed, language-neutral part. The pointer it sets lies inside
    // info, so it is never freed and info must outlive it.
    if (CHECK(VerQueryValueA(info.data(), "\\", reinterpret_cast<void **>(&fixed), &fixedSize) && fixed)) {
        CHECK_EQ(fixed->dwSignature, 0xFEEF04BDu);
        // Each DWORD packs two 16-bit numbers, the first in the high half: 1.2.3 gives 0x00010002
        // here and 0x00030000 in the low DWORD, so the fourth number must be 0.
        CHECK_EQ(fixed->dwFileVersionMS, (major << 16) | minor);
        CHECK_EQ(fixed->dwFileVersionLS, patch << 16);
        CHECK_EQ(fixed->dwProductVersionMS, (major << 16) | minor);
        CHECK_EQ(fixed->dwProductVersionLS, patch << 16);
        CHECK_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_DLL));
    }
    ExpectString(info, "FileVersion", version);
    ExpectString(info, "ProductVersion", version);
    ExpectString(info, "ProductName", "OrvoSoundDx");
    ExpectString(info, "OriginalFilename", "OrvoSoundDx.dll");
    ExpectString(info, "CompanyName", "OrvoSoundDx contributors");
    const std::string copyright = StringValue(info, "LegalCopyright");
    if (!CHECK(copyright.find("OrvoSoundDx contributors") != std::string::npos &&
               copyright.find("MIT") != std::string::npos))
        std::printf("  LegalCopyright \"%s\"\n", copyright.c_str());
    const std::string description = StringValue(info, "FileDescription");
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    if (!CHECK(description.rfind("OrvoSoundDx", 0) == 0))
        std::printf("  FileDescription \"%s\"\n", description.c_str());
    return orvo_test::Finish();
}
