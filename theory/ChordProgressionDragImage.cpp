#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PFormattedText.h"
#include "framework/PPoint.h"
#include "framework/PRect.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{
constexpr uint32_t kProgressionPictureGround = 0xFFFFFF80;
constexpr uint32_t kProgressionPictureInk = 0xFF000000;
} // namespace

bool ChordProgression::CreateDragImage(PDrawSurface* image, PPoint* hotSpot) const
{
    if (image == nullptr) return false;
    int64_t ticks = 0;
    for (int i = 0; i < CountChords(); ++i)
        if (const BasicChord* chord = GetChord(i)) ticks += std::max(chord->length, 0);

    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts != nullptr ? fonts->GetSystemFont() : nullptr;
    PFormattedText names(GetChordListText(nullptr), font, kProgressionPictureInk);
    std::unique_ptr<PFormattedText> length;
    if (ticks > 0)
    {
        char line[48];
        std::snprintf(line, sizeof line, "Length: %d/4",
                      static_cast<int>(std::min<int64_t>(ticks / 256, 1 << 30)));
        length = std::make_unique<PFormattedText>(line, font, kProgressionPictureInk);
    }
    if (font != nullptr) font->Release();

    const int margin = static_cast<int>(PFontManager::ScaleSize(0.6f));
    const int firstHeight = names.GetHeight();
    const int width = std::max(names.GetWidth(), length != nullptr ? length->GetWidth() : 0) + 2 * margin;
    const int height = firstHeight + (length != nullptr ? length->GetHeight() : 0) + 2 * margin;
    if (width <= 0 || height <= 0 ||
        !image->Reset(PRect(0, 0, static_cast<float>(width), static_cast<float>(height))))
        return false;
    image->FillRect(image->Bounds(), pixel_mode::Copy, kProgressionPictureGround);
    const PPoint first(static_cast<float>(margin), static_cast<float>(margin));
    names.Draw(image, &first);
    if (length != nullptr)
    {
        const PPoint second(static_cast<float>(margin), static_cast<float>(firstHeight + margin));
        length->Draw(image, &second);
    }
    if (hotSpot != nullptr) *hotSpot = PPoint(3, 3);
    return true;
}
