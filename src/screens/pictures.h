// The stored full-screen pictures and their decoder.
#pragma once

#include <cstdint>

namespace laama {

// A segment:offset address as the display page is reached.
struct FarPointer {
    std::uint16_t segment;
    std::uint16_t offset;
};

struct ScreenImage {
    const std::uint8_t* bytes;
    std::uint16_t length;
};

// The first byte of the text display page.
extern const FarPointer screen_base;

extern const ScreenImage title_face_image;
extern const ScreenImage title_lettering_image;
extern const ScreenImage question_frame_image;
extern const ScreenImage story_opening_image;
extern const ScreenImage installer_image;
extern const ScreenImage chat_frame_image;

// Expands a picture's run-length code into the page at `destination`.
void uncrunch(const std::uint8_t* source, FarPointer destination, std::uint16_t length);

}  // namespace laama
