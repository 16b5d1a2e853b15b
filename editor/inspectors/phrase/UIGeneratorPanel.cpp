/*
 * Turns a controller's parameter list into a column of controls, picking the control by the
 * parameter's numeric kind. GenerateUI walks the list; labels holding '|' are split by
 * ParseGeneratorLabel before they fill a menu or an option group, and the stored float is brought
 * into range before it feeds a slider or a choice. Apart from the rhythm control, which edits the
 * controller's accent model, the controls hold a raw pointer to their parameter, write into it and
 * then report its index with an edit_reason. Flags on slider parameters gather neighbouring
 * sliders into horizontal rows.
 */
#include "editor/inspectors/phrase/UIGeneratorPanel.h"

#include "editor/TESKEditor.h"
#include "editor/timeline/UISuperRhythm.h"
#include "framework/DebugLog.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "generate/generators/RhythmLabModel.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/UISlider3Control.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIUniversalController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>

namespace
{
constexpr uint32_t kEnabledFlag = 0x1;
constexpr uint32_t kOptionStyle = 6;
constexpr uint32_t kWideOptionStyle = 16;
constexpr uint32_t kHighlightBar = 0xFF009050;
constexpr const char* kNoTracks = "No MIDI tracks too choose from";

// What a slider action means for the caller.
int32_t GenericReasonOf(int action)
{
    // The low seven bits name the action and whatever is set above them is dropped, so 0x80 |
    // UI_ACTION_CHANGING still reports kChanging.
    switch (action & 0x7F)
    {
    case UI_ACTION_CHANGING:
        return edit_reason::kChanging;
    case UI_ACTION_CHANGED:
        return edit_reason::kPressed;
    default:
        return edit_reason::kSet;
    }
}

PString GenericTitle(const char* text)
{
    return PString::Format("%s:", text != nullptr ? text : "");
}

// The items of a menu of choices: numbers for a one-choice menu, bits for a menu of toggles.
void FillGenericChoiceMenu(UIPopUp* popUp, const generator_label& label, bool bits, int32_t current)
{
    for (const generator_choice& choice : label.choices)
    {
        // The number was given while parsing, so an entry skipped here does not shift the values
        // of those after it.
        if (choice.leftOut) continue;
        if (choice.separator)
        {
            popUp->AddSeparator();
            continue;
        }
        PMessage message(FourCC("geM!"));
        // Choice 3 stands for 3 in a one-choice menu and for 1 << 3 = 8 in a menu of toggles. The
        // shift stays within int32_t because ParseGeneratorLabel stops bit labels at 31 choices,
        // which makes 1 << 30 the highest.
        const int32_t value = bits ? int32_t(1) << choice.number : choice.number;
        message.AddFloat("val", static_cast<float>(value));
        auto* item = new UIMenuItem(choice.text.String(), &message, 0, 0);
        item->SetEnabled(!choice.disabled);
        // With bits and a current value of 5, choices 0 and 2 are marked; without bits, 5 marks
        // choice 5 alone.
        item->SetMarked(bits ? (current & value) != 0 : current == choice.number);
        popUp->AddItem(item);
    }
}

// Lists the tracks of the current editor's song, leaving out audio and folder tracks and the one
// with ID -100. An item carries the track's ID, which is what the parameter stores, while the
// number shown is the track's position.
UIMenuField* MakeGenericTrackMenu(PhraseParameter& parameter)
{
    auto* popUp = new UIPopUp();
    Song* song = TESKEditor::Current() != nullptr ? TESKEditor::Current()->GetSong() : nullptr;
    if (song != nullptr)
        for (int32_t t = 0; t < song->GetTrackCount(); ++t)
        {
            Track* track = song->GetTrack(t);
            if (track == nullptr || track->GetID() == -100 || track->GetType() == Track::kTypeAudio ||
                track->GetType() == Track::kTypeFolder)
                continue;
            PMessage message(FourCC("GeT!"));
            message.AddInt32("trackid", track->GetID());
            // The position counts the tracks left out as well: a MIDI track behind one audio track
            // is shown as "2: name".
            const PString text = PString::Format("%d: %s", t + 1, track->GetDisplayName().String());
            auto* item = new UIMenuItem(text.String(), &message, 0, 0);
            item->SetMarked(track->GetID() == parameter.int_value);
            popUp->AddItem(item);
        }
    // No editor, no song or no fitting track ends here; the disabled item keeps the menu from
    // opening empty.
    if (popUp->CountItems() == 0)
    {
        auto* none = new UIMenuItem(kNoTracks, static_cast<const PMessage*>(nullptr), 0, 0);
        none->SetEnabled(false);
        popUp->AddItem(none);
    }
    return new UIMenuField(GenericTitle(parameter.label.String()).String(), "Select", -1, popUp, 3, nullptr);
}
} // namespace

