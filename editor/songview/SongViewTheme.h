#pragma once

#include <cstdint>

// The theme entries the song view paints with, by entry number (the token is the number << 16). The first
// lookup registers those the colour manager lacks, with their names and defaults, so that a theme that
// names them overrides the defaults.
namespace song_theme
{
constexpr uint32_t kTimelineBackground = 0x02;
constexpr uint32_t kTimelineRangeActive = 0x03;
constexpr uint32_t kTimelineText = 0x05;
constexpr uint32_t kTimelineGrid = 0x07;
constexpr uint32_t kTimelinePlayhead = 0x09;
constexpr uint32_t kTrackHeader = 0x10;
constexpr uint32_t kComposite = 0x10; // the composite band takes the header's colour
constexpr uint32_t kTrackHeaderSelectedActive = 0x11;
constexpr uint32_t kTrackHeaderSelectedInactive = 0x12;
constexpr uint32_t kTrackTitle = 0x13;
constexpr uint32_t kTrackTitleSelectedActive = 0x14;
constexpr uint32_t kTrackTitleSelectedInactive = 0x15;
constexpr uint32_t kButtonBackground = 0x16;
constexpr uint32_t kButtonGraphics = 0x17;
constexpr uint32_t kButtonSelectedBackground = 0x18;
constexpr uint32_t kButtonSelectedGraphics = 0x19;
constexpr uint32_t kTimelineBarSelected = 0x1C;
constexpr uint32_t kTimelineBarUnselected = 0x1D;
constexpr uint32_t kWorkspace = 0x20;
constexpr uint32_t kShadedKey = 0x23;
constexpr uint32_t kVoicingActiveNote = 0x4C;
constexpr uint32_t kVoicingPossibleNote = 0x4D;
constexpr uint32_t kRubberBox = 0x29;
constexpr uint32_t kKeyboardFocus = 0x36;
constexpr uint32_t kTrackSeparatorLine = 0x38;
// A number, not a colour: the thickness of the separators under the bands, less one.
constexpr uint32_t kTrackSeparatorHeight = 0x5F;
constexpr uint32_t kAbsoluteNote = 0x2A;
constexpr uint32_t kChordNote = 0x2B;
constexpr uint32_t kScaleNote = 0x2C;
constexpr uint32_t kChordColourNone = 0x46;
constexpr int kMasterColourCount = 12;
// The entries of SongView::master_colors, in its order.
constexpr uint32_t kMasterEntries[kMasterColourCount] = {0x42, 0x44, 0x45, 0x40, 0x41, 0x43,
                                                         0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B};
constexpr int kMasterHover = 0;
constexpr int kMasterOriginal = 1;
constexpr int kMasterReference = 2;
constexpr int kMasterChordText = 3;
constexpr int kMasterNonScaleChord = 4;
constexpr int kMasterOverriddenChord = 5;
constexpr int kMasterBackground = 6;
constexpr int kMasterActiveSelection = 7;
constexpr int kMasterInactiveSelection = 8;
constexpr int kMasterRecording = 9;
constexpr int kMasterSelectedChord = 10;
constexpr int kMasterGrid = 11;

// Registers the entries the colour manager lacks (a theme's colours survive).
void RegisterEntries();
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
