/*
 * Shows the console to a remote caller over a door line and brings the caller's keys back. Frames
 * go out through the screen encoder; waits go to the key pump, which works the line through the
 * KeyLine overrides here. Reading also picks up late probe reports, telnet changes and a hang-up,
 * which can repaint the page or ask the run to end. At the end show_end draws the last screen,
 * then finish may offer the download before the line is restored.
 */
#include "door/door_front_end.h"

#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ansi/ansi_bbs.h"
#include "ansi/key_pump.h"
#include "ansi/terminal_wake_up.h"
#include "door/character_set_probe.h"
#include "door/zmodem_send.h"
#include "text/cp437.h"
#include "subtitles/subtitle_band.h"

namespace laama {

namespace {

constexpr Micros us_per_minute = 60 * Micros{1'000'000};

// KeyLine is a private base because only pump_ is meant to use that side; it is passed *this with
// each wait, look and read.
class DoorFrontEnd final : public FrontEnd, private KeyLine {
public:
    DoorFrontEnd(const MonotonicClock& clock, ExitRequest& exit_request, DoorLine line, DoorSettings settings)
        : clock_(clock),
          exit_request_(exit_request),
          line_(std::move(line)),
          settings_(std::move(settings)),
          screen_(settings_.encoding, settings_.colours),
          pump_(exit_request, settings_.input)
    {
        line_.send(AnsiBbsScreen::start());
        if (const TelnetDecoder* telnet = line_.telnet()) {
            // Remembers what is already known, so that follow_the_caller acts only on later
            // changes.
            peer_ = telnet->peer();
        }
        if (!settings_.early_input.empty()) {
            // The pump counts in milliseconds, the program clock in microseconds.
            pump_.take_early(settings_.early_input, now() / 1000);
        }
    }

    ~DoorFrontEnd() override { line_.restore(); }

    Micros now() override { return clock_.elapsed_us(); }

    // On the caller's rows under the page, in the caller's character set
    // (the English texts are ASCII), when the caller's screen has them.
    void show_subtitles(const std::vector<std::string>& lines) override
    {
        // Kept even when the screen has too few rows, so that a repaint after the caller enlarges
        // the window can still show them.
        subtitles_ = lines;
        if (settings_.screen_rows < rows_with_subtitles) {
            return;
        }
        std::vector<std::string> rows;
        for (const auto& line : subtitle_band(lines)) {
            rows.push_back(subtitle_in_cp437(line));
        }
        send(screen_.below_page(rows, cursor_column_, cursor_row_));
    }

    void present(const Screen& screen) override
    {
        cursor_column_ = screen.cursor_column;
        cursor_row_ = screen.cursor_row;
        // A copy is needed because Screen only refers to the console's page, which changes before
        // a later repaint.
        shown_ = ScreenCopy(screen);
        send(screen_.frame(screen));
    }

    void wait(Micros deadline, bool wake_on_input, KeyQueue& keys) override
    {
        pump_.wait(*this, deadline, wake_on_input, keys);
    }

    void look_for_input(KeyQueue& keys) override { pump_.look(*this, keys); }

    Micros show_end(const Screen& screen, int) override
    {
        // From here on a late probe answer or a resize no longer repaints, so nothing is drawn
        // over the end screen.
        show_ended_ = true;
        if (line_.hung_up() || turned_away_) {
            return now();  // nobody to draw for
        }
        send(ended_by_ != DoorLimits::Reached::none ? screen_.end(screen, limit_notice())
                                                    : screen_.end(screen, std::nullopt));
        return now();
    }

    void finish(int status) override
    {
        if (line_.hung_up() || turned_away_) {
            return;
        }
        // The download is offered only after a run that ended with status 0, and while the line is
        // still in use.
        if (status == 0 && settings_.download) {
            if (const auto file = settings_.download()) {
                offer_download(*file);
            }
        }
        line_.restore();
    }

    void restore_from_signal() noexcept override
    {
        const std::string_view restore_bytes = AnsiBbsScreen::restore();
        // Written straight to the descriptor, as write is async-signal-safe; a failure is ignored
        // since nothing more can be done in a crash handler.
        [[maybe_unused]] const ssize_t ignored = ::write(line_.output_fd(), restore_bytes.data(), restore_bytes.size());
        line_.restore();
    }

private:
    bool before_read(Micros now) override
    {
        if (const auto reached = settings_.limits.reached(now, last_key_at_); reached != DoorLimits::Reached::none) {
            // Set before the exit is requested, so that show_end can tell a limit from other
            // endings and add its notice.
            ended_by_ = reached;
            exit_request_.request(door_limit_signal);
            return false;
        }
        return true;
    }

