/*
 * Turns a voicing into selected keys on a keyboard, and toggled keys back into a voicing text of
 * the form "name@group$group", where a group holds one ';' field of octave offsets per chord tone.
 * RefreshKeyboard goes from chord or text to keys; KeyboardChanged goes back through
 * GroupFromKeys. Both directions meet in the key states, which hold tone numbers. fShowValue and
 * the pressed "Add" buttons decide which keys carry a tone in universal mode, so they must be set
 * before RefreshKeyboard runs. Key edits, menu choices and resets are written straight into the
 * caller's chord or text and then reported through fOnChange.
 */
#include "editor/chords/ChordVoicingEditor.h"

#include "editor/chords/UIKeyboard.h"
#include "framework/PFontManager.h"
#include "theory/BasicChord.h"
#include "theory/ChordVoicingDB.h"
#include "theory/Scale.h"
#include "theory/Voicing.h"
#include "theory/VoicingGroup.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <string>

namespace
{
constexpr uint32_t kTitleToken = 0xFF0000;
// Range handed to the keyboard widget: 60 keys, five whole octaves from C to B. The loops over
// keys below still run from 0 to 127, so a voiced note outside this range is kept.
constexpr int kLowKey = 24;
constexpr int kHighKey = 83;
constexpr int kMaxTones = 7;
// The tones of a universal voicing on C: root, third, fifth, seventh, ninth, eleventh, thirteenth.
constexpr std::array<int, kMaxTones> kUniversalIntervals = {0, 4, 7, 11, 14, 17, 21};

// One "Add" button. extension is the tone number written into the text, and pitchClass is that
// tone's key above C within one octave: the ninth lies 14 semitones up, so it has pitch class 2.
// The order must match fAdd and the enabled table in SetAddStates, which use the same index.
struct add_button
{
    const char* label;
    int extension;
    int pitchClass;
    uint64_t segment;
};
constexpr std::array<add_button, 4> kAddButtons = {{
    {"Add 7th", 7, 11, UIB_SQUARE_RIGHT},
    {"Add 9th", 9, 2, UIB_SQUARE_MIDDLE},
    {"Add 11th", 11, 5, UIB_SQUARE_MIDDLE},
    {"Add 13th", 13, 9, UIB_SQUARE_LEFT},
}};

constexpr const char* kUniversalHelp =
    "For universal voicing you need to define the voicing for chords\ncontaining 3, 4, 5, 6, 7 notes.\nThis "
    "is "
    "more general than editing voicing for a concrete chord.\nE.g. a 'Drop 2' voicing which means tranposing "
    "the second highest \nchord note down by an octave looks different for a Major or 7th chord.";

std::string ExtensionField(int extension)
{
    // The plus and the colon make the search exact and match the field that GroupFromKeys writes,
    // for example "+9:" in "0;0;0;+9:0".
    return "+" + std::to_string(extension) + ":";
}

// The text with its name part replaced ("Custom@" in front of a text without one).
PString Renamed(const PString& text, const char* name)
{
    const std::string_view view = text.View();
    const size_t at = view.find('@');
    // The '@' stays with the rest, so the new name can go directly in front: "Drop 2@0;-1;0"
    // becomes "Custom@0;-1;0", and a bare "0;0;0" becomes "Custom@0;0;0".
    const std::string rest =
        at == std::string_view::npos ? "@" + std::string(view) : std::string(view.substr(at));
    const std::string joined = name + rest;
    return PString(joined.c_str(), static_cast<int>(joined.size()));
}

// Stacks the first size tones on C: 3 gives 0, 4, 7 and 5 gives 0, 4, 7, 11, 14. Sizes above
// kMaxTones stop at the thirteenth.
void ExpandUniversalChord(BasicChord& chord, int size)
{
    chord.Clear();
    chord.name = "Universal";
    for (int i = 0; i < size && i < kMaxTones; ++i)
        chord.AddInterval(kUniversalIntervals[static_cast<size_t>(i)]);
}
} // namespace

