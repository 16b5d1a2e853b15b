// The note inspector's frame and its "Properties" view: the summary of the selected notes and the controls
// that write into them.
#include "editor/inspectors/UINoteInspector.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/ArticulationDB.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Track.h"
#include "ui/controls/UISliderControl.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIButtonGroup.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// One button of the chord note rows: label is both its text and its control name, help its help
// text. The two tables below are kept apart because the same value means a different note in each.
struct note_choice
{
    const char* label;
    // Travels as "index" in the button's message, and HandleProperty stores it as the note's
    // note_index unchanged.
    int32_t value;
    const char* help;
};

// Values from 0 count chord notes upward from the root, negative ones count down from the highest,
// so "#1" stores 0 and "#-1" stores -1. These buttons send no "relativetohighest", which makes
// HandleProperty clear kFromTop on the notes.
constexpr note_choice kChordNoteChoices[] = {
    {"#-6", -6, "Sixth highest chord note transposed down"},
    {"#-5", -5, "Fifth highest chord note transposed down"},
    {"#-4", -4, "Fourth highest chord note transposed down"},
    {"#-3", -3, "Third highest chord note transposed down"},
    {"#-2", -2, "Second highest chord note transposed down"},
    {"#-1", -1, "Highest chord note transposed down"},
    {"#1", 0, "The chord root note, e.g. C in C Major"},
    {"#2", 1, "Second chord note, typically 3rd above root note"},
    {"#3", 2, "Third chord note, typically 5th above root note"},
    {"#4", 3, "Fourth chord note, typically 7th above root note"},
    {"#5", 4, "Fifth chord note, typically 9th above root note"},
    {"#6", 5, "Sixth chord note, typically 11th above root note"},
    {"#7", 6, "Seventh chord note, typically 13th above root note"},
};
// Stored with kFromTop set, which alone tells "#TOP" from "#-1", as both hold -1. The number in
// the label is one less than the stored distance: "#TOP-2" stores -3.
constexpr note_choice kTopNoteChoices[] = {
    {"#TOP-6", -7, "Seventh highest chord note"},
    {"#TOP-5", -6, "Sixth highest chord note"},
    {"#TOP-4", -5, "Fifth highest chord note"},
    {"#TOP-3", -4, "Fourth highest chord note, e.g. C in C Major 7th"},
    {"#TOP-2", -3, "Third highest chord note, e.g. E in C Major 7th"},
    {"#TOP-1", -2, "Second highest chord note, e.g. G in C Major 7th"},
    {"#TOP", -1, "Highest chord note, e.g. A# in C Major 7th"},
};
// The position in the array is the stored note_index, so "I" is 0 and "XII" is 11; the order must
// not change.
constexpr const char* kScaleDegreeLabels[] = {"I",   "II",   "III", "IV", "V",  "VI",
                                              "VII", "VIII", "IX",  "X",  "XI", "XII"};
// Indexed by the octave offset plus 5: offset -5 reads entry 0 and +5 reads entry 10.
constexpr const char* kOctaveLabels[] = {"-5", "-4", "-3", "-2", "-1", "0", "+1", "+2", "+3", "+4", "+5"};
constexpr const char* kNoSelectionText =
    "No notes selected.\n• use the rubber-box (Ctrl-drag) for multiple selection\n• toggle note selection by "
    "Ctrl-click\n• make a copy using Ctrl-drag\n";

// One bit per kind, so that Summarise can OR the kinds of all selected notes into one mask. A
// chord note and a scale note give 3, which equals none of the single kinds.
constexpr uint32_t kNoteKindChord = 1, kNoteKindScale = 2, kNoteKindBass = 4, kNoteKindAbsolute = 8;

// The order of the tests settles a note with several kind flags: absolute wins, then chord, scale
// and bass. A note with none of the flags returns 0 and adds nothing to the mask.
uint32_t NoteKindBit(const PhraseNoteEvent& note)
{
    if ((note.flags & PhraseNoteEvent::kAbsolute) != 0) return kNoteKindAbsolute;
    if ((note.flags & PhraseNoteEvent::kChordTone) != 0) return kNoteKindChord;
    if ((note.flags & PhraseNoteEvent::kScaleDegree) != 0) return kNoteKindScale;
    if ((note.flags & PhraseNoteEvent::kBass) != 0) return kNoteKindBass;
    return 0;
}

// Gives 1 for a plain velocity, 2 for strong, 4 for medium and 8 for weak. The bits array of the
// accent row in UpdateNotePropertiesView uses the same numbers and has to change together with
// these.
uint32_t AccentBit(int8_t level)
{
    switch (level)
    {
    case PhraseNoteEvent::kStrongAccent:
        return 2;
    case PhraseNoteEvent::kMediumAccent:
        return 4;
    case PhraseNoteEvent::kWeakAccent:
        return 8;
    default:
        // A negative level that is none of the three accents is counted as medium. The accent row
        // compares the exact level as well, so such a note does not press the Medium button.
        return level >= 0 ? 1 : 4;
    }
}

