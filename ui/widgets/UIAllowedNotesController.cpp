/*
 * Edits a list of symbolic notes (chord tones, scale degrees, bass, absolute pitches) that is read
 * from and written to comma-separated text. Each note is shown as a clickable label, followed by
 * an add button and a presets button. Pop-ups change the events in place and only set fChanged;
 * when the pop-up closes, its handler calls Apply, which sorts the list, rebuilds the labels and
 * notifies the owner. Adding a note has no pop-up, so it defers Apply through a window timer
 * instead. Handlers that can outlive the widget check the shared fAlive flag before they touch it.
 */
#include "ui/widgets/UIAllowedNotesController.h"

#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PValue.h"
#include "model/phrase/AllowedNotes.h"
#include "theory/BasicChord.h"
#include "theory/PitchClass.h"
#include "theory/Scale.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIBorder.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UILabelGroup.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace
{
using Event = PhraseNoteEvent;

// The flags the list text gives each kind (a chord tone counts its index from the top when negative).
constexpr uint32_t kChordItem = Event::kChordTone | Event::kFromTop;

// One row of a preset in compact form; PresetEvents turns it into a PhraseNoteEvent. The offsets
// are added to the base note, so {C, 0, false, 0, 7, 0} means seven semitones above the chord
// root.
struct preset_note
{
    uint32_t kind;
    // Counted from zero, so 2 is the note the interface calls #3. For bass rows the value here is
    // not used: PresetEvents stores -1.
    int8_t index;
    // Becomes the kNonExistent flag, the same one the "Ignore non-existent chord note" box sets.
    // The full chord presets use it from the fourth chord note on, as a triad has no such notes.
    bool optional;
    int8_t steps;
    int8_t semitones;
    int8_t octaves;
};

struct preset
{
    const char* name;
    const char* help;
    std::vector<preset_note> notes;
};

// The table is built on the first call and then shared by all controllers. An index into it is
// what the preset buttons and the PresetName, PresetHelp and PresetEvents functions pass around,
// so its order is also the order of the buttons.
const std::vector<preset>& Presets()
{
    constexpr uint32_t C = kChordItem;
    constexpr uint32_t S = Event::kScaleDegree;
    constexpr uint32_t B = Event::kBass;
    static const std::vector<preset> presets = {
        {"All Chord Notes",
         "Preset: select all chord notes",
         {{C, 0, false, 0, 0, 0},
          {C, 1, false, 0, 0, 0},
          {C, 2, false, 0, 0, 0},
          {C, 3, true, 0, 0, 0},
          {C, 4, true, 0, 0, 0},
          {C, 5, true, 0, 0, 0},
          {C, 6, true, 0, 0, 0}}},
        {"Scale Notes I-VII",
         "Preset: select all scale notes",
         {{S, 0, false, 0, 0, 0},
          {S, 1, false, 0, 0, 0},
          {S, 2, false, 0, 0, 0},
          {S, 3, false, 0, 0, 0},
          {S, 4, false, 0, 0, 0},
          {S, 5, false, 0, 0, 0},
          {S, 6, false, 0, 0, 0}}},
        {"Chord Notes+Enable 7th",
         "Preset: use all chord notes, also use 7th even if the chord does not include it.\nThis assumes "
         "that #2 "
         "is the 5th in the chord.",
         {{C, 0, false, 0, 0, 0}, {C, 1, false, 0, 0, 0}, {C, 2, false, 0, 0, 0}, {C, 2, false, 2, 0, 0}}},
        {"Rootless Chord",
         "Preset: select all chord notes without the root note",
         {{C, 1, false, 0, 0, 0},
          {C, 2, false, 0, 0, 0},
          {C, 3, true, 0, 0, 0},
          {C, 4, true, 0, 0, 0},
          {C, 5, true, 0, 0, 0},
          {C, 6, true, 0, 0, 0}}},
        {"Rootless 7th",
         "Preset: rootless 7th (even if 7th is not in the chord).\nThis assumes that #2 is the 5th in the "
         "chord.",
         {{C, 1, false, 0, 0, 0}, {C, 2, false, 0, 0, 0}, {C, 2, false, 2, 0, 0}}},
        {"Rootless 9th",
         "Preset: rootless 9th (even if 7th and 9th is not in the chord).\nThis assumes that #2 is the 5th "
         "in the "
         "chord.",
         {{C, 1, false, 0, 0, 0}, {C, 2, false, 0, 0, 0}, {C, 2, false, 2, 0, 0}, {C, 2, false, 4, 0, 0}}},
        {"Only Root And 5th",
         "Preset: leave only the root and 5th from the chord.",
         {{C, 0, false, 0, 0, 0}, {C, 2, false, 0, 0, 0}}},
        {"Bass, Bass+5th, Bass+Octave",
         "Preset: usable for bass phrases.",
         {{B, 0, false, 0, 0, 0}, {B, 0, false, 4, 0, 0}, {B, 0, false, 0, 0, 1}}},
        {"Bass, Bass+5th, Bass+7th, Bass+Octave",
         "Preset: usable for bass phrases.",
         {{B, 0, false, 0, 0, 0}, {B, 0, false, 4, 0, 0}, {B, 0, false, 6, 0, 0}, {B, 0, false, 0, 0, 1}}},
        {"Force Major",
         "Preset: always a major chord from the chord root.",
         {{C, 0, false, 0, 0, 0}, {C, 0, false, 0, 4, 0}, {C, 0, false, 0, 7, 0}}},
        {"Force Minor",
         "Preset: always a minor chord from the chord root.",
         {{C, 0, false, 0, 0, 0}, {C, 0, false, 0, 3, 0}, {C, 0, false, 0, 7, 0}}},
    };
    return presets;
}

// True for a note of this kind and index with no offsets. Other flags are not looked at, so an
// optional chord note counts as plain too, while #3 raised by two scale steps does not.
bool IsPlain(const Event& e, uint32_t kind, int index)
{
    return (e.flags & kind) != 0 && e.note_index == index && e.steps == 0 && e.semi == 0 && e.oct == 0;
}

// Shown only when hidden more than its parent; hidden only when not already hidden more than it.
void ShowInParent(UIElement* element)
{
    const int parentCount = element->Parent() != nullptr ? element->Parent()->HideCount() : 0;
    if (element->HideCount() > parentCount) element->Show();
}
void HideInParent(UIElement* element)
{
    // Hide counts add up, so a second Hide would need a second Show. Comparing with the parent
    // keeps it to one level: going from chord to scale to bass asks twice for the chord group to
    // be hidden, but only the first request counts, and one ShowInParent brings it back.
    const int parentCount = element->Parent() != nullptr ? element->Parent()->HideCount() : 0;
    if (element->HideCount() <= parentCount) element->Hide();
}

// The controls of the note editor pop-up and what they edit.
struct note_editor
{
    // The owner and the event are borrowed. The event points into the owner's array, so the record
    // must not be used once that array is refilled or sorted; the pop-up only marks changes and
    // leaves Apply to its close handler.
    UIAllowedNotesController* owner;
    Event* event;
    UIElement* root = nullptr;
    UIUniversalController2T<int>* kind = nullptr;
    UIElement* chordGroup = nullptr;
    UIUniversalController2T<short>* chordNote = nullptr;
    UICheckBox* optional = nullptr;
    UIElement* scaleGroup = nullptr;
    UIUniversalController2T<short>* scaleNote = nullptr;
    UIElement* absoluteGroup = nullptr;
    UIValueSelector<short>* absoluteNote = nullptr;
    // The octave, scale step and semitone rows, in that order. They are hidden together for
    // absolute notes.
    UIElement* offsetRows[3] = {nullptr, nullptr, nullptr};
};

// The numbers returned here are the values of the kind selector and the cases of ChangeKind, so
// the three must stay in step. The first matching flag wins, and an event with none of them is
// treated as a chord note.
int KindOf(const Event& e)
{
    if (e.flags & Event::kChordTone) return 0;
    if (e.flags & Event::kScaleDegree) return 1;
    if (e.flags & Event::kBass) return 2;
    if (e.flags & Event::kAbsolute) return 3;
    return 0;
}

// Switches the edited event to another kind, giving it that kind's default index, and shows the
// controls that belong to it. The old index can't be kept because its meaning changes: 60 is a
// pitch for an absolute note but would be no sensible chord position.
void ChangeKind(note_editor& editor, int kind)
{
    Event* e = editor.event;
    // The kind flags exclude each other, so they are all cleared before one is set. kNonExistent
    // is not among them, which is why a chord note can get its check box state back after a detour
    // through another kind.
    e->flags &=
        ~(Event::kChordTone | Event::kScaleDegree | Event::kBass | Event::kAbsolute | Event::kFromTop);
    switch (kind)
    {
    case 0:
        e->flags |= kChordItem;
        e->note_index = 0;
        ShowInParent(editor.chordGroup);
        HideInParent(editor.scaleGroup);
        HideInParent(editor.absoluteGroup);
        for (UIElement* row : editor.offsetRows)
            ShowInParent(row);
        editor.chordNote->SetValue(0);
        editor.optional->SetState((e->flags & Event::kNonExistent) ? 1 : 0);
        break;
    case 1:
        e->flags |= Event::kScaleDegree;
        e->note_index = 0;
        HideInParent(editor.chordGroup);
        ShowInParent(editor.scaleGroup);
        HideInParent(editor.absoluteGroup);
        for (UIElement* row : editor.offsetRows)
            ShowInParent(row);
        editor.scaleNote->SetValue(0);
        break;
    case 2:
        // As the list text gives a bass item.
        e->flags |= Event::kBass;
        e->note_index = -1;
        HideInParent(editor.chordGroup);
        HideInParent(editor.scaleGroup);
        HideInParent(editor.absoluteGroup);
        for (UIElement* row : editor.offsetRows)
            ShowInParent(row);
        editor.root->RequestRelayout();
        editor.root->Invalidate();
        break;
    default:
        e->flags |= Event::kAbsolute;
        e->note_index = 60;
        HideInParent(editor.chordGroup);
        HideInParent(editor.scaleGroup);
        ShowInParent(editor.absoluteGroup);
        for (UIElement* row : editor.offsetRows)
            HideInParent(row);
        editor.absoluteNote->SetValue(60);
        break;
    }
    editor.root->RequestRelayout();
    // Nothing is rebuilt yet; the close handler of the pop-up sees this flag and applies the edit
    // once, however many changes were made.
    editor.owner->fChanged = true;
}

// The range is symmetric around zero and the value is shown with its sign, for example "+2"
// followed by the unit. Callers store the result in an int8_t, so the range must stay within 127.
UIValueSelector<short>* OffsetSelector(short range, const char* unit, const char* help, int8_t value)
{
    auto* selector = new UIValueSelector<short>(VALUESEL_TEXT_LOOK);
    selector->AddLayoutRule(0x3020, 0);
    selector->Setup(static_cast<short>(-range), range, 1, 1, "%+d", unit);
    selector->SetValue(value);
    selector->SetHelpText(help);
    return selector;
}

// The note name with octave of a MIDI note.
PString NoteNameOf(int note)
{
    char name[kNoteNameBufferSize];
    PString text;
    text.SetTo(GetNoteNameWithOctave(note, name, nullptr, false));
    return text;
}

// Upper-cases both sides of the comparison for typed note names. Null gives an empty string, and
// the cast to unsigned char is needed because toupper is undefined for other negative values.
std::string Upper(const char* text)
{
    std::string upper(text != nullptr ? text : "");
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}
} // namespace

