// Reading files by a Unicode name: the file half of the loaders that take UTF-8 and UTF-16
// paths. Windows opens them with CreateFileW, so every name the file system can hold is
// reachable whatever the ANSI code page; the native build opens them with the C library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo::platform {

class OpenedFile;

// An open file for reading; null when the name is not valid UTF-8 (or UTF-16, or the
// platform's wide encoding), names nothing, names a directory or cannot be opened.
OpenedFile *OpenReadFileUtf8(const char *path);
OpenedFile *OpenReadFileWide(const wchar_t *path);
void CloseReadFile(OpenedFile *file);

// Reads up to `count` bytes at the current position; gives how many arrived (0 at the end
// or on an error).
size_t ReadFromFile(OpenedFile *file, void *destination, size_t count);
// Moves to `offset` from the start; false when the system refuses.
bool SeekFile(OpenedFile *file, uint64_t offset);
// The file's size in bytes as it was opened.
uint64_t FileSize(const OpenedFile *file);

} // namespace orvo::platform
