/*
 * Turns phrase controllers into list rows, each with an optional panel that holds one control per
 * visible parameter. AddVariationListItems rebuilds the whole list and calls
 * PrepareVariationListItemV4 for each controller, which runs a row_builder over the parameters in
 * index order and picks the control by the parameter's kind. Controls take their starting value
 * from the PhraseParameter and write edits straight back into it, then call the caller's callbacks
 * with the controller and the parameter index. Handlers keep the controller pointer and the index,
 * so a controller must outlive its rows and its parameters must keep their order while the rows
 * exist. The phrase and rhythm drop fields come from factories that have to be set before the rows
 * are built.
 */
#include "editor/inspectors/VariationListRows.h"

#include "editor/TESKEditor.h"
#include "editor/inspectors/PhraseSlicerEditor.h"
#include "editor/inspectors/UIFunctionDisplay.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "framework/PTime.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "ui/controls/MIDINoteNames.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UIListItem.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UITextListItems.h"
#include "ui/toolkit/UIUniversalController.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// Sample text whose width in the current font sets the slider widths; VariationRowMeasureWidth
// measures it, so the rows grow with the font.
constexpr const char* kMeasureText = "MIN  Backbeat Emphasis: 255   MAX";
constexpr uint32_t kEnableBoxToken = 0xC00000;
constexpr uint32_t kEnvelopeButtonToken = 0xA30000;
constexpr uint32_t kSliderBackgroundToken = 0xFFFFFF;
constexpr uint32_t kHighlightBarColour = 0xFF009050;
constexpr uint32_t kDiceToken = 0xB20000;
constexpr uint32_t kDiceOnToken = 0xF10000;
constexpr uint32_t kEnableBoxStyle = 51;
constexpr uint32_t kRandomButtonStyle = 148;
constexpr uint64_t kSeedMask = 0x7FFFFFFFFFFFFFull;
// Stands for "no practical limit" where a size limit needs an upper bound.
constexpr float kLargest = 64000;

// The factory lives in a function-local static, so it is constructed on first use and can be set
// even during another file's static initialization. While it is unset, BuildPhraseField adds
// nothing.
variation_phrase_field_factory& PhraseFieldFactory()
{
    static variation_phrase_field_factory factory;
    return factory;
}

variation_phrase_field_factory& RhythmFieldFactory()
{
    static variation_phrase_field_factory factory;
    return factory;
}

float RowLineHeight()
{
    return PFontManager::Get()->GetLineHeight();
}

// A fixed gap in a line group.
UIElement* RowGap(float width)
{
    auto* gap = new UIElement(HORIZONTAL, "gap", 0, 0);
    // Minimum and maximum width are the same, so the gap keeps its width when the line around it
    // is stretched.
    gap->SetSizeLimits(width, width, 1, 1, NO_RESIZE, 0);
    return gap;
}

// "Title:" of a label's part before the first '|' (the whole label when whole is set).
std::string RowTitle(const PString& label, bool whole)
{
    std::string text = label.String() != nullptr ? label.String() : "";
    if (!whole)
        if (const size_t bar = text.find('|'); bar != std::string::npos) text.resize(bar);
    return text + ":";
}

// The choices after the first '|', in order; an empty part ends them.
std::vector<std::string> RowChoices(const PString& label)
{
    std::vector<std::string> choices;
    std::string text = label.String() != nullptr ? label.String() : "";
    size_t at = text.find('|');
    // In "Mode|Up|Down" the first bar is at 4 and the next at 7, so the part is the 2 characters
    // from 5, "Up". After the last part next is npos, which also ends the loop.
    while (at != std::string::npos)
    {
        const size_t next = text.find('|', at + 1);
        std::string part = text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
        if (part.empty()) break;
        choices.push_back(std::move(part));
        at = next;
    }
    return choices;
}

// BuildMenu uses this to tell a choice such as "Custom:", which hands over to the slider after it,
// from a plain one.
bool EndsWithColon(const std::string& text)
{
    return !text.empty() && text.back() == ':';
}

void MarkChanged(PhraseParameter& parameter)
{
    parameter.flags |= PhraseParameter::kChanged;
}

// Slider values of a "%.0f" format are whole numbers.
float RoundedForFormat(const PhraseParameter& parameter, float value)
{
    const char* format = parameter.format.String();
    return format != nullptr && std::strstr(format, "%.0f") != nullptr ? std::round(value) : value;
}

// Builds the controls of one controller into one panel. It lives only as long as
// PrepareVariationListItemV4 runs, so the handlers it installs copy what they need and never
// capture the builder. It is initialized by position, so the order of the members matters.
struct row_builder
{
    TESKEditor* editor;
    PhraseController* controller;
    bool withEnvelopeButtons;
    // Only a reference: handlers must copy the single callback they use, because they run long
    // after the builder is gone.
    const variation_row_callbacks& callbacks;
    float measure;
    UIElement* panel;
    // The slider after a kind-3 choice that is not an option ending in ':' is built disabled.
    int32_t disabledByChoice = -1;