// True when exactly one bit is set, because clearing the lowest set bit then leaves nothing: 4 & 3
// is 0, while 6 & 5 is 4. An empty mask is false, so callers treat "no bits" like a mixed
// selection.
bool SingleBit(uint32_t mask)
{
    return mask != 0 && (mask & (mask - 1)) == 0;
}

// Folds one note's value into the summary. The first note sets it, and later ones only compare, so
// the values 3, 3, 5 leave 3 in the summary and mixed true. Mixed is set but not cleared here, so
// it has to start out false.
template <typename T> void FoldNoteValue(T value, T* summary, bool* mixed, bool first)
{
    if (first)
        *summary = value;
    else if (*summary != value)
        *mixed = true;
}

// The button of a choice: pressed when the summary equals its value, drawn in the marker colour when the
// summary is mixed and some selected note has the value.
UIButton* NoteChoiceButton(const char* label, PMessage& message, bool pressed, bool marked, const char* help,
                           std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetMessage(&message);
    button->SetName(label);
    button->SetState(pressed ? 1 : 0);
    if (marked) button->SetLabelStyle(UINoteInspector::kMarkerColour, UINoteInspector::kMarkerColour);
    if (help != nullptr) button->SetHelpText(help);
    return button;
}

// All the choice rows share this one layout, so their buttons wrap alike; only the name differs.
UIButtonGroup* NoteChoiceGroup(const char* name)
{
    auto* group = new UIButtonGroup(UIButtonGroup::kWrapHalf, true, false, 0, 2, 400, false, true);
    group->SetName(name);
    return group;
}
} // namespace

// The kind is 2 for the phrase editor and 1 otherwise, and the base class gets the same number.
// Both views have to exist before the two update calls at the end, which fill them.
UINoteInspector::UINoteInspector(Context* parent, bool phraseEditor)
    : UIInspector(parent, "Note", phraseEditor ? 2 : 1), kind(phraseEditor ? 2 : 1),
      margin(PFontManager::ScaleSize(0.8f))
{
    title = "Note";
    // The three option values are read under the keys that the destructor writes, so a renamed key
    // has to change in both places.
    quantizeOption = GetStateInt32("quantize_option", 0);
    adjustStartFactor = GetStateInt32("adjust_start", 1);
    adjustDurationFactor = GetStateInt32("adjust_duration", 1);
    propertiesView = new UIElement(VERTICAL, "note properties", 0, 0);
    propertiesView->SetMargins(margin, margin, margin, margin);
    propertiesView->SetContext(this);
    actionsView = new UIElement(VERTICAL, "note actions", 1.0f, 0);
    actionsView->SetMargins(margin, margin, margin, margin);
    actionsView->SetSpacing(1.0f);
    actionsView->SetContext(this);
    AddViewButton("Properties", kPropertiesKind, FourCC("lst2"), propertiesView);
    AddViewButton("Actions", kActionsKind, FourCC("gear"), actionsView);
    // Fills the view from the start, so that it shows the hint for an empty selection before any
    // notes are handed over.
    UpdateNotePropertiesView();
    UpdateNoteActionsView();
}

// Tells the owner first, then stores the three options for the next inspector.
UINoteInspector::~UINoteInspector()
{
    if (owner.detach)
    {
        // Moved into a local before the call, so the callable stays alive while it runs even if
        // the owner resets its hooks from inside it.
        auto detach = std::move(owner.detach);
        detach();
    }
    SetStateInt32("quantize_option", quantizeOption);
    SetStateInt32("adjust_start", adjustStartFactor);
    SetStateInt32("adjust_duration", adjustDurationFactor);
}

// Turns a selection entry into the note it refers to, as a pointer through which the property
// handlers write. It returns null for an entry without a list or with an empty one, so each caller
// has to test the result.
PhraseNoteEvent* UINoteInspector::NoteOf(const SelectedNoteRef& entry)
{
    if (entry.events == nullptr || entry.events->CountEvents() == 0) return nullptr;
    // An index left over from a longer list is pulled back into range: index 7 in a list of 5
    // events yields event 4, and a negative index yields event 0.
    const int32_t index = std::clamp<int32_t>(entry.index, 0, entry.events->CountEvents() - 1);
    return &entry.events->EventAt(index);
}

