// The "Tonnetz" page: triads and single notes picked on the lattice, described as notes and a name.
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/FourCC.h"
#include "platform/kit/Platform.h"
#include "theory/ChordDB.h"
#include "theory/PitchClass.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/widgets/UITonnetz.h"
#include "ui/window/UIKitWindow.h"

#include <algorithm>
#include <vector>

namespace
{
constexpr int kTonnetzCtrlBit = 0x2;
constexpr const char* const kTonnetzNumerals[12] = {"I",   "II",   "III", "IV", "V",  "VI",
                                                    "VII", "VIII", "IX",  "X",  "XI", "XII"};

// Folds any pitch into 0 to 11. The added 12 is for negative pitches, whose remainder is negative
// in C++: -1 gives -1, then 11, while 62 gives 2.
int TonnetzPitchClass(int pitch)
{
    return ((pitch % 12) + 12) % 12;
}

// The chord's sounding pitch classes in the scale, ascending, each once.
std::vector<int> TonnetzPitchClasses(const BasicChord& chord, const Scale& scale)
{
    // Works on a copy, so the caller's chord keeps its degree form.
    BasicChord resolved(chord);
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
    resolved.CalculateNotes(&scale);
    std::vector<int> classes;
    for (int n = 0; n < resolved.intervals.Count() && n < resolved.notes.Count(); ++n)
        classes.push_back(TonnetzPitchClass(resolved.notes[n]));
    // unique drops only equal neighbours, hence the sort before it: notes 60, 64, 67, 72 give 0,
    // 4, 7, 0, then 0, 0, 4, 7, then 0, 4, 7.
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    return classes;
}

// Writes the accidental signs in front of the numeral: one sign for an alteration of 1 or -1, two
// from 2 or -2 outwards. The degree counts from 0, so 4 without alteration reads "V".
PString TonnetzDegreeName(int pitchClass, const Scale& scale)
{
    int8_t alteration = 0;
    const int degree = scale.GetDegreeOfNote(pitchClass, &alteration);
    PString text;
    if (alteration >= 2) text += "\xE2\x99\xAF\xE2\x99\xAF";
    if (alteration == 1) text += "\xE2\x99\xAF";
    if (alteration == -1) text += "\xE2\x99\xAD";
    if (alteration <= -2) text += "\xE2\x99\xAD\xE2\x99\xAD";
    text += kTonnetzNumerals[std::clamp(degree, 0, 11)];
    return text;
}

UIButton* TonnetzIconButton(const char* label, uint32_t icon, const char* help, float factor, bool pressed,
                            std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, false, help, 0, factor, 0, 0);
    button->SetRounded(0xA30000, -1, false);
    button->SetState(pressed ? 1 : 0);
    return button;
}
} // namespace