    void Report(int32_t index) const
    {
        if (callbacks.parameterChanged) callbacks.parameterChanged(controller, index);
    }

    // A control in its line: the indent, the control, an 8-pixel gap.
    void AddLine(const PhraseParameter& parameter, UIElement* control) const
    {
        auto* line = new UIElement(HORIZONTAL, "line", 0, 0);
        // The 40-pixel indent matches the 40 pixels SliderWidth takes off for the same flag, so
        // the right ends of indented and plain sliders stay nearly in line.
        line->AddChild(RowGap((parameter.flags & PhraseParameter::kNarrowInTrackRow) != 0 ? 40 : 2));
        line->AddChild(control);
        line->AddChild(RowGap(8));
        panel->AddChild(line);
    }

    // The minimum width of a slider. With a measure of 200 an indented parameter gets 160, one
    // that offers an envelope gets 176 and the others 200. The indent is tested first, so a
    // parameter with both flags gets 160.
    float SliderWidth(const PhraseParameter& parameter) const
    {
        if ((parameter.flags & PhraseParameter::kNarrowInTrackRow) != 0) return measure - 40;
        if ((parameter.envelope_flags & PhraseParameter::kOffersEnvelope) != 0) return measure - 24;
        return measure;
    }

    UIButton* RoundedIconButton(const char* text, uint32_t icon, const char* help) const
    {
        auto* button = new UIButton(text, static_cast<const PMessage*>(nullptr), nullptr);
        button->SetName(text);
        // The sizes follow the font: a line height of 16 gives an icon size of 12 and a rounding
        // of 8.
        const float line = RowLineHeight();
        button->SetupAsIconButton(icon, icon, false, help, static_cast<int>(std::lround(line * 0.75f)), 0.8f,
                                  kEnvelopeButtonToken, kEnvelopeButtonToken);
        button->SetRounded(kEnvelopeButtonToken, static_cast<int>(line / 2), false);
        return button;
    }

    // Toggles kEnvelopeShown for one parameter. The flag is the lasting state and the button only
    // mirrors it, so a rebuilt row shows the same state again.
    UIButton* ShowButton(int32_t index, const char* help) const
    {
        UIButton* show = RoundedIconButton("Show", FourCC("eye_"), help);
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        show->SetState((parameter.flags & PhraseParameter::kEnvelopeShown) != 0 ? 1 : 0);
        PhraseController* owner = controller;
        auto changed = callbacks.showToggled;
        show->SetClickHandler(
            [owner, index, changed](UIButton* button)
            {
                // Looked up by index on every click instead of keeping a reference, which would
                // dangle if the parameter vector reallocated its storage.
                PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                if (button->GetState() != 0)
                    p.flags |= PhraseParameter::kEnvelopeShown;
                else
                    p.flags &= ~PhraseParameter::kEnvelopeShown;
                if (changed) changed(owner, index);
            });
        return show;
    }

    // Builds a one-value slider, with the envelope and show buttons before it when the parameter
    // offers an envelope and the caller wants the buttons. The value is set before the change
    // callback is installed, so building a row cannot report an edit.
    void BuildSlider(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        const std::string title = RowTitle(parameter.label, true);
        auto* slider =
            new UISliderControl2(title.c_str(), parameter.format.String(), parameter.min, parameter.max,
                                 parameter.text_min.String(), parameter.text_max.String(), 0);
        slider->SetName(parameter.key.IsEmpty() ? "slider" : parameter.key.String());
        slider->SetValue(parameter.value);
        slider->SetHelpText(parameter.help);
        if (parameter.kind == parameter_kind::kHighlightSlider) slider->barColor = kHighlightBarColour;
        slider->SetSizeLimits(SliderWidth(parameter), kLargest, 5, 240, 0, 0);
        const bool offersEnvelope = (parameter.envelope_flags & PhraseParameter::kOffersEnvelope) != 0;
        // A slider switched off by the menu before it stays off whatever its envelope state.
        // Otherwise a parameter that offers an envelope can be edited here only while it uses a
        // single value; in envelope mode the curve holds the values.
        if (disabledByChoice == index)
            slider->SetEnabled(false);
        else if (offersEnvelope)
            slider->SetEnabled((parameter.flags & PhraseParameter::kSingleValue) != 0);
        parameter.control = slider;
        PhraseController* owner = controller;
        TESKEditor* ed = editor;
        auto changed = callbacks.parameterChanged;
        slider->changeCallback = [owner, index, ed, changed](UISliderControl2* s, ui_action action)
        {
            // The press only moves the knob; the moves and the release that follow carry the value.
            if ((action & ~UI_ACTION_SECOND_VALUE) == UI_ACTION_CHANGED) return;
            UIWindowBase* window = ed != nullptr ? ed->GetWindow() : nullptr;
            // The result of the lock is kept so that only a lock really taken is released. With no
            // editor or no window the value is still written, just without a lock.
            const bool locked = window != nullptr && window->LockWindow();
            PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
            p.value = RoundedForFormat(p, s->GetValue());
            MarkChanged(p);
            // Released before the callback runs, so the callback does not start under the lock
            // taken here.
            if (locked) window->UnlockWindow();
            if (changed) changed(owner, index);
        };
        // Without the buttons the slider goes into a plain line, but it keeps the narrower minimum
        // width and the enabled rule of an envelope parameter.
        if (withEnvelopeButtons && offersEnvelope)
        {
            auto* line = new UIElement(HORIZONTAL, "line", 0, 0);
            line->AddChild(RowGap(1));
            line->AddChild(EnvelopeButton(index, slider));
            line->AddChild(ShowButton(index, "Show/hide envelope or slider"));
            line->AddChild(slider);
            line->AddChild(RowGap(8));
            panel->AddChild(line);
        }
        else
            AddLine(parameter, slider);
    }