UIAllowedNotesController::UIAllowedNotesController(const PString& text,
                                                   std::function<void(UIAllowedNotesController*)> callback)
    : UIHorizontalGroupWithVerticalExpansion(300, 0), fOnChange(std::move(callback))
{
    ParseAllowedNotes(fEvents, text);
    RebuildLabels();
}

UIAllowedNotesController::~UIAllowedNotesController()
{
    // Both flags are set before the layer is closed, because closing it may run its handler: that
    // handler then returns at the fAlive test and does not call Apply on an object being
    // destroyed.
    fDestroying = true;
    *fAlive = false;
    // The window is asked whether it still has the layer, as the pop-up can have gone by another
    // route.
    if (fOpenLayerId != 0 && fOpenLayerWindow != nullptr && fOpenLayerWindow->HasLayer(fOpenLayerId))
        fOpenLayerWindow->CloseLayer(fOpenLayerId, true, true);
    fOpenLayerId = 0;
}

// The inverse of the parsing in the constructor. Commas go between notes only, and an empty list
// gives an empty text.
PString UIAllowedNotesController::GetText() const
{
    PString text;
    for (int i = 0; i < fEvents.CountItems(); ++i)
    {
        if (i > 0) text += ",";
        text += FormatAllowedNote(*fEvents.ItemAt(i));
    }
    return text;
}

