// The pop-up selectors of the chord controller: root (with octave and bass rows), bass and kind.
#include "editor/chords/UIChordController2.h"

#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "theory/TheorySettings.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIWindowBase.h"

#include <array>
#include <string>

namespace
{
constexpr uint32_t kSelectorFill = 0xA30000;
constexpr uint32_t kCurrentText = 0xA10000;
constexpr uint32_t kWindowBackground = 0xF00000;
constexpr uint32_t kLabelToken = 0xFF0000;
constexpr int kOtherButtonStyle = 39;

constexpr const char* kFlatHelp =
    "Make the note flat (lowered by a semitone from its natural or original pitch)";
constexpr const char* kNaturalHelp = "Reset the note to its natural or original pitch";
constexpr const char* kSharpHelp =
    "Make the note sharp (raised by a semitone from its natural or original pitch)";

// A kind button's caption and the name of the chord database record it applies. The two can
// differ: the button Major 6th looks up the record 6th.
struct kind_button
{
    const char* label;
    const char* record;
};

constexpr std::array<std::array<kind_button, 4>, 2> kKindRows = {{
    {{{"Major", "Major"},
      {"Major 6th", "6th"},
      {"Major 7th", "Major 7th"},
      {"Dominant 7th", "Dominant 7th"}}},
    {{{"Minor", "Minor"},
      {"Minor 6th", "Minor 6th"},
      {"Minor 7th", "Minor 7th"},
      {"Minor Major 7th", "Minor Major 7th"}}},
}};
// Caption and record name are the same for these, so one string serves as both.
constexpr std::array<const char*, 5> kLastKindRow = {"5th", "Diminished", "Augmented", "Sus 2", "Sus 4"};

uint32_t Color(uint32_t token)
{
    return UIColorManager::Get()->GetColor(token);
}

// The kind selector's builder group: the controller's pointer to it goes with it. The group knows its
// controller through its user data, which the controller clears when it goes first.
class ChordBuilderGroup : public UIElement
{
public:
    explicit ChordBuilderGroup(UIChordController2* owner) : UIElement(HORIZONTAL, "chordbuilder", 0, 0.5f)
    {
        SetUserData(owner);
    }
    ~ChordBuilderGroup() override
    {
        auto* owner = static_cast<UIChordController2*>(GetUserData());
        // A later selector may have put its own group in chordBuilder before this one is deleted;
        // the comparison keeps that newer pointer from being cleared.
        if (owner != nullptr && owner->chordBuilder == this) owner->chordBuilder = nullptr;
    }
};

// Closes the selector the button sits in. Nothing of the button may be used afterwards: the layer deletes it.
void CloseSelectorOf(UIButton* button)
{
    if (auto* window = dynamic_cast<UIWindowBase*>(button->Window())) window->CloseTransientLayer();
}

// Gives the starting look that MarkCurrent and MarkOutOfScale overwrite, so those have to run on
// the finished button.
UIButton* SelectorButton(const char* label, std::function<void(UIButton*)> handler, bool chordFont)
{
    auto* button = new UIButton(label, std::move(handler));
    PFontManager* fonts = PFontManager::Get();
    const float lineHeight = fonts->GetLineHeight();
    button->SetRounded(2, static_cast<int>(lineHeight / 2), false);
    button->SetFillTokens(kSelectorFill, kSelectorFill, kSelectorFill);
    if (chordFont)
    {
        PFont* font = fonts->GetFont(fonts->GetChordFontName(), 0, 0, 0);
        button->SetFont(font);
        // GetFont hands out a reference, which is given up here after the button has been given
        // the font; a null font has nothing to release.
        if (font != nullptr) font->Release();
    }
    return button;
}

void MarkCurrent(UIButton* button)
{
    const uint32_t fill = UIChordController2::SelectionColor();
    button->SetFillTokens(fill, fill, fill);
    button->SetLabelStyle(kCurrentText, kCurrentText);
}

// Tints a choice that lies outside the scale in force.
void MarkOutOfScale(UIButton* button, uint32_t tint, uint32_t text)
{
    const uint32_t fill = BlendColors(Color(kWindowBackground), tint);
    button->SetFillTokens(fill, fill, fill);
    button->SetLabelStyle(text, text);
}

// No alteration is marked current (a chord without its own bass).
constexpr int kNoAlteration = 2;

// The flat, natural and sharp buttons after a row of degrees; current is the alteration now chosen.
void AddAlterationButtons(UIElement* row, int current, const std::function<void(int8_t)>& choose)
{
    row->AddChild(new UIElement(0, 1));
    const struct
    {
        const char* label;
        int8_t alteration;
        const char* help;
    } alterations[] = {{"\u266D", -1, kFlatHelp}, {"\u266E", 0, kNaturalHelp}, {"\u266F", 1, kSharpHelp}};
    for (const auto& a : alterations)
    {
        // The handler runs after this loop and its local array are gone, so it captures copies of
        // the alteration and of choose.
        const int8_t alteration = a.alteration;
        UIButton* button = SelectorButton(
            a.label,
            [choose, alteration](UIButton* pressed)
            {
                // choose comes first because closing the selector deletes the button, and the
                // captured values live in its handler.
                choose(alteration);
                CloseSelectorOf(pressed);
            },
            true);
        button->SetHelpText(a.help);
        // kNoAlteration is 2 and equals none of -1, 0 and 1, so with it no button is marked.
        if (current == alteration) MarkCurrent(button);
        row->AddChild(button);
    }
}

UIElement* CaptionedRow(UIElement* group, const char* caption, UIElement* row)
{
    auto* label = new UIString(caption, nullptr, kLabelToken, false);
    label->SetSizeLimits(label->MinWidth(), label->MaxWidth(), label->MinHeight(), label->MaxHeight(), 0,
                         0.6f);
    group->AddChild(label);
    group->AddChild(row);
    return row;
}

// A missing scale counts as zero degrees, which leaves a degree row without degree buttons.
int DegreeCount(const Scale* scale)
{
    return scale != nullptr ? scale->intervals.Count() : 0;
}

// Pitch class of the i-th degree of the scale.
int DegreePitchClass(const Scale* scale, int degree)
{
    const int count = DegreeCount(scale);
    if (count <= 0) return 0;
    // The degree wraps at the end of the scale: in one of seven degrees, degree 7 reads interval 0
    // again. It must not be negative, since its remainder would index before the first interval.
    // The outer steps bring the sum into 0 to 11: 9 + 5 gives 2, and -1 gives 11.
    return ((scale->intervals[degree % count] + scale->root) % 12 + 12) % 12;
}
} // namespace

