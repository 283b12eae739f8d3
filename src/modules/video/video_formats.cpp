/*
 * Chooses a video format by the path's extension and words the refusal when none fits; the check
 * of a path and the opening of a recording share one lookup, so they accept the same names.
 */
#include "modules/video/video_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

#include "modules/video/ffmpeg_video.h"

namespace laama {

const VideoFormat* video_format_for(const std::filesystem::path& path)
{
    static constexpr std::array formats = {&mp4_h264_aac, &webm_vp8_opus, &mkv_rgb_h264_flac};
    const std::string extension = path.extension().string();
    // tolower() is undefined for negative values, which a plain char can have.
    const auto same_letter = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (const VideoFormat* format : formats) {
        // Lengths must agree too, so .mp4x does not pass for .mp4.
        if (std::ranges::equal(extension, std::string_view(format->extension), same_letter)) {
            return format;
        }
    }
    return nullptr;
}

MuxerOption live_unless_seekable(bool seekable) { return seekable ? MuxerOption{} : MuxerOption{"live", "1"}; }

std::string ffmpeg_video_path_problem(const module::Host& host, const std::filesystem::path& path)
{
    // An empty string means the path is accepted.
    if (video_format_for(path) != nullptr) {
        return {};
    }
    return "--video " + host.printable_path(path) +
           ": the name must end in .mp4 (H.264, AAC), .webm (VP8, Opus) or .mkv (lossless RGB H.264, FLAC)";
}

}  // namespace laama
