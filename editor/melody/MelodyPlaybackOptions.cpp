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
#include "ui/controls/UIValueSelector.h"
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

UIElement* MelodyEditorContext::PreparePlaybackOptionsMenu()
{
    auto* group = new UIElement(VERTICAL, "Playback Options", 0, 0);
    group->SetMargins(16, 0, 16, 0);
    UIMenuField* field = MakeInstrumentTargetField(
        fEditor, "Melody instrument:", "Specify melody preview instrument.", &melodyInstrumentIndex);
    group->AddChild(MelodyOptionsRow(field, "melodyinstrumentrow"));

    auto* chords = new UICheckBox("Play back chords track", 0u, nullptr, false);
    chords->SetClickHandler(
        [this](UIButton* box)
        {
            playChordsTrack = playChordsTrack != 0 ? 0 : 1;
            box->SetState(playChordsTrack);
        });
    chords->SetHelpText("You can play the chords together with the melody");
    chords->SetState(playChordsTrack != 0 ? 1 : 0);
    chords->SetName("Play back chords track");
    group->AddChild(MelodyOptionsRow(chords, "chordsswitchrow"));

    // Indented under the chords switch, as the rows that only matter while it is on.
    const float indent = static_cast<float>(MeasureMelodyOptionText("[X]"));
    auto* rootPosition = new UICheckBox("Play root position", 0u, nullptr, false);
    rootPosition->SetClickHandler(
        [this](UIButton* box)
        {
            chordsRootPosition = chordsRootPosition != 0 ? 0 : 1;
            box->SetState(chordsRootPosition);
        });
    rootPosition->SetHelpText("You can play the chords as root position or with voice leading");
    rootPosition->SetState(chordsRootPosition != 0 ? 1 : 0);
    rootPosition->SetName("Play root position");
    auto* rootRow = new UIElement(HORIZONTAL, "chordsrootrow", 0, 0);
    rootRow->AddChild((new UIElement(0u, 0))->SetSizeLimits(indent, indent, 1, 1, -2, 0.5f));
    rootRow->AddChild(rootPosition);
    group->AddChild(rootRow);

    auto* velocityRow = new UIElement(HORIZONTAL, "chordsvelocity", 0, 0);
    velocityRow->AddChild(new UIString("Chords 'Note On' velocity:", false));
    auto* velocity = new UIValueSelector<float>(0);
    velocity->Setup(0.0f, 127.0f, 1.0f, 1.0f, "%.0f", "");
    velocity->SetValue(static_cast<float>(chordsVelocity));
    velocity->SetHelpText("'Note On' velocity for chord notes.");
    velocity->SetChangeCallback(
        [this](UIValueSelector<float>* selector)
        { chordsVelocity = static_cast<int32_t>(std::lround(selector->GetValue())); });
    velocity->SetName("Velocity");
    velocityRow->AddChild(velocity);
    group->AddChild(velocityRow);

    UIMenuField* chordsField = MakeInstrumentTargetField(
        fEditor, "Chords instrument:", "Specify chords preview instrument.", &chordsInstrumentIndex);
    group->AddChild(MelodyOptionsRow(chordsField, "chordsinstrumentrow"));
    return group;
}

bool melody_preview_button_mousedown(UIButton* button, PPoint, int buttons, int, int)
{
    if (buttons != 2) return false;
    auto* page = button != nullptr ? dynamic_cast<MelodyEditorContext*>(button->GetContext()) : nullptr;
    auto* window = button != nullptr ? dynamic_cast<UIWindowBase*>(button->Window()) : nullptr;
    if (page == nullptr || window == nullptr) return true;
    window->OpenStandardModalLayer(button->GetFrame(), 1, page->PreparePlaybackOptionsMenu(),
                                   "Playback Options", 0, 0, {});
    return true;
}