// Reduces the selection to what the controls show: for each property the first note's value and a
// flag telling whether a later note differs, plus masks and sets of the values that occur. The
// sets let a mixed selection mark each button that applies to some note.
note_summary UINoteInspector::Summarise(const TArray<SelectedNoteRef>& notes)
{
    note_summary s;
    // Starts true because the loop ANDs each note into it; an empty selection is corrected after
    // the loop.
    s.allFromTop = true;
    for (int32_t i = 0; i < notes.CountItems(); ++i)
    {
        const PhraseNoteEvent* note = NoteOf(*notes.ItemAt(i));
        if (note == nullptr) continue;
        // Taken from the number of notes found and not from i, because leading entries without a
        // note are skipped and the first real note must still set the summary values.
        const bool first = s.count == 0;
        ++s.count;
        FoldNoteValue(note->note_index, &s.noteIndex, &s.mixedIndex, first);
        FoldNoteValue(note->steps, &s.steps, &s.mixedSteps, first);
        FoldNoteValue(note->semi, &s.semitones, &s.mixedSemitones, first);
        FoldNoteValue(note->oct, &s.octave, &s.mixedOctave, first);
        FoldNoteValue(note->level, &s.level, &s.mixedLevel, first);
        FoldNoteValue((note->flags & PhraseNoteEvent::kNonExistent) != 0, &s.nonExistent, &s.mixedNonExistent,
                      first);
        FoldNoteValue((note->flags & PhraseNoteEvent::kLocked) != 0, &s.locked, &s.mixedLocked, first);
        // The flag also chooses the set that receives the index, since index -1 belongs to "#TOP"
        // with the flag and to "#-1" without it.
        const bool fromTop = (note->flags & PhraseNoteEvent::kFromTop) != 0;
        FoldNoteValue(fromTop, &s.fromTop, &s.mixedFromTop, first);
        FoldNoteValue(note->articulation_hash, &s.articulationHash, &s.mixedArticulation, first);
        FoldNoteValue(note->articulation2_hash, &s.articulation2Hash, &s.mixedArticulation2, first);
        s.kindMask |= NoteKindBit(*note);
        s.accentMask |= AccentBit(note->level);
        (fromTop ? s.topIndices : s.plainIndices).insert(note->note_index);
        s.octaves.insert(note->oct);
        s.allFromTop = s.allFromTop && fromTop;
    }
    // With no notes the AND above never ran, and the starting value true would claim notes that do
    // not exist.
    if (s.count == 0) s.allFromTop = false;
    return s;
}

// Appends a captioned row to the properties view at once, so the order of the calls is the order
// on screen. The caller only fills the returned row. Without a label the caption is empty but
// keeps its width, which lines the controls up under those of the row above.
UIElement* UINoteInspector::Row(const char* label, float labelWidth)
{
    auto* row = new UIElement(HORIZONTAL, label != nullptr ? label : "row", 0, 0.5f);
    row->SetSpacing(2);
    auto* caption = new UIString(label != nullptr ? label : "", false);
    // Equal minimum and maximum width make every caption as wide as the others, so the controls
    // start in one column.
    caption->SetSizeLimits(labelWidth, labelWidth, 2, 64000, -2, 0.5f);
    row->AddChild(caption);
    propertiesView->AddChild(row);
    return row;
}

// Takes over a new selection and rebuilds both views. The selection entries are copied, while the
// notes stay in their event lists. An empty selection is valid and leaves the hint text.
void UINoteInspector::SetSelectedNotes(const TArray<SelectedNoteRef>& notes, PhraseEditorElement2* roll)
{
    UIWindowBase* target = displayer.window;
    // The views are rebuilt under the lock of the window showing them. If the lock cannot be had,
    // nothing changes, and the old selection and element stay.
    if (target != nullptr && !target->GetWindowLock().Lock()) return;
    // Refresh passes the member itself. Emptying it before the copy would then lose the selection,
    // so the copy is skipped for that case.
    if (&notes != &selection)
    {
        selection.MakeEmpty();
        for (int32_t i = 0; i < notes.CountItems(); ++i)
            selection.Add(*notes.ItemAt(i));
    }
    element = roll;
    UpdateNotePropertiesView();
    UpdateNoteActionsView();
    // Uses the pointer taken at the start, so the window unlocked is the one that was locked.
    if (target != nullptr) target->GetWindowLock().Unlock();
    // The panel takes the size of its new content where it stands.
    if (displayer.IsOpen()) displayer.Go(displayer.window, PPoint(0, 0), UILayerDisplayer::kKeepPosition);
}

// Rebuilds both views from the current selection and phrase editor element, for changes that
// affect which rows are shown.
void UINoteInspector::Refresh()
{
    SetSelectedNotes(selection, element);
}

// Called by the handlers after they have written the notes. It only informs the registered
// callback, if there is one; it does not rebuild the view, so a handler whose change alters the
// rows has to call Refresh itself.
void UINoteInspector::NotesChanged()
{
    if (changeCallback != nullptr) changeCallback(this, changeUserData);
}

