// The capture file "laama.cap": the transcript of the chat show.
#pragma once

#include "console/dos_stdio.h"

namespace laama {

// The capture's DOS name.
inline constexpr char capture_file_name[] = "laama.cap";

// The open capture; null before it is opened, after it is closed, and
// throughout a chat whose capture could not be created.
extern DosFile* capture_stream;

// Creates (or empties) "laama.cap" in the current directory. When it cannot
// be created the chat runs without a capture.
void capture_open();
// Appends one byte; a line feed ends the line (CR LF on disk).
void capture_byte(int byte);
// Writes text, a CP437 string without line feeds, as one line.
void capture_line(const char* text);
// Writes out what is left and closes the capture.
void capture_close();

// The end screen's Finnish wording of a common reason (an errno) why the
// capture could not be written, in CP437; null for the rarer ones, which
// the end screen gives in the system's words.
const char* capture_failure_reason(int error_number);

// Null when the capture was written in full; otherwise the one CP437 line
// that the end screen shows in place of the closing message.
const char* capture_failure_message();

}  // namespace laama
