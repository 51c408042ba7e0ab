/*
 * Opens regular files for reading by UTF-8 or wide path, and reads, seeks and sizes them through
 * an OpenedFile. A wide path is encoded as UTF-8 and handed to the UTF-8 opener, so both routes
 * end in the same checks. Reads and seeks share the descriptor's one file position, while the size
 * is the one recorded at opening. Each successful open must be matched by one CloseReadFile, which
 * also frees the object.
 */
#include "platform/files.h"

#include <cstdio>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvo::platform {

// Has no destructor that closes the descriptor: deleting the object directly would leak it, so
// CloseReadFile does both.
class OpenedFile {
public:
    int descriptor = -1;
    uint64_t size = 0;
};

namespace {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsWellFormedUtf8(const char *text) {
    const auto *p = reinterpret_cast<const unsigned char *>(text);
    while (*p) {
        const unsigned lead = *p;
        int extra;
        uint32_t code;
        if (lead < 0x80) {
            ++p;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            // Lead bytes C0 and C1 are left out of this range because they could only start
            // overlong forms of ASCII. That is why two-byte sequences need no shortest-form check
            // below.
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        ++p;
        for (int i = 0; i < extra; ++i, ++p) {
            // The terminating zero fails this test too, so a sequence cut off at the end of the
            // string is rejected before the scan can run past it.
            if ((*p & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042.
            code = (code << 6) | (*p & 0x3F);
        }
        // Catches what the lead byte alone can't show: E0 80 AF decodes to 0x2F, which is below
        // 0x800 and so overlong.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

// The caller must have excluded surrogates and values above 0x10FFFF; nothing is checked here.
void AppendUtf8(std::string &out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace

OpenedFile *OpenReadFileUtf8(const char *path) {
    if (!path || !*path || !IsWellFormedUtf8(path)) return nullptr;
    const int descriptor = open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return nullptr;
    struct stat status;
    // Examines the open descriptor, not the path, so the file checked is the file that will be
    // read, even if the path is replaced meanwhile.
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        return nullptr;
    }
    OpenedFile *file = new (std::nothrow) OpenedFile;
    if (!file) {
        close(descriptor);
        return nullptr;
    }
    file->descriptor = descriptor;
    file->size = static_cast<uint64_t>(status.st_size);
    return file;
}

// The native wide string holds code points (wchar_t is 32 bits here); they become UTF-8.
OpenedFile *OpenReadFileWide(const wchar_t *path) {
    if (!path) return nullptr;
    std::string utf8;
    // Growing the string can throw when memory runs out; callers get null, as for other failures.
    try {
        for (const wchar_t *p = path; *p; ++p) {
            // The cast turns a negative wchar_t into a large number, which the range check then
            // rejects.
            const auto code = static_cast<uint32_t>(*p);
            if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return nullptr;
            AppendUtf8(utf8, code);
        }
    } catch (...) {
        return nullptr;
    }
    return OpenReadFileUtf8(utf8.c_str());
}

void CloseReadFile(OpenedFile *file) {
    if (!file) return;
    close(file->descriptor);
    delete file;
}

size_t ReadFromFile(OpenedFile *file, void *destination, size_t count) {
    size_t total = 0;
    auto *bytes = static_cast<unsigned char *>(destination);
    // read may deliver less than asked, so the loop continues until the count is met. End of file
    // and an error both end it, and the caller sees only a short total.
    while (total < count) {
        const ssize_t got = read(file->descriptor, bytes + total, count - total);
        if (got <= 0) break;
        total += static_cast<size_t>(got);
    }
    return total;
}

bool SeekFile(OpenedFile *file, uint64_t offset) {
    // A larger offset would turn negative as a signed 64-bit value. An offset past the end of the
    // file is accepted, and later reads there return 0.
    if (offset > static_cast<uint64_t>(INT64_MAX)) return false;
    return lseek(file->descriptor, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

uint64_t FileSize(const OpenedFile *file) { return file->size; }

} // namespace orvo::platform
