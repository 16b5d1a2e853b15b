// The display options of the phrase editor page (its gear button): how the piano roll colours and shades
// notes, what it writes on notes and keys, whether it extends the phrase, and a quarter note inserted or
// removed at the phrase's start. Each choice goes into the editor's options and the piano roll at once.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/EditingFlags2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/controls/UIUniversalControllerT.h"
#include "ui/toolkit/UIButton.h"

#include <algorithm>

namespace
{
constexpr int kPickOne = 1;
// In ticks, the unit in which note starts and the phrase length are also counted.
constexpr int32_t kQuarter = 256;

// Binds a one-of-several control to an option. The control keeps the pointer, not a copy of the
// option, so the int32_t behind value must live as long as the control can still fire its action.
UIUniversalControllerT<int>* DisplayChoice(int32_t* value, int style,
                                           std::initializer_list<std::pair<const char*, int>> choices,
                                           std::function<void(int)> changed)
{
    auto* choice = new UIUniversalControllerT<int>(kPickOne, style);
    for (const auto& [label, number] : choices)
        choice->AddValue(label, number);
    // The stored option is shown before fOnAction is attached, so filling in the initial choice
    // cannot run changed.
    choice->SetValue(*value);
    choice->fOnAction = [value, changed = std::move(changed)](UIUniversalControllerT<int>* control, ui_action)
    {
        *value = control->GetValue();
        // The option is written before this call: the callbacks on this page ignore the number
        // they are passed and read the option again, so with the order reversed they would apply
        // the previous choice.
        changed(*value);
    };
    return choice;
}

// Stores 0 for No and 1 for Yes, so the int32_t option can be used directly as a condition.
UIElement* DisplayYesNo(int32_t* value, std::function<void(int)> changed)
{
    return DisplayChoice(value, UNICTRL_BUTTONGROUP, {{"No", 0}, {"Yes", 1}}, std::move(changed));
}
} // namespace

// Turns the one stored choice into two settings of the roll: a flag bit and a scale shading mode.
// Both are written on every call, which makes the choices exclude one another: going from 3 to 4
// clears EF_HARMONY_ROWS_B, sets EF_SHADE_WHITE_KEYS and puts the mode back to 0. Zero or an
// unknown number leaves no shading flag and mode 0.
void ApplyPhraseEditorBackgroundShading(PhraseEditorElement2& roll, int32_t value)
{
    using namespace editing_flags;
    constexpr EditingFlags2 kAll = EF_HARMONY_ROWS_A | EF_HARMONY_ROWS_B | EF_SHADE_WHITE_KEYS;
    EditingFlags2 set = 0;
    int32_t mode = 0;
    switch (value)
    {
    case 1:
        set = EF_HARMONY_ROWS_A;
        break;
    case 2:
    // Scale and non-scale notes share one flag, and only the mode tells them apart: 2 gives mode
    // 1, 3 gives mode 2.
    case 3:
        set = EF_HARMONY_ROWS_B;
        mode = value - 1;
        break;
    case 4:
        set = EF_SHADE_WHITE_KEYS;
        break;
    default:
        break;
    }
    // Only the three shading bits are replaced; the other flags of the roll keep their state.
    roll.flags = (roll.flags & ~kAll) | set;
    roll.SetScaleShading(mode);
}

