// The notes filter keyboards of the Chord List and Scale Degrees pages: a small one-octave keyboard showing
// the notes a chord must hold, whose click opens a larger one to choose them on.
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIKeyboard.h"
#include "framework/PFontManager.h"
#include "ui/window/UIKitWindow.h"

#include <cmath>

namespace
{
constexpr const char* kSmallNotesFilter = "notesfilter";
constexpr int kLargeNotesFilterKeyLength = 3;

int NotesFilterLineHeight()
{
    return static_cast<int>(PFontManager::Get()->GetLineHeight());
}
} // namespace

UIKeyboard* ChordPaletteContext::NotesFilterKeyboard(int16_t& mask, const char* help,
                                                     std::function<void()> changed)
{
    auto* small = new UIKeyboard(0, 11, NotesFilterLineHeight(), false);
    small->SetName(kSmallNotesFilter);
    small->ClearAll();
    small->SetSelectionMask(mask);
    small->SetHelpText(help);
    small->onClick = [this, &mask, changed](UIKeyboard* pressed)
    { OpenNotesFilterKeyboard(pressed, mask, changed); };
    return small;
}

UIKeyboard* ChordPaletteContext::OpenNotesFilterKeyboard(UIKeyboard* small, int16_t& mask,
                                                         std::function<void()> changed)
{
    if (fWindow == nullptr || small == nullptr) return nullptr;
    auto* large = new UIKeyboard(0, 11, kLargeNotesFilterKeyLength * NotesFilterLineHeight(), true);
    large->SetName("notesfilterlarge");
    large->ClearAll();
    large->SetSelectionMask(mask);
    large->onChanged = [this, &mask, changed](UIKeyboard* keyboard)
    {
        mask = static_cast<int16_t>(keyboard->GetSelectionMask());
        // The page may have been rebuilt under the layer: the small keyboard it shows now is found by name.
        if (fPageRoot != nullptr)
            if (auto* shown = dynamic_cast<UIKeyboard*>(fPageRoot->FindChild(kSmallNotesFilter)))
                shown->SetSelectionMask(mask);
        if (changed) changed();
    };
    const PRect frame = small->GetFrame();
    const float middle = std::floor((frame.top + frame.bottom) / 2);
    fWindow->OpenStandardModalLayer(PRect(frame.right, middle, frame.right, middle), 0, large, nullptr, 0, 0,
                                    nullptr);
    return large;
}