// Replaces all children by one label per event, then "+", then "presets". The presets button must
// stay the last child, because the close handler in PresetsClicked finds it by that position. It
// must not be run from the click of a child, which would be deleted while still in use.
void UIAllowedNotesController::RebuildLabels()
{
    bool taken = false;
    // A window that refuses its lock is going away: the labels are left as they are.
    if (!TakeWindowLock(&taken)) return;
    RemoveAllChildren(true, true);
    PFont* chordFont = PFontManager::Get()->GetChordFont();
    for (int i = 0; i < fEvents.CountItems(); ++i)
    {
        auto* label =
            new UIURLString(FormatAllowedNote(*fEvents.ItemAt(i)).String(), chordFont, 0xf10000, false);
        // The label knows its note by position: the array is rebuilt under it.
        label->Value() = PValue(i);
        label->onClick = [this](UIURLString* clicked) { LabelClicked(clicked); };
        AddChild(label);
    }
    // Gives back the font reference taken above, after the last label that is built with it.
    if (chordFont != nullptr) chordFont->Release();

    const int line = static_cast<int>(PFontManager::Get()->GetLineHeight());
    auto* add = new UIButton("+", [this](UIButton*) { AddNote(); });
    add->SetupAsIconButton(FourCC("add!"), FourCC("add!"), true,
                           "Add a new note to the list of allowed notes", line - 1, 0.9f, 0, 0);
    add->SetRounded(0xa30000, line / 2, false);
    add->SetFillTokens(0, 0, 0);
    AddChild(add);
    auto* presets = new UIButton("presets", [this](UIButton* button) { PresetsClicked(button); });
    presets->SetupAsIconButton(FourCC("hear"), FourCC("hear"), false, "Select preset", line - 1, 0.9f, 0, 0);
    presets->SetRounded(0xa30000, line / 2, false);
    presets->SetFillTokens(0, 0, 0);
    AddChild(presets);
    ReleaseWindowLock(taken);
}

