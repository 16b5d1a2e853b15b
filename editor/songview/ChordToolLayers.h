#pragma once

#include "editor/MasterTrackContextName.h"
#include "editor/chords/ChordSuggestionColumns.h"
#include "editor/chords/UIChordGroup.h"
#include "framework/PRandom.h"
#include "framework/PRect.h"
#include "theory/BasicChord.h"
#include "theory/progression/ChordProgressionRule.h"

#include <cstdint>
#include <memory>
#include <optional>

class SongFragment;
class UIBubbleLayer;

// The chord tools' numbers, as the song view remembers the one used last.
namespace chord_tool
{
inline constexpr int32_t kNone = 0;
inline constexpr int32_t kQuickSuggestions = 1;
inline constexpr int32_t kChordNames = 2;
inline constexpr int32_t kMIDIKeyboard = 3;
inline constexpr int32_t kCircleOfFifths = 4;
inline constexpr int32_t kTonnetz = 5;
inline constexpr int32_t kChordBuilder = 6;
} // namespace chord_tool

// One open quick suggestion layer: where it points, for which slot, after which chord, from which rules.
struct QuickSuggestionState
{
    float anchorLeft = 0;
    float anchorBottom = 0;
    SongFragment* slot = nullptr;
    // The chord box it was opened for and the side its arrow points from, to build it anew in place.
    PRect box;
    int32_t arrowSide = 0;
    BasicChord previousChord;
    ChordProgressionRule rules; // a private copy
    UIBubbleLayer* layer = nullptr;
};

// What the song editor keeps of its chord tool layers: the open tool layer and top layer (0 when none), the
// slot the top layer serves, the state of the open quick suggestions and the two button groups they show.
struct ChordToolLayers
{
    uint32_t toolLayer = 0;
    uint32_t topLayer = 0;
    SongFragment* topSlot = nullptr;
    std::unique_ptr<QuickSuggestionState> quickState;
    UIChordGroup quickGroup;
    UIChordGroup slashGroup;
    // The scale the slash buttons' basses are degrees of, as the section was laid out.
    Scale slashScale;
    // The chord suggestion popup: its layer (0 when none), its bubble and the state of its columns, kept
    // until the next popup opens. "Random!" draws from its own random state, taken from the program's on
    // first use, so the fills of one session do not shift what other generators draw.
    uint32_t suggestionLayer = 0;
    UIElement* suggestionPopup = nullptr;
    std::unique_ptr<chord_suggestion_state> suggestionState;
    std::optional<RandomState> suggestionRandom;
};
