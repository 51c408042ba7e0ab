/*
 * Opens disk files for reading by UTF-16 or UTF-8 path and hands back a heap-allocated record of
 * handle and size. The UTF-8 route converts the name and then joins the wide one, so both pass the
 * same checks. Reads and seeks share the handle's single file position, and neither they nor the
 * size query test the record for null.
 */
#include "platform/files.h"

#include <new>
#include <vector>

#include "platform/platform.h"

namespace orvo::platform {

class OpenedFile {
public:
    HANDLE handle = INVALID_HANDLE_VALUE;
    uint64_t size = 0;
};

namespace {

// A well-formed UTF-16 string: every high surrogate followed by a low one, no low one alone.
bool IsWellFormedUtf16(const wchar_t *text) {
    for (const wchar_t *p = text; *p; ++p) {
        const unsigned unit = static_cast<unsigned>(*p);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            const unsigned next = static_cast<unsigned>(p[1]);
            // A string ending in a high surrogate fails here too: p[1] is then the terminator, 0,
            // which is below 0xDC00.
            if (next < 0xDC00 || next > 0xDFFF) return false;
            ++p;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

} // namespace

OpenedFile *OpenReadFileWide(const wchar_t *path) {
    if (!path || !*path || !IsWellFormedUtf16(path)) return nullptr;
    // Without FILE_FLAG_BACKUP_SEMANTICS a directory does not open.
    HANDLE handle = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    LARGE_INTEGER size;
    // Pipes and consoles can open by name as well; only disk files have the fixed size and
    // seekable position relied on later.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &size) || size.QuadPart < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    OpenedFile *file = new (std::nothrow) OpenedFile;
    if (!file) {
        CloseHandle(handle);
        return nullptr;
    }
    file->handle = handle;
    file->size = static_cast<uint64_t>(size.QuadPart);
    return file;
}

OpenedFile *OpenReadFileUtf8(const char *path) {
    if (!path || !*path) return nullptr;
    // MB_ERR_INVALID_CHARS: a name that is not valid UTF-8 is refused, not patched.
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, nullptr, 0);
    // The count includes the terminator, since the length passed is -1: "é.wav" gives 6 units.
    if (units <= 0) return nullptr;
    std::vector<wchar_t> wide;
    try {
        wide.resize(static_cast<size_t>(units));
    } catch (...) {
        return nullptr;
    }
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path, -1, wide.data(), units) != units) return nullptr;
    return OpenReadFileWide(wide.data());
}

void CloseReadFile(OpenedFile *file) {
    if (!file) return;
    CloseHandle(file->handle);
    delete file;
}

// Returns fewer bytes than asked at end of file or on a read error, without telling which.
size_t ReadFromFile(OpenedFile *file, void *destination, size_t count) {
    size_t total = 0;
    auto *bytes = static_cast<unsigned char *>(destination);
    while (total < count) {
        const size_t left = count - total;
        // ReadFile takes a 32-bit count, so 2.5 GiB goes as 1, 1 and 0.5 GiB.
        const DWORD step = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
        DWORD got = 0;
        if (!::ReadFile(file->handle, bytes + total, step, &got, nullptr) || got == 0) break;
        total += got;
    }
    return total;
}

bool SeekFile(OpenedFile *file, uint64_t offset) {
    // A larger offset would turn negative in the signed cast below.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(offset);
    return SetFilePointerEx(file->handle, to, nullptr, FILE_BEGIN) != 0;
}

uint64_t FileSize(const OpenedFile *file) { return file->size; }

} // namespace orvo::platform
