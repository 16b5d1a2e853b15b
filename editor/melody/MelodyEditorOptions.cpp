// The melody editor's display options: snap and grid, the keyboard's labels, the shading of the piano roll,
// the chord names and when the view zooms out to the whole melody.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/melody/UIChordsHeader.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "framework/PFontManager.h"
#include "ui/controls/NoteLengthChoices.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIString.h"

#include <array>
#include <cstring>
#include <utility>

namespace
{
struct melody_choice
{
    const char* label;
    int value;
};

constexpr std::array<melody_choice, 2> kNoYes = {{{"No", 0}, {"Yes", 1}}};
constexpr std::array<melody_choice, 5> kShading = {
    {{"None", 0}, {"Black keys", 1}, {"White keys", 4}, {"Scale notes", 2}, {"Non-scale notes", 3}}};
constexpr std::array<melody_choice, 3> kNoteInformation = {{{"None", 0}, {"Scale degree", 1}, {"Note", 2}}};
constexpr std::array<melody_choice, 4> kZoomChoices = {
    {{"Adding", 1}, {"Removing", 2}, {"Resizing", 4}, {"Generating", 8}}};

float MelodyOptionTextWidth(const char* text)
{
    int32_t width = 0;
    int32_t height = 0;
    PFontManager* fonts = PFontManager::Get();
    // In the system font (a null font), whose reference the call gives back.
    fonts->StringWidth(text, &width, &height, nullptr);
    return static_cast<float>(width);
}

UIElement* MelodyOptionRow(const char* label, float labelWidth, UIElement* control)
{
    auto* row = new UIElement(HORIZONTAL, "optionrow", 0, 0);
    auto* text = new UIString(label, false);
    text->SetSizeLimits(labelWidth, labelWidth, 10, 64000, -2, 0.5f);
    row->AddChild(text);
    row->AddChild(control);
    return row;
}

template <size_t N>
UIUniversalController2T<int>* MelodyChoiceField(const std::array<melody_choice, N>& choices, int32_t* value)
{
    auto* field = new UIUniversalController2T<int>();
    for (const melody_choice& choice : choices)
        field->AddValue(choice.label, choice.value);
    field->fBoundVariable = value;
    return field;
}
UIUniversalController2T<int>* MelodyLengthField(int32_t* value)
{
    auto* field = new UIUniversalController2T<int>();
    note_length_choices::AddTo(field);
    field->fBoundVariable = value;
    return field;
}
} // namespace

UIElement* MelodyEditorContext::PrepareMelodyEditorOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "melodyoptions", 0, 0);
    const float narrow = MelodyOptionTextWidth("Snap:") + 8;
    const float wide = MelodyOptionTextWidth("Show Scale Degrees On Keyboard:") + 8;
    const auto redraw = [this]
    {
        if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
    };

    auto* snapField = MelodyLengthField(&snap);
    snapField->AddValue("Off", 1);
    snapField->SetHelpText(
        "Snap setting in the editor.\nHold down Shift during moving notes to disable snap.");
    snapField->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll == nullptr) return;
        fPianoRoll->SetSnap(snap);
        if (grid == 0) fPianoRoll->SetGrid(snap);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Snap:", narrow, snapField));

    auto* gridField = MelodyLengthField(&grid);
    gridField->AddValue("(Snap)", 0);
    gridField->SetHelpText("Grid setting in the editor.");
    gridField->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr) fPianoRoll->SetGrid(grid != 0 ? grid : snap);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Grid:", narrow, gridField));

    auto* names = MelodyChoiceField(kNoYes, &showAllKeyboardNotes);
    names->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr) fPianoRoll->SetShowNoteNames(showAllKeyboardNotes);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Show note names on keyboard:", wide, names));

    auto* degrees = MelodyChoiceField(kNoYes, &showKeyboardScaleDegrees);
    degrees->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr)
            fPianoRoll->showDegrees = static_cast<uint8_t>(showKeyboardScaleDegrees != 0);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Show scale degrees on keyboard:", wide, degrees));

    auto* shading = MelodyChoiceField(kShading, &backgroundShading);
    shading->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr) fPianoRoll->SetScaleShading(backgroundShading);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Background shading:", wide, shading));

    auto* chordShade = MelodyChoiceField(kNoYes, &shadeChordNotes);
    chordShade->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr) fPianoRoll->SetChordShading(chordsTrackOn != 0 ? shadeChordNotes : 0);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Shade chord notes:", wide, chordShade));

    auto* shortNames = MelodyChoiceField(kNoYes, &shortChordNames);
    shortNames->SetHelpText(
        "Display long or short chord names.\n'M' is displayed for Major chords instead of omitting "
        "the name.");
    shortNames->fOnChange = [this](UIUniversalController2T<int>*)
    {
        if (fChordsHeader != nullptr) fChordsHeader->Regenerate();
    };
    group->AddChild(MelodyOptionRow("Display short chord names:", wide, shortNames));

    auto* information = MelodyChoiceField(kNoteInformation, &showNoteInformation);
    information->fOnChange = [this, redraw](UIUniversalController2T<int>*)
    {
        if (fPianoRoll != nullptr) fPianoRoll->SetNoteLabelKind(showNoteInformation);
        redraw();
    };
    group->AddChild(MelodyOptionRow("Show note information:", wide, information));

    // Any of the four may be on: one toggle per bit.
    auto* zoom = new UIElement(HORIZONTAL, "zoomwhen", 0, 0);
    for (const melody_choice& choice : kZoomChoices)
    {
        const int bit = choice.value;
        auto* toggle = new UIButton(choice.label,
                                    [this, bit](UIButton* button)
                                    {
                                        zoomOutWhen ^= bit;
                                        button->SetState((zoomOutWhen & bit) != 0 ? 1 : 0);
                                    });
        toggle->SetState((zoomOutWhen & bit) != 0 ? 1 : 0);
        toggle->SetName(choice.label);
        zoom->AddChild(toggle);
    }
    group->AddChild(MelodyOptionRow("Zoom out when:", wide, zoom));
    return group;
}
