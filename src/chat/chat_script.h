// Fixed texts of the chat script: small talk, commentary groups and the
// capture's header and footer blocks. Every block is a list of CP437 lines
// ending in a null.
#pragma once

namespace laama {

// Remarks of the small-talk nodes 200 to 237, by node - 200.
extern const char* const small_talk_remarks[38];
// The nineteen commentary groups.
extern const char* const* const commentary_groups[19];

extern const char* const* const header_variants[3];
extern const char* const* const second_blocks[4];
extern const char* const legend[];
extern const char* const opening_boast[];
extern const char* const split_screen_aside;
extern const char* const mock_disclaimer[];
extern const char* const disconnect_text;
extern const char* const footer_gloat;
extern const char* const* const footer_variants[6];

// Writes every line of a block.
void capture_block(const char* const* lines);

}  // namespace laama