// Cuts the label at each '|' and numbers the parts by position, whatever they turn out to be.
// "Mode|A|-B||C" gives the title "Mode", then A as 0, a disabled B as 1, an empty choice as 2 and
// C as 3.
generator_label ParseGeneratorLabel(const PString& label, bool bitChoices)
{
    generator_label result;
    // A string_view must not be built from a null pointer, so a label without text is read as an
    // empty one.
    const std::string_view text(label.String() != nullptr ? label.String() : "");
    const size_t bar = text.find('|');
    // Without a '|' the position is npos and substr takes the whole text: the label is a title
    // with no choices.
    result.title.SetTo(std::string(text.substr(0, bar)).c_str());
    if (bar == std::string_view::npos) return result;
    const int32_t limit = bitChoices ? kGeneratorBitChoiceLimit : kGeneratorChoiceLimit;
    size_t from = bar + 1;
    for (int32_t number = 0; number < limit; ++number)
    {
        const size_t next = text.find('|', from);
        // For a label ending in '|', from equals the text's length, where substr still gives an
        // empty part, so "Mode|" has one empty choice.
        const std::string part(text.substr(from, next == std::string_view::npos ? next : next - from));
        generator_choice choice;
        choice.number = number;
        choice.separator = part == "-";
        choice.disabled = !choice.separator && !part.empty() && part[0] == '-';
        choice.leftOut = bitChoices && !part.empty() && part[0] == '#';
        choice.text.SetTo(choice.disabled ? part.c_str() + 1 : part.c_str());
        result.choices.push_back(std::move(choice));
        // The check comes after the push so that the last part, which has no '|' behind it, is
        // kept.
        if (next == std::string_view::npos) break;
        from = next + 1;
    }
    return result;
}

// An editor made after another one set other sizes (and put them back at its end) measures its controls
// afresh, as a fresh process would: a width kept for the process kept the first editor's sizes.
float GeneratorControlWidth()
{
    return 2.0f * static_cast<float>(PFontManager::Get()->KeptSampleSize("Note Repetition Probab").width);
}

float GeneratorSliderValue(const PhraseParameter& parameter)
{
    // The ends are put in order first because std::clamp needs low <= high: with min 10, max 0 and
    // a value of 12 the result is 10.
    const float low = std::min(parameter.min, parameter.max), high = std::max(parameter.min, parameter.max);
    // A NaN in either end makes both comparisons above false, so low and high are then both
    // parameter.min. A NaN max therefore pins the value to min, and a NaN min gives 0.
    if (std::isnan(parameter.value) || std::isnan(low) || std::isnan(high)) return std::isnan(low) ? 0 : low;
    return std::clamp(parameter.value, low, high);
}

int32_t GeneratorIntValue(float value)
{
    if (std::isnan(value)) return 0;
    // kHigh is the largest float below 2^31. The next float is 2^31 itself, whose conversion to
    // int32_t is undefined, so 3e9 becomes 2147483520; -2^31 is exact in both types.
    constexpr float kLow = -2147483648.0f, kHigh = 2147483520.0f;
    return static_cast<int32_t>(std::clamp(value, kLow, kHigh));
}

void NoteUnknownParameterKind(int32_t kind)
{
    // The set outlives the panels, so a panel rebuilt after each selection does not fill the log,
    // and the lock lets panels built on different threads share it.
    static std::mutex lock;
    static std::set<int32_t> seen;
    std::lock_guard<std::mutex> guard(lock);
    if (!seen.insert(kind).second) return;
    DebugPrint(0, nullptr, 0, "generator panel: parameter kind %d has no control", static_cast<int>(kind));
}