// Builds the page from nothing: the header here, the lattice in Tonnetz_UpdateChords. When the
// page or window is missing or the lock cannot be had, nothing is changed.
void ChordPaletteContext::Tonnetz_Regenerate()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    // Paired with the +1 at the end, as the lock is with its unlock; a return in between would
    // leave both out of balance.
    fWindow->AdjustUpdateCounter(-1);
    ResetPageGroup(fTonnetzGroup);
    fPageRoot->RemoveAllChildren(true, true);
    fTonnetz = nullptr;
    fPageRoot->SetMargins(20, 10, 20, 10);

    auto* header = new UIElement(HORIZONTAL, "tonnetztop", 0, 0);
    auto* scale = new UIScaleController2(0, 0);
    scale->SetScale(currentScale, false);
    scale->SetHelpText("Current scale");
    scale->SetChangeHandler(
        [this](UIScaleController2* selector)
        {
            currentScale = selector->GetScale();
            // The selector goes with the page: the rebuild runs after its click.
            DeferRebuildPage();
        });
    header->AddChild(scale);
    header->AddChild((new UIElement(0u, 0))->SetSizeLimits(32, 32, 1, 1, -2, 0.5f));
    auto* text = new UIString("Notes:    Chord:", nullptr, 0xFF0000, false);
    text->SetName("chordtext");
    // Has to be set before Tonnetz_UpdateChordText runs below, which replaces this placeholder
    // text.
    fTonnetzLabel = text;
    header->AddChild(text);
    header->AddChild((new UIElement(0u, 1))->SetSizeLimits(1, 64000, 1, 1, 1, 0.5f));
    auto* naming = new UIElement(HORIZONTAL, "naming", 0, 0);
    naming->SetSpacing(0);
    const char* namingHelp = "Set chord naming scheme (letters or universal notation).\nChord names are "
                             "converted using the active "
                             "scale.";
    naming->AddChild(TonnetzIconButton("C, D, E", FourCC("CDEF"), namingHelp, 0.8f,
                                       degreesUniversalNotation == 0,
                                       [this](UIButton*) { Tonnetz_SetNaming(0); }));
    naming->AddChild(TonnetzIconButton("I, II, III", FourCC("IIII"), namingHelp, 0.8f,
                                       degreesUniversalNotation != 0,
                                       [this](UIButton*) { Tonnetz_SetNaming(1); }));
    header->AddChild(naming);
    for (const bool in : {true, false})
    {
        UIButton* zoom =
            TonnetzIconButton("Zoom", FourCC(in ? "zoom" : "zomo"), in ? "Zoom In" : "Zoom Out", 0.9f, false,
                              [this, in](UIButton* button)
                              {
                                  // Read at the click rather than captured, since the lattice can
                                  // be replaced while the header stays.
                                  if (fTonnetz == nullptr) return;
                                  if (in)
                                      fTonnetz->ZoomIn();
                                  else
                                      fTonnetz->ZoomOut();
                                  button->SetState(0);
                                  button->Invalidate();
                              });
        header->AddChild(zoom);
    }
    auto* options = new UIChordOptionsMenu(0x1B);
    options->SetSettings(fSettings, nullptr);
    header->AddChild(options);
    // The header must be the page's first child: Tonnetz_UpdateChords removes everything behind
    // it.
    fPageRoot->AddChild(header);

    Tonnetz_UpdateChordText();
    Tonnetz_UpdateChords();
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

// Replaces the lattice under the header and can be run without rebuilding the rest of the page.
void ChordPaletteContext::Tonnetz_UpdateChords()
{
    if (fPageRoot == nullptr || fWindow == nullptr || !fWindow->TryLockWindow()) return;
    fWindow->AdjustUpdateCounter(-1);
    while (fPageRoot->CountChildren() > 1)
        fPageRoot->RemoveChild(fPageRoot->ChildAt(fPageRoot->CountChildren() - 1), true);
    fPageRoot->SetMargins(20, 10, 20, 10);
    // The settings are given the address of this button list, so it is taken off their register
    // while the group is reset, then put back.
    fSettings->UnregisterButtonList(chord_list_code::kDegrees, nullptr);
    ResetPageGroup(fGroupA);
    fSettings->RegisterButtonList(chord_list_code::kDegrees, &fGroupA.buttons);

    auto* lattice = new UITonnetz(fSettings);
    lattice->SetName("tonnetz");
    // The lattice takes the room under the header.
    lattice->SetSizeLimits(300, 64000, 200, 64000, 1, 0.5f);
    lattice->SetScale(currentScale);
    lattice->SetChord(currentChord);
    // The stored zoom is fitted to the new lattice's range, and fZoomTarget points back at the
    // member, so that the zoom can carry over to the next lattice.
    lattice->fZoom = std::clamp(tonnetzZoom, lattice->fZoomMinimum, lattice->fZoomMaximum);
    lattice->fZoomTarget = &tonnetzZoom;
    lattice->fShowDegrees = degreesUniversalNotation != 0;
    lattice->fOnChord = [this](UITonnetz*, BasicChord chord, bool clear) { Tonnetz_PickTriad(chord, clear); };
    lattice->fOnNote = [this](UITonnetz* self, int pitchClass, bool add, bool clear)
    { Tonnetz_ToggleNote(self, pitchClass, add, clear); };
    fTonnetz = lattice;
    fPageRoot->AddChild(lattice);
    fWindow->AdjustUpdateCounter(1);
    fWindow->UnlockWindow();
}