// The single place where an edit takes effect. The events are sorted before the labels are
// rebuilt, so that label positions match array indices again, and the owner is told last, when
// GetText already gives the new list.
void UIAllowedNotesController::Apply()
{
    // Cleared first, so that a second timer from a quick double click on "+" finds nothing left to
    // do.
    fPendingApply = false;
    // A fixed chord and scale give the symbolic notes something to be compared by, so the order of
    // the list does not depend on the music being played.
    BasicChord chord("C7");
    Scale scale("Major", 0, nullptr);
    SortAllowedNotes(fEvents, &chord, &scale);
    RebuildLabels();
    if (fOnChange) fOnChange(this);
}

void UIAllowedNotesController::AddNote()
{
    Event added;
    // This default is what gets added when all fourteen candidates are taken, so the button then
    // adds a second #1.
    added.flags = kChordItem;
    added.note_index = 0;
    bool found = false;
    for (int i = 0; i < 7 && !found; ++i)
    {
        bool present = false;
        for (const Event& e : fEvents)
            present = present || IsPlain(e, Event::kChordTone, i);
        if (!present)
        {
            added.note_index = static_cast<int8_t>(i);
            found = true;
        }
    }
    for (int n = 0; n < 7 && !found; ++n)
    {
        bool present = false;
        for (const Event& e : fEvents)
            present = present || IsPlain(e, Event::kScaleDegree, n);
        if (!present)
        {
            added.flags = Event::kScaleDegree;
            added.note_index = static_cast<int8_t>(n);
            found = true;
        }
    }
    added.steps = 0;
    added.semi = 0;
    added.oct = 0;
    // The event joins the list at once but its label appears only with Apply. A further click
    // before that already sees it and picks the next free note.
    fEvents.Add(added);
    // Apply deletes the "+" button that is still handling this click: it runs after the click, from the
    // window's timer (under the window lock), and finds nothing to do once the editor is gone.
    fPendingApply = true;
    // Without a window there is no timer to wait for, so the change is applied directly.
    if (fWindow == nullptr)
    {
        Apply();
        return;
    }
    // A weak reference, so that the timer does not keep the flag alive. The callback needs both
    // tests: the flag is freed with the controller, and it is already false while the destructor
    // runs.
    std::weak_ptr<bool> alive = fAlive;
    fWindow->AddTimer(1,
                      [this, alive](uint64_t)
                      {
                          if (!alive.expired() && *alive.lock() && fPendingApply) Apply();
                          return false;
                      });
}

