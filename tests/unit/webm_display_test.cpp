// The WebM display-size patch on small EBML files: which bytes it would
// write, and that damaged or foreign bytes get none.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "modules/video/webm_display.h"

namespace laama {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes join(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// An element with a size of one byte.
Bytes element(const Bytes& id, const Bytes& data)
{
    // The top bit marks a size field of one byte and leaves seven bits for the length. Data must
    // stay below 127 bytes, since 0xFF would mean an unknown size.
    return join({id, {static_cast<std::uint8_t>(0x80 | data.size())}, data});
}

// Big-endian, as EBML stores integers: 720 is 0x02D0 and becomes 0x02, 0xD0.
Bytes two_bytes(int value) { return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)}; }

const Bytes ebml_header = element({0x1A, 0x45, 0xDF, 0xA3}, element({0x42, 0x82}, {'w', 'e', 'b', 'm'}));
const Bytes segment_id = {0x18, 0x53, 0x80, 0x67};
const Bytes tracks_id = {0x16, 0x54, 0xAE, 0x6B};
// Stands between the Segment's start and the Tracks, so the patcher has to step over an element to
// reach them.
const Bytes info = element({0x15, 0x49, 0xA9, 0x66}, element({0x2A, 0xD7, 0xB1}, {0x0F, 0x42, 0x40}));

// The display height comes last, and the Tracks come last in the file, so cutting bytes off the
// file's end cuts into this element. With a height of two bytes the file ends in two ID bytes, one
// size byte and two data bytes.
Bytes video_track(const Bytes& width, const Bytes& height)
{
    return element({0xAE}, join({element({0xD7}, {1}), element({0x83}, {1}),
                                 element({0xE0}, join({element({0xB0}, two_bytes(720)), element({0xBA}, two_bytes(400)),
                                                       element({0x54, 0xB0}, width), element({0x54, 0xBA}, height)}))}));
}
// Both sizes take two bytes per value, so one file can be turned into the other by overwriting
// bytes in place, without changing any element's size.
Bytes shown_as_muxed() { return video_track(two_bytes(533), two_bytes(400)); }
Bytes shown_at_4_to_3() { return video_track(two_bytes(720), two_bytes(540)); }
const Bytes audio_track = element({0xAE}, join({element({0xD7}, {2}), element({0x83}, {2}),
                                                element({0xE1}, element({0xB5}, {0x47, 0x3B, 0x80, 0x00}))}));

Bytes file_of(const Bytes& tracks) { return join({ebml_header, element(segment_id, join({info, element(tracks_id, tracks)}))}); }
// As written to a pipe: a Segment of unknown size.
Bytes live_file_of(const Bytes& tracks)
{
    // The leading 0x01 marks a size field of eight bytes, and value bits that are all ones mean
    // the size is unknown.
    return join({ebml_header, segment_id, {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, info,
                 element(tracks_id, tracks)});
}
// Works on its own copy, so the caller's file stays whole for the next case. The count dropped
// must not exceed the size, or the subtraction wraps around.
Bytes cut(Bytes bytes, std::size_t dropped)
{
    bytes.resize(bytes.size() - dropped);
    return bytes;
}
Bytes with_byte(Bytes bytes, std::size_t at, std::uint8_t value)
{
    bytes[at] = value;
    return bytes;
}

// Applies the returned patches to a copy of the head and compares all of its bytes, which catches
// a missing patch as well as a stray one.
TEST(WebmDisplay, EveryVideoTrackIsGivenTheDisplaySizeAndNothingElseIsTouched)
{
    const Bytes file = file_of(shown_as_muxed());
    // Where the Tracks element's size is: after the header, the Segment's
    // ID and size, the Info and the Tracks ID.
    const std::size_t tracks_size_at = ebml_header.size() + 5 + info.size() + 4;
    // Where head and patched are the same, no byte may change. One-byte fields stay because 720
    // and 540 do not fit in them. In the cut files the display width is still complete, yet it
    // must stay at 533 too: a track gets both values or neither. A first byte of 0x08 announces an
    // ID of five bytes, and 0x00 has no length marker at all.
    const struct {
        const char* name;
        Bytes head;
        Bytes patched;
    } cases[] = {
        {"a file's video track", file, file_of(shown_at_4_to_3())},
        {"a Segment of unknown size", live_file_of(shown_as_muxed()), live_file_of(shown_at_4_to_3())},
        {"the video track after an audio track", file_of(join({audio_track, shown_as_muxed()})),
         file_of(join({audio_track, shown_at_4_to_3()}))},
        {"two video tracks", file_of(join({shown_as_muxed(), shown_as_muxed()})),
         file_of(join({shown_at_4_to_3(), shown_at_4_to_3()}))},
        {"a display size in one byte each", file_of(video_track({0x7F}, {0x60})), file_of(video_track({0x7F}, {0x60}))},
        {"an audio track alone", file_of(audio_track), file_of(audio_track)},
        {"no Tracks", join({ebml_header, element(segment_id, info)}), join({ebml_header, element(segment_id, info)})},
        {"a Cluster where the Segment should be", join({ebml_header, element({0x1F, 0x43, 0xB6, 0x75}, info)}),
         join({ebml_header, element({0x1F, 0x43, 0xB6, 0x75}, info)})},
        {"no bytes", {}, {}},
        {"the header alone", ebml_header, ebml_header},
        {"cut inside the display height", cut(file, 1), cut(file, 1)},
        {"cut between the display height's ID and its size", cut(file, 3), cut(file, 3)},
        {"cut inside the display height's ID", cut(file, 4), cut(file, 4)},
        {"a size of no valid length", with_byte(file, tracks_size_at, 0x00), with_byte(file, tracks_size_at, 0x00)},
        {"an ID longer than four bytes", with_byte(file, 0, 0x08), with_byte(file, 0, 0x08)},
        {"an ID's first byte zero", with_byte(file, 0, 0x00), with_byte(file, 0, 0x00)},
    };
    for (const auto& c : cases) {
        Bytes head = c.head;
        for (const BytePatch& patch : webm_display_size_patches(head, 720, 540)) {
            // Checked before the copy, which would otherwise write past the end of the head.
            ASSERT_LE(patch.offset + patch.bytes.size(), head.size()) << c.name;
            std::copy(patch.bytes.begin(), patch.bytes.end(), head.begin() + static_cast<std::ptrdiff_t>(patch.offset));
        }
        EXPECT_EQ(head, c.patched) << c.name;
    }
}

}  // namespace
}  // namespace laama