    // Switches a parameter between one value and an envelope. A set button means envelope mode,
    // the inverse of kSingleValue. The handler also drives the slider, so the slider has to exist
    // before this is called and has to live as long as the button.
    UIButton* EnvelopeButton(int32_t index, UISliderControl2* slider) const
    {
        UIButton* button =
            RoundedIconButton("Env", FourCC("curv"), "Choose between envelope or a single value per track");
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        button->SetState((parameter.flags & PhraseParameter::kSingleValue) == 0 ? 1 : 0);
        PhraseController* owner = controller;
        auto changed = callbacks.envelopeModeChanged;
        button->SetClickHandler(
            [owner, index, slider, changed](UIButton* b)
            {
                PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                if (b->GetState() == 0)
                {
                    // Back to a single value: the slider is enabled and shows p.value again, which
                    // the envelope mode left alone. The curve's points are kept, so switching to
                    // the envelope later brings them back.
                    slider->SetEnabled(true);
                    slider->SetValue(p.value);
                    if ((p.flags & PhraseParameter::kSingleValue) == 0)
                    {
                        // Bit 0x1 of the curve's flags moves together with kSingleValue: set here,
                        // cleared in the other branch. Changing one without the other would let
                        // curve and parameter disagree about the mode.
                        p.curve.SetFlags(static_cast<uint8_t>(p.curve.Flags() | 0x1));
                        p.flags |= PhraseParameter::kSingleValue;
                    }
                }
                else
                {
                    slider->SetEnabled(false);
                    if ((p.flags & PhraseParameter::kSingleValue) != 0)
                    {
                        p.curve.SetFlags(static_cast<uint8_t>(p.curve.Flags() & ~0x1));
                        // An empty curve gets one point with the current value, so the envelope
                        // starts from what the slider showed. A curve that already has points is
                        // not touched.
                        if (p.curve.CountPoints() == 0) p.curve.AddPoint(0, p.value, 1.0f, 0);
                    }
                    p.flags &= ~PhraseParameter::kSingleValue;
                    // Entering envelope mode also marks the envelope as shown, so the user does
                    // not have to ask for it separately.
                    p.flags |= PhraseParameter::kEnvelopeShown;
                }
                if (changed) changed(owner, index);
            });
        return button;
    }

    // Builds a slider with two knobs: value and value2 are its ends and value3 is the smallest gap
    // between them. The whole label is the title, with no colon added.
    void BuildRangeSlider(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        const float width = SliderWidth(parameter);
        auto* slider = new UISliderControl(width, parameter.label.String(), parameter.format.String(),
                                           parameter.min, parameter.max, parameter.text_min.String(),
                                           parameter.text_max.String(), nullptr, 0);
        slider->SetName(parameter.key.IsEmpty() ? "rangeslider" : parameter.key.String());
        slider->SetValues(parameter.value, parameter.value2);
        slider->minimumGap = parameter.value3;
        slider->SetHelpText(parameter.help);
        // The minimum is 50 pixels below the measure, so 150 for a measure of 200. For a measure
        // under 50 that would be negative, so the slider width is used instead.
        slider->SetSizeLimits(measure >= 50 ? measure - 50 : width, kLargest, 5, 240, 0, 0);
        parameter.control = slider;
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        slider->changeCallback = [owner, index, changed](UISliderControl* s, ui_action action)
        {
            const bool second = (action & UI_ACTION_SECOND_VALUE) != 0;
            // The first knob counts only when it is released, since only the exact finished action
            // passes. Actions with the second-value bit always pass, so the second knob reports
            // while it moves. Either way both values are stored.
            if (!second && action != UI_ACTION_FINISHED) return;
            PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
            p.value = RoundedForFormat(p, s->GetValue());
            p.value2 = s->GetSecondValue();
            MarkChanged(p);
            if (changed) changed(owner, index);
        };
        AddLine(parameter, slider);
    }