ChordVoicingEditor::ChordVoicingEditor(bool isChord, BasicChord* chord, Scale* scale, PString* voicingText,
                                       std::function<void(const PString&)> onChange)
    : UIElement(VERTICAL, "voicingeditor", 0, 0.5f), fIsChord(isChord), fChord(chord), fScale(scale),
      fText(voicingText), fOnChange(std::move(onChange))
{
    // Seeds the caller's own string, not a copy. Universal mode needs a non-null text, because the
    // start block below and most handlers dereference it.
    if (!fIsChord && fText != nullptr && fText->IsEmpty()) *fText = kDefaultUniversalText;

    // Title.
    if (fIsChord && fChord != nullptr)
    {
        // The name is taken from a copy, so asking for it cannot change the caller's chord.
        BasicChord named(*fChord);
        const PString name = named.GetDisplayNamePlain(0, fScale, true, false);
        AddChild(new UIString(PString::Format("Edit Chord Voicing/Inversion For %s", name.String()).String(),
                              nullptr, kTitleToken, false));
    }
    else
    {
        auto* title = new UIElement(HORIZONTAL, "voicingtitle", 0, 0.5f);
        title->AddChild(new UIString("Edit Chord Voicing/Inversion", nullptr, kTitleToken, false));
        title->AddChild(new UIURLString(
            "(Universal)",
            [](UIURLString* link)
            {
                // The window is looked up at the click, because the link is not yet attached to
                // one while the constructor runs.
                auto* window = dynamic_cast<UIWindowBase*>(link->Window());
                if (window == nullptr) return;
                const PRect frame = link->GetFrame();
                window->OpenBubbleLayer(PPoint((frame.left + frame.right) / 2, frame.bottom), 1,
                                        PString(kUniversalHelp), nullptr, 0);
            },
            false));
        AddChild(title);
    }

    // Controls.
    auto* controls = new UIElement(HORIZONTAL, "voicingcontrols", 0, 0.5f);
    fMenuField = new UIMenuField(new UIPopUp(), UIMF_MARK_CHOSEN);
    fMenuField->SetChoiceCallback(
        [this](UIMenuField*, UIMenuItem* item)
        {
            // The item's data is the voicing's whole text; its label is just the name, which would
            // not be enough to apply it.
            if (item != nullptr) ChooseVoicing(item->GetData()->GetString());
        });
    controls->AddChild(fMenuField);
    if (!fIsChord)
    {
        fSave = new UIButton("Save...", [this](UIButton*) { OpenSaveDialog(); });
        fSave->FixSizeToPreferred();
        controls->AddChild(fSave);
    }
    auto* reset = new UIButton("Reset", [this](UIButton*) { Reset(); });
    reset->FixSizeToPreferred();
    controls->AddChild(reset);
    if (!fIsChord)
    {
        auto* spacer = new UIElement(0, 1);
        spacer->SetSizeLimits(0, 300, 0, 1, 1, 0.5f);
        controls->AddChild(spacer);
        fShow =
            new UIMenuSelector([this](UIMenuSelector* selector) { ShowChanged(selector->GetIntValue()); });
        fShow->SetTitle("Show");
        const char* sizes[] = {"Triad", "+7th", "+9th", "+11th", "+13th"};
        // The entry value is the chord size minus 3, the same scale as fShowValue: "Triad" is 0
        // for three notes, "+13th" is 4 for seven.
        for (int i = 0; i < 5; ++i)
            fShow->AddEntry(sizes[i], i);
        fShow->SetHelpText("Edit voicing for more complex chords");
        fShow->FixSizeToPreferred();
        controls->AddChild(fShow);
    }
    AddChild(controls);

    // Keyboard.
    fKeyboard = new UIKeyboard(kLowKey, kHighKey, static_cast<int>(PFontManager::ScaleSize(4.5f)), true);
    fKeyboard->toggleMode = true;
    // Chord mode names the real notes of the tones, universal mode (always on C) their numbers; in both
    // only the keys of a tone toggle.
    fKeyboard->labelMode = fIsChord ? 4 : 3;
    fKeyboard->keepTwoSelected = true;
    fKeyboard->cLabelsBelow = true;
    fKeyboard->octaveMenu = true;
    fKeyboard->octaveMenuBaseLow = kLowKey;
    fKeyboard->octaveMenuBaseHigh = kHighKey;
    fKeyboard->octaveMenuFirstShift = -2;
    fKeyboard->octaveMenuLastShift = 2;
    fKeyboard->onChanged = [this](UIKeyboard*) { KeyboardChanged(); };
    AddChild(fKeyboard);

    // Extensions.
    if (!fIsChord)
    {
        auto* row = new UIElement(HORIZONTAL, "voicingextensions", 0, 0.5f);
        row->SetSpacing(0);
        auto* grow = new UIElement(0, 1);
        grow->SetSizeLimits(0, 64000, 0, 1, 1, 0.5f);
        row->AddChild(grow);
        row->AddChild(new UIString("Add Extra Note:", nullptr, kTitleToken, false));
        auto* gap = new UIElement(0, 0);
        gap->SetSizeLimits(10, 10, 0, 1, 0, 0.5f);
        row->AddChild(gap);
        for (size_t i = 0; i < kAddButtons.size(); ++i)
        {
            const add_button& entry = kAddButtons[i];
            const int extension = entry.extension;
            auto* button = new UIButton(entry.label, [this, extension](UIButton* pressed)
                                        { AddToggled(extension, pressed->GetState() != 0); });
            button->SetBehaviour(button->Behaviour() | UIB_TOGGLE | entry.segment);
            button->Value() = PValue(static_cast<int32_t>(extension));
            button->SetHelpText(PString(entry.label) + " note even if the chord does not include that note.");
            button->FixSizeToPreferred();
            const std::string field = ExtensionField(extension);
            button->SetState(fText != nullptr && fText->View().find(field) != std::string_view::npos ? 1 : 0);
            fAdd[i] = button;
            row->AddChild(button);
        }
        AddChild(row);
    }

    // Start.
    if (fIsChord)
    {
        const int size = fChord != nullptr ? fChord->intervals.Count() : 3;
        const PString name = CurrentName();
        FillMenu(size, name.String());
    }
    else
    {
        PString shortest = BasicChord::GetShortestInversion(*fText);
        if (shortest.IsEmpty()) shortest = "0;0;0";
        // Opens at the smallest chord size the text describes. A count of 4 gives 1, the "+7th"
        // entry; the clamp keeps the value within the selector's five entries.
        fShowValue = std::clamp(CountVoicingNotes(shortest) - 3, 0, 4);
        fShow->SetIntValue(fShowValue);
        FillMenu(-1, CurrentName().String());
        SetAddStates();
        for (size_t i = 0; i < fAdd.size(); ++i)
            fAdd[i]->SetState(
                fText->View().find(ExtensionField(kAddButtons[i].extension)) != std::string_view::npos ? 1
                                                                                                       : 0);
        // A leading '*' marks a text edited since it was chosen or saved. KeyboardChanged adds it,
        // and it is what makes saving available when the editor opens.
        fSave->SetEnabled(fText->View().starts_with('*'));
    }
    // Comes last because it reads fShowValue and the states of the "Add" buttons to decide which
    // keys carry a tone.
    RefreshKeyboard();
}

