#pragma once

#include <cstdint>

// The theme entries the phrase editor paints with, by entry number (the token is the number << 16). The
// first lookup in a colour manager registers those it lacks, with their names and defaults, so that the
// element paints the same before and after the song editor has registered its own.
namespace phrase_theme
{
constexpr uint32_t kPhraseSelectionActive = 0x0A;
constexpr uint32_t kPhraseSelectionInactive = 0x0B;
constexpr uint32_t kPhraseUnselected = 0x0C;
constexpr uint32_t kPhraseSelectedNote = 0x0D;
constexpr uint32_t kPhraseUnselectedLabel = 0x0E;
constexpr uint32_t kPhraseSelectedLabel = 0x0F;
constexpr uint32_t kTrackButtonBackground = 0x16;
constexpr uint32_t kTrackButtonGraphics = 0x17;
constexpr uint32_t kTimelineBarSelected = 0x1C;
constexpr uint32_t kWorkspace = 0x20;
constexpr uint32_t kGrid = 0x21;
constexpr uint32_t kGridBeat = 0x22;
constexpr uint32_t kShadedKey = 0x23;
constexpr uint32_t kNoteSelectedBorder = 0x24;
constexpr uint32_t kChordNote = 0x25;
constexpr uint32_t kChordRootNote = 0x26;
constexpr uint32_t kChordNoteTransposed = 0x27;
constexpr uint32_t kChordRootNoteTransposed = 0x28;
constexpr uint32_t kRubberBox = 0x29;
constexpr uint32_t kAbsoluteNote = 0x2A;
constexpr uint32_t kChordToneNote = 0x2B;
constexpr uint32_t kScaleNote = 0x2C;
constexpr uint32_t kNonScaleNote = 0x2D;
constexpr uint32_t kNoteUnselectedLabel = 0x2E;
constexpr uint32_t kNoteSelectedLabel = 0x2F;
constexpr uint32_t kVelocityBar = 0x5E;
constexpr uint32_t kTimelineSelection = 0x35;
constexpr uint32_t kGlobalSelectionActive = 0xF1;
constexpr uint32_t kNormalText = 0xF3;

// The colour of an entry, resolved in the process's colour manager; the entry's default without one.
uint32_t Colour(uint32_t entry);
// The colour a token stands for: a literal colour as it is, an entry's token resolved.
uint32_t ResolveToken(uint32_t token);
} // namespace phrase_theme
