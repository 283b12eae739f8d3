// Pacing, CPU and output figures of the door front end on a BBS's telnet
// socket (a socket pair standing in for it), measured in one run:
//   dissolve and curtain_wipe wall time over their nominal pause time
//   (median and worst of five),
//   the period of a delay(10) + kbhit tick over 10 ms,
//   CPU share and wake-ups a second during a 5 s title hold, and the CPU
//   share of a 5 s getch wait,
//   bytes sent per changed cell during dissolve and for the first picture,
//   and the time from a key the caller types until its echo arrives
//   (median and worst of 100).
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "console/console.h"
#include "console/console_state.h"
#include "door/door_front_end.h"
#include "support/front_end_figures.h"
#include "screens/pictures.h"

namespace laama {
namespace {

using bench::CountingFrontEnd;
using bench::OutputReader;

void show_picture(const ScreenImage& image)
{
    uncrunch(image.bytes, screen_base, image.length);
    kbhit();  // a wait point: the picture is shown
}

struct Figures {
    bench::PacingFigures pacing;
    double first_picture_bytes_per_cell = 0;
};

Figures measure(int door_fd, int caller_fd, const OutputReader& reader)
{
    const MonotonicClock clock;
    ExitRequest exit_request;
    CountingFrontEnd counter(
        make_door_front_end(clock, exit_request, DoorLine::inherited_socket(door_fd), DoorSettings{}));
    const AttachedConsole attached(counter, exit_request);
    textbackground(0);
    clrscr();
    kbhit();
    reader.settle();
    const std::uint64_t bytes = reader.bytes();
    const std::uint64_t cells = counter.changed_cells;
    show_picture(title_face_image);
    reader.settle();
    Figures figures;
    figures.first_picture_bytes_per_cell = double(reader.bytes() - bytes) / double(counter.changed_cells - cells);
    figures.pacing = bench::measure_pacing(counter, caller_fd, reader, show_picture);
    return figures;
}

}  // namespace
}  // namespace laama

int main()
{
    using namespace laama;
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        std::perror("door_bench: socketpair");
        return 1;
    }
    Figures figures;
    {
        OutputReader reader(pair[1]);
        figures = measure(pair[0], pair[1], reader);
        reader.settle();
    }
    ::close(pair[0]);
    ::close(pair[1]);

    std::printf("door front end on a telnet socket, code page 437 and ANSI-BBS\n");
    bench::print_pacing(figures.pacing);
    std::printf("bytes per changed cell, first picture:        %.2f  (information)\n",
                figures.first_picture_bytes_per_cell);
    return 0;
}