ChordVoicingEditor::~ChordVoicingEditor() = default;

UIButton* ChordVoicingEditor::AddButton(int extension) const
{
    // In chord mode the buttons are not built, so fAdd holds null and the result is null for known
    // extensions too.
    for (size_t i = 0; i < kAddButtons.size(); ++i)
        if (kAddButtons[i].extension == extension) return fAdd[i];
    return nullptr;
}

const PString& ChordVoicingEditor::ShownName() const
{
    return fMenuField->Label();
}

PString ChordVoicingEditor::CurrentName() const
{
    if (fIsChord) return fChord != nullptr ? GetVoicingPatternName(fChord->VoicingNameText()) : PString();
    const PString name = GetVoicingPatternName(*fText);
    return name.IsEmpty() ? PString("New") : name;
}

void ChordVoicingEditor::ShowName(const PString& name)
{
    fMenuField->SetLabel(name.String());
    fMenuField->Invalidate();
}

// Rebuilds the menu from the library and shows the label of the first marked item. Without a
// library or a marked item, the label falls back to mark itself, and with an empty mark to
// "Closed" for a chord or "New" for a universal text. mark is read during the call and not kept,
// so a temporary's text will do.
void ChordVoicingEditor::FillMenu(int chordSize, const char* mark)
{
    UIPopUp* menu = fMenuField->GetPopUp();
    menu->RemoveAllItems();
    bool marked = false;
    if (ChordVoicingDB* voicings = GetChordVoicingDB())
    {
        PrepareVoicingMenu(*voicings, menu, chordSize, mark);
        for (int i = 0; i < menu->CountItems(); ++i)
            if (menu->ItemAt(i)->IsMarked())
            {
                ShowName(menu->ItemAt(i)->Label());
                marked = true;
                break;
            }
    }
    if (!marked)
    {
        const PString name = mark != nullptr ? PString(mark) : PString();
        ShowName(name.IsEmpty() ? PString(fIsChord ? "Closed" : "New") : name);
    }
}

