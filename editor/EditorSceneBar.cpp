/*
 * Builds the row of scene buttons with a Save link under each, and the panel that picks which
 * settings scenes cover. A click on a button recalls its scene through RecallEditorScene, a left
 * click on a link stores through StoreEditorScene, and a right click opens the panel. The editor
 * holds plain pointers to the bar and its buttons, which CreateSceneBar fills in and the bar's
 * destructor clears. Links, refresh and keyboard commands look the buttons up there each time, so
 * they have to cope with null entries.
 */
#include "editor/EditorSceneBar.h"

#include "editor/EditorCommandTable.h"
#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "model/song/SongScenes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr uint32_t kSceneButtonToken = 0xa30000;
constexpr uint32_t kSceneNoteToken = 0xff0000;
// The pressed scene's number stands out of its fill.
constexpr uint32_t kSceneOnToken = 0xf10000;
constexpr int64_t kSavedBubbleMicros = 2'000'000;
constexpr int32_t kBubbleBelow = 1;
constexpr int32_t kCheckMarkBubble = 0;
constexpr int32_t kSceneBitCount = 9;

// The position is the bit number in scene_functions_to_store: "Track audio gain" is entry 2, so
// mask value 4. Reordering the list would change what masks already stored in the preferences
// mean, and a count larger than the list would leave null labels.
constexpr const char* kSceneSettingLabels[kSceneBitCount] = {
    "Track 'muted' states",
    "Track expression",
    "Track audio gain",
    "Track transpose settings",
    "Track live mode timing offset",
    "Track live mode playback tempo",
    "Track live mode playback velocity",
    "Composition tempo",
    "Composition scale",
};

// Turns a zero-based index into the digit shown to the user: 0 gives '1', 7 gives '8'. One
// character holds indices up to 8 only.
char SceneCharacter(int32_t index)
{
    return static_cast<char>('1' + index);
}

// The bar forgets itself in the editor when the page that holds it goes.
// In a narrow Composition page the scenes break into further lines rather than leave the window.
class SceneBar : public UIFlowRow
{
public:
    explicit SceneBar(TESKEditor* editor) : UIFlowRow("scenebar", -1, 0), fEditor(editor) {}
    ~SceneBar() override
    {
        // A newer bar may have registered itself before this one is destroyed; the comparison
        // keeps the old bar from wiping the newer one's pointers.
        if (fEditor != nullptr && fEditor->sceneBar == this)
        {
            fEditor->sceneBar = nullptr;
            // Runs before the base class destructor, so the editor has dropped the button pointers
            // by the time the rest of the bar comes apart.
            fEditor->sceneButtons = {};
        }
    }

private:
    TESKEditor* fEditor;
};

void ShowPressed(UIButton* button, bool pressed)
{
    button->SetState(pressed ? 1 : 0);
    button->Invalidate();
}

UIButton* SceneButton(TESKEditor* editor, int32_t index)
{
    const char character = SceneCharacter(index);
    char help[400];
    std::snprintf(
        help, sizeof help,
        "[m]Select scene #%c[/m]\n\nA scene is a collection of settings that are easy to recall \n"
        "during live playback, using a keyboard or MIDI shortcut.\n\nRight-click on any of the 'Save' "
        "buttons to select which settings to store.",
        character);
    auto* button = new UIButton("Scene",
                                [editor, index](UIButton*)
                                {
                                    // Set ahead of the recall, so the choice is remembered even
                                    // when RecallEditorScene returns early because no song could
                                    // be locked.
                                    editor->Preferences().last_pressed_scene_button = index;
                                    RecallEditorScene(*editor, index);
                                });
    // The side follows the font: a line height of 15 gives 22.5, floored to 22, and the rounding
    // below is then 11.
    const int size = static_cast<int>(std::floor(PFontManager::Get()->GetLineHeight() * 1.5f));
    // The last character of the code sits in the lowest byte, so adding the index steps the digit:
    // index 2 turns 'out1' into 'out3'.
    const uint32_t icon = FourCC("out1") + static_cast<uint32_t>(index);
    button->SetupAsIconButton(icon, icon, false, help, size, 1.0f, kSceneButtonToken, kSceneOnToken);
    button->SetRounded(kSceneButtonToken, size / 2, false);
    // The pressed scene keeps the fill, so the scene playing now can be told at a glance.
    button->SetOnFillToken(kSceneButtonToken);
    // One of the eight stays pressed: a press always recalls, also the scene already shown pressed.
    button->SetBehaviour(UIB_STAYS_ON | UIB_ROUNDED);
    button->AddFlags(UI_RADIO_BUTTON | UI_RADIO_BUTTON_IN_PARENT);
    char name[16];
    std::snprintf(name, sizeof name, "scene%c", character);
    button->SetName(name);
    // An empty scene cannot be pressed until its Save link enables the button or a refresh finds
    // entries in it.
    button->SetEnabled(!editor->Scenes().IsEmpty(index));
    if (index == editor->Preferences().last_pressed_scene_button) ShowPressed(button, true);
    return button;
}