    Micros wake_up(Micros now, Micros deadline, std::optional<std::int64_t> escape_deadline_ms) override
    {
        // The wait is cut at the next limit, so an idle caller is noticed even when the show's own
        // deadline is far off.
        return terminal_wake_up(now, std::min(deadline, settings_.limits.next_end(last_key_at_)), false,
                                escape_deadline_ms);
    }

    void read(Micros until, std::string& bytes) override
    {
        // An `until` already past becomes a wait of 0, not a negative one.
        line_.receive(std::max<Micros>(0, until - now()), bytes);
        if (line_.hung_up()) {
            exit_request_.request(SIGHUP);
        }
        if (settings_.probe_waiting) {
            take_late_probe_answer(bytes);
        }
        follow_the_caller();
    }

    // Cursor reports that answer the start's probe, taken out of the keys.
    void take_late_probe_answer(std::string& bytes)
    {
        // Reports can come in separate reads, so the first column is kept in settings_. A first
        // column of 1 and a second of 4 give an advance of 3: a single-byte set.
        while (const auto column = take_position_report(bytes)) {
            if (!settings_.probe_first_column) {
                settings_.probe_first_column = column;
                continue;
            }
            // Cleared even when the answer is unclear: both reports are in, and later input is no
            // longer searched for them.
            settings_.probe_waiting = false;
            const ProbeAnswer answer = probe_answer(*column - *settings_.probe_first_column);
            if (answer == ProbeAnswer::unclear || show_ended_ || turned_away_) {
                return;
            }
            // From now on a terminal type that arrives late changes the colours but not the
            // character set.
            settings_.character_set_measured = true;
            take_character_set(answer == ProbeAnswer::utf8);
            repaint();
            return;
        }
    }

    // A window size or terminal type that came after the start: an answer
    // later than the start waited for, or a window the caller resized.
    void follow_the_caller()
    {
        const TelnetDecoder* telnet = line_.telnet();
        if (telnet == nullptr || !settings_.negotiated || show_ended_ || turned_away_ || telnet->peer() == peer_) {
            return;
        }
        // peer_ is updated before anything is done, so the same change is not acted on again at
        // the next read.
        const TelnetPeer before = std::exchange(peer_, telnet->peer());
        // Only the first size to arrive can turn a caller away. One whose size was known and who
        // then shrinks the window stays in the show.
        if (before.columns == 0 && before.rows == 0 && too_small_for_the_show(peer_)) {
            // The size the start waited for: this caller cannot see the show.
            turned_away_ = true;
            send(std::string(AnsiBbsScreen::start()) + std::string(AnsiBbsScreen::restore()) + turned_away_line());
            exit_request_.request(SIGHUP);
            return;
        }
        if (before.terminal_type.empty() && !peer_.terminal_type.empty()) {
            take_terminal_type();
        }
        // Must be set before the repaint, as show_subtitles reads it to decide whether the rows
        // under the page exist.
        settings_.screen_rows = peer_.rows;
        repaint();
    }

    void repaint()
    {
        // Before the first frame there is nothing to repaint; the new settings then take effect
        // with the first present.
        if (shown_) {
            send(screen_.repaint(shown_->screen()));
            if (subtitles_) {
                show_subtitles(*subtitles_);
            }
        }
    }

    // The next frame is painted afresh in this character set.
    void take_character_set(bool utf8)
    {
        settings_.encoding = utf8 ? CharacterEncoding::utf8 : CharacterEncoding::cp437;
        settings_.input.cp437 = !utf8;
        // Output and keys must change together, or the caller's typing would be read in the old
        // character set.
        pump_.set_dialect(settings_.input);
        screen_ = AnsiBbsScreen(settings_.encoding, settings_.colours);
    }

    // The colours for the caller's terminal type and, unless the terminal
    // showed it, its character set; the next frame is painted afresh.
    void take_terminal_type()
    {
        settings_.colours = colour_mode_for(peer_.terminal_type);
        // A measured set is passed back in unchanged; the call is still needed to rebuild the
        // screen with the new colours.
        take_character_set(settings_.character_set_measured ? settings_.encoding == CharacterEncoding::utf8
                                                            : character_set_for(peer_.terminal_type) == CharacterSet::utf8);
    }