    // Builds a menu from the label's choices. The parameter stores the number of the choice as a
    // float: with "Mode|Up|Down" a value of 1 marks "Down".
    void BuildMenu(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        const std::vector<std::string> choices = RowChoices(parameter.label);
        auto* popUp = new UIPopUp;
        const int32_t chosen = static_cast<int32_t>(parameter.value);
        for (size_t k = 0; k < choices.size(); ++k)
        {
            PMessage message(FourCC("pctm"));
            // Each item carries its own number, so the handler does not depend on the item's
            // position in the menu.
            message.AddFloat("val", static_cast<float>(k));
            UIMenuItem* item = popUp->AddItem(new UIMenuItem(choices[k].c_str(), &message, 0, 0));
            if (static_cast<int32_t>(k) == chosen)
            {
                item->SetMarked(true);
                // Tells BuildSlider to switch off the next parameter. If this menu is parameter 2
                // and "Up" is chosen, slider 3 is built disabled; if "Custom:" is chosen, it stays
                // usable. This is decided while the row is built, and it works only because the
                // parameters are built in ascending order.
                if ((parameter.flags & PhraseParameter::kControlsNext) != 0 && !EndsWithColon(choices[k]))
                    disabledByChoice = index + 1;
            }
        }
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        const std::string title = RowTitle(parameter.label, false);
        auto* field = new UIMenuField(title.c_str(), "Select", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                      [owner, index, changed](UIMenuField*, UIMenuItem* item)
                                      {
                                          if (item == nullptr || item->Message() == nullptr) return;
                                          PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                                          p.value = item->Message()->GetFloat("val");
                                          MarkChanged(p);
                                          if (changed) changed(owner, index);
                                      });
        field->SetName(parameter.key.IsEmpty() ? "menu" : parameter.key.String());
        field->SetSizeLimits(10, 2048, 10, 150, 0, 0);
        field->SetHelpText(parameter.help);
        // The envelope flag decides here too: without kSingleValue the menu can be seen but not
        // used.
        field->SetEnabled((parameter.flags & PhraseParameter::kSingleValue) != 0);
        field->UpdateLabel();
        parameter.control = field;
        panel->AddChild(field);
    }

    // Lets the user pick another track of the song. The parameter keeps the track's id in
    // int_value, not its position, so moving tracks around does not change the choice.
    void BuildTrackMenu(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        auto* popUp = new UIPopUp;
        Song* song = editor != nullptr ? editor->GetSong() : nullptr;
        if (song != nullptr)
            for (int j = 0; j < song->GetTrackCount(); ++j)
            {
                // Skipped tracks still use up their number: if the second track is left out, the
                // menu goes from "1:" to "3:", so the numbers keep matching the positions in the
                // song.
                Track* track = song->GetTrack(j);
                if (track == nullptr || track->id == -100 || track->GetType() == 3 || track->GetType() == 4)
                    continue;
                char label[320];
                // A name too long for the buffer is cut off, and snprintf still terminates the
                // text.
                std::snprintf(label, sizeof label, "%d: %s", j + 1, track->GetDisplayName().String());
                PMessage message(FourCC("pctm"));
                message.AddInt64("trackid", track->id);
                UIMenuItem* item = popUp->AddItem(new UIMenuItem(label, &message, 0, 0));
                if (track->id == parameter.int_value) item->SetMarked(true);
            }
        // With no song or no suitable track the menu gets one disabled line instead of opening
        // empty.
        if (popUp->CountItems() == 0)
            popUp->AddItem(new UIMenuItem("No MIDI tracks too choose from", static_cast<uint32_t>(0)))
                ->SetEnabled(false);
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        const std::string title = RowTitle(parameter.label, true);
        auto* field = new UIMenuField(title.c_str(), "Select", 0, popUp, UIMF_MARK_CHOSEN | UIMF_SHOW_MARKED,
                                      [owner, index, changed](UIMenuField*, UIMenuItem* item)
                                      {
                                          if (item == nullptr || item->Message() == nullptr) return;
                                          PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                                          p.int_value =
                                              static_cast<int32_t>(item->Message()->GetInt64("trackid"));
                                          if (changed) changed(owner, index);
                                      });
        field->SetName(parameter.key.IsEmpty() ? "trackmenu" : parameter.key.String());
        field->SetSizeLimits(10, 300, 10, 150, NO_RESIZE, 0);
        field->SetHelpText(parameter.help);
        field->UpdateLabel();
        parameter.control = field;
        panel->AddChild(field);
    }

