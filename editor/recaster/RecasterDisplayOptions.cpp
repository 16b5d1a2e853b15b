// The recaster's display and import options (the gear at the left of the ruler): what the piano roll writes
// on keys and notes, how it shades its rows, the chord row's short names, and how a dropped MIDI file is
// cropped and cut. A display choice reaches the piano roll at once; the import choices wait for the next
// drop.
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/recaster/UIChordsHeaderMR.h"
#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

namespace
{
// Builds the recaster's options as a column of captioned controls and opens that column as a modal
// layer beside a button. Each control starts from the current value of one setting and writes the
// user's choice back to it through a callback. RecasterDisplayChoice makes the button groups, and
// PrepareMelodyEditorOptionsMenu ties them to the settings, the piano roll and the chord header.
// ApplyBackgroundShading turns the stored shading number into roll flags and a mode. Settings are
// stored even while there is no roll or header to update.
constexpr int kRecasterPickOne = 1;

// The number paired with a label is what gets stored, not the button's position, so choices may be
// listed in whatever order reads best.
UIUniversalControllerT<int>* RecasterDisplayChoice(const char* name, int32_t value,
                                                   std::initializer_list<std::pair<const char*, int>> choices,
                                                   std::function<void(int)> changed)
{
    auto* choice = new UIUniversalControllerT<int>(kRecasterPickOne, UNICTRL_BUTTONGROUP);
    for (const auto& [label, number] : choices)
        choice->AddValue(label, number);
    // The callback is attached after this, so filling in the initial value cannot run it.
    choice->SetValue(value);
    choice->SetName(name);
    // The control owns its copy of the callback, which therefore has to work long after the page
    // was built.
    choice->fOnAction = [changed = std::move(changed)](UIUniversalControllerT<int>* control, ui_action)
    { changed(control->GetValue()); };
    return choice;
}
} // namespace

// Reads the stored setting rather than taking a value, so it can be called whenever the roll has
// to be brought in line with it. Without a roll it does nothing.
void MIDIRecasterContext::ApplyBackgroundShading()
{
    using namespace editing_flags;
    if (fPianoRoll == nullptr) return;
    // The roll shades black keys, white keys or (with a mode) scale or non-scale rows: one of them at most.
    constexpr EditingFlags2 kShadings = EF_HARMONY_ROWS_A | EF_HARMONY_ROWS_B | EF_SHADE_WHITE_KEYS;
    // These defaults mean no shading: 0 and numbers without a case below leave them as they are.
    EditingFlags2 set = 0;
    int32_t mode = 0;
    switch (me_shade_scale_notes)
    {
    case 1:
        set = EF_HARMONY_ROWS_A;
        break;
    // Both scale choices use the same flag and differ in the mode: setting 2 (scale notes) gives
    // mode 1, setting 3 (non-scale notes) gives mode 2.
    case 2:
    case 3:
        set = EF_HARMONY_ROWS_B;
        mode = me_shade_scale_notes - 1;
        break;
    case 4:
        set = EF_SHADE_WHITE_KEYS;
        break;
    default:
        break;
    }
    // Clears all three shading bits before setting the new one, so that the former shading does
    // not stay on beside it. The roll's other flags are kept.
    fPianoRoll->flags = (fPianoRoll->flags & ~kShadings) | set;
    // Passed on for mode 0 too: going from scale notes to black keys takes the mode from 1 back to
    // 0.
    fPianoRoll->SetScaleShading(mode);
}

