// The melody page's "Playback Options" (a right click on Preview): the instruments the melody and the chords
// track play through (one of the composition's tracks or a preview slot), whether the chords track plays and
// how loud.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/EditorInstrumentTargetField.h"
#include "editor/TESKEditor.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstring>

namespace
{
// Gives the width of the text in the scaled system font, used below as the menu's indent. Without
// a font the width is 0, so the rows lose their indent but are still built.
int32_t MeasureMelodyOptionText(const char* text)
{
    PFontManager* fonts = PFontManager::Get();
    PFont* font = fonts->GetFont("system", 0, PFontManager::ScaleSize(1.0f), 0);
    if (font == nullptr) return 0;
    int32_t width = 0;
    int32_t height = 0;
    {
        PAutoLock lock(fonts->Lock());
        fonts->MeasureText(text, static_cast<int32_t>(std::strlen(text)), font, &width, &height);
    }
    font->Release();
    return width;
}

// Each control in a row of its own: the pop-up stacks the rows by their heights.
UIElement* MelodyOptionsRow(UIElement* control, const char* name)
{
    auto* row = new UIElement(HORIZONTAL, name, 0, 0);
    row->AddChild(control);
    return row;
}
} // namespace

// The menu is built anew from the page's current values and its handlers write straight back into
// the page, so the page must outlive it. CreatePreviewSong reads the chord switches and velocity
// when a preview starts; one already playing keeps its song.
UIElement* MelodyEditorContext::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    // The field gets the address of the page's index, not its value. MelodyPreviewInstrument looks
    // the index up when a preview starts, unless the previewInstrument callback is set, which
    // takes precedence.
    UIMenuField* field = MakeInstrumentTargetField(
        fEditor, "Melody instrument:", "Specify melody preview instrument.", &melodyInstrumentIndex);
    group->AddChild(MelodyOptionsRow(field, "melodyinstrumentrow"));

    auto* chords = new UICheckBox("Play back chords track", 0u, nullptr, false);
    chords->SetClickHandler(
        [this](UIButton* box)
        {
            // The page's value is flipped first and the box set from it: 0 becomes 1, any other
            // value 0. Chords sound only if chordsTrackOn is set too and the track holds a chord.
            playChordsTrack = playChordsTrack != 0 ? 0 : 1;
            box->SetState(playChordsTrack);
        });
    chords->SetHelpText("You can play the chords together with the melody");
    chords->SetState(playChordsTrack != 0 ? 1 : 0);
    chords->SetName("Play back chords track");
    group->AddChild(MelodyOptionsRow(chords, "chordsswitchrow"));

    // Indented under the chords switch, as the rows that only matter while it is on.
    const float indent = static_cast<float>(MeasureMelodyOptionText("[X]"));
    // Puts an empty spacer as wide as the indent before the control. The row is returned so that
    // more can be added to it, as the velocity slider is.
    const auto indented = [indent](UIElement* control, const char* name)
    {
        UIElement* row =
            MelodyOptionsRow((new UIElement(0u, 0))->SetSizeLimits(indent, indent, 1, 1, -2, 0.5f), name);
        row->AddChild(control);
        return row;
    };
    auto* rootPosition = new UICheckBox("Play root position", 0u, nullptr, false);
    rootPosition->SetClickHandler(
        [this](UIButton* box)
        {
            // CreatePreviewSong passes the opposite of this value to AddChordsTrack, so 0 asks for
            // voice leading.
            chordsRootPosition = chordsRootPosition != 0 ? 0 : 1;
            box->SetState(chordsRootPosition);
        });
    rootPosition->SetHelpText("You can play the chords as root position or with voice leading");
    rootPosition->SetState(chordsRootPosition != 0 ? 1 : 0);
    rootPosition->SetName("Play root position");
    group->AddChild(indented(rootPosition, "chordsrootrow"));

    UIElement* velocityRow = indented(new UIString("Chords 'Note On' velocity:", false), "chordsvelocity");
    auto* velocity = new UISliderControl2("Velocity", "%.0f", 0, 127, "0", "127", 0);
    velocity->SetName("Velocity");
    velocity->SetFixedWidth(250);
    velocity->step = 1;
    velocity->SetValue(static_cast<float>(chordsVelocity));
    velocity->SetHelpText("'Note On' velocity for chord notes.");
    // Rounds to the nearest whole velocity; a plain cast would turn 99.6 into 99 instead of 100.
    velocity->changeCallback = [this](UISliderControl2* slider, ui_action)
    { chordsVelocity = static_cast<int32_t>(std::lround(slider->GetValue())); };
    velocityRow->AddChild(velocity);
    group->AddChild(velocityRow);

    // If this index yields no instrument, or one without a name, CreatePreviewSong plays the
    // chords on the melody's instrument.
    UIMenuField* chordsField = MakeInstrumentTargetField(
        fEditor, "Chords instrument:", "Specify chords preview instrument.", &chordsInstrumentIndex);
    group->AddChild(indented(chordsField, "chordsinstrumentrow"));
    return group;
}

bool melody_preview_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    // Anything but the secondary button alone is left unhandled. Past this test the press counts
    // as handled, even when no page or window is found.
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PreparePlaybackOptionsMenu(),
                                   "Playback Options", 0, 0, {});
    return true;
}