    void BuildCheckBox(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        auto* box =
            new UICheckBox(parameter.label.String(), static_cast<const PMessage*>(nullptr), nullptr, false);
        box->SetName(parameter.key.IsEmpty() ? "checkbox" : parameter.key.String());
        box->SetSizeLimits(10, kLargest, 10, 232, 0, 0);
        // Anything other than the minimum counts as checked, so with a range of 0 to 1 a stored
        // 0.3 shows as on. A click then writes exactly max or min.
        box->SetState(parameter.value != parameter.min ? 1 : 0);
        box->SetHelpText(parameter.help);
        box->SetEnabled((parameter.flags & PhraseParameter::kSingleValue) != 0);
        parameter.control = box;
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        box->SetClickHandler(
            [owner, index, changed](UIButton* b)
            {
                PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                p.value = b->GetState() != 0 ? p.max : p.min;
                MarkChanged(p);
                if (changed) changed(owner, index);
            });
        panel->AddChild(box);
    }

    // Kinds 15 to 18: one choice (values 0, 1, 2 ...) or a bit set (1, 2, 4 ...).
    void BuildOptions(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        const bool bits =
            parameter.kind == parameter_kind::kToggles || parameter.kind == parameter_kind::kWideToggles;
        const bool wide =
            parameter.kind == parameter_kind::kWideChoices || parameter.kind == parameter_kind::kWideToggles;
        auto* options = new UIUniversalController(bits ? 3 : 1, wide ? 16 : 6);
        options->SetName(parameter.key.IsEmpty() ? "options" : parameter.key.String());
        const std::vector<std::string> choices = RowChoices(parameter.label);
        for (size_t k = 0; k < choices.size(); ++k)
            options->AddValue(choices[k].c_str(), bits ? (1 << k) : static_cast<int32_t>(k));
        options->SetValue(static_cast<int32_t>(parameter.value));
        options->SetSizeLimits(10, kLargest, 10, wide ? 200 : RowLineHeight(), 0, 0);
        options->SetHelpText(parameter.help);
        options->SetEnabled((parameter.flags & PhraseParameter::kSingleValue) != 0);
        parameter.control = options;
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        options->fAction = [owner, index, changed, bits](UIUniversalController* c, int32_t)
        {
            PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
            p.value = static_cast<float>(c->GetValue());
            // A bit set is stored and reported like the others, but it leaves kChanged as it was.
            if (!bits) MarkChanged(p);
            if (changed) changed(owner, index);
        };
        panel->AddChild(options);
    }

    // Kind 26: what a note processor passes through, with the absolute note beside it.
    void BuildNoteChoice(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        auto* line = new UIElement(HORIZONTAL, "notechoice", 0, 0);
        auto* pass = new UIUniversalController(1, 2);
        pass->SetName("passthrough");
        pass->SetHelpText(parameter.help);
        static const struct
        {
            const char* label;
            int32_t value;
        } kEntries[] = {{"Skip", -1},
                        {"Absolute Note:", 0},
                        {"Bass Note", 128},
                        {"Chord Note #1 (Root)", 150},
                        {"Chord Note #2 (Typ. 3rd)", 151},
                        {"Chord Note #3 (Typ. 5th)", 152},
                        {"Chord Note #4 (Typ. 7th)", 153},
                        {"Chord Note #5 (Typ. 9th)", 154},
                        {"Chord Note #6 (Typ. 11th)", 155},
                        {"Chord Note #7 (Typ. 13th)", 156},
                        {"Scale Note #1 (Lowest)", 130},
                        {"Scale Note #2", 131},
                        {"Scale Note #3", 132},
                        {"Scale Note #4", 133},
                        {"Scale Note #5", 134},
                        {"Scale Note #6", 135},
                        {"Scale Note #7", 136},
                        {"Scale Note #8", 137},
                        {"Scale Note #9", 138},
                        {"Scale Note #10", 139},
                        {"Scale Note #11", 140},
                        {"Scale Note #12", 141}};
        for (const auto& entry : kEntries)
            pass->AddValue(entry.label, entry.value);
        // The stored value read as an unsigned 16-bit number: -1 ("Skip") is above every note.
        const auto v = static_cast<uint16_t>(static_cast<int32_t>(parameter.value));
        // A stored 60 selects "Absolute Note:" and leaves the 60 to the note selector. 150 selects
        // the chord root. -1 reads as 65535, and the cast back to 16 bits makes it -1 again, which
        // is "Skip".
        pass->SetValue(v > 127 ? static_cast<int16_t>(v) : 0);
        auto* note = new UIValueSelector<short>(0);
        note->SetName("note");
        note->Setup(0, 127, 1, 1, " (%d)", nullptr);
        // Typed text is first compared with the names of all 128 notes, so a name is read exactly
        // as it is displayed. Anything else is read as a number: "60" gives 60, and text that does
        // not start with a number gives 0.
        note->SetTextConversion([](short n) { return FormatMIDINote(n, false); },
                                [](const PString& text) -> short
                                {
                                    for (int16_t n = 0; n < 128; ++n)
                                        if (FormatMIDINote(n, false) == text) return n;
                                    return static_cast<short>(std::atoi(text.String()));
                                });
        note->SetValue(v <= 127 ? static_cast<short>(v) : 0);
        note->SetEnabled(v <= 127);
        note->SetHelpText("Set absolute note to extract");
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        pass->fAction = [owner, index, changed, note](UIUniversalController* c, int32_t)
        {
            const int32_t chosen = c->GetValue();
            // The same unsigned reading as above: -1 becomes 65535 and disables the selector, as
            // do the entries from 128 up. Only "Absolute Note:" with its 0 enables it.
            note->SetEnabled(static_cast<uint16_t>(chosen) < 128);
            PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
            p.value = static_cast<float>(chosen);
            MarkChanged(p);
            if (changed) changed(owner, index);
        };
        note->SetChangeCallback(
            [owner, index, changed](UIValueSelector<short>* selector)
            {
                PhraseParameter& p = owner->parameters[static_cast<size_t>(index)];
                p.value = static_cast<float>(selector->GetValue());
                MarkChanged(p);
                if (changed) changed(owner, index);
            });
        parameter.control = pass;
        line->AddChild(pass);
        line->AddChild(note);
        panel->AddChild(line);
    }