int UIAllowedNotesController::CountPresets()
{
    return static_cast<int>(Presets().size());
}
const char* UIAllowedNotesController::PresetName(int index)
{
    return index >= 0 && index < CountPresets() ? Presets()[index].name : "";
}
const char* UIAllowedNotesController::PresetHelp(int index)
{
    return index >= 0 && index < CountPresets() ? Presets()[index].help : "";
}

// Replaces the contents of `out`; an index out of range leaves it empty.
void UIAllowedNotesController::PresetEvents(int index, TArray<PhraseNoteEvent>& out)
{
    out.MakeEmpty();
    if (index < 0 || index >= CountPresets()) return;
    for (const preset_note& note : Presets()[index].notes)
    {
        Event e;
        e.flags = note.kind | (note.optional ? Event::kNonExistent : 0);
        // Bass items carry -1, the same index that ChangeKind gives them, whatever the table row
        // says. "Bass+5th" thus becomes index -1 with 4 scale steps.
        e.note_index = note.kind == Event::kBass ? -1 : note.index;
        e.steps = note.steps;
        e.semi = note.semitones;
        e.oct = note.octaves;
        out.Add(e);
    }
}

// Refills the array, so event pointers held by an open pop-up are no longer valid afterwards. The
// preset buttons therefore close their pop-up right after this call.
void UIAllowedNotesController::ChoosePreset(int index)
{
    PresetEvents(index, fEvents);
    fChanged = true;
}

void UIAllowedNotesController::DeleteNote(PhraseNoteEvent* event)
{
    // Never empties the list.
    if (event == nullptr || fEvents.CountItems() < 2) return;
    // The event is only marked and stays in the array, so pointers and label indices remain valid
    // until the pop-up has closed and Apply runs.
    event->flags |= Event::kHidden;
    fChanged = true;
}

// Runs when a note's pop-up has gone. Applying only now means that the labels are rebuilt once per
// visit, and not at all when nothing was changed.
void UIAllowedNotesController::PopUpClosed()
{
    fOpenLayerId = 0;
    if (fDestroying || !fChanged) return;
    // Reset before Apply, so that a change made from within the owner's callback is not wiped out
    // afterwards.
    fChanged = false;
    Apply();
}

// Takes over `content` in every case: it goes to the layer, or is deleted here when the widget is
// not in a suitable window. A result of 0 means that no pop-up was opened and the caller must not
// use `content` again.
uint32_t UIAllowedNotesController::OpenPopUp(UIElement* content, PPoint below)
{
    auto* window = dynamic_cast<UIWindowBase*>(fWindow);
    if (window == nullptr)
    {
        delete content;
        return 0;
    }
    // A rectangle without width or height: the pop-up is anchored to a point.
    return window->OpenStandardModalLayer(
        PRect(below.x, below.y, below.x, below.y), 1, content, nullptr, 0, 0, [] {}, true, false, false,
        false);
}

void UIAllowedNotesController::AddPresets(UIElement* container)
{
    container->AddChild(new UIString("Presets:", nullptr, 0xff0000, true));
    for (int i = 0; i < CountPresets(); ++i)
    {
        auto* button = new UIButton(PresetName(i),
                                    [this, i](UIButton* pressed)
                                    {
                                        UIElementWindow* window = pressed->Window();
                                        // The preset is chosen before the layer is closed, since
                                        // the close handler looks at fChanged to decide whether to
                                        // apply. Both pop-ups that show these buttons have such a
                                        // handler.
                                        ChoosePreset(i);
                                        if (auto* base = dynamic_cast<UIWindowBase*>(window))
                                            base->CloseTransientLayer();
                                    });
        button->SetupAsSmallTextButton(PresetHelp(i));
        container->AddChild(button);
    }
}

// The pop-up for clicks other than the one that opens the editor: deletion, then the presets.
// `event` must stay in place in the array while the pop-up is open.
UIElement* UIAllowedNotesController::CreateNoteActionsUI(PhraseNoteEvent* event)
{
    auto* group = new UIElement(VERTICAL, nullptr, 0, 0);
    // The last note can't be deleted, so the button is left out; DeleteNote checks the same limit.
    if (fEvents.CountItems() > 1)
    {
        auto* remove = new UIButton("Delete Note!",
                                    [this, event](UIButton* pressed)
                                    {
                                        UIElementWindow* window = pressed->Window();
                                        DeleteNote(event);
                                        if (auto* base = dynamic_cast<UIWindowBase*>(window))
                                            base->CloseTransientLayer();
                                    });
        remove->SetupAsSmallTextButton("Delete note");
        group->AddChild(remove);
        group->AddChild(new UIBorder(0xff000000));
    }
    AddPresets(group);
    return group;
}

