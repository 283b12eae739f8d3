// Asks the terminal on standard input and output for its cursor's shape
// (DECRQSS) and colour (OSC 12) and writes the answers to the file named
// by the argument: "style=N colour=RGB", "-" for what was not answered.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <string_view>

#include "ansi/terminal_input.h"

// Switches the terminal to unbuffered input without echo, sends its questions in one write and
// feeds what comes back to a TerminalAnswerReader until the last one is answered or five seconds
// pass. It then restores the saved modes and writes the file, so a timeout still leaves a report,
// with exit status 1.
int main(int argc, char** argv)
{
    if (argc != 2) {
        return 2;
    }
    termios saved{};
    if (::tcgetattr(STDIN_FILENO, &saved) != 0) {
        return 1;
    }
    termios raw = saved;
    // The answers end without a newline, so line mode would hold them back, and echo would print
    // them on the screen.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    // The closing primary device attributes request is one terminals commonly answer, so its reply
    // ends the wait even when the two before it were ignored.
    const std::string_view questions = "\x1bP$q q\x1b\\\x1b]12;?\x07\x1b[c";
    if (::write(STDOUT_FILENO, questions.data(), questions.size()) != static_cast<ssize_t>(questions.size())) {
        return 1;
    }
    laama::TerminalAnswerReader reader;
    std::string keys;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!reader.answers().primary_came && std::chrono::steady_clock::now() < give_up) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // Waking every 100 ms lets the loop check its deadline when nothing arrives.
        if (::poll(&input, 1, 100) > 0) {
            char bytes[512];
            const ssize_t count = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (count <= 0) {
                break;
            }
            reader.feed(std::string_view(bytes, static_cast<std::size_t>(count)), keys);
        }
    }
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    const laama::TerminalAnswers& answers = reader.answers();
    std::ofstream(argv[1]) << "style=" << (answers.cursor_styles.empty() ? "-" : std::to_string(answers.cursor_styles.front()))
                           << " colour=" << (answers.cursor_colours.empty() ? "-" : answers.cursor_colours.front())
                           << "\n";
    return answers.primary_came ? 0 : 1;
}