    // Shows the parameter's function in a display that gets the controller and the index itself.
    // No change handler is installed here; only the show button reports, through showToggled.
    void BuildFunctionDisplay(int32_t index)
    {
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        auto* display = new UIFunctionDisplay(controller, index);
        display->SetHelpText(parameter.help);
        parameter.control = display;
        if (withEnvelopeButtons && (parameter.envelope_flags & PhraseParameter::kOffersEnvelope) != 0)
        {
            auto* line = new UIElement(HORIZONTAL, "line", 0, 0);
            line->AddChild(RowGap(1));
            line->AddChild(ShowButton(index, "Show/hide the velocity function below the track"));
            line->AddChild(display);
            panel->AddChild(line);
        }
        else
            panel->AddChild(display);
    }

    // Kinds 27 and 19: the phrase inspector's drop field for a melody phrase (the attached one) or a rhythm.
    void BuildPhraseField(int32_t index, const variation_phrase_field_factory& factory)
    {
        // An unset factory, or one that returns null, simply leaves the parameter without a
        // control. If no other parameter adds one, the row ends up without a panel.
        if (!factory) return;
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        UIElement* field = factory(controller, index,
                                   [owner, index, changed]
                                   {
                                       MarkChanged(owner->parameters[static_cast<size_t>(index)]);
                                       if (changed) changed(owner, index);
                                   });
        if (field == nullptr) return;
        // Looked up only after the factory has run, since the factory gets the controller and a
        // reference taken earlier would dangle if the parameters were reallocated.
        PhraseParameter& parameter = controller->parameters[static_cast<size_t>(index)];
        field->SetSizeLimits(10, measure, 10, kLargest, 1, 0);
        parameter.control = field;
        panel->AddChild(field);
    }

    // The slicer builds its own controls into the panel; its edits count as changes of the formula.
    void BuildSlicer(int32_t index)
    {
        PhraseController* owner = controller;
        auto changed = callbacks.parameterChanged;
        CreatePhraseSlicerEditor(panel, controller,
                                 [owner, index, changed]
                                 {
                                     MarkChanged(owner->parameters[static_cast<size_t>(index)]);
                                     if (changed) changed(owner, index);
                                 });
    }

    // Chooses the builder by the parameter's kind. A kind that is not listed gets no control and
    // no message, so a new kind needs a case here before it can be edited.
    void BuildParameter(int32_t index)
    {
        switch (controller->parameters[static_cast<size_t>(index)].kind)
        {
        case parameter_kind::kSlider:
        case parameter_kind::kHighlightSlider:
            BuildSlider(index);
            break;
        case 8:
            BuildRangeSlider(index);
            break;
        case parameter_kind::kMenu:
            BuildMenu(index);
            break;
        case parameter_kind::kChoices:
        case parameter_kind::kWideChoices:
        case parameter_kind::kToggles:
        case parameter_kind::kWideToggles:
            BuildOptions(index);
            break;
        case parameter_kind::kCheckBox:
            BuildCheckBox(index);
            break;
        case parameter_kind::kNoteSelector:
            BuildNoteChoice(index);
            break;
        case parameter_kind::kTrackMenu:
            BuildTrackMenu(index);
            break;
        case parameter_kind::kFunctionDisplay:
            BuildFunctionDisplay(index);
            break;
        case parameter_kind::kSliceFormula:
            BuildSlicer(index);
            break;
        case parameter_kind::kMelodyDrop:
            BuildPhraseField(index, PhraseFieldFactory());
            break;
        case parameter_kind::kRhythmDrop:
            BuildPhraseField(index, RhythmFieldFactory());
            break;
        default:
            break;
        }
    }
};

