/*
 * Makes fonts, text blocks and arrow icons when first asked for and hands out the same objects
 * afterwards. The row label draws on the font lists, which this class owns until its destructor,
 * and its text can only be set once SelectRowLabel has made the block. The arrows are kept for one
 * height at a time.
 */
#include "editor/phraseeditor/PaintResources.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"

#include <algorithm>
#include <cmath>

namespace
{
// The lists are indexed by pixel size, so 48 entries end at size 47.
constexpr int kLabelFontCount = 48;
constexpr int kSmallestLabelFont = 3;
constexpr uint32_t kArrowColours[3] = {0xFFC8C8C8, 0xFFFFFFFF, 0x50C8C8C8}; // normal, selected, disabled
} // namespace

PaintResources::PaintResources() = default;

PaintResources::~PaintResources()
{
    fRowLabel.reset();
    fTitle.reset();
    fStringLabel.reset();
    fMuteGlyph.reset();
    for (std::vector<PFont*>* list : {&fBoldFonts, &fPlainFonts})
        for (PFont* font : *list)
            if (font != nullptr) font->Release();
}

const std::vector<PFont*>& PaintResources::LabelFonts(bool bold)
{
    std::vector<PFont*>& list = bold ? fBoldFonts : fPlainFonts;
    // A filled list is never resized again, so the returned reference and its font pointers hold
    // for the life of this object.
    if (!list.empty()) return list;
    list.assign(kLabelFontCount, nullptr);
    PFontManager* fonts = PFontManager::Get();
    for (int size = kSmallestLabelFont; size < kLabelFontCount; ++size)
        list[static_cast<size_t>(size)] =
            fonts->GetFont(bold ? "systembold" : nullptr, 0, static_cast<float>(size), 0);
    return list;
}

PFormattedText& PaintResources::SelectRowLabel(bool bold, float rowHeight)
{
    const std::vector<PFont*>& list = LabelFonts(bold);
    // Rows of any height (a zoom gone far, not a number) take the largest label font.
    const bool listed = rowHeight > -1.0f && rowHeight < static_cast<float>(list.size());
    // The height is cut to a whole size: 12.7 takes font 12, 60 takes 47, and heights below 3
    // select a null entry.
    PFont* font = listed ? list[static_cast<size_t>(static_cast<int>(rowHeight))] : list.back();
    if (!fRowLabel)
        fRowLabel = std::make_unique<PFormattedText>("C", font, 0xFF000000);
    else if (fRowLabel->Font() != font)
        fRowLabel->SetFont(font);
    return *fRowLabel;
}

void PaintResources::SetRowLabelText(const char* text)
{
    if (fRowLabel->Text() != text) fRowLabel->SetText(text);
}

PFormattedText& PaintResources::Title()
{
    if (!fTitle)
    {
        // The text takes a reference of its own.
        PFont* font = PFontManager::Get()->GetFont("system", 0, 0, 0);
        fTitle = std::make_unique<PFormattedText>("", font, 0xFF000000);
        if (font != nullptr) font->Release();
    }
    return *fTitle;
}

void PaintResources::SetStringLabelFont(PFont* font)
{
    // The font is not added to the lists, so the destructor releases no reference for it.
    if (!fStringLabel)
        fStringLabel = std::make_unique<PFormattedText>("10", font, 0xFF000000);
    else if (fStringLabel->Font() != font)
        fStringLabel->SetFont(font);
}

PFormattedText& PaintResources::MuteGlyph()
{
    if (!fMuteGlyph) fMuteGlyph = std::make_unique<PFormattedText>("[b][*0.9]m[/*][/b]", nullptr, 0xFF000000);
    return *fMuteGlyph;
}

const PDrawSurface* PaintResources::ArrowIcon(bool right, int state, int iconSize)
{
    // At least 4 high, so that half below is never zero when it divides.
    const int height = std::max(iconSize, 4);
    const int width = std::max(height * 2 / 3, 3);
    // A new height redraws all six arrows in place: pointers handed out earlier stay valid but
    // then show the new size.
    if (fArrowIconSize != height)
    {
        fArrowIconSize = height;
        for (int i = 0; i < 6; ++i)
        {
            std::vector<uint32_t>& pixels = fArrowPixels[i];
            pixels.assign(static_cast<size_t>(width * height), 0);
            const bool pointsRight = i >= 3;
            const uint32_t colour = kArrowColours[i % 3];
            // A triangle inset by a pixel: its tip in the middle row, its base the full inner height.
            const double half = (height - 2) / 2.0;
            for (int y = 1; y < height - 1; ++y)
            {
                // reach is the row's length from the base. At height 12 and width 8, row 5 gives
                // (1 - 0.5 / 5) * 6 = 5.4, so five pixels, and row 1 gives 0.6, so one.
                const double reach = (1.0 - std::abs((y + 0.5) - height / 2.0) / half) * (width - 2);
                for (int x = 0; x < width - 2; ++x)
                {
                    if (x + 0.5 > reach) continue;
                    // x counts from the base, which lies at the left for an arrow pointing right
                    // and at the right for the other.
                    const int column = pointsRight ? 1 + x : width - 2 - x;
                    pixels[static_cast<size_t>(y * width + column)] = colour;
                }
            }
            fArrowIcons[i].InitWithPixels(PRect{0, 0, static_cast<float>(width), static_cast<float>(height)},
                                          pixels.data());
        }
    }
    // Same order as the drawing loop: left arrows at 0 to 2, right ones at 3 to 5. A state out of
    // range takes the nearest one.
    return &fArrowIcons[(right ? 3 : 0) + std::clamp(state, 0, 2)];
}