// The callbacks hold the context's address, so the context has to outlive the controls returned
// here.
UIElement* MIDIRecasterContext::PrepareMelodyEditorOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "recasterdisplayoptions", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    // One caption column, as wide as the longest caption.
    PFontManager* fonts = PFontManager::Get();
    // The measured strings are literals apart from the rows' captions. A new caption wider than
    // both has to be measured here as well, or it will not fit the column. The 8 is added to the
    // wider of the two.
    const auto captionWidth = static_cast<float>(
        std::max(fonts->StringWidth("Show Scale Degrees On Keyboard:", nullptr, nullptr, nullptr),
                 fonts->StringWidth("Crop empty space for dropped MIDI:", nullptr, nullptr, nullptr)) +
        8);
    const auto row = [group, captionWidth](const char* caption, UIElement* control)
    { group->AddChild(new UILabelGroup(caption, captionWidth, control)); };
    // A display choice: the key, then the roll, repainted.
    const auto display = [this](int32_t* key, std::function<void(PhraseEditorElement2&, int32_t)> apply)
    {
        // The handler keeps the setting's address and its own copy of apply, and refers to no
        // local of this function, because it runs after the function has returned.
        return [this, key, apply = std::move(apply)](int value)
        {
            *key = value;
            // The setting is already stored at this point, so a choice made without a roll is not
            // lost.
            if (fPianoRoll == nullptr) return;
            apply(*fPianoRoll, value);
            fPianoRoll->Invalidate();
        };
    };

    row("Show note names on keyboard:",
        RecasterDisplayChoice("shownotenames", me_show_all_keyboard_notes, {{"No", 0}, {"Yes", 1}},
                              display(&me_show_all_keyboard_notes,
                                      [](PhraseEditorElement2& roll, int32_t value)
                                      { roll.SetShowNoteNames(value); })));
    // The roll holds this option as a byte, so the value is reduced to 0 or 1 before the cast.
    row("Show scale degrees on keyboard:",
        RecasterDisplayChoice("showscaledegrees", me_show_all_keyboard_scale_degrees, {{"No", 0}, {"Yes", 1}},
                              display(&me_show_all_keyboard_scale_degrees,
                                      [](PhraseEditorElement2& roll, int32_t value)
                                      { roll.showDegrees = static_cast<uint8_t>(value != 0 ? 1 : 0); })));
    // The numbers are the cases of ApplyBackgroundShading and have to change together with them.
    // The callback ignores its value argument because the display handler has stored the choice in
    // me_shade_scale_notes before it calls apply.
    row("Background shading:",
        RecasterDisplayChoice(
            "backgroundshading", me_shade_scale_notes,
            {{"None", 0}, {"Black keys", 1}, {"White keys", 4}, {"Scale notes", 2}, {"Non-scale notes", 3}},
            display(&me_shade_scale_notes,
                    [this](PhraseEditorElement2&, int32_t) { ApplyBackgroundShading(); })));
    row("Shade chord notes:",
        RecasterDisplayChoice("shadechordnotes", me_shade_chord_notes, {{"No", 0}, {"Yes", 1}},
                              display(&me_shade_chord_notes, [](PhraseEditorElement2& roll, int32_t value)
                                      { roll.SetChordShading(value); })));
    // Does not go through the display helper, since this choice changes the chord header and not
    // the roll.
    UIUniversalControllerT<int>* shortNames =
        RecasterDisplayChoice("shortchordnames", me_short_chord_names, {{"No", 0}, {"Yes", 1}},
                              [this](int value)
                              {
                                  // Has to come before Regenerate, which would otherwise make the
                                  // boxes in the former style.
                                  me_short_chord_names = value;
                                  // The boxes take the name style when they are made.
                                  if (fChordsHeader != nullptr)
                                  {
                                      fChordsHeader->Regenerate();
                                      fChordsHeader->RequestRelayout();
                                  }
                              });
    shortNames->SetHelpText("Display long or short chord names.\n'M' is displayed for Major chords instead "
                            "of omitting the name.");
    row("Display short chord names:", shortNames);
    // The numbers go to SetNoteLabelKind unchanged, which is why they run 0, 2, 3 and not in
    // sequence.
    row("Show note information:",
        RecasterDisplayChoice("shownoteinformation", me_show_parameters,
                              {{"None", 0}, {"Note", 2}, {"Chord/scale note", 3}},
                              display(&me_show_parameters, [](PhraseEditorElement2& roll, int32_t value)
                                      { roll.SetNoteLabelKind(value); })));
    group->AddChild(new UIBorder(1, 0.0f));

    // Stores the choice and repaints nothing. The cast is there because this setting is narrower
    // than the control's int.
    UIUniversalControllerT<int>* crop = RecasterDisplayChoice(
        "cropdroppedmidi", remove_silence_from_dropped_midi, {{"No", 0}, {"Yes", 1}},
        [this](int value) { remove_silence_from_dropped_midi = static_cast<int16_t>(value); });
    crop->SetHelpText("Empty space is removed by default from dropped MIDI files.");
    row("Crop empty space for dropped MIDI:", crop);

    auto* limit = new UIUniversalController2T<int>();
    limit->SetName("limitdroppedmidi");
    limit->AddValue("Import all", 0)->AddValue("1 Bar", 1);
    // Starts at 2 because the singular "1 Bar" was added above. An entry's value is its number of
    // bars, and 0 stands for no limit.
    for (int bars = 2; bars <= kMaxDroppedMIDIBars; ++bars)
        limit->AddValue(PString::Format("%d Bars", bars).String(), bars);
    limit->SetValue(import_maximum_length_for_dropped_midi);
    limit->SetHelpText("Chop the end of dropped MIDI files (in 4/4 Bars).");
    // A wheel step up (or away on a trackpad) takes one bar more.
    limit->fUpwardIncreases = true;
    limit->fOnChange = [this](UIUniversalController2T<int>* field)
    { import_maximum_length_for_dropped_midi = field->GetValue(); };
    row("Limit dropped MIDI length:", limit);
    return group;
}

// Opens the options at the button that was pressed, and does nothing when that button is null or
// in no suitable window.
void MIDIRecasterContext::OpenDisplayOptions(UIButton* button)
{
    // The layer calls need a UIWindowBase, while an element knows its window by a more general
    // type. The cast gives null for another kind of window, and the return below comes before any
    // control is built.
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (window == nullptr) return;
    const PRect frame = button->GetFrame();
    // The anchor is a single point halfway down the button's right edge, rounded down to a whole
    // coordinate: top 10 and bottom 35 give 22.5, hence 22.
    const float middle = std::floor((frame.top + frame.bottom) / 2);
    const PRect anchor(frame.right, middle, frame.right, middle);
    const layer_id id =
        window->OpenStandardModalLayer(anchor, 0, PrepareMelodyEditorOptionsMenu(), nullptr, 0, 0, {});
    window->SetLayerOpener(id, button);
}