// Builds one button per scale degree in degree mode, else one per semitone, then the alteration
// buttons and the optional octave and bass rows. The handlers keep a plain pointer to the
// controller and read its chord and scale when pressed, so the controller has to outlive the
// buttons.
UIElement* UIChordController2::PrepareNoteSelector()
{
    auto* group = new UIElement(VERTICAL, "noteselector", 0, 0.5f);
    auto* row = new UIElement(HORIZONTAL, "rootrow", 0, 0.5f);
    row->SetSpacing(0);
    const Scale* active = ActiveScale();
    const bool degrees = chord.degreeMode != 0;
    const int count = degrees ? DegreeCount(active) : 12;
    const TList<const char*>& numerals = GetRomanNumerals();
    for (int i = 0; i < count; ++i)
    {
        const int pitchClass = degrees ? DegreePitchClass(active, i) : i;
        // A scale with more degrees than there are numerals repeats the last numeral instead of
        // reading past the list.
        const PString label =
            degrees ? PString(numerals.ItemAt(std::min(i, numerals.CountItems() - 1)))
                    : GetNoteName(i, false, active,
                                  ReadTheorySetting(theory_settings::kUseUnicodeAccidentals) != 0);
        UIButton* button = SelectorButton(
            label.String(),
            [this, i](UIButton* pressed)
            {
                // The edit is made on a copy and handed to SetChord whole, so chord itself is not
                // half changed in between.
                BasicChord copy(chord);
                const Scale* at = ActiveScale();
                if (copy.degreeMode != 0)
                {
                    // The table is indexed by pitch class, not by button number: i is first turned
                    // into its pitch class, 0 to 11, and the entry found there supplies degree and
                    // alteration.
                    const ScaleDegree& entry =
                        at->DegreeTable()[static_cast<size_t>(DegreePitchClass(at, i))];
                    copy.root = entry.degree;
                    copy.rootAlteration = entry.alteration;
                    // A negative bass means the chord has no bass of its own and stays as it is.
                    if (copy.bass >= 0)
                    {
                        const ScaleDegree& bass =
                            at->DegreeTable()[static_cast<size_t>(DegreePitchClass(at, copy.bass))];
                        copy.bass = bass.degree;
                        copy.bassAlteration = bass.alteration;
                    }
                }
                else
                {
                    copy.root = static_cast<int16_t>(i);
                    copy.rootAlteration = 0;
                }
                SetChord(&copy, true);
                CloseSelectorOf(pressed);
            },
            true);
        // The current root takes precedence, so it keeps the selection colour even when it lies
        // outside the scale.
        if (i == chord.root)
            MarkCurrent(button);
        else if (!active->ContainsNote(pitchClass))
        {
            MarkOutOfScale(button, outOfScaleTint, outOfScaleTextColor);
        }
        row->AddChild(button);
    }
    if (degrees)
    {
        AddAlterationButtons(row, chord.rootAlteration,
                             [this](int8_t alteration)
                             {
                                 BasicChord copy(chord);
                                 copy.rootAlteration = alteration;
                                 SetChord(&copy, true);
                             });
    }
    CaptionedRow(group, "Root:", row);
    if ((flags & CHORDCTRL_OCTAVE) != 0) CaptionedRow(group, "Octave:", PrepareOctaveSelector());
    if ((flags & CHORDCTRL_BASS) != 0) CaptionedRow(group, "Bass:", PrepareBassSelector());
    return group;
}