// Builds the controls from the current options without touching the piano roll, which changes only
// when the user picks something. The callbacks hold this page and a reference to the editor's
// options, so the returned group must not be used after either is gone.
UIElement* PhraseEditorPage::PreparePhraseEditorOptionsMenu()
{
    EditorOptionValues& options = fEditor.Options();
    auto* group = new UIElement(VERTICAL, "Display Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    // One caption column: the longest caption sets its width.
    PFontManager* fonts = PFontManager::Get();
    // Only these two captions are measured. A longer one added below has to join the std::max, or
    // it will not fit the column.
    const int captions =
        std::max(fonts->StringWidth("Show note names on keyboard:", nullptr, nullptr, nullptr),
                 fonts->StringWidth("Automatically extend phrase:", nullptr, nullptr, nullptr)) +
        8;
    // Wraps a change to the roll into a callback that applies it and then repaints. The inner
    // lambda copies change, because the reference ends with this call while the control fires much
    // later. The roll is looked up at the time of the click; without one, the option is still
    // stored.
    const auto redraw = [this](const std::function<void(PhraseEditorElement2&)>& change)
    {
        return [this, change](int)
        {
            if (fPianoRoll == nullptr) return;
            change(*fPianoRoll);
            fPianoRoll->Invalidate();
        };
    };
    // The numbers go unaltered into the option and on to SetNoteColouring, so a label can be
    // reworded freely but its number cannot.
    group->AddLabeledChild("Note coloring:",
                           DisplayChoice(&options.phraseEditorColorNotes, UNICTRL_MENU,
                                         {{"Use default note color", 11},
                                          {"Color notes by velocity", 139},
                                          {"Color notes by note kind (chord/scale/bass/absolute)", 12},
                                          {"Color notes by note kind + accent", 140},
                                          {"Color notes by rendered note kind (chord/scale/non-scale)", 13},
                                          {"Color notes by rendered note kind + velocity", 141}},
                                         redraw([&options](PhraseEditorElement2& roll)
                                                { roll.SetNoteColouring(options.phraseEditorColorNotes); })),
                           captions);
    group->AddLabeledChild(
        "Show note names on keyboard:",
        DisplayYesNo(&options.phraseEditorShowAllKeyboardNotes,
                     redraw([&options](PhraseEditorElement2& roll)
                            { roll.SetShowNoteNames(options.phraseEditorShowAllKeyboardNotes); })),
        captions);
    // The buttons are not in numeric order: White keys is 4 but stands third. The numbers have to
    // match the cases in ApplyPhraseEditorBackgroundShading.
    group->AddLabeledChild(
        "Background shading:",
        DisplayChoice(
            &options.phraseEditorShadeScaleNotes, UNICTRL_BUTTONGROUP,
            {{"None", 0}, {"Black keys", 1}, {"White keys", 4}, {"Scale notes", 2}, {"Non-scale notes", 3}},
            redraw([&options](PhraseEditorElement2& roll)
                   { ApplyPhraseEditorBackgroundShading(roll, options.phraseEditorShadeScaleNotes); })),
        captions);
    group->AddLabeledChild("Shade chord notes:",
                           DisplayYesNo(&options.phraseEditorShadeChordNotes,
                                        redraw([&options](PhraseEditorElement2& roll)
                                               { roll.chordShading = options.phraseEditorShadeChordNotes; })),
                           captions);
    group->AddLabeledChild(
        "Show note information:",
        DisplayChoice(&options.phraseEditorShowParameters, UNICTRL_BUTTONGROUP,
                      {{"None", 0}, {"Original", 1}, {"Note", 2}, {"Rendered", 3}},
                      redraw([&options](PhraseEditorElement2& roll)
                             { roll.SetNoteLabelKind(options.phraseEditorShowParameters); })),
        captions);
    // Does not go through redraw: the setting is only handed to the roll, with no repaint.
    UIElement* extend = DisplayYesNo(&options.phraseEditorAutoExtend,
                                     [this, &options](int)
                                     {
                                         if (fPianoRoll != nullptr)
                                             fPianoRoll->extendPhrases = options.phraseEditorAutoExtend;
                                     });
    extend->SetHelpText("Automatically extend phrase.");
    group->AddLabeledChild("Automatically extend phrase:", extend, captions);

    auto* shifts = new UIElement(HORIZONTAL, "PE_shifts", 0, 0);
    auto* insert = new UIButton("Insert 1/4", [this](UIButton*) { ShiftPhraseStart(true); });
    insert->SetHelpText("Insert a quarter note at the beginning of the phrase.");
    auto* remove = new UIButton("Remove 1/4", [this](UIButton*) { ShiftPhraseStart(false); });
    remove->SetHelpText("Remove a quarter note from the beginning of the phrase.");
    shifts->AddChild(insert);
    shifts->AddChild(remove);
    group->AddLabeledChild("At the beginning:", shifts, captions);
    return group;
}

// Shifts the notes and the phrase length by the same step, so the distance from a note to the
// phrase end stays the same. Removing from a phrase of 1024 ticks moves a note at 300 to 44 and
// asks for a length of 768.
void PhraseEditorPage::ShiftPhraseStart(bool insert)
{
    if (!fWork || fPianoRoll == nullptr) return;
    // Insert moves by one beat of the page signature; Remove always by a quarter note, so that in 6/8 it
    // still takes a quarter away.
    const int32_t step = insert ? TicksPerBeat() : -kQuarter;
    // Nothing is removed while the roll's view ends at 256 ticks or earlier.
    if (!insert && fPianoRoll->viewEndTick <= kQuarter) return;
    // Events marked deleted are still in the list; they are passed over and keep their old start.
    for (PhraseNoteEvent& note : fWork->edit_notes.events)
        if (!note.IsDeleted()) note.start += step;
    // The length passed on is never below 1: 256 less a quarter would be 0 and is raised to 1.
    fPianoRoll->SetPhraseLength(std::max(1, fWork->length + step));
    ShowPhraseLength(fWork->length);
    if (fTimelineView != nullptr) fTimelineView->Invalidate();
    RefreshPhraseEditorHarmony();
    // Comes last, after the notes have moved and the new length has gone to the roll, so that it
    // does not run on a half-finished shift.
    StorePhraseEditorStep();
}