// The ascending order matters: GroupFromKeys writes the offsets of one tone in this order, so its
// lower copies come first.
std::vector<int> ChordVoicingEditor::SelectedKeys() const
{
    std::vector<int> keys;
    for (int key = 0; key < 128; ++key)
        if (fKeyboard->IsSelected(key)) keys.push_back(key);
    return keys;
}

int ChordVoicingEditor::ToneNumber(int key) const
{
    return fKeyboard->State(key);
}

void ChordVoicingEditor::SetToneNumber(int pitchClass, int tone)
{
    // Accepts full notes as well as pitch classes, negative ones included: 67 starts at key 7 and
    // -1 at key 11. Each octave of the tone gets the number, so a copy can be toggled anywhere. A
    // later call for the same pitch class overwrites the earlier number.
    for (int key = ((pitchClass % 12) + 12) % 12; key < 128; key += 12)
        fKeyboard->SetState(key, static_cast<uint8_t>(tone));
}

// Clears all tone numbers and selections, then rebuilds them, so stale toggles vanish. This is
// also how a refused edit is undone on screen. A null chord leaves the keyboard blank.
void ChordVoicingEditor::RefreshKeyboard()
{
    for (int key = 0; key < 128; ++key)
    {
        fKeyboard->SetState(key, 0);
        fKeyboard->SetSelection(key, 0);
    }
    BasicChord shown;
    const Scale* scale = fScale;
    if (fIsChord)
    {
        if (fChord == nullptr) return;
        // Works on the caller's chord itself. The voicing has to be in place before
        // CalculateNotes, since notes and voicedNotes are read from the result: notes number the
        // tones, voicedNotes select the keys.
        fChord->SetVoicingPattern(PString(fChord->GetVoicingName()));
        fChord->CalculateNotes(fScale);
        shown = *fChord;
        // fToneNotes has room for seven tones, so further intervals get no number and their keys
        // cannot be toggled.
        fToneCount = std::min(fChord->intervals.Count(), kMaxTones);
        for (int i = 0; i < fToneCount; ++i)
        {
            fToneNotes[static_cast<size_t>(i)] = fChord->notes[i];
            SetToneNumber(fChord->notes[i], 2 * i + 1);
        }
    }
    else
    {
        // Universal mode builds a throwaway chord on C, so the caller's chord stays untouched. It
        // is calculated with a null scale, which keeps the result independent of the key of the
        // song.
        ExpandUniversalChord(shown, fShowValue + 3);
        shown.SetVoicing(*fText);
        shown.SetVoicingPattern(shown.VoicingNameText());
        scale = nullptr;
        fToneCount = fShowValue + 3;
        for (int i = 0; i < fToneCount; ++i)
            SetToneNumber(kUniversalIntervals[static_cast<size_t>(i)], 2 * i + 1);
        // A pressed "Add" button just numbers the keys of its tone here. Whether one of them
        // sounds is decided by the text, through voicedNotes.
        for (size_t i = 0; i < kAddButtons.size(); ++i)
            if (fAdd[i] != nullptr && fAdd[i]->GetState() != 0)
                SetToneNumber(kAddButtons[i].pitchClass, kAddButtons[i].extension);
        shown.CalculateNotes(scale);
    }
    for (int16_t pitch : shown.voicedNotes)
        fKeyboard->SetSelection(pitch, 1);
    fKeyboard->Invalidate();
}

