#pragma once

#include "framework/PString.h"

#include <cstdint>
#include <functional>
#include <vector>

class PhraseController;
class PhraseParameter;
class UIElement;

// The bits a caller of GenerateUI passes; the panel itself reads none of them (the rhythm section does).
namespace generate_flag
{
inline constexpr uint32_t kPreviewFirst = 0x2;
inline constexpr uint32_t kPreviewOnly = 0x8;
} // namespace generate_flag

// Why a control of a parameter panel reports a change.
namespace edit_reason
{
inline constexpr int32_t kChanging = 0; // a drag is moving the value
inline constexpr int32_t kPressed = 1;  // a drag begins
inline constexpr int32_t kSet = 2;      // the value was set (release, menu, box, typed)
inline constexpr int32_t kManualRhythm = 6;
inline constexpr int32_t kRhythmGenerator = 7;
inline constexpr int32_t kRhythmLength = 8;
} // namespace edit_reason

// Called after a control wrote its parameter: the controller, the parameter's index in the controller's
// whole list (hidden parameters count) and the edit_reason.
using GenerateCallback = std::function<void(PhraseController*, int32_t, int32_t)>;

// One panel of controls for the parameters of a controller, one control per shown parameter in list order.
// Every control writes straight into its parameter and then calls the callback, so the controller's
// parameter list must stay in place while the panel lives (callers rebuild the panel with the controller).
// The returned vertical group belongs to whoever adds it to a parent. An empty callback or no controller
// gives an empty group.
UIElement* GenerateUI(PhraseController* controller, uint32_t flags, GenerateCallback callback);

// A label's title and choices ("Level|Low|-|High"): the text before the first '|' and each part after it,
// numbered from 0. A choice that is exactly "-" is a separator, one that starts with "-" is shown without it
// and disabled, and in bit menus one that starts with '#' is left out; all of them keep their number.
struct generator_choice
{
    PString text;
    int32_t number = 0;
    bool separator = false;
    bool disabled = false;
    bool leftOut = false;
};
struct generator_label
{
    PString title;
    std::vector<generator_choice> choices;
};
// Choices past what the kind can number are dropped: bit menus keep 31 (bit 31 would not fit the value),
// the others kGeneratorChoiceLimit, so a runaway label from a library file cannot build a menu without end.
inline constexpr int32_t kGeneratorChoiceLimit = 256;
inline constexpr int32_t kGeneratorBitChoiceLimit = 31;
generator_label ParseGeneratorLabel(const PString& label, bool bitChoices);

// Twice the system font's width of "Note Repetition Probab", measured once for the font manager's sizes (a
// sample kept with them: PFontManager::KeptSampleSize).
float GeneratorControlWidth();
// The value a slider of the parameter shows: within [min, max] whichever order they come in, the lower
// end for NaN.
float GeneratorSliderValue(const PhraseParameter& parameter);
// An integer of the value that cannot overflow: NaN and out-of-range values give 0 or the range's ends.
int32_t GeneratorIntValue(float value);
// Says once per kind and process that a parameter kind has no control.
void NoteUnknownParameterKind(int32_t kind);
