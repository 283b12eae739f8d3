#include "door/door_start.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

#include "door/caller_capture.h"
#include "door/character_set_probe.h"
#include "door/door_front_end.h"
#include "door/drop_file.h"
#include "output/output_file.h"
#include "output/printable.h"

namespace laama {

namespace {

// 128 plus the signal number is the shell's convention for a process ended by a signal: 128 + 1 =
// 129.
constexpr int hangup_status = 128 + SIGHUP;

std::tm local_time_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    return local;
}

// The caller's capture while it may still be offered: the door keeps a
// descriptor of the file it wrote, so that what it sends is that file
// whatever has taken its name since.
struct HeldCapture {
    std::string name;
    int fd = -1;
    HeldCapture() = default;
    HeldCapture(const HeldCapture&) = delete;
    HeldCapture& operator=(const HeldCapture&) = delete;
    ~HeldCapture()
    {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The journal (or the BBS's log) hears of a lost capture too, in one write
// so that lines of callers sharing the log stay whole.
void report_capture_failure(const std::filesystem::path& path, int error_number)
{
    const std::string line = "laama: " + cannot_write(path, std::strerror(error_number)) + "\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

// The caller's capture in a file of its own; `settings` learn of it when
// it is to be offered.
DosFileHome capture_home(const DoorRequest& request, CaptureNaming naming, DoorSettings& settings)
{
    DosFileHome home{.dos_name = {},
                     .directory = request.capture_dir,
                     .host_name = [naming = std::move(naming)](int attempt) { return caller_capture_name(naming, attempt); },
                     .failed = report_capture_failure};
    if (request.offer_download) {
        auto held = std::make_shared<HeldCapture>();
        home.opened = [held](const std::filesystem::path& path, int fd) {
            held->name = path.filename().string();
            held->fd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
        };
        settings.download = [held]() -> std::optional<DownloadFile> {
            if (held->fd < 0) {
                return std::nullopt;
            }
            return DownloadFile{held->name, held->fd};
        };
    }
    return home;
}

DoorLine line_of(const DropFile& drop, const std::string& file_name)
{
    // A drop file without a comm type of its own keeps the default `local` and so takes the
    // standard input and output branch.
    switch (drop.comm_type) {
    case CommType::local:
        return DoorLine::standard_io(DoorLine::Protocol::raw);
    case CommType::telnet:
        try {
            return DoorLine::inherited_socket(drop.comm_handle);
        } catch (const DoorLineError& error) {
            throw DoorLineError(file_name + ":2: " + error.what());
        }
    case CommType::serial:
        break;
    }
    throw DoorLineError(file_name +
                        ":1: comm type 1 (serial) names a port a Linux door cannot use; give the door comm type 0 "
                        "(standard input and output) or 2 (telnet socket)");
}

DoorStart turn_away(DoorLine& line)
{
    line.send(turned_away_line());
    return {};
}

DoorStart start_door_run(const DoorRequest& request, const MonotonicClock& clock, ExitRequest& exit_request)
{
    const std::string file_name = printable_path(*request.drop_file);
    const DropFile drop = load_drop_file(*request.drop_file);
    DoorLine line = line_of(drop, file_name);
    if (!drop.ansi || (drop.screen_rows && *drop.screen_rows < screen_rows)) {
        return turn_away(line);
    }
    DoorStart start;
    DoorSettings settings{.limits = {.time_left_us = drop.seconds_left * Micros{1'000'000},
                                     .idle_limit_us = request.idle_limit_us},
                          .screen_rows = drop.screen_rows.value_or(0)};
    start.capture_home = capture_home(
        request, {.node = "n" + std::to_string(drop.node), .handle = drop.handle, .local_time = local_time_now()},
        settings);
    start.front_end = make_door_front_end(clock, exit_request, std::move(line), std::move(settings));
    return start;
}

// Reads the caller's line until `done` holds or the answer limit passes;
// false when the caller hung up meanwhile.
bool receive_until(DoorLine& line, const MonotonicClock& clock, std::string& input, const std::function<bool()>& done)
{
    const Micros gives_up_at = clock.elapsed_us() + telnet_answer_limit_us;
    while (!done()) {
        const Micros now = clock.elapsed_us();
        // Past the limit, what came meanwhile still counts: a door kept off
        // the processor must not miss answers that were in time.
        line.receive(std::max<Micros>(0, gives_up_at - now), input);
        if (line.hung_up()) {
            return false;
        }
        if (now >= gives_up_at) {
            break;
        }
    }
    return true;
}

DoorStart start_telnet_run(const DoorRequest& request, const MonotonicClock& clock, ExitRequest& exit_request)
{
    struct stat status {};
    if (::fstat(STDIN_FILENO, &status) != 0 || !S_ISSOCK(status.st_mode)) {
        throw DoorLineError(
            "--telnet needs a connected socket as standard input and output (inetd, or a systemd socket unit "
            "with Accept=yes)");
    }
    DoorLine line = DoorLine::standard_io(DoorLine::Protocol::telnet);
    line.send_protocol(telnet_opening());
    std::string early_input;
    if (!receive_until(line, clock, early_input, [&] { return line.telnet()->negotiation_settled(); })) {
        return {.front_end = nullptr, .status = hangup_status};
    }
    // A client in line mode would show the reports and hold them back.
    ProbeAnswer probe = ProbeAnswer::unclear;
    if (line.telnet()->character_mode()) {
        line.send(character_set_probe());
        if (!receive_until(line, clock, early_input, [&] {
                probe = take_probe_answer(early_input);
                return probe != ProbeAnswer::waiting;
            })) {
            return {.front_end = nullptr, .status = hangup_status};
        }
    }
    const TelnetPeer& peer = line.telnet()->peer();
    if (too_small_for_the_show(peer)) {
        return turn_away(line);
    }
    DoorStart start;
    DoorSettings settings;
    start.capture_home = capture_home(request,
                                      {.node = peer_address(STDIN_FILENO).value_or("telnet"),
                                       .handle = "",
                                       .handle_known = false,
                                       .local_time = local_time_now()},
                                      settings);
    const bool utf8 = probe == ProbeAnswer::utf8 ||
                      (probe != ProbeAnswer::single_byte && character_set_for(peer.terminal_type) == CharacterSet::utf8);
    settings.negotiated = true;
    settings.character_set_measured = probe == ProbeAnswer::utf8 || probe == ProbeAnswer::single_byte;
    if (probe == ProbeAnswer::waiting) {
        settings.probe_waiting = true;
        settings.probe_first_column = take_position_report(early_input);
    }
    settings.colours = colour_mode_for(peer.terminal_type);
    if (utf8) {
        settings.encoding = CharacterEncoding::utf8;
        settings.input.cp437 = false;
    }
    settings.limits.idle_limit_us = request.idle_limit_us;
    settings.early_input = std::move(early_input);
    settings.screen_rows = peer.rows;
    start.front_end = make_door_front_end(clock, exit_request, std::move(line), std::move(settings));
    return start;
}

}  // namespace

DoorStart start_door(const DoorRequest& request, const MonotonicClock& clock, ExitRequest& exit_request)
{
    // Callers' runs share a user: none may read another's memory, descriptors
    // or environment through /proc, nor trace it.
    ::prctl(PR_SET_DUMPABLE, 0);
    return request.drop_file ? start_door_run(request, clock, exit_request)
                             : start_telnet_run(request, clock, exit_request);
}

}  // namespace laama
