/*
 * Finds the display size of each video track in the first bytes of a WebM file and returns the
 * patches that would change it; nothing is written here. webm_display_size_patches steps over the
 * EBML header into the Segment, then down through Tracks, each track entry and its video element.
 * ebml_element reads one element's header and ebml_child searches a parent's children with it.
 * Offsets count from the start of the head throughout, so that they serve directly as patch
 * offsets.
 */
#include "modules/video/webm_display.h"

#include <algorithm>
#include <bit>
#include <optional>
#include <utility>

namespace laama {

namespace {

// One EBML element of a Matroska file: its ID, where its data begins and
// how many bytes of data it has.
struct EbmlElement {
    std::uint32_t id = 0;
    std::size_t data = 0;
    std::size_t size = 0;
};

// The element at `at`, or nothing when it does not fit in `bytes`. An
// element of unknown size (a live Segment) reaches to the end of `bytes`.
std::optional<EbmlElement> ebml_element(std::span<const std::uint8_t> bytes, std::size_t at)
{
    // The zero bits before the first one bit give the length: 0x1A has three, so four bytes; 0x80
    // has none, so one. A result of 0 means the bytes have ended or the first byte is zero.
    const auto number_length = [&](std::size_t from) -> int {
        if (from >= bytes.size() || bytes[from] == 0) {
            return 0;
        }
        return std::countl_zero(bytes[from]) + 1;
    };
    const int id_length = number_length(at);
    if (id_length == 0 || id_length > 4 || at + static_cast<std::size_t>(id_length) > bytes.size()) {
        return std::nullopt;
    }
    EbmlElement element;
    for (int i = 0; i < id_length; ++i) {
        // The length bit stays in the ID, as it does in the constants compared with it.
        element.id = element.id << 8 | bytes[at + static_cast<std::size_t>(i)];
    }
    const std::size_t size_at = at + static_cast<std::size_t>(id_length);
    const int size_length = number_length(size_at);
    if (size_length == 0 || size_at + static_cast<std::size_t>(size_length) > bytes.size()) {
        return std::nullopt;
    }
    // Here the length bit is masked off: 0x42 0x10 is two bytes long, 0x42 & 0x3F leaves 2, and
    // the size is 0x210, or 528.
    std::uint64_t size = bytes[size_at] & (0xFFu >> size_length);
    // A size whose value bits are all ones means unknown, such as the single byte 0xFF.
    bool unknown = size == (0xFFu >> size_length);
    for (int i = 1; i < size_length; ++i) {
        size = size << 8 | bytes[size_at + static_cast<std::size_t>(i)];
        unknown = unknown && bytes[size_at + static_cast<std::size_t>(i)] == 0xFF;
    }
    element.data = size_at + static_cast<std::size_t>(size_length);
    const std::size_t left = bytes.size() - element.data;
    // A size beyond the end is cut to what is left, so a head that stops inside the Segment can
    // still be searched, and data + size never passes the end.
    element.size = unknown ? left : static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
    return element;
}

// The first child of `parent` with this ID.
std::optional<EbmlElement> ebml_child(std::span<const std::uint8_t> bytes, const EbmlElement& parent,
                                      std::uint32_t id)
{
    for (std::size_t at = parent.data; at < parent.data + parent.size;) {
        // Only the bytes up to the parent's end are given, so a child cannot reach past it. A
        // child's header takes at least two bytes, so the loop always moves on.
        const auto child = ebml_element(bytes.first(parent.data + parent.size), at);
        if (!child) {
            return std::nullopt;
        }
        if (child->id == id) {
            return child;
        }
        at = child->data + child->size;
    }
    return std::nullopt;
}

}  // namespace

std::vector<BytePatch> webm_display_size_patches(std::span<const std::uint8_t> head, int width, int height)
{
    constexpr std::uint32_t segment_id = 0x18538067, tracks_id = 0x1654AE6B, track_entry_id = 0xAE,
                            video_id = 0xE0, display_width_id = 0x54B0, display_height_id = 0x54BA;
    std::vector<BytePatch> patches;
    const auto ebml_header = ebml_element(head, 0);
    const auto segment = ebml_header ? ebml_element(head, ebml_header->data + ebml_header->size) : std::nullopt;
    const auto tracks = segment && segment->id == segment_id ? ebml_child(head, *segment, tracks_id) : std::nullopt;
    for (std::size_t at = tracks ? tracks->data : 0; tracks && at < tracks->data + tracks->size;) {
        const auto track = ebml_element(head.first(tracks->data + tracks->size), at);
        if (!track) {
            break;
        }
        // Moved on before the checks below, so that continue goes to the next track.
        at = track->data + track->size;
        const auto video = track->id == track_entry_id ? ebml_child(head, *track, video_id) : std::nullopt;
        const auto shown_width = video ? ebml_child(head, *video, display_width_id) : std::nullopt;
        const auto shown_height = video ? ebml_child(head, *video, display_height_id) : std::nullopt;
        if (!shown_width || !shown_height || shown_width->size != 2 || shown_height->size != 2) {
            continue;
        }
        // High byte first, as EBML stores numbers: 720 is 0x02D0 and becomes 02 D0. Values above
        // 65535 would lose their upper bits.
        for (const auto& [element, value] : {std::pair{*shown_width, width}, std::pair{*shown_height, height}}) {
            patches.push_back(BytePatch{element.data, {static_cast<std::uint8_t>(value >> 8),
                                                       static_cast<std::uint8_t>(value & 0xFF)}});
        }
    }
    return patches;
}

}  // namespace laama