// Writes one ';' field per tone of the edited size, with comma-separated octave offsets. For a
// triad, keys 48, 60, 64 and 67 give "-1,0;0;0". A tone without a selected key leaves its field
// empty, so losing 64 gives "-1,0;;0" and the later tones keep their places.
PString ChordVoicingEditor::GroupFromKeys() const
{
    const std::vector<int> keys = SelectedKeys();
    // The size minus 3, as in fShowValue. With a = 0 the separators come before tones 3 and 5,
    // which makes three fields; with a = 1 also before tone 7.
    const int a = fIsChord ? fToneCount - 3 : fShowValue;
    const int visited = fIsChord ? std::min(fToneCount, kMaxTones) : kMaxTones;
    std::string group;
    for (int index = 0; index < visited; ++index)
    {
        const int t = 2 * index + 1;
        if (t >= 3 && t <= 2 * a + 5) group += ';';
        // Tones above the edited size have no fixed place, so they are written as named fields,
        // and just when a key sounds them. A triad with an added D at key 74 gives "0;0;0;+9:0";
        // with key 62 selected too, the field is "+9:-1,0". In chord mode the loop ends at the
        // chord's own tones, so this stays false.
        const bool beyond =
            (a == 0 && t >= 7) || (a == 1 && t >= 9) || (a == 2 && t >= 11) || (a == 3 && t == 13);
        bool first = true;
        for (int key : keys)
        {
            if (ToneNumber(key) != t) continue;
            int offset = 0;
            // A key and the tone it is numbered for share a pitch class, so the difference is a
            // multiple of 12 and negative offsets divide exactly. Universal tones count from key
            // 60: 52 for the third is (52 - 60 - 4) / 12 = -1.
            if (fIsChord)
                offset = (key - fToneNotes[static_cast<size_t>(index)]) / 12;
            else
                offset = (key - 60 - kUniversalIntervals[static_cast<size_t>(index)]) / 12;
            if (first)
            {
                if (beyond) group += ";+" + std::to_string(t) + ":";
            }
            else
                group += ',';
            first = false;
            group += std::to_string(offset);
        }
    }
    return PString(group.c_str(), static_cast<int>(group.size()));
}

void ChordVoicingEditor::KeyboardChanged()
{
    const PString group = GroupFromKeys();
    if (fIsChord)
    {
        // The group is set in a copy, so a refusal leaves the chord as it was and the refresh puts
        // the toggled key back.
        PString text(fChord->GetVoicingName());
        if (!SetVoicingGroup(text, group))
        {
            // A group the reader refuses (more copies than a chord's voicing table holds) keeps the voicing.
            RefreshKeyboard();
            return;
        }
        text = Renamed(text, "Custom");
        fChord->SetVoicing(text);
        // Needs the new voicing in the chord, so it follows SetVoicing, here as in ChooseVoicing
        // and Reset.
        fChord->UpdateSlashBassFromVoicing(fScale);
        ShowName(PString("Custom"));
        if (fOnChange) fOnChange(text);
        return;
    }
    PString text(*fText);
    if (!SetVoicingGroup(text, group))
    {
        RefreshKeyboard();
        return;
    }
    // Marks the text as edited, once: "Drop 2@..." becomes "*Drop 2@...", and further edits leave
    // the single star.
    if (!text.View().starts_with('*')) text = "*" + text;
    *fText = text;
    ShowName(GetVoicingPatternName(*fText));
    fSave->SetEnabled(true);
    if (fOnChange) fOnChange(*fText);
}

