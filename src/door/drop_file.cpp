/*
 * Turns the bytes of a drop file into a DropFile, choosing the format by content alone.
 * load_drop_file() reads a regular file of bounded size and hands its text to parse_drop_file(),
 * which splits it into Lines, looks at the first few and passes them on to the parser of one
 * format. Each parser first calls need() for the last line it cannot do without, because
 * number_on() indexes without a check of its own. Lines holds views into the text, so the text has
 * to outlive it; the DropFile gets copies. Bad input ends in a DropFileError that names the file.
 */
#include "door/drop_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <vector>

#include "output/printable.h"

namespace laama {

namespace {

constexpr std::string_view blanks = " \t";
// A door32.sys's lines; some BBSes leave out the last, the node.
constexpr std::size_t door32_lines = 11;
// Longer than any time a BBS gives a caller; keeps the arithmetic in range.
constexpr long long most_seconds_left = 10LL * 365 * 24 * 3600;

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) {
        return {};
    }
    // A non-blank character exists here, so the second search cannot come back empty: for "  7 "
    // both searches find index 2, which gives one character.
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

bool equal_ignoring_case(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only, so the result does not depend on the locale.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// The whole text, blanks around it aside, has to be one decimal number: "12x", "+5", an empty line
// and a value too large for long long all give nothing. A minus sign passes; number_on() turns
// negatives away by its range.
std::optional<long long> number(std::string_view text)
{
    text = trimmed(text);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// "COM1:", "COM0", "com2:": the port line of DOOR.SYS and DORINFO.
std::optional<long long> com_port(std::string_view text)
{
    text = trimmed(text);
    // At least one character must follow COM. "COM1:" loses its prefix and colon and gives 1,
    // while "COM:" passes this test but leaves number() nothing to read.
    if (text.size() < 4 || !equal_ignoring_case(text.substr(0, 3), "com")) {
        return std::nullopt;
    }
    text.remove_prefix(3);
    if (text.ends_with(':')) {
        text.remove_suffix(1);
    }
    return number(text);
}

// The lines of the file, each without its line end and trailing blanks.
// DOS programs may end a file with Ctrl-Z; nothing after it counts.
class Lines {
public:
    // Keeps views into `text`, not copies, so whoever builds a Lines must keep the text alive as
    // long as it is used.
    Lines(std::string_view text, std::string_view file_name) : file_name_(printable_path(std::string(file_name)))
    {
        text = text.substr(0, text.find('\x1a'));
        // Blank lines in the middle keep their place, since the parsers address lines by number:
        // "a\r\n\r\nb" gives "a", "" and "b". The last line needs no line feed.
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
                line.remove_suffix(1);
            }
            lines_.push_back(line);
            if (end == std::string_view::npos) {
                break;
            }
            text.remove_prefix(end + 1);
        }
        // With trailing blank lines gone, count() is the number of the last line that has text. A
        // door32.sys whose node line is blank therefore counts 10 lines, not 11.
        while (!lines_.empty() && lines_.back().empty()) {
            lines_.pop_back();
        }
    }

    std::size_t count() const { return lines_.size(); }
    bool has(std::size_t number) const { return number >= 1 && number <= lines_.size(); }
    // Line `number` from 1; empty past the end.
    std::string_view operator[](std::size_t number) const { return has(number) ? lines_[number - 1] : ""; }

    [[noreturn]] void fail(std::size_t number, std::string_view what) const
    {
        throw DropFileError(file_name_ + ":" + std::to_string(number) + ": " + std::string(what));
    }

    void need(std::size_t number, std::string_view kind_and_length) const
    {
        if (!has(number)) {
            fail(count() + 1, "the file ends after " + std::to_string(count()) + " lines; " +
                                  std::string(kind_and_length));
        }
    }

    // The line must exist, as need() or has() has shown, since the vector is indexed directly.
    // Both bounds are inclusive, and the callers that cast to int choose bounds an int can hold.
    long long number_on(std::size_t line, std::string_view what, long long lowest, long long highest) const
    {
        const auto value = number(lines_[line - 1]);
        if (!value || *value < lowest || *value > highest) {
            fail(line, std::string(what) + " is not a number from " + std::to_string(lowest) + " to " +
                           std::to_string(highest));
        }
        return *value;
    }

private:
    std::string file_name_;  // as messages show it
    std::vector<std::string_view> lines_;
};

// The n of DORINFOn.DEF: 1 to 9, then A to Z for nodes 10 to 35.
int dorinfo_node(std::string_view file_name)
{
    const std::size_t slash = file_name.rfind('/');
    const std::string_view base = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    // Seven letters, one character for the node and ".def" make 12. Any other name, such as that
    // of a renamed file, counts as node 1.
    if (base.size() != 12 || !equal_ignoring_case(base.substr(0, 7), "dorinfo") ||
        !equal_ignoring_case(base.substr(8), ".def")) {
        return 1;
    }
    const char n = base[7];
    if (n >= '1' && n <= '9') {
        return n - '0';
    }
    if ((n >= 'a' && n <= 'z') || (n >= 'A' && n <= 'Z')) {
        // Setting bit 0x20 lowers an ASCII letter, so B and b both give 10 + 1 = 11.
        return 10 + ((n | 0x20) - 'a');
    }
    return 1;
}

DropFile parse_door32_sys(const Lines& lines)
{
    constexpr std::string_view length = "a door32.sys has 11";
    DropFile drop{.kind = DropFileKind::door32_sys};
    lines.need(10, length);
    const long long comm_type = lines.number_on(1, "the comm type", 0, 2);
    drop.comm_type = comm_type == 0 ? CommType::local : comm_type == 1 ? CommType::serial : CommType::telnet;
    drop.comm_handle = static_cast<int>(lines.number_on(2, "the comm handle", 0, INT_MAX));
    drop.handle = std::string(trimmed(lines[7]));
    if (drop.handle.empty()) {
        drop.handle = std::string(trimmed(lines[6]));
    }
    // The limit is divided as well, so at most 5256000 minutes pass and the product stays within
    // most_seconds_left.
    drop.seconds_left = 60 * lines.number_on(9, "the minutes left", 0, most_seconds_left / 60);
    // 0 ASCII, then ANSI, Avatar, RIP and Max Graphics, which all speak ANSI.
    drop.ansi = lines.number_on(10, "the emulation", 0, 9) != 0;
    if (lines.has(11) && !lines[11].empty()) {
        drop.node = static_cast<int>(lines.number_on(11, "the node", 0, 99999));
    }
    return drop;
}

DropFile parse_door_sys(const Lines& lines)
{
    constexpr std::string_view length = "a DOOR.SYS has 31 or 52";
    DropFile drop{.kind = DropFileKind::door_sys};
    lines.need(20, length);
    drop.node = static_cast<int>(lines.number_on(4, "the node", 0, 99999));
    drop.seconds_left = lines.number_on(18, "the seconds left", 0, most_seconds_left);
    const std::string_view graphics = trimmed(lines[20]);
    drop.ansi = equal_ignoring_case(graphics, "GR") || equal_ignoring_case(graphics, "RIP");
    if (lines.has(21) && !lines[21].empty()) {
        // 0 is a BBS that does not know.
        if (const long long rows = lines.number_on(21, "the screen length", 0, 999); rows != 0) {
            drop.screen_rows = static_cast<int>(rows);
        }
    }
    drop.handle = std::string(trimmed(lines[36]));
    if (drop.handle.empty()) {
        drop.handle = std::string(trimmed(lines[10]));
    }
    return drop;
}

DropFile parse_dorinfo_def(const Lines& lines, std::string_view file_name)
{
    constexpr std::string_view length = "a DORINFO has 13";
    DropFile drop{.kind = DropFileKind::dorinfo_def, .node = dorinfo_node(file_name)};
    lines.need(12, length);
    drop.handle = std::string(trimmed(lines[7]));
    if (const std::string_view last = trimmed(lines[8]); !last.empty()) {
        drop.handle += drop.handle.empty() ? "" : " ";
        drop.handle += last;
    }
    drop.ansi = lines.number_on(10, "the graphics mode", 0, 9) != 0;
    drop.seconds_left = 60 * lines.number_on(12, "the minutes left", 0, most_seconds_left / 60);
    return drop;
}

}  // namespace