// Builds the whole view anew from a fresh summary. The handlers made here capture this and read
// the selection when they run, so they write into the notes selected at that time.
void UINoteInspector::UpdateNotePropertiesView()
{
    propertiesView->RemoveAllChildren(false, true);
    // These members point at controls that were just removed. They are reset here because an empty
    // selection returns early without making new ones, and PressAccent and HandleProperty test
    // them for null.
    accentButtons = {};
    velocitySlider = nullptr;
    int32_t labelWidth = 0, labelHeight = 0;
    PFontManager* fonts = PFontManager::Get();
    PFont* system = fonts->GetSystemFont();
    // The measured width of this text serves as the caption width of every row.
    fonts->StringWidth("Octave Offset: ", &labelWidth, &labelHeight, system);
    if (system != nullptr) system->Release();
    const float w = float(labelWidth);

    const note_summary s = Summarise(selection);
    // Also taken when there are entries but none of them leads to a note.
    if (s.count == 0)
    {
        propertiesView->AddTextLine(kNoSelectionText);
        return;
    }

    {
        auto* header = new UIElement(HORIZONTAL, "header", 0, 0.5f);
        // An empty element as wide as a caption, so the header text starts where the controls of
        // the rows below start.
        header->AddChild(new UIElement(PRect(0, 0, w, 1), "spacer", 0, w, w, 1, 1, -2, 0));
        const PString text =
            s.count == 1 ? PString("1 note selected:") : PString::Format("%d notes selected:", s.count);
        auto* caption = new UIString(text.String(), false);
        caption->SetName(text.String());
        header->AddChild(caption);
        propertiesView->AddChild(header);
    }

    // Shared click handler of the choice buttons: what a button does is decided by its message
    // alone, so a new choice needs a message that HandleProperty understands.
    auto dispatch = [this](UIButton* button)
    {
        if (button->Message() != nullptr) HandleProperty(button->Message());
    };

    // Note kind.
    {
        UIElement* row = Row("Note Kind:", w);
        UIButtonGroup* group = NoteChoiceGroup("note kind");
        const char* labels[] = {"Chord", "Scale", "Bass", "Absolute"};
        const uint32_t bits[] = {kNoteKindChord, kNoteKindScale, kNoteKindBass, kNoteKindAbsolute};
        // The loop index is sent as "kind" and is the number SetNoteKind expects: 0 chord, 1
        // scale, 2 bass, 3 absolute. Labels and bits must keep that order.
        for (int32_t i = 0; i < 4; ++i)
        {
            PMessage message(kKindCode);
            message.AddInt32("kind", i);
            // Pressed needs the mask to be this kind alone. For chord and scale notes together the
            // mask is 3, so neither button is pressed and both are marked.
            group->AddChild(NoteChoiceButton(labels[i], message, s.kindMask == bits[i],
                                             !SingleBit(s.kindMask) && (s.kindMask & bits[i]) != 0, nullptr,
                                             dispatch));
        }
        row->AddChild(group);
    }

    // The controls for the note itself depend on the kind, as note_index is read differently for
    // each. A bass selection or one of mixed kinds matches no branch here and gets no such row.
    if (s.kindMask == kNoteKindChord)
    {
        UIElement* row = Row("Note:", w);
        auto* column = new UIElement(VERTICAL, "chord notes", 1, 0);
        UIButtonGroup* plain = NoteChoiceGroup("chord note");
        for (const note_choice& choice : kChordNoteChoices)
        {
            PMessage message(kIndexCode);
            message.AddInt32("index", choice.value);
            const bool pressable = choice.value >= 0 || !s.allFromTop;
            // Both the index and the from-top flag have to agree across the selection before a
            // button of this row is pressed.
            const bool pressed =
                !s.mixedIndex && !s.mixedFromTop && !s.fromTop && pressable && s.noteIndex == choice.value;
            // Two notes with index -1, one of them with kFromTop, differ in the flag only. Each
            // set then holds -1, so "#-1" is marked here and "#TOP" in the row below.
            const bool marked = (s.mixedIndex || s.mixedFromTop) && s.plainIndices.count(choice.value) != 0;
            plain->AddChild(NoteChoiceButton(choice.label, message, pressed, marked, choice.help, dispatch));
        }
        UIButtonGroup* top = NoteChoiceGroup("top chord note");
        for (const note_choice& choice : kTopNoteChoices)
        {
            PMessage message(kIndexCode);
            message.AddInt32("index", choice.value);
            // Makes HandleProperty set kFromTop along with the index; without it the same value
            // would address the plain row.
            message.AddBool("relativetohighest", true);
            const bool pressed = s.allFromTop && !s.mixedIndex && s.noteIndex == choice.value;
            const bool marked = (s.mixedIndex || s.mixedFromTop) && s.topIndices.count(choice.value) != 0;
            top->AddChild(NoteChoiceButton(choice.label, message, pressed, marked, choice.help, dispatch));
        }
        column->AddChildren(plain, top);
        row->AddChild(column);

        UIElement* check = Row(nullptr, w);
        auto* box = new UICheckBox("Ignore non-existent chord note", nullptr, nullptr, false);
        box->SetName("Ignore non-existent chord note");
        // Ticked only when all selected notes have the flag. A mixed selection shows an empty box,
        // and its notes keep their own flags until the box is clicked.
        box->SetState(s.nonExistent && !s.mixedNonExistent ? 1 : 0);
        box->SetHelpText(
            "When you create a phrase that includes a 7th (#4),\n9th (#5) or higher chord note, but "
            "the highest\nchord note - which the phrase will be rendered with - is 5th,\nyou can "
            "decide to ignore (remove) the note, or transpose the\nlower chord notes to higher "
            "octaves in the rendered phrase");
        // Writes the state of the box into each selected note, which also evens out a mixed
        // selection. Other flag bits stay as they are.
        box->SetClickHandler(
            [this](UIButton* button)
            {
                for (int32_t i = 0; i < selection.CountItems(); ++i)
                    if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
                        note->flags = button->GetState() != 0 ? note->flags | PhraseNoteEvent::kNonExistent
                                                              : note->flags & ~PhraseNoteEvent::kNonExistent;
                NotesChanged();
            });
        check->AddChild(box);
    }
    else if (s.kindMask == kNoteKindScale)
    {
        UIElement* row = Row("Note:", w);
        UIButtonGroup* group = NoteChoiceGroup("scale degree");
        for (int32_t i = 0; i < 12; ++i)
        {
            PMessage message(kIndexCode);
            message.AddInt32("index", i);
            group->AddChild(
                NoteChoiceButton(kScaleDegreeLabels[i], message, !s.mixedIndex && s.noteIndex == i,
                                 s.mixedIndex && s.plainIndices.count(i) != 0, nullptr, dispatch));
        }
        row->AddChild(group);
    }
    else if (s.kindMask == kNoteKindAbsolute)
    {
        UIElement* row = Row("Note:", w);
        // A negative index cannot be split into pitch class and octave, so it counts as 0 here, as
        // it does in the two setters.
        const int32_t pitch = s.mixedIndex ? 0 : std::max<int32_t>(0, s.noteIndex);
        auto* name = new UIMenuSelector([this](UIMenuSelector* selector)
                                        { SetAbsolutePitchClass(selector->GetIntValue()); });
        name->SetName("pitch name");
        name->SetBuiltinList12();
        name->SetIntValue(s.mixedIndex ? 0 : pitch % 12);
        name->SetSizeLimits(80, 80, name->MinHeight(), name->MaxHeight(), 0, 0.5f);
        auto* octave = new UIValueSelector<int>(0);
        octave->SetName("pitch octave");
        // The range covers the pitches 0 to 127: 0 / 12 - 1 is -1 and 127 / 12 - 1 is 9.
        // SetAbsoluteOctave clamps to the same limits.
        octave->Setup(-1, 9, 1, 1, "%d", nullptr);
        // Pitch 60 shows as octave 4, since 60 / 12 - 1 is 4, with pitch class 0. A mixed
        // selection shows that same pair as a neutral display without changing its notes.
        octave->SetValue(s.mixedIndex ? 4 : pitch / 12 - 1);
        octave->SetChangeCallback([this](UIValueSelector<int>* selector)
                                  { SetAbsoluteOctave(selector->GetValue()); });
        row->AddChildren(name, octave);

        UIElement* check = Row(nullptr, w);
        auto* box = new UICheckBox("Lock note (do not allow transposition)", nullptr, nullptr, false);
        box->SetName("Lock note (do not allow transposition)");
        box->SetState(s.locked && !s.mixedLocked ? 1 : 0);
        box->SetHelpText(
            "Setting this option will prevent transposition.\nIt is usable for key-switch notes for "
            "example.");
        box->SetClickHandler(
            [this](UIButton* button)
            {
                for (int32_t i = 0; i < selection.CountItems(); ++i)
                    if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
                        note->flags = button->GetState() != 0 ? note->flags | PhraseNoteEvent::kLocked
                                                              : note->flags & ~PhraseNoteEvent::kLocked;
                NotesChanged();
            });
        check->AddChild(box);
    }

    // Offsets.
    {
        UIElement* row = Row("Note Offset:", w);
        // Makes the selector for either offset; the member pointer tells the callback which field
        // to write. The limits of -60 to 60 fit the int8_t the value is stored in.
        auto offsetSelector = [this](const char* name, int8_t value, bool mixed, const char* format,
                                     int8_t PhraseNoteEvent::*field)
        {
            auto* selector = new UIValueSelector<int>(0);
            selector->SetName(name);
            selector->Setup(-60, 60, 1, 1, format, nullptr);
            // Differing offsets are shown as 0, and the notes keep their own until the selector is
            // changed, which then gives them all the same value.
            selector->SetValue(mixed ? 0 : value);
            // Attached after the value is set, so that filling in the display cannot write into
            // the notes.
            selector->SetChangeCallback(
                [this, field](UIValueSelector<int>* changed)
                {
                    for (int32_t i = 0; i < selection.CountItems(); ++i)
                        if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
                            note->*field = int8_t(changed->GetValue());
                    NotesChanged();
                });
            return selector;
        };
        row->AddChildren(
            new UIString("Scale Steps", false),
            offsetSelector("Scale Steps", s.steps, s.mixedSteps, "%d", &PhraseNoteEvent::steps),
            new UIString("Semitones", false),
            offsetSelector("Semitones", s.semitones, s.mixedSemitones, "%d", &PhraseNoteEvent::semi));
    }

    // Octave.
    {
        UIElement* row = Row("Octave Offset:", w);
        UIButtonGroup* group = NoteChoiceGroup("octave offset");
        for (int32_t i = -5; i <= 5; ++i)
        {
            PMessage message(kOctaveCode);
            // The message carries the offset itself, from -5 to 5; only the label lookup shifts it
            // by 5.
            message.AddInt32("index", i);
            group->AddChild(NoteChoiceButton(kOctaveLabels[i + 5], message, !s.mixedOctave && s.octave == i,
                                             s.mixedOctave && s.octaves.count(i) != 0, nullptr, dispatch));
        }
        row->AddChild(group);
    }

    // Accent and velocity.
    {
        UIElement* row = Row("Note Accent:", w);
        UIButtonGroup* group = NoteChoiceGroup("note accent");
        const char* labels[] = {"Weak", "Medium", "Strong", "Velocity:"};
        // The order weak, medium, strong, velocity fixes the positions in accentButtons.
        // PressAccent and HandleProperty address the buttons by these numbers, so labels, codes
        // and bits must move together.
        const uint32_t codes[] = {kWeakCode, kMediumCode, kStrongCode, kVelocityCode};
        const uint32_t bits[] = {8, 4, 2, 1};
        for (size_t i = 0; i < 4; ++i)
        {
            PMessage message(codes[i]);
            // Levels and mask both count. Velocities 90 and 100 give the mask 1 but mixed levels,
            // so Velocity is not pressed; it is not marked either, as marking needs more than one
            // accent kind in the selection.
            const bool pressed = !s.mixedLevel && SingleBit(s.accentMask) && s.accentMask == bits[i] &&
                                 (bits[i] != 4 || s.level == PhraseNoteEvent::kMediumAccent);
            accentButtons[i] = NoteChoiceButton(labels[i], message, pressed,
                                                !SingleBit(s.accentMask) && (s.accentMask & bits[i]) != 0,
                                                nullptr, dispatch);
            group->AddChild(accentButtons[i]);
        }
        row->AddChild(group);

        UIElement* sliderRow = Row(nullptr, w);
        PMessage message(kSliderCode);
        velocitySlider = new UISliderControl(128, "Velocity", "%.0f", 0, 127, "0", "127", &message, 0);
        velocitySlider->SetName("Velocity");
        velocitySlider->SetSizeLimits(128, 256, 20, 50, 1, 0.5f);
        velocitySlider->SetHelpText(
            "Set note on velocity.\nThe displayed velocity for strong, medium and weak accents\nshould be "
            "ignored, because it is the 'Expression' variation\nthat decides the velocity for "
            "strong/medium/weak accents.");
        // Stays 0 for mixed levels. For an accent the slider takes a fixed position that is only a
        // display and is not written into the notes.
        float shown = 0;
        if (!s.mixedLevel)
            shown = s.level >= 0                                ? float(s.level)
                    : s.level == PhraseNoteEvent::kStrongAccent ? 100.0f
                    : s.level == PhraseNoteEvent::kMediumAccent ? 80.0f
                    : s.level == PhraseNoteEvent::kWeakAccent   ? 60.0f
                                                                : 0.0f;
        velocitySlider->SetValue(shown, 3);
        // Set after the initial value, so building the view changes no note. Moving the slider
        // switches the accent row to Velocity if needed and stores the rounded value: 63.6 becomes
        // int(64.1), which is 64.
        velocitySlider->changeCallback = [this](UISliderControl* slider, ui_action)
        {
            if (accentButtons[3] != nullptr && accentButtons[3]->GetState() == 0) PressAccent(3);
            SetLevel(int8_t(std::clamp(int(slider->GetValue() + 0.5f), 0, 127)));
        };
        sliderRow->AddChild(velocitySlider);
    }

    // Articulations: only a phrase of a track knows the sets they come from.
    ArticulationDB* articulations = articulationTrack != nullptr ? GetArticulationDB() : nullptr;
    // Two rows of the same make; second decides the captions, the message code and which of the
    // note's two articulations is shown.
    for (int32_t second = 0; second < 2; ++second)
    {
        UIElement* row = Row(second != 0 ? "Articulation #2:" : "Articulation:", w);
        auto* field = new UIMenuField(
            [this, second](UIMenuField*, UIMenuItem* item)
            {
                if (item == nullptr || item->Message() == nullptr) return;
                // The code is set on a copy, so the menu item's own message stays as it is and the
                // row alone decides whether the first or the second articulation is written.
                PMessage copy(*item->Message());
                copy.what = second != 0 ? kArticulation2Code : kArticulationCode;
                HandleProperty(&copy);
            });
        field->SetName(second != 0 ? "Articulation #2" : "Articulation");
        field->SetLabel("N/A");
        field->SetSizeLimits(60, 320, field->MinHeight(), field->MaxHeight(), 0, 0.5f);
        field->SetHelpText(second != 0
                               ? "Specify second articulation for the selected notes.\nThis is valid only "
                                 "when you edit a phrase from an existing track\n(that has the controller "
                                 "and articulation set already set)."
                               : "Specify articulation for the selected notes.\nThis is valid only when "
                                 "you edit a phrase from an existing track\n(that has the controller and "
                                 "articulation set already set).");
        if (articulations != nullptr)
        {
            // The last argument is the current choice. For a selection with different
            // articulations this is the first note's, because the summary keeps that value.
            PrepareArticulationMenu(*articulations, field->GetPopUp(), articulationTrack->articulationSet,
                                    articulationTrack->articulationGroup,
                                    second != 0 ? kArticulation2Code : kArticulationCode,
                                    second != 0 ? s.articulation2Hash : s.articulationHash);
            field->UpdateLabel();
        }
        else
        {
            // Without a track or an articulation database the menu has nothing to offer, so a
            // single marked entry fills it and the field is disabled.
            field->GetPopUp()->AddItem(new UIMenuItem("N/A", nullptr, 0, 0))->SetMarked(true);
            field->UpdateLabel();
            field->SetEnabled(false);
        }
        row->AddChild(field);
    }
}

