/*
 * Builds a tree of page, boxes, strips and chords from up to three scales, then gives the nodes
 * below the page their positions and sizes. BuildPaletteItems has to fill the tree before
 * LayoutPaletteBoxes can place it. Both rely on child 0 of a box being the root-note column, so
 * the chords of strip s sit in child s + 1. The layout first measures all boxes together, so that
 * a strip index has the same number of columns in every box, and only then places anything.
 */
#include "editor/chordpalette/PaletteBoxLayout.h"

#include "framework/TList.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace
{
constexpr float kStripGap = 8;

// Index 1 reads the first table entry; past the table the last weight grows by 0.1 per index, so
// index 17 gives 2.1.
float StripWeight(size_t index)
{
    if (index == 0) return 0;
    const size_t count = std::size(kStripColumnWeights);
    return index <= count ? kStripColumnWeights[index - 1]
                          : kStripColumnWeights[count - 1] + 0.1f * static_cast<float>(index - count);
}
} // namespace

// Writes only geometry, placed and shownCount and leaves the tree's shape alone, so the same items
// can be laid out again under other limits. Coordinates are relative to the page, not to the
// parent item.
palette_layout_columns LayoutPaletteBoxes(PaletteBoxItem& page, const palette_layout_limits& limits)
{
    const size_t boxes = page.children.size();
    // More boxes leave fewer rows for each. Five boxes allow 8 rows, but a maxRowsPerBox of 4
    // still brings that down to 4.
    const int32_t rowLimit = boxes < 6 ? 8 : boxes < 8 ? 6 : boxes < 10 ? 4 : 3;
    const int32_t perColumn = std::min(rowLimit, limits.maxRowsPerBox);
    // Integer arithmetic rounds down: a width of 50 becomes 650 / 16 = 40.
    const int32_t d = limits.smallButtons ? limits.buttonWidth * 13 / 16 : limits.buttonWidth;
    const int32_t e = limits.smallButtons ? limits.buttonHeight * 13 / 16 : limits.buttonHeight;
    const int32_t rootWidth = 4 * limits.buttonWidth / 5;

    palette_layout_columns columns;
    columns.chordsPerColumn.assign(boxes, 0);
    size_t strips = 0;
    for (const PaletteBoxItem* box : page.children)
        strips = std::max(strips, box->children.size());
    columns.perStrip.assign(std::max<size_t>(strips, 1), 0);
    for (size_t i = 0; i < boxes; ++i)
    {
        const PaletteBoxItem* box = page.children[i];
        for (size_t j = 1; j < box->children.size(); ++j)
        {
            const auto g = static_cast<int32_t>(box->children[j]->children.size());
            // A box is as tall as its fullest strip, capped at perColumn. When the result is below
            // perColumn, each strip of that box fits in one column.
            columns.chordsPerColumn[i] = std::max(columns.chordsPerColumn[i], g < perColumn ? g : perColumn);
            // Rounds up: 9 chords at 4 per column need (9 + 3) / 4 = 3 columns. The widest need
            // among the boxes wins.
            if (perColumn > 0)
                columns.perStrip[j] = std::max(columns.perStrip[j], (g + perColumn - 1) / perColumn);
        }
    }

    // Too many columns: the heaviest strip index gives one up at a time, the lower index on a tie.
    int32_t total = 0;
    for (size_t j = 1; j < columns.perStrip.size(); ++j)
        total += columns.perStrip[j];
    for (int32_t excess = total - limits.maxColumns; excess > 0; --excess)
    {
        size_t chosen = 0;
        float best = -1;
        for (size_t j = 1; j < columns.perStrip.size(); ++j)
        {
            if (columns.perStrip[j] <= 1) continue;
            // With 3 columns at weight 0.5 and 2 at 0.6, the products are 1.5 and 1.2, so strip 1
            // shrinks first; it then scores 1.0 and strip 2 is next.
            const float product = static_cast<float>(columns.perStrip[j]) * StripWeight(j);
            if (product > best)
            {
                best = product;
                chosen = j;
            }
        }
        // Every strip is down to one column or none, so the total may stay above maxColumns.
        if (chosen == 0) break;
        --columns.perStrip[chosen];
    }

    float top = 0;
    for (size_t i = 0; i < boxes; ++i)
    {
        PaletteBoxItem* box = page.children[i];
        const int32_t c = columns.chordsPerColumn[i];
        box->x = 0;
        box->y = top;
        box->height = c > 0 ? static_cast<float>(c * e + (c - 1)) : 0;
        float x = 0;
        for (size_t j = 0; j < box->children.size(); ++j)
        {
            PaletteBoxItem* strip = box->children[j];
            strip->y = box->y;
            strip->height = box->height;
            strip->shownCount = 0;
            if (j == 0)
            {
                strip->x = 0;
                strip->width = static_cast<float>(rootWidth);
                continue;
            }
            const int32_t n = columns.perStrip[j];
            strip->x = x;
            strip->width = static_cast<float>(n * d + 2 * std::max(n - 1, 0));
            // Clears the marks of an earlier layout, since the loop below stops at the first chord
            // that does not fit.
            for (PaletteBoxItem* chord : strip->children)
                chord->placed = false;
            int32_t column = 0;
            int32_t inColumn = 0;
            int32_t placed = 0;
            for (PaletteBoxItem* chord : strip->children)
            {
                if (inColumn > 0 && (c == 0 || inColumn >= c))
                {
                    ++column;
                    inColumn = 0;
                }
                if (column >= n)
                {
                    // The last slot is given to the overflow: with one column of 4 rows and 6
                    // chords, four are placed and shownCount is 3. The fourth chord keeps its
                    // position and its placed mark.
                    strip->shownCount = placed - 1;
                    break;
                }
                chord->x = strip->x + static_cast<float>(column * d);
                chord->y = strip->y + static_cast<float>(inColumn * e);
                chord->width = static_cast<float>(d);
                chord->height = static_cast<float>(e);
                chord->placed = true;
                ++inColumn;
                ++placed;
            }
            x = strip->x + strip->width + kStripGap;
        }
        box->width = x;
        // Boxes stack without a gap, and one without chords has height 0 and takes no room.
        top += box->height;
    }
    return columns;
}

