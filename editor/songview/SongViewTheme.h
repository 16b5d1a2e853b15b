#pragma once

#include <cstdint>

// The theme entries the song view paints with, by entry number (the token is the number << 16). The first
// lookup registers those the colour manager lacks, with their names and defaults, so that a theme that
// names them overrides the defaults.
namespace song_theme
{
constexpr uint32_t kComposite = 0x10;
constexpr uint32_t kTrackHeader = 0x12;
constexpr uint32_t kTrackTitle = 0x13;
constexpr uint32_t kTrackTitleSelectedActive = 0x14;
constexpr uint32_t kTrackTitleSelectedInactive = 0x15;
constexpr uint32_t kButtonBackground = 0x16;
constexpr uint32_t kButtonGraphics = 0x17;
constexpr uint32_t kButtonSelectedBackground = 0x18;
constexpr uint32_t kButtonSelectedGraphics = 0x19;
constexpr uint32_t kTimelineBarUnselected = 0x1B;
constexpr uint32_t kTimelineBarSelected = 0x1C;
constexpr uint32_t kWorkspace = 0x20;
constexpr uint32_t kRubberBox = 0x29;
constexpr uint32_t kChordColourNone = 0x46;
constexpr uint32_t kTrackSeparatorLine = 0xA0;
constexpr uint32_t kTimelinePlayhead = 0xA1;
constexpr uint32_t kTimelineRangeActive = 0xA2;
constexpr uint32_t kKeyboardFocus = 0xA3;
constexpr uint32_t kTimelineBackground = 0xA4;
constexpr uint32_t kTimelineText = 0xA5;
constexpr uint32_t kMasterHover = 0xB0; // the twelve master-track entries follow in order
constexpr int kMasterColourCount = 12;
// Indexes into SongView::master_colors.
constexpr int kMasterChordText = 3;
constexpr int kMasterNonScaleChord = 4;
constexpr int kMasterBackground = 6;
constexpr int kMasterGrid = 11;

uint32_t Colour(uint32_t entry);
// R, G and B times 240/256, alpha kept: the shade of the workspace behind the rows.
constexpr uint32_t Shade240(uint32_t colour)
{
    const uint32_t r = ((colour >> 16) & 0xFF) * 240 / 256;
    const uint32_t g = ((colour >> 8) & 0xFF) * 240 / 256;
    const uint32_t b = (colour & 0xFF) * 240 / 256;
    return (colour & 0xFF000000) | r << 16 | g << 8 | b;
}
} // namespace song_theme