// Replaces the pitch class and keeps the octave: pitch 62 with class 5 becomes 5 + 62 / 12 * 12 =
// 65. The result is held at 127, so pitch 120 with class 11 would be 131 and is stored as 127.
void UINoteInspector::SetAbsolutePitchClass(int32_t pitchClass)
{
    pitchClass = std::clamp(pitchClass, 0, 11);
    for (int32_t i = 0; i < selection.CountItems(); ++i)
        if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
            note->note_index =
                int8_t(std::min(127, pitchClass + std::max<int32_t>(0, note->note_index) / 12 * 12));
    NotesChanged();
}

// Replaces the octave and keeps the pitch class: pitch 62 with octave 5 becomes 2 + 6 * 12 = 74.
// Octaves are counted from -1, hence the added 1.
void UINoteInspector::SetAbsoluteOctave(int32_t octave)
{
    octave = std::clamp(octave, -1, 9);
    for (int32_t i = 0; i < selection.CountItems(); ++i)
        if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
            // A pitch past 127 cannot be stored: the top octave keeps its notes within it.
            note->note_index =
                int8_t(std::min(127, std::max<int32_t>(0, note->note_index) % 12 + (octave + 1) * 12));
    NotesChanged();
}

// Makes the accent buttons exclusive by setting all four. It changes only their look, so callers
// pair it with SetLevel. Buttons that do not exist are skipped.
void UINoteInspector::PressAccent(size_t which)
{
    for (size_t i = 0; i < accentButtons.size(); ++i)
        if (accentButtons[i] != nullptr) accentButtons[i]->SetState(i == which ? 1 : 0);
}