// Unlike the root buttons, these do not call CloseSelectorOf after the change.
UIElement* UIChordController2::PrepareOctaveSelector()
{
    auto* row = new UIElement(HORIZONTAL, "octaverow", 0, 0.5f);
    row->SetSpacing(0);
    for (int octave = -1; octave <= 10; ++octave)
    {
        // The label is one below the stored value: stored 0 reads -1, 5 reads 4 and 10 reads 9.
        // Stored -1 stands for no octave.
        const PString label = octave < 0 ? PString("Not Specified") : PString::Format("%d", octave - 1);
        row->AddChild(SelectorButton(
            label.String(),
            [this, octave](UIButton*)
            {
                BasicChord copy(chord);
                copy.octave = octave;
                SetChord(&copy, true);
            },
            false));
    }
    return row;
}

UIElement* UIChordController2::PrepareBassSelector()
{
    auto* row = new UIElement(HORIZONTAL, "bassrow", 0, 0.5f);
    row->SetSpacing(0);
    UIButton* rootButton = SelectorButton(
        "Root",
        [this](UIButton* pressed)
        {
            BasicChord copy(chord);
            // -1 means the bass follows the root; a leftover alteration would otherwise stay with
            // the chord, so it is reset too.
            copy.bass = -1;
            copy.bassAlteration = 0;
            SetChord(&copy, true);
            CloseSelectorOf(pressed);
        },
        true);
    if (chord.bass < 0) MarkCurrent(rootButton);
    row->AddChild(rootButton);
    const Scale* active = ActiveScale();
    const bool degrees = chord.degreeMode != 0;
    const int count = degrees ? DegreeCount(active) : 12;
    const TList<const char*>& numerals = GetRomanNumerals();
    for (int i = 0; i < count; ++i)
    {
        const int pitchClass = degrees ? DegreePitchClass(active, i) : i;
        const PString label =
            degrees ? PString(numerals.ItemAt(std::min(i, numerals.CountItems() - 1)))
                    : GetNoteName(i, false, active,
                                  ReadTheorySetting(theory_settings::kUseUnicodeAccidentals) != 0);
        UIButton* button = SelectorButton(
            label.String(),
            [this, i](UIButton* pressed)
            {
                BasicChord copy(chord);
                const Scale* at = ActiveScale();
                if (copy.degreeMode != 0)
                {
                    // In degree mode the bass is stored like the root, as degree plus alteration
                    // looked up by pitch class.
                    const ScaleDegree& entry =
                        at->DegreeTable()[static_cast<size_t>(DegreePitchClass(at, i))];
                    copy.bass = entry.degree;
                    copy.bassAlteration = entry.alteration;
                }
                else
                {
                    copy.bass = static_cast<int16_t>(i);
                    copy.bassAlteration = 0;
                }
                SetChord(&copy, true);
                CloseSelectorOf(pressed);
            },
            true);
        // A bass of -1 equals no i, so then only the Root button is marked.
        if (i == chord.bass)
            MarkCurrent(button);
        else if (!active->ContainsNote(pitchClass))
        {
            MarkOutOfScale(button, outOfScaleTint, outOfScaleTextColor);
        }
        row->AddChild(button);
    }
    if (degrees)
    {
        AddAlterationButtons(row, chord.bass >= 0 ? chord.bassAlteration : kNoAlteration,
                             [this](int8_t alteration)
                             {
                                 // Only the alteration changes; the degree the bass sits on is
                                 // kept, and the closing is done by AddAlterationButtons.
                                 BasicChord copy(chord);
                                 copy.bassAlteration = alteration;
                                 SetChord(&copy, true);
                             });
    }
    return row;
}