UICheckBox* EnableBox(PhraseController* controller, const char* help,
                      const std::function<void(PhraseController*)>& toggled)
{
    auto* box = new UICheckBox("", static_cast<const PMessage*>(nullptr), nullptr, false);
    box->SetName("enable");
    box->SetStyle(kEnableBoxStyle);
    box->SetSizeLimits(10, 64000, 10, 232, NO_RESIZE, 0);
    box->SetFillTokens(kEnableBoxToken, kEnableBoxToken, kEnableBoxToken);
    box->SetHelpText(help);
    // The box shows the opposite of the flag: checked means kDisabled is clear.
    box->SetState((controller->flags & PhraseControllerFlags::kDisabled) == 0 ? 1 : 0);
    box->SetClickHandler(
        [controller, toggled](UIButton*)
        {
            // The flag is flipped, not set from the box, so the two agree only because the box
            // started from the flag. Code that changes kDisabled while the row exists has to
            // rebuild the row, or the box will show the wrong state.
            controller->flags ^= PhraseControllerFlags::kDisabled;
            if (toggled) toggled(controller);
        });
    return box;
}

// New seeds for every parameter, then what the controller's kind asks to be told.
void Randomize(PhraseController* controller, const variation_row_callbacks& callbacks)
{
    for (PhraseParameter& parameter : controller->parameters)
    {
        RandomState step;
        RandomSeedAt(&step, 0);
        // The clock is added to the generated number, so the seed also depends on the moment of
        // the click. The mask then cuts off the top bits.
        parameter.random_state.s0 = (step.s0 + static_cast<uint64_t>(SystemTimeMicros())) & kSeedMask;
        RandomSeedAt(&step, 0);
        parameter.random_state.s1 = (step.s0 + static_cast<uint64_t>(SystemTimeMicros())) & kSeedMask;
    }
    // The slicer is recognized by its name alone, so renaming that controller would send it down
    // the general path.
    if (controller->name != "Slice Phrase")
    {
        if (callbacks.parameterChanged) callbacks.parameterChanged(controller, 0);
        return;
    }
    // The slicer: a new slice order is asked for; its editor, when it shows, announces it, waits for the
    // run and redraws the slice buttons.
    if (controller->CountParameters() <= 4) return;
    PhraseParameter& formula = controller->parameters[4];
    // A true result means the open editor has taken over the announcement, so nothing more is
    // reported here. Otherwise the formula is marked and reported below, once.
    if (RegeneratePhraseSlicer(formula)) return;
    // Replaces the seed that the loop above has just put into s1, so this has to come after the
    // loop.
    formula.random_state.s1 = 2;
    MarkChanged(formula);
    if (callbacks.parameterChanged) callbacks.parameterChanged(controller, 4);
}

UIButton* RandomButton(PhraseController* controller, const variation_row_callbacks& callbacks)
{
    auto* button = new UIButton("RND!", static_cast<const PMessage*>(nullptr), nullptr);
    button->SetName("RANDOMIZEVARIATION");
    button->SetStyle(kRandomButtonStyle);
    const float line = RowLineHeight();
    button->SetupAsIconButton(FourCC("dice"), FourCC("dice"), true, "Select another random seed",
                              static_cast<int>(std::lround(line)), 0.8f, kDiceToken, kDiceOnToken);
    button->SetSizeLimits(line, line, line, line, NO_RESIZE, 0);
    // The button outlives this call, so its handler keeps its own copy of all the callbacks.
    auto copy = callbacks;
    button->SetClickHandler([controller, copy](UIButton*) { Randomize(controller, copy); });
    return button;
}
} // namespace

// Affects only rows built afterwards; existing rows keep their fields. An empty factory turns the
// melody fields off again.
void SetVariationPhraseFieldFactory(variation_phrase_field_factory factory)
{
    PhraseFieldFactory() = std::move(factory);
}

void SetVariationRhythmFieldFactory(variation_phrase_field_factory factory)
{
    RhythmFieldFactory() = std::move(factory);
}

float VariationRowMeasureWidth()
{
    return static_cast<float>(PFontManager::Get()->StringWidth(kMeasureText, nullptr, nullptr, nullptr));
}