// Builds the controls for all kinds at once and hides those that don't fit the event, so that
// ChangeKind only has to show and hide. Every callback writes straight into the event and sets
// fChanged; there is no cancel step that restores the old values.
UIElement* UIAllowedNotesController::CreateNoteEditorUI(PhraseNoteEvent* event)
{
    // The controls share one record of what they edit; the pop-up's root owns it.
    auto editor = std::make_shared<note_editor>(note_editor{this, event});
    auto* root = new UIElement(VERTICAL, nullptr, 0, 0);
    editor->root = root;
    int32_t width = 0, height = 0;
    PFontManager::Get()->StringWidth("Note Kind:", &width, &height, nullptr);
    // One caption width for all rows, measured from a sample caption plus 8, so that the controls
    // line up.
    const float labelWidth = static_cast<float>(width + 8);
    // Captures by reference, so it may be used only while this function runs and must not end up
    // in a callback.
    auto row = [&](const char* caption, UIElement* content, bool fix)
    {
        auto* group = new UILabelGroup(caption, labelWidth, content);
        if (fix) group->FixSizeToPreferred();
        return group;
    };

    editor->kind = new UIUniversalController2T<int>();
    editor->kind->SetSizeLimits(-1, -1, -1, -1, NO_RESIZE, -1);
    editor->kind->AddValue("Chord Note", 0)
        ->AddValue("Scale Note", 1)
        ->AddValue("Bass Note", 2)
        ->AddValue("Absolute Note", 3);
    editor->kind->SetValue(KindOf(*event));
    editor->kind->SetHelpText("Note kind. Right-click for menu.");
    editor->kind->fOnChange = [editor](UIUniversalController2T<int>* field)
    { ChangeKind(*editor, field->GetValue()); };
    root->AddChild(row("Kind:", editor->kind, true));

    editor->chordGroup = new UIElement(VERTICAL, nullptr, 0, 0);
    editor->chordGroup->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    editor->chordNote = new UIUniversalController2T<short>();
    editor->chordNote->SetSizeLimits(-1, -1, -1, -1, NO_RESIZE, -1);
    static const char* const kChordNotes[] = {
        "#7 (typically 13th)",     "#6 (typically 11th)",     "#5 (typically 9th)",
        "#4 (typically 7th)",      "#3 (typically 5th)",      "#2 (typically 3rd)",
        "#1 (chord root)",         "#-1 (chord highest)",     "#-2 (chord 2nd highest)",
        "#-3 (chord 3rd highest)", "#-4 (chord 4th highest)", "#-5 (chord 5th highest)",
        "#-6 (chord 6th highest)", "#-7 (chord 7th highest)"};
    // The stored index for each caption above, pair by pair. Positive captions count from one and
    // the index from zero, so "#7" is 6, whereas negative ones are stored as shown: "#-1" is -1,
    // the highest chord note.
    static const short kChordValues[] = {6, 5, 4, 3, 2, 1, 0, -1, -2, -3, -4, -5, -6, -7};
    for (int i = 0; i < 14; ++i)
        editor->chordNote->AddValue(kChordNotes[i], kChordValues[i]);
    // The index is used only if the event is a chord note; for another kind it means something
    // else, and the hidden field starts at the root.
    editor->chordNote->SetValue((event->flags & Event::kChordTone) ? event->note_index : 0);
    editor->chordNote->SetHelpText("Select chord note. Right-click for menu.\nExplanation:\n#1: the root "
                                   "note ('C' in C  Major)\n#2: second "
                                   "chord note, typically 3rd above the root\n#3: third chord note, "
                                   "typically 5th above root\n#-1: highest "
                                   "chord note, e.g. A# in C Major 7th\n#-2: second highest chord note, e.g. "
                                   "G in C Major 7th\n#-3: third "
                                   "highest chord note, e.g. E in C Major 7th.\n\n[b]Note[/b]: in Velquor "
                                   "chords can be anything, so unless "
                                   "you use\ntraditional chords, it is not guaranteed that the second chord "
                                   "note will be a 3rd,\nor the third "
                                   "chord note is a 5th, e.g. in 'chords' C2-C3-C4, or C4-D4-E4-F4");
    editor->chordNote->fOnChange = [editor](UIUniversalController2T<short>* field)
    {
        editor->event->note_index = static_cast<int8_t>(field->GetValue());
        editor->owner->fChanged = true;
    };
    editor->chordGroup->AddChild(row("Note:", editor->chordNote, true));
    editor->optional = new UICheckBox("Ignore non-existent\nchord note",
                                      static_cast<const PMessage*>(nullptr), nullptr, false);
    editor->optional->SetState((event->flags & Event::kNonExistent) ? 1 : 0);
    editor->optional->SetHelpText(
        "When you create a phrase that includes a 7th (#4),\n9th (#5) or higher chord note, but the "
        "highest\nchord "
        "note - which the phrase will be rendered with - is 5th,\nyou can decide to ignore (remove) the "
        "note, or "
        "transpose the\nlower chord notes to higher octaves in the rendered phrase");
    editor->optional->SetClickHandler(
        [editor](UIButton* box)
        {
            if (box->GetState() != 0)
                editor->event->flags |= Event::kNonExistent;
            else
                editor->event->flags &= ~Event::kNonExistent;
            editor->owner->fChanged = true;
        });
    editor->chordGroup->AddChild(row("", editor->optional, false));
    root->AddChild(editor->chordGroup);

    editor->scaleGroup = new UIElement(HORIZONTAL, nullptr, 0, 0);
    editor->scaleGroup->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    editor->scaleNote = new UIUniversalController2T<short>();
    editor->scaleNote->SetSizeLimits(-1, -1, -1, -1, NO_RESIZE, -1);
    static const char* const kDegrees[] = {"XII", "XI", "X",  "IX",  "VIII", "VII",
                                           "VI",  "V",  "IV", "III", "II",   "I"};
    // The captions run from the top down, so entry 0 ("XII") gets 11 and entry 11 ("I") gets 0.
    for (int i = 0; i < 12; ++i)
        editor->scaleNote->AddValue(kDegrees[i], static_cast<short>(11 - i));
    editor->scaleNote->SetValue((event->flags & Event::kScaleDegree) ? event->note_index : 0);
    editor->scaleNote->SetHelpText(
        "Select scale note. Right-click for menu.\nScale notes are relative to the scale base note.");
    editor->scaleNote->fOnChange = [editor](UIUniversalController2T<short>* field)
    {
        editor->event->note_index = static_cast<int8_t>(field->GetValue());
        editor->owner->fChanged = true;
    };
    editor->scaleGroup->AddChild(row("Note:", editor->scaleNote, true));
    root->AddChild(editor->scaleGroup);

    editor->absoluteGroup = new UIElement(HORIZONTAL, nullptr, 0, 0);
    editor->absoluteGroup->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    editor->absoluteNote = new UIValueSelector<short>(VALUESEL_TEXT_LOOK);
    editor->absoluteNote->SetTextConversion(
        [](short note) { return NoteNameOf(note); },
        [](const PString& typed) -> short
        {
            // Typed text is first compared, ignoring case, with the names of all 128 notes in the
            // form NoteNameOf displays them, and the first match wins. Anything else is read as a
            // number, so "60" gives 60, and text without a leading number gives 0.
            const std::string wanted = Upper(typed.String());
            for (int note = 0; note < 128; ++note)
                if (Upper(NoteNameOf(note).String()) == wanted) return static_cast<short>(note);
            const long number = std::atol(typed.String());
            // Limits the number to what a short can hold before the cast, which could otherwise
            // wrap a large entry to an unrelated note.
            return static_cast<short>(number < -32768 ? -32768 : number > 32767 ? 32767 : number);
        });
    editor->absoluteNote->Setup(0, 127, 1, 1, " (%d)", nullptr);
    editor->absoluteNote->SetValue(event->note_index);
    editor->absoluteNote->SetHelpText("Set absolute note");
    editor->absoluteNote->fOnChange = [editor](UIValueSelector<short>* selector)
    {
        editor->event->note_index = static_cast<int8_t>(selector->GetValue());
        editor->owner->fChanged = true;
    };
    editor->absoluteGroup->AddChild(row("Note:", editor->absoluteNote, true));
    root->AddChild(editor->absoluteGroup);

    struct offset_row
    {
        const char* caption;
        short range;
        const char* unit;
        const char* help;
        // A pointer to member lets the three rows share one loop and one callback body while each
        // writes its own offset.
        int8_t Event::*field;
    };
    const offset_row rows[3] = {{"Offsets:", 8, " octaves", "Select octave offset", &Event::oct},
                                {"", 60, " scale steps", "Select scale step offset", &Event::steps},
                                {"", 60, " semitones", "Select semitone offset", &Event::semi}};
    for (int i = 0; i < 3; ++i)
    {
        UIValueSelector<short>* selector =
            OffsetSelector(rows[i].range, rows[i].unit, rows[i].help, event->*(rows[i].field));
        // Copied to a local so that the callback captures the member pointer by value; `rows` and
        // `i` are gone by the time it runs.
        int8_t Event::*field = rows[i].field;
        selector->fOnChange = [editor, field](UIValueSelector<short>* changed)
        {
            editor->event->*field = static_cast<int8_t>(changed->GetValue());
            editor->owner->fChanged = true;
        };
        UIElement* line = row(rows[i].caption, selector, true);
        // A hidden row gives up its space, so the pop-up closes the gap when ChangeKind hides the
        // offsets.
        line->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
        editor->offsetRows[i] = line;
        root->AddChild(line);
    }

    // The groups start out visible, so one Hide each is enough, and ShowInParent can later undo
    // exactly that one. A bass note (2) hides all three groups and keeps just the offset rows.
    const int kind = KindOf(*event);
    if (kind != 0) editor->chordGroup->Hide();
    if (kind != 1) editor->scaleGroup->Hide();
    if (kind != 3) editor->absoluteGroup->Hide();
    if (kind == 3)
        for (UIElement* line : editor->offsetRows)
            line->Hide();
    // The record lives as long as the controls whose callbacks hold it.
    return root;
}