UIElement* UIChordController2::PrepareChordSelector()
{
    auto* group = new UIElement(VERTICAL, "chordselector", 0, 0.5f);
    ChordDB* library = GetChordDB();
    const Scale* active = ActiveScale();
    // The lambda's references are good only within this function, where it is called. The button's
    // handler outlives it and therefore owns a copy of the record name.
    auto kindButton = [&](const char* label, const char* record)
    {
        UIButton* button = SelectorButton(
            label,
            [this, name = std::string(record)](UIButton* pressed)
            {
                SetChordKind(name.c_str());
                CloseSelectorOf(pressed);
            },
            false);
        BasicChord kind;
        // A missing database or record leaves the button in place, just without the tint.
        if (library != nullptr && library->GetChordByName(record, &kind) == 0)
        {
            // The kind is tried on the chord's present root and bass, so the tint tells whether
            // the chord this button would give fits the scale. CalculateNotes has to run before
            // ContainsChord, once those fields are set.
            kind.root = chord.root;
            kind.rootAlteration = chord.rootAlteration;
            kind.bass = chord.bass;
            kind.bassAlteration = chord.bassAlteration;
            kind.degreeMode = chord.degreeMode;
            kind.CalculateNotes(active);
            if (!active->ContainsChord(kind))
            {
                MarkOutOfScale(button, outOfScaleTint, outOfScaleTextColor);
            }
        }
        return button;
    };
    for (const auto& kinds : kKindRows)
    {
        auto* row = new UIElement(HORIZONTAL, "kindrow", 0, 0.5f);
        for (const kind_button& k : kinds)
            row->AddChild(kindButton(k.label, k.record));
        group->AddChild(row);
    }
    auto* last = new UIElement(HORIZONTAL, "kindrow", 0, 0.5f);
    last->SetSpacing(0);
    for (const char* name : kLastKindRow)
        last->AddChild(kindButton(name, name));
    UIButton* other = SelectorButton(
        "Other...",
        [this](UIButton* pressed)
        {
            UIPopUp menu;
            PrepareChordMenu(&menu);
            const PRect frame = pressed->GetFrame();
            UIMenuItem* chosen = menu.Go(PPoint(frame.left, frame.bottom), pressed->Window(), pressed);
            if (chosen == nullptr) return;
            // The menu label doubles as the record name, so a label that matches no record changes
            // nothing. The copy supplies the terminated string SetChordKind takes.
            const std::string name(chosen->Label().View());
            SetChordKind(name.c_str());
            // The group's destructor clears this pointer, so the test covers a selector that went
            // away while the menu was open or the chord changed.
            if (chordBuilder != nullptr) RegenerateChordBuilder(chordBuilder);
        },
        false);
    const uint32_t otherFill = BlendColors(Color(kWindowBackground), otherButtonTint);
    other->SetFillTokens(otherFill, otherFill, otherFill);
    other->SetStyle(kOtherButtonStyle);
    last->AddChild(other);
    group->AddChild(last);
    chordBuilder = new ChordBuilderGroup(this);
    group->AddChild(chordBuilder);
    RegenerateChordBuilder(chordBuilder);
    return group;
}

// Swaps the kind while the chord keeps its place: the record supplies the intervals, and root,
// bass, octave, mode, time and voicing are copied from the present chord. An unknown name or
// missing database returns early and leaves the chord untouched.
void UIChordController2::SetChordKind(const char* recordName)
{
    ChordDB* library = GetChordDB();
    BasicChord kind;
    if (recordName == nullptr || library == nullptr || library->GetChordByName(recordName, &kind) != 0)
        return;
    kind.root = chord.root;
    kind.rootAlteration = chord.rootAlteration;
    kind.bass = chord.bass;
    kind.bassAlteration = chord.bassAlteration;
    kind.octave = chord.octave;
    kind.degreeMode = chord.degreeMode;
    kind.start = chord.start;
    kind.length = chord.length;
    kind.SetVoicing(chord.VoicingNameText());
    // Comes after the copies, so the notes are worked out for the chord's root and not the
    // record's.
    kind.CalculateNotes(ActiveScale());
    SetChord(&kind, true);
}
