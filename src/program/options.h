// The platform's command line.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace laama {

struct StoryboardShape;

enum class FrontEndChoice { automatic, terminal, window, headless, door, telnet };

struct Options {
    FrontEndChoice front_end = FrontEndChoice::automatic;
    std::optional<std::string> keys_path;
    std::optional<std::string> snapshots_dir;
    std::optional<std::string> wav_path;
    std::optional<std::string> cast_path;
    std::optional<std::string> storyboard_path;
    std::optional<int> storyboard_width;
    std::optional<int> storyboard_columns;
    std::optional<std::string> video_path;
    bool mute = false;
    std::optional<std::string> drop_file;  // --door
    std::optional<std::string> capture_dir;
    std::optional<int> idle_limit_minutes;
    bool offer_download = false;
    bool help = false;
    bool version = false;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// GNU-style options (`--keys FILE`, `--keys=FILE`, unambiguous prefixes,
// `--` ends them). Throws UsageError with a one-line message.
Options parse_options(int argc, const char* const* argv);

// The storyboard's sheet as the options ask for it.
StoryboardShape storyboard_shape(const Options& options);

extern const char* const usage_text;
extern const char* const version_text;

}  // namespace laama