UIURLString* SaveLink(TESKEditor* editor, int32_t index)
{
    const char character = SceneCharacter(index);
    char help[400];
    std::snprintf(
        help, sizeof help,
        "[m]Save current settings to scene #%c[/m]\n\nA scene is a collection of settings that are easy "
        "to recall \nduring live playback, using a keyboard or MIDI shortcut.\n\nRight-click to select "
        "which settings to store.",
        character);
    auto* link = new UIURLString(
        "Save",
        [editor, index, character](UIURLString* self)
        {
            // Looked up at the click, as the link belongs to no window yet when it is built. Null
            // when it sits in none or in one of another type.
            auto* window = dynamic_cast<UIWindowBase*>(self->Window());
            // A right click opens the settings panel and leaves without storing, so choosing what
            // to save never overwrites the scene.
            if (self->lastButtons == 2)
            {
                // Without buttons of its own the panel closes with a click beside it.
                if (window != nullptr)
                    window->OpenStandardModalLayer2(editor->CreateSceneSettings(), "Scene settings", 0, 0, {},
                                                    true);
                return;
            }
            StoreEditorScene(*editor, index);
            // Even a scene that took nothing (an empty mask) can be recalled from now on.
            if (UIButton* button = editor->sceneButtons[static_cast<size_t>(index)]) button->SetEnabled(true);
            // The scene has been stored by now; a window is needed only for the feedback.
            if (window == nullptr) return;
            char text[64];
            std::snprintf(text, sizeof text, "Scene #%c settings saved", character);
            const PRect frame = self->GetFrame();
            // Points at the middle of the link's bottom edge, on a whole coordinate: edges 10 and
            // 41 give 25.
            window->ShowFeedbackBubble(PPoint(std::floor((frame.left + frame.right) / 2), frame.bottom),
                                       kBubbleBelow, PString(text), kCheckMarkBubble, true,
                                       kSavedBubbleMicros);
        },
        false);
    // The link takes a reference of its own.
    if (PFont* small = PFontManager::Get()->GetSmallFont())
    {
        link->SetFont(small);
        small->Release();
    }
    link->SetHelpText(help);
    char name[16];
    std::snprintf(name, sizeof name, "save%c", character);
    link->SetName(name);
    return link;
}
} // namespace

UIElement* TESKEditor::CreateSceneBar()
{
    auto* bar = new SceneBar(this);
    bar->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    // The gap to the timecode views goes with the bar, so a hidden bar leaves the row as it was.
    const float gap = PFontManager::ScaleSize(1);
    bar->AddChild(new UIElement(PRect{0, 0, gap, 1}, "spacer", 0, gap, gap, 1, 1, 0, 0));
    for (int32_t index = 0; index < SongScenes::kSceneCount; ++index)
    {
        auto* column = new UIElement(VERTICAL, "scene", 0, 0);
        column->SetSpacing(0);
        UIButton* button = SceneButton(this, index);
        // Registered by index because the Save handler, the refresh and the shortcuts all reach
        // the button through this array.
        sceneButtons[static_cast<size_t>(index)] = button;
        column->AddChild(button);
        column->AddChild(SaveLink(this, index));
        bar->AddChild(column);
    }
    // From here on ShowSceneBar acts on this bar, and its destructor will clear the editor's
    // pointers.
    sceneBar = bar;
    return bar;
}