// Opens the editor or the actions pop-up for the clicked note. The label only knows a position,
// which is checked against the current list before it is used.
void UIAllowedNotesController::LabelClicked(UIURLString* label)
{
    const int index = label->Value().GetInt32();
    if (index < 0 || index >= fEvents.CountItems()) return;
    PhraseNoteEvent* event = fEvents.ItemAt(index);
    // lastButtons equal to 1 opens the editor; any other button or combination gets the delete and
    // preset actions.
    UIElement* content = label->lastButtons == 1 ? CreateNoteEditorUI(event) : CreateNoteActionsUI(event);
    const PRect frame = label->GetFrame();
    auto* window = dynamic_cast<UIWindowBase*>(fWindow);
    const uint32_t id = OpenPopUp(content, PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom));
    if (id == 0) return;
    // Remembered so that the destructor can close the pop-up, whose callbacks hold a pointer to
    // this controller and to one of its events.
    fOpenLayerId = id;
    fOpenLayerWindow = window;
    std::weak_ptr<bool> alive = fAlive;
    // `window` can't be null here: OpenPopUp makes the same cast and returns 0 when it fails.
    window->SetHandlerById(id,
                           [this, alive](layer_id)
                           {
                               if (alive.expired() || !*alive.lock()) return;
                               PopUpClosed();
                           });
}

// Opens the presets on their own. Its close handler also releases the button, whether or not a
// preset was chosen, and then applies a change just as PopUpClosed does.
void UIAllowedNotesController::PresetsClicked(UIButton* button)
{
    auto* group = new UIElement(VERTICAL, nullptr, 0, 0);
    AddPresets(group);
    const PRect frame = button->GetFrame();
    auto* window = dynamic_cast<UIWindowBase*>(fWindow);
    const uint32_t id = OpenPopUp(group, PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom));
    if (id == 0) return;
    std::weak_ptr<bool> alive = fAlive;
    window->SetHandlerById(id,
                           [this, alive](layer_id)
                           {
                               // Tested before any member is used, as the layer may close after
                               // the controller has gone.
                               if (alive.expired() || !*alive.lock()) return;
                               // The button is found again: the labels may have been rebuilt meanwhile.
                               if (CountChildren() > 0)
                                   if (auto* presets = dynamic_cast<UIButton*>(ChildAt(CountChildren() - 1)))
                                   {
                                       // Done before Apply, which replaces this button with a new
                                       // one.
                                       presets->SetState(0);
                                       presets->Invalidate();
                                   }
                               if (!fChanged) return;
                               fChanged = false;
                               Apply();
                           });
}
