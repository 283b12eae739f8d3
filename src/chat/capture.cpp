#include "chat/capture.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "text/cp437.h"

namespace laama {

DosFile* capture_stream = nullptr;

namespace {

constexpr int max_message_bytes = 79;

// The end screen's line when the capture failed; only the first failure counts.
std::string failure_message;

struct FailureReason {
    int error_number;
    const char* text;
};

// Short enough to follow the longest capture name a door gives.
constexpr FailureReason failure_reasons[] = {
    {EACCES, "ei oo oikeuksia"_cp},
    {EPERM, "ei oo oikeuksia"_cp},
    {EISDIR, "hakemisto tiellä"_cp},
    {ENOSPC, "levy täynnä"_cp},
    {EDQUOT, "kiintiö täynnä"_cp},
    {EROFS, "kirjotussuojattu"_cp},
    {ENOENT, "hakemistoo ei oo"_cp},
    {ENOTDIR, "hakemistoo ei oo"_cp},
    {ELOOP, "linkki tiellä"_cp},
    {EMLINK, "toinenki nimi"_cp},
    {ENXIO, "ei tavis filu"_cp},
    {EEXIST, "nimet loppu"_cp},
};

// The reason in the room left on the line, never cut: the system's own
// words when they fit, else its number for the error.
std::string reason_within(int error_number, std::size_t room)
{
    if (const char* reason = capture_failure_reason(error_number)) {
        return reason;
    }
    // The system's text comes in the locale's language; CP437 may lack some of it.
    if (const std::optional<std::string> system_reason = utf8_to_cp437(std::strerror(error_number));
        system_reason && system_reason->size() <= room) {
        return *system_reason;
    }
    return "virhe " + std::to_string(error_number);
}

void note_failure(int error_number)
{
    if (!failure_message.empty()) {
        return;
    }
    failure_message = "voi vittu, "_cp;
    failure_message += host_file_name(capture_file_name);
    failure_message += " ei menny levylle: "_cp;
    const std::size_t room = max_message_bytes > failure_message.size() ? max_message_bytes - failure_message.size() : 0;
    failure_message += reason_within(error_number, room);
}

}  // namespace

const char* capture_failure_reason(int error_number)
{
    for (const FailureReason& reason : failure_reasons) {
        if (reason.error_number == error_number) {
            return reason.text;
        }
    }
    return nullptr;
}

void capture_open()
{
    failure_message.clear();
    capture_stream = fopen(capture_file_name, "w");
    if (capture_stream == nullptr) {
        note_failure(errno);
    }
}

void capture_byte(int byte)
{
    if (capture_stream != nullptr && fputc(byte, capture_stream) == -1) {
        note_failure(errno);
    }
}

void capture_line(const char* text)
{
    for (const char* p = text; *p != '\0'; ++p) {
        capture_byte(*p);
    }
    capture_byte('\n');
}

void capture_close()
{
    if (capture_stream == nullptr) {
        return;
    }
    if (fclose(capture_stream) != 0) {
        note_failure(errno);
    }
    capture_stream = nullptr;
}

const char* capture_failure_message() { return failure_message.empty() ? nullptr : failure_message.c_str(); }

}  // namespace laama