// Lists the notes, then the chord's name. In C major a C, E, G chord reads "C, E, G" and its
// letter name, or with degrees "I (C), III (E), V (G)" and the numeral name with the letter name
// in parentheses.
void ChordPaletteContext::Tonnetz_UpdateChordText()
{
    const std::vector<int> classes = TonnetzPitchClasses(currentChord, currentScale);
    const bool degrees = degreesUniversalNotation != 0;
    PString text;
    for (size_t i = 0; i < classes.size(); ++i)
    {
        if (i > 0) text += ", ";
        const PString note = GetNoteName(classes[i], false, &currentScale, true);
        if (degrees)
            text += PString::Format("%s (%s)", TonnetzDegreeName(classes[i], currentScale).String(),
                                    note.String());
        else
            text += note;
    }
    text += " \xE2\xAF\x88 ";
    BasicChord letters(currentChord);
    if (letters.degreeMode != 0) letters.ResolveScaleDegree(&currentScale);
    const PString letterName = letters.GetDisplayNamePlain(0, &currentScale, true, false);
    if (degrees)
    {
        // The numeral is made from the resolved letters, not from currentChord, so a chord that
        // came in as a degree and one that came in as letters take the same path.
        BasicChord numeral(letters);
        numeral.ConvertToScaleDegree(&currentScale);
        text += numeral.GetDisplayNamePlain(1, &currentScale, true, false);
        text += " (";
        text += letterName;
        text += ")";
    }
    else
        text += letterName;
    fTonnetzText = text;
    if (fTonnetzLabel != nullptr)
    {
        static_cast<UIString*>(fTonnetzLabel)->SetText(text.String());
        fTonnetzLabel->RequestRelayout();
        fTonnetzLabel->Invalidate();
    }
}

// The common end of triad and note clicks: it takes the chord as current, then brings lattice,
// settings, sound, target and header text in line with it. With clear set the passed chord is
// ignored in favour of the no-chord state.
void ChordPaletteContext::Tonnetz_PickTriad(const BasicChord& chord, bool clear)
{
    BasicChord picked(chord);
    if (clear) picked.SetNoChord();
    currentChord.Assign(picked, true);
    if (fTonnetz != nullptr) fTonnetz->SetChord(currentChord);
    fSettings->SetVoicingName(currentChord.VoicingNameText());
    // A chord without name or intervals is not sounded, yet it is still applied to the target.
    if (!currentChord.name.IsEmpty() && currentChord.intervals.Count() > 0)
        PreviewThroughGroup(fTonnetzGroup);
    ApplyChordToTarget();
    Tonnetz_UpdateChordText();
}

// Turns the current chord into a set of pitch classes, changes that set and looks up a chord for
// the result. From 0, 4, 7 a click on 9 with add gives 0, 4, 7, 9, with the ctrl bit just 9; a
// click on 4 without either gives 0, 7.
void ChordPaletteContext::Tonnetz_ToggleNote(UITonnetz*, int pitchClass, bool add, bool clear)
{
    std::vector<int> classes = TonnetzPitchClasses(currentChord, currentScale);
    const int clicked = TonnetzPitchClass(pitchClass);
    Platform* host = fWindow != nullptr ? fWindow->GetPlatform() : nullptr;
    const uint32_t modifiers = host != nullptr ? host->GetModifiers() : GetModifiers();
    const bool ctrl = (modifiers & kTonnetzCtrlBit) != 0;
    if (clear)
        classes.clear();
    else if (ctrl || add)
    {
        if (ctrl) classes.clear();
        classes.push_back(clicked);
        std::sort(classes.begin(), classes.end());
        classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    }
    else
        classes.erase(std::remove(classes.begin(), classes.end(), clicked), classes.end());

    BasicChord found;
    if (classes.empty())
        found.SetNoChord();
    else
    {
        // The lowest pitch class is the root: the notes are placed upwards from it.
        std::vector<unsigned char> pitches;
        // pc is 0 to 11, so the pitches lie between 60 and 71 and ascend with the classes: 0, 4, 7
        // become 60, 64, 67.
        for (int pc : classes)
            pitches.push_back(static_cast<unsigned char>(60 + pc));
        ChordDB* library = GetChordDB();
        // Without a library, or when it finds no chord for these notes, the click ends in the
        // no-chord state.
        if (library == nullptr ||
            library->FindChord(pitches.data(), static_cast<int>(pitches.size()), &found, true, false) < 0)
            found.SetNoChord();
    }
    found.CalculateNotes(&currentScale);
    Tonnetz_PickTriad(found, false);
}

// Changes only how chords are written: currentChord itself is not converted.
void ChordPaletteContext::Tonnetz_SetNaming(int32_t scheme)
{
    degreesUniversalNotation = scheme != 0 ? 1 : 0;
    if (fTonnetz != nullptr)
    {
        fTonnetz->fShowDegrees = degreesUniversalNotation != 0;
        fTonnetz->Invalidate();
    }
    Tonnetz_UpdateChordText();
    // The naming buttons are the page's: they are pressed anew after the click.
    DeferRebuildPage();
}
