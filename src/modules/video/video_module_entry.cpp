// The video module's entry: what laama-video.so gives the program.
#include "modules/video_module.h"
#include "modules/video/ffmpeg_video.h"

extern "C" __attribute__((visibility("default"))) const laama::ModuleHeader* laama_video_module()
{
    static const laama::VideoModule module{{LAAMA_VERSION}, laama::ffmpeg_video_path_problem,
                                           laama::open_ffmpeg_video_recording};
    return &module.header;
}