// Measures from the first interval to the last, so it depends on their order. Intervals 0, 4, 7,
// 10 span 10 and give strip 2, "+7"; an empty list counts as span 0.
int PaletteStripOf(const BasicChord& chord)
{
    const int count = chord.intervals.Count();
    const int span = count > 0 ? chord.intervals[count - 1] - chord.intervals[0] : 0;
    if (span <= 8 || span >= 23) return 0;
    if (span == 9) return 1;
    if (span <= 11) return 2;
    if (span == 12) return -1;
    if (span <= 15) return 3;
    if (span <= 18) return 4;
    return 5;
}

// Each pitch class appears once, however many scales share it.
std::vector<int> PaletteNotes(const Scale& current, const Scale* second, const Scale* third)
{
    bool marked[12] = {};
    for (const Scale* scale : {&current, second, third})
    {
        if (scale == nullptr) continue;
        for (int16_t interval : scale->intervals)
        {
            bool excluded = false;
            // Exclusions count only within their own scale; another scale can still mark the same
            // pitch. The double modulo brings negative values into 0 to 11, so -1 becomes 11.
            for (int16_t base : scale->noChordBaseNotes)
                excluded = excluded || ((base % 12) + 12) % 12 == ((interval % 12) + 12) % 12;
            if (!excluded) marked[(((scale->root + interval) % 12) + 12) % 12] = true;
        }
    }
    // Walks upward from the current root, so a root of 9 lists 9, 10, 11, 0 and so on.
    std::vector<int> notes;
    for (int k = 0; k < 12; ++k)
    {
        const int pitch = (((current.root + k) % 12) + 12) % 12;
        if (marked[pitch]) notes.push_back(pitch);
    }
    return notes;
}

// The returned pointer stays valid while owned grows, because the vector moves the unique_ptrs and
// not the items.
PaletteBoxItem* palette_items::Add(int32_t kind, int32_t level, int16_t pitchClass)
{
    owned.push_back(std::make_unique<PaletteBoxItem>(kind, level, pitchClass));
    return owned.back().get();
}

void BuildPaletteItems(palette_items& items, const Scale& current, const Scale* second, const Scale* third,
                       int32_t complexity, bool twoNoteChords)
{
    // Destroys the previous items, so pointers to them must not be used after this call.
    items.owned.clear();
    PaletteBoxItem* page = items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kPageLevel, 0);
    TList<BasicChord*> found;
    CollectChordsForRoot(nullptr, 0, &found);
    std::vector<BasicChord> library;
    for (BasicChord* chord : found)
    {
        // The chords are kept by value because the collected ones are deleted here; found holds
        // dead pointers afterwards.
        library.push_back(*chord);
        delete chord;
    }
    // Complexity 2 gives three strips: "Base", "+6" and "+7".
    const int32_t strips = std::clamp(complexity, 0, 5) + 1;
    for (int pitch : PaletteNotes(current, second, third))
    {
        const auto pc = static_cast<int16_t>(pitch);
        PaletteBoxItem* box = items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kBoxLevel, pc);
        page->children.push_back(box);
        box->children.push_back(items.Add(PaletteBoxItem::kRootColumn, PaletteBoxItem::kStripLevel, pc));
        for (int32_t s = 0; s < strips; ++s)
        {
            // A strip is added even if no chord ends up in it, which keeps strip indexes aligned
            // between boxes for the layout.
            PaletteBoxItem* strip = items.Add(PaletteBoxItem::kContainer, PaletteBoxItem::kStripLevel, pc);
            box->children.push_back(strip);
            for (const BasicChord& entry : library)
            {
                if (entry.intervals.Count() <= 2 && !twoNoteChords) continue;
                // Octave-span chords return -1 and so match no strip.
                if (PaletteStripOf(entry) != s) continue;
                // Works on a copy, as the library entry is reused for every other root.
                BasicChord chord(entry);
                chord.SetRoot(pitch);
                const bool fits = current.ContainsChord(chord) ||
                                  (second != nullptr && second->ContainsChord(chord)) ||
                                  (third != nullptr && third->ContainsChord(chord));
                if (!fits) continue;
                PaletteBoxItem* item = items.Add(PaletteBoxItem::kChord, PaletteBoxItem::kChordLevel, pc);
                item->chord = chord;
                strip->children.push_back(item);
            }
        }
    }
}
