#pragma once

#include "theory/BasicChord.h"

#include <cstdint>
#include <memory>
#include <vector>

class UIChordButton;

// One record of the palette page: the page, a box per root, its strips (the first the root-note column) and
// their chords, with the place the layout gives each. The page owns every item; children only point.
struct PaletteBoxItem
{
    static constexpr int32_t kContainer = -1;
    static constexpr int32_t kRootColumn = 0;
    static constexpr int32_t kChord = 5;
    static constexpr int32_t kPageLevel = 0;
    static constexpr int32_t kBoxLevel = 1;
    static constexpr int32_t kStripLevel = 2;
    static constexpr int32_t kChordLevel = 3;

    PaletteBoxItem(int32_t itemKind, int32_t itemLevel, int16_t itemPitchClass)
        : kind(itemKind), level(itemLevel), pitchClass(itemPitchClass)
    {
        chord.Clear();
    }

    int32_t kind = kContainer;
    int32_t level = 0;
    int16_t pitchClass = 0;
    // A strip that cannot hold all its chords: how many are placed before the overflow slot; 0 otherwise.
    int32_t shownCount = 0;
    std::vector<PaletteBoxItem*> children;
    BasicChord chord;
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
    bool placed = false;
    UIChordButton* button = nullptr;
};

// The limits the layout reads: the palette's keys and the chord button sizes.
struct palette_layout_limits
{
    int32_t maxRowsPerBox = 4;
    int32_t maxColumns = 10;
    bool smallButtons = false;
    int32_t buttonWidth = 0; // the standard chord button's, unscaled
    int32_t buttonHeight = 0;
};

// The weight by which a strip index gives up columns first when the page is too wide (index 1 upward). Past
// the eighth strip the weights go on rising by a tenth.
inline constexpr float kStripColumnWeights[] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                                1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};

// The columns each strip index gets (index 0 unused) before and after the reduction to the page's width.
struct palette_layout_columns
{
    std::vector<int32_t> perStrip;
    std::vector<int32_t> chordsPerColumn; // per box
};

// Places every box, strip and chord below the page item.
palette_layout_columns LayoutPaletteBoxes(PaletteBoxItem& page, const palette_layout_limits& limits);

class Scale;

// The strip titles, "Base" first; the complexity level ("show_all") is the number of strips after "Base".
inline constexpr const char* kPaletteStripTitles[6] = {"Base", "+6", "+7", "+9", "+11", "+13"};
// The strip of a chord by the span of its intervals: 0 "Base" (up to 8, or past 22) … 5 "+13"; -1 for an
// octave span, which no strip shows.
int PaletteStripOf(const BasicChord& chord);
// The pitch classes that get a box: the chord roots of the scales given (null: not enabled).
std::vector<int> PaletteNotes(const Scale& current, const Scale* second, const Scale* third);

// The page's items, owned here; the first is the page item.
struct palette_items
{
    std::vector<std::unique_ptr<PaletteBoxItem>> owned;
    PaletteBoxItem* Page() const { return owned.empty() ? nullptr : owned.front().get(); }
    PaletteBoxItem* Add(int32_t kind, int32_t level, int16_t pitchClass);
};
// One box per palette note upward from the current scale's root, a root-note column and the strips up to
// the complexity level, each strip with the library chords on the box's root that one of the scales holds.
void BuildPaletteItems(palette_items& items, const Scale& current, const Scale* second, const Scale* third,
                       int32_t complexity, bool twoNoteChords);