DropFile parse_drop_file(std::string_view text, std::string_view file_name)
{
    const Lines lines(text, file_name);
    if (lines.count() == 0) {
        lines.fail(1, "the file is empty; a drop file (door32.sys, DOOR.SYS or DORINFO) was expected");
    }
    if (com_port(lines[1])) {
        return parse_door_sys(lines);
    }
    const std::string_view first = trimmed(lines[1]);
    if (first.size() == 1 && first[0] >= '0' && first[0] <= '9' && number(lines[2]) && number(lines[3])) {
        return parse_door32_sys(lines);
    }
    if (com_port(lines[4])) {
        return parse_dorinfo_def(lines, file_name);
    }
    // Of a door32.sys's length: a bad comm type or handle is named where it stands.
    if (lines.count() == door32_lines || lines.count() == door32_lines - 1) {
        return parse_door32_sys(lines);
    }
    lines.fail(1, "not a door32.sys, DOOR.SYS or DORINFO drop file");
}

DropFile load_drop_file(const std::filesystem::path& path)
{
    const std::string name = path.string();
    const auto fail = [shown = printable_path(path)](std::string_view reason) {
        throw DropFileError(shown + ": " + std::string(reason));
    };
    // Non-blocking, so that a FIFO in its place cannot hold the door.
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        fail(std::string("cannot read the drop file: ") + std::strerror(errno));
    }
    struct Closer {
        int fd;
        // Closes the descriptor on every way out, including the exceptions from fail() and from
        // the parser.
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that is read
    // below.
    if (::fstat(fd, &status) != 0) {
        fail(std::string("cannot read the drop file: ") + std::strerror(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        fail("the drop file is not a regular file");
    }
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            fail(std::string("cannot read the drop file: ") + std::strerror(errno));
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        // Checked after each block, so a file that grows during the reading is stopped too, with
        // at most one buffer held beyond the limit. Exactly 65536 bytes still pass.
        if (text.size() > max_drop_file_bytes) {
            fail("larger than " + std::to_string(max_drop_file_bytes / 1024) + " KiB; not a drop file");
        }
    }
    // The name goes along for the messages and for the node of a DORINFO file.
    return parse_drop_file(text, name);
}

}  // namespace laama
