// The standard file calls the show uses, with DOS text-mode semantics:
// every byte 10 written reaches the file as 13 10. A line is flushed to the
// file as soon as its line end is written, and every stream still open when
// the program ends is flushed and closed by the exit path.
#pragma once

namespace laama {

struct DosFile;

// Mode "w" only (text mode): creates or empties a regular file. Returns
// null, with errno set, when it cannot: ELOOP for a symbolic link, EMLINK
// for a file with another hard link, ENXIO for anything but a regular file
// (a FIFO, a device), EISDIR for a directory; opening never blocks.
DosFile* fopen(const char* name, const char* mode);
// Returns the byte written, or -1 with errno set on a write error.
int fputc(int character, DosFile* stream);
// Returns 0, or -1 with errno set when writing out the rest failed.
int fclose(DosFile* stream);

// The name the user finds the file `name` under: `name` itself, unless the
// platform keeps that file in one of its own (console_state.h).
const char* host_file_name(const char* name);

}  // namespace laama