// Stores either a velocity from 0 to 127 or one of the negative accent levels in every selected
// note, then reports the change.
void UINoteInspector::SetLevel(int8_t level)
{
    for (int32_t i = 0; i < selection.CountItems(); ++i)
        if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i))) note->level = level;
    NotesChanged();
}

// Changes how the selected notes express their pitch. Choice 3 makes them absolute; the others
// pick a relative encoding, converted by the owner's hook if it is set and otherwise with the
// scale and chord of the phrase editor element. With neither, the notes stay as they are, but the
// change is still reported and the view rebuilt.
void UINoteInspector::SetNoteKind(int32_t choice)
{
    if (choice == 3)
    {
        for (int32_t i = 0; i < selection.CountItems(); ++i)
        {
            PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i));
            // Notes that are already absolute are left alone, so their index and offsets survive a
            // second click on the button.
            if (note == nullptr || (note->flags & PhraseNoteEvent::kAbsolute) != 0) continue;
            // Clears the bits of the mask and then sets the absolute flag; bits outside the mask
            // are kept.
            note->flags = (note->flags & ~0x408Bu) | PhraseNoteEvent::kAbsolute;
            // The offsets are dropped because the index below takes the rendered pitch whole.
            note->steps = note->semi = note->oct = 0;
            // Takes the low byte of the rendered note: a low byte of 0x3C gives pitch 60.
            note->note_index = int8_t(uint8_t(note->note_rendered & 0xFF));
        }
    }
    else
    {
        // Ordered like the first three kind buttons. The clamp below keeps any other number inside
        // the array.
        static constexpr int32_t kEncodings[] = {
            pitch_encoding::kChordRelativeAlt, pitch_encoding::kScaleRelative, pitch_encoding::kBassRelative};
        const int32_t encoding = kEncodings[std::clamp(choice, 0, 2)];
        if (owner.convertNotes)
            owner.convertNotes(encoding);
        else if (element != nullptr)
        {
            // The phrase editor's own notes: each selected note keeps the pitch it sounds at.
            for (int32_t i = 0; i < selection.CountItems(); ++i)
                if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
                {
                    // EncodePitch is given the flags to write to, so the selected bit is
                    // remembered and put back afterwards; the note stays selected whatever the
                    // encoding does.
                    const uint32_t selected = note->flags & PhraseNoteEvent::kSelected;
                    PhraseNoteEvent::EncodePitch(encoding, note->note_rendered, &element->currentScale,
                                                 &element->currentChord, &note->flags, &note->note_index,
                                                 &note->steps, &note->semi, &note->oct);
                    note->flags |= selected;
                }
        }
    }
    NotesChanged();
    // The kind decides which rows exist, so the view is rebuilt, after the callback has been told
    // of the change.
    Refresh();
}

