#pragma once

#include "framework/PDrawSurface.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PFont;
class PFormattedText;

// The text blocks, label fonts and history arrow icons the piano roll's painters reuse from paint to paint,
// each made on first use: making them for every row and phrase would cost more than the painting.
class PaintResources
{
public:
    PaintResources();
    // The text blocks go before the fonts they were set to; each font's one reference is released.
    ~PaintResources();
    PaintResources(const PaintResources&) = delete;
    PaintResources& operator=(const PaintResources&) = delete;

    // The label fonts by pixel size (3 to 47; smaller sizes null), plain or bold.
    const std::vector<PFont*>& LabelFonts(bool bold);
    // The block of the row labels, set to the label font as large as a row (the largest for taller rows).
    PFormattedText& SelectRowLabel(bool bold, float rowHeight);
    // The row label's text, set only when it differs; after SelectRowLabel.
    void SetRowLabelText(const char* text);
    // The block of phrase titles, in the system font.
    PFormattedText& Title();
    bool HasTitle() const { return fTitle != nullptr; }
    // The fret numbers and string names of the tablature (null until a font was set).
    PFormattedText* StringLabel() { return fStringLabel.get(); }
    void SetStringLabelFont(PFont* font);
    PFormattedText& MuteGlyph();
    // A history arrow (left or right) iconSize pixels high; state: 0 normal, 1 selected, 2 disabled.
    const PDrawSurface* ArrowIcon(bool right, int state, int iconSize);

private:
    std::vector<PFont*> fBoldFonts;
    std::vector<PFont*> fPlainFonts;
    std::unique_ptr<PFormattedText> fRowLabel;
    std::unique_ptr<PFormattedText> fTitle;
    std::unique_ptr<PFormattedText> fStringLabel;
    std::unique_ptr<PFormattedText> fMuteGlyph;
    // The six arrows (left then right; normal, selected, disabled) for the height they were made for.
    std::array<PDrawSurface, 6> fArrowIcons;
    std::array<std::vector<uint32_t>, 6> fArrowPixels;
    int fArrowIconSize = 0;
};
