#pragma once

#include "framework/PString.h"
#include "ui/toolkit/UIURLString.h"

#include <cstdint>
#include <functional>

class PhraseController;
class UIElement;

// The order codes of repeated rhythm patterns that the length editor offers, with their labels.
struct rhythm_order_choice
{
    const char* label;
    uint32_t code;
};
inline constexpr rhythm_order_choice kRhythmOrderChoices[] = {
    {"A A1...", 0x21},         {"A1 A...", 0x12},     {"A1 A2...", 0x32},     {"A A1 A A2...", 0x3121},
    {"A A1 A A11...", 0x4121}, {"A A1 A2...", 0x321}, {"A A1 A11...", 0x421},
};

// The variation operations, one bit group repeated in each byte of the rhythm controller's
// repeat_variations (one byte per derived pattern).
namespace rhythm_variation
{
inline constexpr uint32_t kChange = 0x01010101;
inline constexpr uint32_t kChangeMask = 0x03030303;
inline constexpr uint32_t kInsert = 0x04040404;
inline constexpr uint32_t kInsertMask = 0x0C0C0C0C;
inline constexpr uint32_t kRemove = 0x10101010;
inline constexpr uint32_t kRemoveMask = 0x30303030;
inline constexpr uint32_t kShift = 0x40404040;
inline constexpr uint32_t kShiftMask = 0x40404040;
} // namespace rhythm_variation

// A tick count as the rhythm menus write it: "4/4", "3/8", "5/16", or whole quarters and a remainder
// ("4/4+3/32").
PString RhythmLengthText(int32_t ticks);

// The link that shows a rhythm generator's pattern length next to its menu ("Phrase (8/4)", "2 bars",
// "3/8"); a click opens the layer that sets the length, what a shorter pattern does and its variations.
// The settings are written into the controller at once; onChange hears once, when the layer closes.
class UIPhraseLengthSelector : public UIURLString
{
public:
    UIPhraseLengthSelector(PhraseController* controller, int32_t phraseLength, bool withBars,
                           std::function<void(PhraseController*)> onChange);

    PString GetLengthText() const;
    // The content of the layer, built anew for every opening (public for the pictures and the tests).
    UIElement* PrepareEditorLayer();
    // The layer closed: the link shows the new length and the owner hears of it.
    void EditorClosed();

    PhraseController* Controller() const { return fController; }

private:
    void OpenEditor();

    PhraseController* fController = nullptr;
    int32_t fPhraseLength = 0;
    bool fWithBars = false;
    std::function<void(PhraseController*)> fOnChange;
};