void ChordVoicingEditor::ChooseVoicing(const PString& text)
{
    if (fIsChord)
    {
        fChord->SetVoicing(text);
        fChord->UpdateSlashBassFromVoicing(fScale);
        ShowName(GetVoicingPatternName(text));
    }
    else
    {
        *fText = text;
        // A chosen voicing is shown from its triad on. Both the text and fShowValue must be new
        // before SetAddStates, which looks up the group for that size.
        fShowValue = 0;
        fShow->SetIntValue(0);
        fSave->SetEnabled(false);
        SetAddStates();
        ShowName(CurrentName());
    }
    if (fOnChange) fOnChange(text);
    RefreshKeyboard();
}

void ChordVoicingEditor::Reset()
{
    UIPopUp* menu = fMenuField->GetPopUp();
    // The menu is not rebuilt here, so the mark of the voicing chosen before has to be taken off
    // by hand.
    for (int i = 0; i < menu->CountItems(); ++i)
        menu->ItemAt(i)->SetMarked(false);
    if (fIsChord)
    {
        fChord->SetVoicing(PString());
        fChord->UpdateSlashBassFromVoicing(fScale);
        ShowName(PString("Closed"));
        RefreshKeyboard();
        if (fOnChange) fOnChange(PString(fChord->GetVoicingName()));
        return;
    }
    *fText = kDefaultUniversalText;
    ShowName(PString("New"));
    fShowValue = 0;
    fShow->SetIntValue(0);
    SetAddStates();
    RefreshKeyboard();
    if (fOnChange) fOnChange(*fText);
}

void ChordVoicingEditor::SetAddStates()
{
    if (fIsChord) return;
    const int size = fShowValue + 3;
    const PString group = GetVoicingGroup(*fText, size);
    const int s = fShowValue;
    // An extension can be added just while the edited size lacks it. At "+7th" (s = 1) the seventh
    // is a regular tone, so its button is disabled and the other three stay enabled; at "+13th"
    // all four are disabled.
    const bool enabled[] = {s < 1, s <= 1, s <= 2, s <= 3};
    for (size_t i = 0; i < fAdd.size(); ++i)
    {
        fAdd[i]->SetEnabled(enabled[i]);
        const bool has =
            group.View().find(ExtensionField(kAddButtons[i].extension)) != std::string_view::npos;
        // A disabled button is also released, since RefreshKeyboard treats a pressed one as a tone
        // to number.
        fAdd[i]->SetState(enabled[i] && has ? 1 : 0);
    }
}

void ChordVoicingEditor::ShowChanged(int value)
{
    if (fIsChord) return;
    fShowValue = std::clamp(value, 0, 4);
    const int n = fShowValue + 3;
    // A text without a group for this size gets one built from the nearest smaller group. With n =
    // 5 and "0;0;0;-1" found for four notes, "$0;0;0;-1;0" is appended. If no smaller group
    // exists, the new one is all zeros.
    if (GetVoicingGroup(*fText, n).IsEmpty())
    {
        PString smaller;
        int smallerSize = 0;
        for (int size = n - 1; size >= 3 && smaller.IsEmpty(); --size)
        {
            smaller = GetVoicingGroup(*fText, size);
            smallerSize = size;
        }
        std::string appended = "$" + std::string(smaller.View());
        // Every tone the smaller group lacks sounds once where it stands.
        for (int tone = smaller.IsEmpty() ? 0 : smallerSize; tone < n; ++tone)
            appended += (tone == 0 ? "0" : ";0");
        *fText = *fText + PString(appended.c_str(), static_cast<int>(appended.size()));
    }
    SetAddStates();
    RefreshKeyboard();
}