// Makes the row for one controller and, through panel, the element with its controls. The result
// is null for a null controller and for one that has parameters but no name. A panel handed out
// belongs to the caller until it is given to a list.
UIListItem* PrepareVariationListItemV4(TESKEditor* editor, UIElement** panel, PhraseController* controller,
                                       bool withEnableBox, bool withEnvelopeButtons,
                                       const variation_row_callbacks& callbacks)
{
    // Cleared first, so on every early return the caller finds null and not an old pointer.
    if (panel != nullptr) *panel = nullptr;
    if (controller == nullptr) return nullptr;
    // With nothing to edit, the row is just the name, with or without an enable box, and there is
    // no panel. The name is not checked on this path, so it may be empty.
    if (controller->CountParameters() == 0)
    {
        UIListItem* row = nullptr;
        if (withEnableBox)
            row = new UIStringCheckBoxItem(
                controller->name.String(),
                EnableBox(controller, "Click to enable/disable variation", callbacks.enableToggled));
        else
            row = new UIStringItem(controller->name.String(), nullptr);
        // AddVariationListItems finds the controller of a row through this pointer when it saves
        // which rows are open.
        row->data = controller;
        return row;
    }
    if (controller->name.IsEmpty()) return nullptr;

    // The panel's tint: the controller's colour, faint.
    auto* background = new UIBackground((controller->colour & 0x00FFFFFF) | 0x20000000, pixel_mode::Blend);
    background->SetName("variationpanel");
    background->SetSizeLimits(260, 64000, 12, 480, 1, 0.5f);
    background->SetGroupKind(VERTICAL);
    background->SetMargins(4, 6, 0, 6);
    background->SetSpacing(4);
    row_builder builder{editor,    controller, withEnvelopeButtons, callbacks, VariationRowMeasureWidth(),
                        background};
    // The order must stay ascending, because a menu can switch off the slider that follows it.
    // Hidden parameters get no control, but they keep their index, so callbacks still name the
    // right parameter.
    for (int32_t i = 0; i < controller->CountParameters(); ++i)
        if ((controller->parameters[static_cast<size_t>(i)].flags & PhraseParameter::kHidden) == 0)
            builder.BuildParameter(i);

    UIElement* box =
        withEnableBox ? EnableBox(controller, " Click to enable/disable variation", callbacks.enableToggled)
                      : nullptr;
    auto* row = new UIStringCheckBoxItem(controller->name.String(), box);
    row->data = controller;
    if (!controller->help.IsEmpty()) row->SetHelpText(controller->help);
    if ((controller->flags & PhraseControllerFlags::kRandom) != 0)
    {
        row->sideElement = RandomButton(controller, callbacks);
        row->AddChild(row->sideElement);
    }
    // A set kEditorState1 means collapsed. AddVariationListItems writes this flag before it throws
    // the old rows away.
    if ((controller->flags & PhraseControllerFlags::kEditorState1) != 0) row->expanded = false;

    // If no parameter produced a control, the panel is dropped and *panel stays null, so the list
    // does not show an empty tinted box under the row.
    if (background->CountChildren() == 0)
        delete background;
    else if (panel != nullptr)
        *panel = background;
    else
        delete background;
    return row;
}

// Replaces the list's contents with one row per controller and keeps which rows were open. It goes
// in fixed steps: save the open state, clear, add rows and panels, then lay out and scroll.
void AddVariationListItems(TESKEditor* editor, UIList* list,
                           const std::vector<PhraseController*>& controllers, int32_t selected,
                           bool withEnvelopeButtons, const variation_row_callbacks& callbacks)
{
    if (list == nullptr) return;
    // Off while the rows are added, so the list is laid out once at the end instead of after each
    // item.
    list->autoLayout = false;
    for (int i = 0; i < list->CountItems(); ++i)
    {
        UIListItem* item = list->ItemAt(i);
        // Only top-level rows carry an open state to save; items nested under another one are
        // skipped.
        if (item->parent != nullptr) continue;
        for (PhraseController* controller : controllers)
            if (controller == item->data)
            {
                if (item->expanded)
                    controller->flags &= ~PhraseControllerFlags::kEditorState1;
                else
                    controller->flags |= PhraseControllerFlags::kEditorState1;
            }
    }
    // This must come after the states are saved, because the old rows are the only place that
    // knows which ones the user opened or closed.
    list->RemoveAllItems();
    UIListItem* remembered = nullptr;
    for (size_t i = 0; i < controllers.size(); ++i)
    {
        UIElement* panel = nullptr;
        UIListItem* row =
            PrepareVariationListItemV4(editor, &panel, controllers[i], true, withEnvelopeButtons, callbacks);
        if (row == nullptr)
        {
            delete panel;
            continue;
        }
        // Read before the row goes into the list, then applied only after the panel has been
        // attached, so that collapsing the row covers its panel as well.
        const bool collapsed = !row->expanded;
        list->AddItem(row, nullptr);
        if (panel != nullptr) list->AddElement(panel, row);
        if (collapsed) list->SetExpanded(row, false);
        // selected counts in controllers, not in list rows. If the first controller gives no row,
        // selected 1 activates the first row of the list. A value outside the range, such as -1,
        // selects nothing.
        if (static_cast<int32_t>(i) == selected)
        {
            row->Activate();
            remembered = row;
        }
    }
    list->autoLayout = true;
    // Brings the visibility of every subtree in line with the open states set above, before the
    // layout uses it.
    for (int i = 0; i < list->CountItems(); ++i)
        list->UpdateSubtreeVisibility(list->ItemAt(i));
    // A list that is not in a window yet is not laid out here.
    if (list->Window() != nullptr) list->LayoutItems(true);
    // Scrolling comes last because the row's position is settled only by the layout.
    if (remembered != nullptr) list->ScrollToItem(remembered);
}