// Builds a fresh panel from the preferences at each call. Ticks take effect at once, with no
// confirming step, and as recalling uses the same mask as storing, they also decide what a later
// recall is asked to apply.
UIElement* TESKEditor::CreateSceneSettings()
{
    auto* panel = new UIElement(VERTICAL, "scenesettings", 0, 0);
    const float margin = PFontManager::ScaleSize(1);
    panel->SetMargins(margin, margin, margin, margin);
    for (int32_t bit = 0; bit < kSceneBitCount; ++bit)
    {
        auto* box =
            new UICheckBox(kSceneSettingLabels[bit], static_cast<const PMessage*>(nullptr), nullptr, false);
        // With a mask of 5, the boxes for bits 0 and 2 start ticked: muted states and audio gain.
        box->SetState((fPreferences.scene_functions_to_store & (1 << bit)) != 0 ? 1 : 0);
        box->SetClickHandler(
            [this, bit](UIButton* b)
            {
                // Changes this box's bit and leaves the others alone: unticking bit 2 in a mask of
                // 5 gives 1.
                if (b->GetState() != 0)
                    fPreferences.scene_functions_to_store |= 1 << bit;
                else
                    fPreferences.scene_functions_to_store &= ~(1 << bit);
            });
        panel->AddChild(box);
    }
    auto* gap = new UIElement(VERTICAL, "gap", 0, 0);
    gap->SetSizeLimits(1, 1, 8, 8, 0, 0);
    panel->AddChild(gap);
    panel->AddChild(
        new UIString("Note: These settings apply globally, not per scene", nullptr, kSceneNoteToken, false));
    return panel;
}

void TESKEditor::ShowSceneBar(bool shown)
{
    // Relative to its row: the whole page may be hidden behind another tab.
    const bool hidden = sceneBar != nullptr &&
                        (sceneBar->Parent() != nullptr ? sceneBar->IsHiddenInParent() : sceneBar->IsHidden());
    // Returns when there is no bar or it is already as wanted: shown true with hidden false
    // compares false to false.
    if (sceneBar == nullptr || hidden == !shown) return;
    if (shown)
        sceneBar->Show();
    else
        sceneBar->Hide();
}

// Brings existing buttons in line with the scenes and the preference without rebuilding the bar.
// Slots are null while there is no bar and are skipped.
void RefreshEditorSceneButtons(TESKEditor& editor)
{
    for (int32_t index = 0; index < SongScenes::kSceneCount; ++index)
        if (UIButton* button = editor.sceneButtons[static_cast<size_t>(index)])
        {
            button->SetEnabled(!editor.Scenes().IsEmpty(index));
            // Also passes false for the others, so the button pressed before is released.
            ShowPressed(button, index == editor.Preferences().last_pressed_scene_button);
        }
}

void AddSceneCommands(EditorCommandTable& table)
{
    // Codes step like the icons, 'Scn1' for index 0 to 'Scn8' for index 7. Each handler captures
    // only its index and gets the editor as an argument, so it is not tied to one editor.
    for (int32_t index = 0; index < SongScenes::kSceneCount; ++index)
        table.Add(FourCC("Scn1") + static_cast<uint32_t>(index),
                  [index](TESKEditor& editor, PMessage&)
                  {
                      if (!editor.GetTransportModel().IsLiveMode()) return;
                      UIButton* button = editor.sceneButtons[static_cast<size_t>(index)];
                      // A disabled button stands for an empty scene, so the shortcut leaves the
                      // song alone, as it does when no bar exists.
                      if (button == nullptr || !button->IsEnabled()) return;
                      // Exactly what a click does.
                      const PRect frame = button->GetFrame();
                      // One unit in from the corner, so that the point lies within the button
                      // rather than on its edge.
                      button->MouseDown(PPoint(frame.left + 1, frame.top + 1), 1, 1, 0);
                  });
}