void ChordVoicingEditor::AddToggled(int extension, bool on)
{
    if (fIsChord) return;
    // Switching on leaves the text alone: it just makes the tone's keys available, and the first
    // key pressed writes the field. Switching off removes the field from the group of the edited
    // size.
    if (!on)
    {
        for (const add_button& entry : kAddButtons)
            if (entry.extension == extension)
                for (int key = entry.pitchClass; key < 128; key += 12)
                    fKeyboard->SetSelection(key, 0);
        RemoveVoicingExtension(*fText, extension, fShowValue + 3);
    }
    // Reads the button's state rather than the argument, so the button must already have switched
    // when this method is called.
    RefreshKeyboard();
}

// An edited voicing gets a new name so that it differs from its source: "*Drop 2" proposes "Drop 2
// Edited". A name without the star is proposed unchanged.
PString ChordVoicingEditor::ProposedSaveName() const
{
    const PString name = GetVoicingPatternName(*fText);
    if (name.View().starts_with('*'))
    {
        const std::string_view rest = name.View().substr(1);
        return PString(rest.data(), static_cast<int>(rest.size())) + " Edited";
    }
    return name;
}

void ChordVoicingEditor::OpenSaveDialog()
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr || fSave == nullptr) return;
    auto* field = new UITextControl(160, "Name:", -1, text_control_option::kSingleLine);
    field->SetText(ProposedSaveName().String(), "Voicing");
    // The typed name is read when the callback runs, not now. It holds plain pointers to the
    // editor and the field, so both must still exist then.
    window->OpenStandardModalLayer(fSave->GetFrame(), 1, field, "Save voicing",
                                   modal_buttons::kOK | modal_buttons::kCancel, 0,
                                   [this, field] { SaveAs(field->GetText()); });
}

void ChordVoicingEditor::SaveAs(const char* typed)
{
    if (fIsChord || typed == nullptr) return;
    std::string name(typed);
    // The name part ends at the first '@' of a voicing text.
    std::replace(name.begin(), name.end(), '@', '_');
    const std::string_view view = fText->View();
    const size_t at = view.find('@');
    // Everything in front of the first '@' is replaced, the star included: typing "My@Voicing" for
    // "*Drop 2@0;-1;0" stores "My_Voicing@0;-1;0".
    const std::string text =
        name + (at == std::string_view::npos ? "@" + std::string(view) : std::string(view.substr(at)));
    *fText = PString(text.c_str(), static_cast<int>(text.size()));
    // The library receives a separate string, so later edits of the caller's text do not reach the
    // saved one. Adding comes before FillMenu, which rebuilds the menu from the library.
    if (ChordVoicingDB* voicings = GetChordVoicingDB()) voicings->AddVoicing(new PString(*fText));
    FillMenu(-1, name.c_str());
}

ChordVoicingEditor* BuildChordVoicingEditorElement(bool isChord, BasicChord* chord, Scale* scale,
                                                   PString* voicingText,
                                                   std::function<void(const PString&)> onChange)
{
    return new ChordVoicingEditor(isChord, chord, scale, voicingText, std::move(onChange));
}

uint32_t OpenChordVoicingEditorLayer(UIWindowBase* window, bool isChord, BasicChord* chord, Scale* scale,
                                     PString* voicingText, PPoint point, int32_t,
                                     std::function<void()> onClose,
                                     std::function<void(const PString&)> onChange)
{
    // Checked before the editor is built, so nothing is allocated when there is no window to show
    // it.
    if (window == nullptr) return 0;
    ChordVoicingEditor* editor =
        BuildChordVoicingEditorElement(isChord, chord, scale, voicingText, std::move(onChange));
    // The anchor is a rectangle of zero size at the point.
    const uint32_t id =
        window->OpenStandardModalLayer(PRect(point.x, point.y, point.x, point.y), 1, editor, nullptr, 0, 0,
                                       nullptr, true, false, false, false, -1, -1);
    // An id of 0 means there is no layer to attach to, so onClose will not run in that case.
    if (id != 0 && onClose) window->SetHandlerById(id, [onClose](uint32_t) { onClose(); });
    return id;
}