// Carries out the message of a choice button or articulation item on the whole selection. Returns
// true for the codes handled here and false for others, such as the slider's, which works through
// its own callback.
bool UINoteInspector::HandleProperty(PMessage* message)
{
    int32_t value = 0;
    switch (message->what)
    {
    case kKindCode:
        message->FindInt32("kind", &value);
        // Rebuilds the view, which removes the button that may own the message; the value is
        // therefore read first and the message not touched again.
        SetNoteKind(value);
        return true;
    case kIndexCode:
    {
        message->FindInt32("index", &value);
        const bool fromTop = message->GetBool("relativetohighest");
        // Worked out once, before any note is written. Only a selection made up of chord notes may
        // take kFromTop; for other kinds the flag is cleared with each new index.
        const bool chord = Summarise(selection).kindMask == kNoteKindChord;
        for (int32_t i = 0; i < selection.CountItems(); ++i)
            if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
            {
                note->note_index = int8_t(value);
                note->flags = chord && fromTop ? note->flags | PhraseNoteEvent::kFromTop
                                               : note->flags & ~PhraseNoteEvent::kFromTop;
            }
        NotesChanged();
        return true;
    }
    case kOctaveCode:
        message->FindInt32("index", &value);
        for (int32_t i = 0; i < selection.CountItems(); ++i)
            if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
                note->oct = int8_t(std::clamp(value, -5, 5));
        NotesChanged();
        return true;
    case kStrongCode:
    case kMediumCode:
    case kWeakCode:
    {
        // Gives the button's position in the accent row, which also indexes the two arrays below.
        const size_t which = message->what == kWeakCode ? 0 : message->what == kMediumCode ? 1 : 2;
        const int8_t levels[] = {PhraseNoteEvent::kWeakAccent, PhraseNoteEvent::kMediumAccent,
                                 PhraseNoteEvent::kStrongAccent};
        // Slider positions for the weak, medium and strong accents, for display only; what the
        // notes get is the accent level.
        const float shown[] = {76, 100, 127};
        PressAccent(which);
        if (velocitySlider != nullptr) velocitySlider->SetValue(std::clamp(shown[which], 0.0f, 127.0f), 3);
        // Comes after the slider has been moved, so the accent is the last level written into the
        // notes.
        SetLevel(levels[which]);
        return true;
    }
    case kVelocityCode:
        PressAccent(3);
        // Takes the slider's position, rounded to the nearest whole velocity, or 100 when there is
        // no slider.
        SetLevel(int8_t(velocitySlider != nullptr ? std::clamp(int(velocitySlider->GetValue() + 0.5f), 0, 127)
                                                  : 100));
        return true;
    case kArticulationCode:
    case kArticulation2Code:
    {
        // These starting values mean no articulation, and the notes get them unless the message
        // supplies others.
        int32_t articulation = PhraseNoteEvent::kNoArticulation, hash = 0;
        message->FindInt32("articulation", &articulation);
        message->FindInt32("artihash", &hash);
        const bool second = message->what == kArticulation2Code;
        for (int32_t i = 0; i < selection.CountItems(); ++i)
            if (PhraseNoteEvent* note = NoteOf(*selection.ItemAt(i)))
            {
                (second ? note->articulation2 : note->articulation) = articulation;
                (second ? note->articulation2_hash : note->articulation_hash) = hash;
                // The note also records the set and group its articulation was chosen from, as the
                // menu is built from those of the track. Both articulations share these two
                // fields. Without a track they keep their values.
                if (articulationTrack != nullptr)
                {
                    note->controller_set = articulationTrack->articulationSet;
                    note->articulation_set = articulationTrack->articulationGroup;
                }
            }
        NotesChanged();
        return true;
    }
    default:
        return false;
    }
}