    void keys_came() override { last_key_at_ = now(); }

    void keys_refused() override { send("\a"); }

    // One key decides: Z sends the file, any other returns to the BBS.
    void offer_download(const DownloadFile& file)
    {
        const auto sender = find_zmodem_sender();
        if (!sender) {
            // Without a sender program the question is not asked at all.
            return;
        }
        send(screen_.text("Z = kaappaus ZMODEMilla (download it by ZMODEM), muu näppäin = takaisin BBS:lle"_cp));
        KeyQueue keys;
        const Micros gives_up_at = now() + settings_.limits.idle_limit_us;
        // Ends at a key, a hang-up, an exit request or after one idle limit counted from the
        // question, so an absent caller does not hold the line.
        while (keys.empty() && !line_.hung_up() && !exit_request_.requested() && now() < gives_up_at) {
            pump_.read(*this, terminal_wake_up(now(), gives_up_at, false, pump_.deadline_ms()), keys);
        }
        send("\r\n");
        // Setting bit 0x20 makes 'Z' (0x5A) into 'z' (0x7A), so either case is accepted.
        if (!keys.empty() && (keys.take() | 0x20) == 'z') {
            send_by_zmodem(line_, *sender, file.fd, file.name, exit_request_);
            send("\r\n");
        }
    }

    void send(std::string_view bytes)
    {
        if (!bytes.empty()) {
            // The exit request goes along with the bytes here, unlike the start sequence sent by
            // the constructor.
            line_.send(bytes, &exit_request_);
        }
    }

    std::string limit_notice() const
    {
        if (ended_by_ == DoorLimits::Reached::time_left) {
            return "Aikasi loppui - your time is up. Takaisin BBS:lle."_cp;
        }
        // Whole minutes, rounded down: a limit of 90 seconds is announced as 1 minute.
        const Micros minutes = settings_.limits.idle_limit_us / us_per_minute;
        const std::string count = std::to_string(minutes);
        return "Ei näppäimiä "_cp + count + " minuuttiin - no key for "_cp + count +
               (minutes == 1 ? " minute." : " minutes.") + " Takaisin BBS:lle."_cp;
    }

    const MonotonicClock& clock_;
    ExitRequest& exit_request_;
    DoorLine line_;
    DoorSettings settings_;
    AnsiBbsScreen screen_;
    KeyPump pump_;

    Micros last_key_at_ = 0;
    DoorLimits::Reached ended_by_ = DoorLimits::Reached::none;
    TelnetPeer peer_;  // as last acted on
    std::optional<ScreenCopy> shown_;  // the last frame
    std::optional<std::vector<std::string>> subtitles_;  // the last ones given
    bool show_ended_ = false;
    bool turned_away_ = false;
    int cursor_column_ = 1;  // where the page's cursor stands, for after the subtitles
    int cursor_row_ = 1;
};

}  // namespace

DoorLimits::Reached DoorLimits::reached(Micros now, Micros last_key_at) const
{
    // Checked before the idle limit, so when both have passed the caller is told that the time is
    // up.
    if (time_left_us && now >= *time_left_us) {
        return Reached::time_left;
    }
    if (now - last_key_at >= idle_limit_us) {
        return Reached::idle;
    }
    return Reached::none;
}

Micros DoorLimits::next_end(Micros last_key_at) const
{
    // With the last key at 60 s and an idle limit of 300 s the idle end is 360 s; a time limit at
    // 200 s comes first. This must agree with reached(), or a wait could run past a limit.
    const Micros idle_end = last_key_at + idle_limit_us;
    return time_left_us ? std::min(*time_left_us, idle_end) : idle_end;
}

std::unique_ptr<FrontEnd> make_door_front_end(const MonotonicClock& clock, ExitRequest& exit_request, DoorLine line,
                                              DoorSettings settings)
{
    return std::make_unique<DoorFrontEnd>(clock, exit_request, std::move(line), std::move(settings));
}

std::string turned_away_line() { return "laama needs an ANSI screen of 80x25 - laama vaatii ANSI-ruudun 80x25.\r\n"; }

bool too_small_for_the_show(const TelnetPeer& peer)
{
    // A size of 0 means not known and does not count as too small, so a caller whose terminal
    // reports no size is let in.
    return (peer.rows > 0 && peer.rows < screen_rows) || (peer.columns > 0 && peer.columns < screen_columns);
}

}  // namespace laama