UIElement* GenerateUI(PhraseController* controller, uint32_t flags, GenerateCallback callback)
{
    (void)flags;
    auto* result = new UIElement(VERTICAL, "generator_parameters", 0, 0);
    if (controller == nullptr || !callback) return result;
    const float width = GeneratorControlWidth();
    UIElement* row = nullptr;
    // The count is read at every step: a control never adds parameters, but the list is the caller's.
    for (int32_t i = 0; i < controller->CountParameters(); ++i)
    {
        PhraseParameter* parameter = controller->ParameterAt(i);
        if (parameter == nullptr || (parameter->flags & PhraseParameter::kHidden) != 0) continue;
        // Everything is captured by copy, the callback included, since the control calls this long
        // after GenerateUI has returned. The index is the one in the whole list: with a hidden
        // parameter at 0, the first control reports 1.
        const auto report = [parameter, callback, controller, i](int32_t reason)
        {
            (void)parameter;
            callback(controller, i, reason);
        };
        UIElement* control = nullptr;
        bool slider = false;
        const int32_t kind = parameter->kind;
        switch (kind)
        {
        case 0:
        case 21:
        case 5:
        {
            // Kind 5 uses text_min as its title and sets text_mid before the value format, so it
            // passes no end captions. With text_mid "to" and the format "%.0f" its second format
            // is "to %.0f".
            const bool split = kind == 5;
            const PString title =
                GenericTitle(split ? parameter->text_min.String() : parameter->label.String());
            auto* bar = new UISliderControl(width, title.String(), parameter->format.String(), parameter->min,
                                            parameter->max, split ? nullptr : parameter->text_min.String(),
                                            split ? nullptr : parameter->text_max.String(), nullptr, 0);
            if (split)
                bar->SetFormats(title.String(), PString::Format("%s %s", parameter->text_mid.String(),
                                                                parameter->format.String())
                                                    .String());
            if (kind == 21) bar->trackColor = kHighlightBar;
            bar->SetValue(GeneratorSliderValue(*parameter), 3);
            // The callback is set after the first value, so filling the slider neither writes to
            // the parameter nor reports a change.
            bar->changeCallback = [parameter, report](UISliderControl* s, ui_action action)
            {
                parameter->value = s->GetValue();
                report(GenericReasonOf(action));
            };
            control = bar;
            // Kind 5 is a slider too but does not count as one for the rows below: it goes
            // straight into the column.
            slider = kind != 5;
            break;
        }
        case 2:
        {
            auto* box = new UICheckBox(parameter->label.String(), static_cast<const PMessage*>(nullptr),
                                       nullptr, false);
            box->SetSizeLimits(10, 300, 10, 64000, NO_RESIZE, -1);
            box->SetState(parameter->value != 0 ? 1 : 0);
            box->SetClickHandler(
                [parameter, report](UIButton* b)
                {
                    // The click flips the parameter and the box then follows it, not the other way
                    // round. Whatever is not 0 counts as on, so a stored 0.5 shows a marked box
                    // and the first click makes it 0.
                    parameter->value = parameter->value != 0 ? 0.0f : 1.0f;
                    b->SetState(parameter->value != 0 ? 1 : 0);
                    report(edit_reason::kSet);
                });
            control = box;
            break;
        }
        case 3:
        case 6:
        {
            const bool bits = kind == 6;
            const generator_label label = ParseGeneratorLabel(parameter->label, bits);
            auto* popUp = new UIPopUp();
            FillGenericChoiceMenu(popUp, label, bits, GeneratorIntValue(parameter->value));
            auto* field = new UIMenuField(
                GenericTitle(label.title.String()).String(), "Select", -1, popUp, bits ? 0x40800 : 0x40003,
                [parameter, report, bits](UIMenuField*, UIMenuItem* item)
                {
                    PMessage* message = item != nullptr ? item->Message() : nullptr;
                    // An item without a message has no value to take, so the parameter stays as it
                    // is and nothing is reported.
                    if (message == nullptr) return;
                    const int32_t chosen = GeneratorIntValue(message->GetFloat("val", 0));
                    // A toggle flips its own bit and leaves the others: a value of 5 with the item
                    // for 4 becomes 1, and choosing it again gives 5. In a one-choice menu the
                    // item's number replaces the value.
                    parameter->value =
                        static_cast<float>(bits ? (GeneratorIntValue(parameter->value) ^ chosen) : chosen);
                    report(edit_reason::kSet);
                });
            field->SetSizeLimits(10, 1000, 10, 64000, 0, -1);
            field->AddLayoutRule(UI_SET_MINH | UI_SET_MAXH | UI_TO_PREFH, 1);
            field->UpdateLabel();
            field->SetEnabled((parameter->flags & kEnabledFlag) != 0);
            control = field;
            break;
        }
        case 4:
        {
            auto* three = new UISlider3Control(width, parameter->text_5.String(), parameter->format.String(),
                                               parameter->min, parameter->max, nullptr);
            three->innerSlider->SetCaptions(parameter->text_4.String(), parameter->text_6.String());
            three->SetValue(GeneratorSliderValue(*parameter));
            three->innerSlider->SetSecondValue(parameter->value2);
            three->changeCallback = [parameter, report](UISlider3Control* s, int action)
            {
                parameter->value = s->Value1();
                parameter->value2 = s->Value2();
                // The three values share out max, so the third follows from the other two: with
                // max 100, 30 and 50 leave 20. It is worked out after both are read back, or it
                // would fit the old split.
                parameter->value3 = parameter->max - parameter->value - parameter->value2;
                report(GenericReasonOf(action));
            };
            control = three;
            break;
        }
        case 9:
        {
            UIMenuField* field = MakeGenericTrackMenu(*parameter);
            field->SetSizeLimits(10, 300, 10, 64000, NO_RESIZE, -1);
            field->SetChoiceCallback(
                [parameter, report](UIMenuField*, UIMenuItem* item)
                {
                    PMessage* message = item != nullptr ? item->Message() : nullptr;
                    if (message == nullptr) return;
                    // This kind keeps its choice in int_value and leaves the float value alone. A
                    // message without a "trackid" falls back to the present ID.
                    parameter->int_value = message->GetInt32("trackid", parameter->int_value);
                    report(edit_reason::kSet);
                });
            field->UpdateLabel();
            control = field;
            break;
        }
        case 15:
        case 16:
        case 17:
        case 18:
        {
            // Kinds 17 and 18 hold a mask of choices, 15 and 16 a single number. Of each pair the
            // second is the wide style, which may grow to 200 high where the other is held to one
            // text line.
            const bool mask = kind >= 17;
            const bool wide = kind == 16 || kind == 18;
            auto* options = new UIUniversalController(mask ? 3 : 1, wide ? kWideOptionStyle : kOptionStyle);
            const generator_label label = ParseGeneratorLabel(parameter->label, mask);
            options->fLabel = GenericTitle(label.title.String());
            // Skipped entries keep their number, so the mask label "Use|A|#B|C" offers A as 1 and
            // C as 4.
            for (const generator_choice& choice : label.choices)
                if (!choice.leftOut && !choice.separator)
                    options->AddValue(choice.text.String(),
                                      mask ? int32_t(1) << choice.number : choice.number);
            options->SetValue(GeneratorIntValue(parameter->value));
            options->SetSizeLimits(10, 64000, 10, wide ? 200 : PFontManager::Get()->GetLineHeight(),
                                   options->Weight(), -1);
            // The control hands over its whole new value, masks included, so it is stored as it
            // comes, without the flipping of bits that the kind 6 menu needs.
            options->fAction = [parameter, report](UIUniversalController*, int32_t value)
            {
                parameter->value = static_cast<float>(value);
                report(edit_reason::kSet);
            };
            options->SetEnabled((parameter->flags & kEnabledFlag) != 0);
            control = options;
            break;
        }
        case 35:
        {
            // The control edits the model itself, so no parameter value is written here. If the
            // accent model is missing or of another class, control stays null and the parameter is
            // passed over below.
            auto* model = dynamic_cast<SuperRhythm*>(controller->accent_model.get());
            if (model == nullptr) break;
            control = new UISuperRhythm(model, [report](UISuperRhythm*) { report(edit_reason::kSet); });
            break;
        }
        default:
            NoteUnknownParameterKind(kind);
            break;
        }
        if (control == nullptr) continue;
        if (kind != 35 && !parameter->help.IsEmpty()) control->SetHelpText(parameter->help);
        // Other controls go into the column at once, while an open row is added when it closes. A
        // check box listed between two sliders of one row therefore stands above that row.
        if (!slider)
        {
            result->AddChild(control);
            continue;
        }
        // An opening flag inside an open row changes nothing: the slider joins the row already
        // there.
        if (row == nullptr && (parameter->flags & PhraseParameter::kOpensSliderRow) != 0)
            row = new UIElement(HORIZONTAL, "generator_row", 0, 0);
        if (row == nullptr)
        {
            result->AddChild(control);
            continue;
        }
        control->SetSizeLimits(80, 130, 20, -1, NO_RESIZE, -1);
        row->AddChild(control);
        // The slider is added before the row closes, so the one with the closing flag is the row's
        // last. The flag is looked at on shown sliders; on a hidden parameter or another control
        // it is passed over and the row goes on.
        if ((parameter->flags & PhraseParameter::kClosesSliderRow) != 0)
        {
            result->AddChild(row);
            row = nullptr;
        }
    }
    // A list from a library file may leave its row open: the sliders are shown rather than lost.
    if (row != nullptr) result->AddChild(row);
    return result;
}
