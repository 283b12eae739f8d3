/*
 * Writes the chat's transcript through one shared stream and keeps the first error as a finished
 * line for the end screen. Opening clears the old line, text goes out through capture_byte, and
 * the message should be asked for only after closing, since a write error may surface as late as
 * that. A null stream turns writing and closing into no-ops, so callers need not test it.
 */
#include "chat/capture.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "text/cp437.h"

namespace laama {

DosFile* capture_stream = nullptr;

namespace {

// CP437 has one byte per character, so a cut at 79 cannot split one, and the line fits an
// 80-column row.
constexpr int max_message_bytes = 79;

// The end screen's line when the capture failed; only the first failure counts.
std::string failure_message;

struct FailureReason {
    int error_number;
    const char* text;
};

constexpr FailureReason failure_reasons[] = {
    {EACCES, "ei oo oikeuksia kirjottaa"_cp},
    {EPERM, "ei oo oikeuksia kirjottaa"_cp},
    {EISDIR, "sen niminen hakemisto on tiellä"_cp},
    {ENOSPC, "levy on täynnä"_cp},
    {EDQUOT, "kiintiö on täynnä"_cp},
    {EROFS, "levyssä on kirjotussuojaus päällä"_cp},
    {ENOENT, "hakemistoo ei oo"_cp},
    {ENOTDIR, "hakemistoo ei oo"_cp},
    {ELOOP, "sen paikalla on joku linkki"_cp},
    {EMLINK, "filulla on toinenki nimi"_cp},
    {ENXIO, "se ei oo tavallinen filu"_cp},
};

// The error number arrives by value, so calls made while the line is built cannot disturb it
// through errno.
void note_failure(int error_number)
{
    if (!failure_message.empty()) {
        return;
    }
    failure_message = "voi vittu, "_cp;
    failure_message += host_file_name(capture_file_name);
    failure_message += " ei menny levylle: "_cp;
    if (const char* reason = capture_failure_reason(error_number)) {
        failure_message += reason;
    } else {
        // The system's text comes in the locale's language; CP437 may lack some of it.
        const std::optional<std::string> system_reason = utf8_to_cp437(std::strerror(error_number));
        failure_message += system_reason ? *system_reason : "virhe " + std::to_string(error_number);
    }
    if (failure_message.size() > max_message_bytes) {
        failure_message.resize(max_message_bytes);
    }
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
    // Buffered bytes may reach the disk only here, so a full disk can first show up as a failed
    // close.
    if (fclose(capture_stream) != 0) {
        note_failure(errno);
    }
    // Cleared after a failed close too, as the stream must not be used again.
    capture_stream = nullptr;
}

const char* capture_failure_message() { return failure_message.empty() ? nullptr : failure_message.c_str(); }

}  // namespace laama
