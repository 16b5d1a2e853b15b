// The live scenes' bar: eight scene buttons with a "Save" link under each, the "Scene settings" panel of the
// mask, and 'Scn1' to 'Scn8' (Ctrl+1 to Ctrl+8) clicking a scene button in LIVE mode.
#include "tests/editor/EditorFilesFixture.h"

#include "editor/EditorSceneBar.h"
#include "editor/EditorScenes.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "model/song/KeyedValueTable.h"
#include "model/song/Song.h"
#include "model/song/SongScenes.h"
#include "model/song/Track.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIURLString.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Shows the editor's scene bar alone in the test window, laid out at its preferred size, and lets
// tests click its links and buttons or send the shortcuts. Scene indexes in the helpers count from
// zero, while names and help texts count from one: Button(2) is "scene #3".
class SceneBarTest : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        OnWindow(
            [&]
            {
                // Creating the bar also fills editor->sceneBar and editor->sceneButtons, which
                // Button() reads, so no helper may be used before this.
                bar = editor->CreateSceneBar();
                // A failed ASSERT in a lambda leaves only the lambda: without the lock, neither
                // the root element nor the unlock is reached.
                ASSERT_TRUE(window->LockWindow());
                window->SetRootElement(bar, nullptr, true, false);
                // The group limits are calculated before the preferred size is read, and the
                // children are laid out last, within that size.
                bar->CalculateGroupLimits();
                bar->SetFrame(PRect(0, 0, bar->PreferredWidth(), bar->PreferredHeight()));
                bar->LayoutChildren(bar->PreferredWidth(), bar->PreferredHeight());
                window->UnlockWindow();
            });
    }

    UIButton* Button(int index) { return editor->sceneButtons[static_cast<size_t>(index)]; }
    UIURLString* Save(int index)
    {
        // Index 0 is the link named "save1". An unknown name or an element of another type gives
        // null, which the first test checks for all eight.
        const std::string name = "save" + std::to_string(index + 1);
        return dynamic_cast<UIURLString*>(bar->FindChild(name.c_str()));
    }
    // A click on the link as the window hands it on.
    void ClickSave(int index, int buttons)
    {
        // Button value 1 saves the scene and 2 opens the settings. The link acts on the press
        // alone, while the scene buttons below are sent a press and a release.
        OnWindow([&] { Save(index)->MouseDown(PPoint(1, 1), buttons, 1, 0); });
    }
    void SendScene(int index)
    {
        OnWindow(
            [&]
            {
                // The digit is the last character of the code, so adding the index steps through
                // the messages: index 3 turns 'Scn1' into 'Scn4'.
                PMessage message(FourCC("Scn1") + static_cast<uint32_t>(index));
                editor->DispatchWindowMessage(&message);
            });
    }
    // Lists every button that is down instead of just one, so that a test also notices a second
    // button left pressed.
    std::vector<int> Pressed()
    {
        std::vector<int> pressed;
        for (int i = 0; i < SongScenes::kSceneCount; ++i)
            if (Button(i)->GetState() != 0) pressed.push_back(i);
        return pressed;
    }

    UIElement* bar = nullptr;
};

TEST_F(SceneBarTest, FreshEditorHasEveryButtonDisabledAndTheFullMask)
{
    // 511 is nine bits set, 1 + 2 + ... + 256, one for each box of the settings panel.
    EXPECT_EQ(editor->Preferences().scene_functions_to_store, 511);
    EXPECT_EQ(editor->sceneBar, bar);
    for (int i = 0; i < SongScenes::kSceneCount; ++i)
    {
        ASSERT_NE(Button(i), nullptr) << i;
        EXPECT_FALSE(Button(i)->IsEnabled()) << i;
        ASSERT_NE(Save(i), nullptr) << i;
    }
    EXPECT_TRUE(Pressed().empty());
    EXPECT_NE(std::string(Button(2)->HelpText().String()).find("[m]Select scene #3[/m]"), std::string::npos);
    EXPECT_NE(std::string(Save(7)->HelpText().String()).find("[m]Save current settings to scene #8[/m]"),
              std::string::npos);
}

// Saving enables the scene's button even when the mask stored nothing; it confirms in a bubble and leaves the
// last pressed scene alone.
TEST_F(SceneBarTest, SaveEnablesTheButtonEvenWithAnEmptyMask)
{
    editor->Preferences().scene_functions_to_store = 0;
    // Taken before the click, because the confirming bubble is recognised only as one more layer.
    const int32_t layers = window->CountLayers();
    ClickSave(2, 1);
    EXPECT_TRUE(Button(2)->IsEnabled());
    EXPECT_TRUE(editor->Scenes().IsEmpty(2));
    EXPECT_FALSE(Button(1)->IsEnabled());
    // -1 means that no scene button has been pressed yet; saving must not count as pressing.
    EXPECT_EQ(editor->Preferences().last_pressed_scene_button, -1);
    EXPECT_EQ(window->CountLayers(), layers + 1);
}

// A right click opens the settings; each box sets or clears its own bit of the one mask.
TEST_F(SceneBarTest, RightClickOpensTheSettingsOfTheMask)
{
    const int32_t layers = window->CountLayers();
    ClickSave(5, 2);
    // The centred layer comes with its dimming cover.
    ASSERT_GT(window->CountLayers(), layers);
    // The right click must open the panel without also saving scene 5.
    EXPECT_TRUE(editor->Scenes().IsEmpty(5));
    std::vector<UICheckBox*> boxes;
    OnWindow(
        [&]
        {
            // The panel is looked for in the layer opened last, which has the highest index, above
            // its cover.
            UIElement* panel =
                window->LayerAt(window->CountLayers() - 1)->element->FindChild("scenesettings");
            // If this fails, only the lambda ends; boxes stays empty and the count below stops the
            // test before any box is used.
            ASSERT_NE(panel, nullptr);
            for (int i = 0; i < panel->CountChildren(); ++i)
                if (auto* box = dynamic_cast<UICheckBox*>(panel->ChildAt(i))) boxes.push_back(box);
        });
    ASSERT_EQ(boxes.size(), 9u);
    EXPECT_STREQ(boxes[0]->Label().String(), "Track 'muted' states");
    EXPECT_STREQ(boxes[8]->Label().String(), "Composition scale");
    for (UICheckBox* box : boxes)
        EXPECT_EQ(box->GetState(), 1);
    OnWindow(
        [&]
        {
            boxes[7]->MouseDown(PPoint(1, 1), 1, 1, 0);
            boxes[7]->MouseUp(PPoint(1, 1));
        });
    // Box 7 stands for bit 7, 1 << 7 = 128, so the mask goes from 511 to 383 and the other eight
    // bits stay set.
    EXPECT_EQ(editor->Preferences().scene_functions_to_store, 511 & ~128);
    OnWindow(
        [&]
        {
            boxes[7]->MouseDown(PPoint(1, 1), 1, 1, 0);
            boxes[7]->MouseUp(PPoint(1, 1));
        });
    EXPECT_EQ(editor->Preferences().scene_functions_to_store, 511);
}

// A click on a scene button recalls its scene as one change and makes it the pressed one.
TEST_F(SceneBarTest, ClickRecallsAndPressesOneButton)
{
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            track = Current()->GetTrack(0);
            track->SetVolume(0.6f);
            track->SetMute(true);
        });
    // Both scenes store the same state, volume 0.6 and muted, so the track's values cannot tell
    // which one was recalled; the pressed button does.
    ClickSave(0, 1);
    ClickSave(1, 1);
    OnWindow(
        [&]
        {
            // Moves the track away from the saved state, as otherwise a recall that did nothing
            // would pass.
            track->SetVolume(0.3f);
            track->SetMute(false);
            Button(1)->MouseDown(PPoint(1, 1), 1, 1, 0);
            Button(1)->MouseUp(PPoint(1, 1));
        });
    EXPECT_EQ(Pressed(), std::vector<int>{1});
    OnWindow(
        [&]
        {
            Button(0)->MouseDown(PPoint(1, 1), 1, 1, 0);
            Button(0)->MouseUp(PPoint(1, 1));
        });
    // Scene 1 was down until now. Exactly one entry shows that pressing scene 0 also released it.
    EXPECT_EQ(Pressed(), std::vector<int>{0});
    EXPECT_EQ(editor->Preferences().last_pressed_scene_button, 0);
    OnWindow(
        [&]
        {
            EXPECT_FLOAT_EQ(track->volume, 0.6f);
            EXPECT_EQ(track->muted, 1);
        });
}

// The shortcuts click only in LIVE mode and only an enabled button.
TEST_F(SceneBarTest, ShortcutsClickTheButtonInLiveModeOnly)
{
    Track* track = nullptr;
    OnWindow(
        [&]
        {
            track = Current()->GetTrack(0);
            track->SetVolume(0.5f);
        });
    ClickSave(3, 1);
    // Scene 3 holds 0.5 and the track now plays at 0.1, so the volume shows whether a shortcut
    // recalled the scene.
    OnWindow([&] { track->SetVolume(0.1f); });

    // The editor is not in LIVE mode yet, so the message must change neither the volume nor the
    // buttons, although the button is enabled.
    SendScene(3);
    OnWindow([&] { EXPECT_FLOAT_EQ(track->volume, 0.1f); });
    EXPECT_TRUE(Pressed().empty());

    OnWindow([&] { editor->GetTransportModel().SetEditingMode(EditorTransportModel::kLiveMode); });
    // Scene 5 was never saved: its button is disabled.
    SendScene(4);
    EXPECT_EQ(editor->Preferences().last_pressed_scene_button, -1);
    // The same message as before, now in LIVE mode, brings back 0.5.
    SendScene(3);
    OnWindow([&] { EXPECT_FLOAT_EQ(track->volume, 0.5f); });
    EXPECT_EQ(Pressed(), std::vector<int>{3});
    EXPECT_EQ(editor->Preferences().last_pressed_scene_button, 3);
}

// Scenes read with a composition show at once: a button per scene with entries, the last pressed one down.
TEST_F(SceneBarTest, ReadScenesRefreshTheButtons)
{
    SongScenes stored;
    // Only scene 6 is filled, in a separate SongScenes object, so the editor's own scenes know
    // nothing of it until the state is read.
    OnWindow([&] { stored.Store(6, *Current(), scene_setting::kAll, 120); });
    PBuffer blob;
    stored.Write(&blob);
    // Set before the read, because ReadEditorState refreshes the buttons and takes the pressed one
    // from this preference.
    editor->Preferences().last_pressed_scene_button = 6;
    OnWindow(
        [&]
        {
            Current()->viewState.Set("scenes",
                                     KeyedValue(KeyedByteBlock(blob.Data(), blob.Data() + blob.Length())));
            editor->ReadEditorState(Current());
        });
    // Only the scene with entries gets an enabled button; the other seven must stay disabled.
    for (int i = 0; i < SongScenes::kSceneCount; ++i)
        EXPECT_EQ(Button(i)->IsEnabled(), i == 6) << i;
    EXPECT_EQ(Pressed(), std::vector<int>{6});
}

TEST_F(SceneBarTest, ShownInLiveModeOnly)
{
    EXPECT_FALSE(bar->IsHidden());
    // The editing mode is not changed here: the test calls the function that shows and hides the
    // bar directly.
    editor->ShowSceneBar(false);
    EXPECT_TRUE(bar->IsHidden());
    editor->ShowSceneBar(true);
    EXPECT_FALSE(bar->IsHidden());
}

TEST_F(SceneBarTest, BarAndSettingsLookAsBefore)
{
    // Three saved scenes, one of them pressed next, put disabled, enabled and pressed buttons into
    // one picture.
    ClickSave(0, 1);
    ClickSave(1, 1);
    ClickSave(4, 1);
    OnWindow(
        [&]
        {
            Button(1)->MouseDown(PPoint(1, 1), 1, 1, 0);
            Button(1)->MouseUp(PPoint(1, 1));
        });
    PDrawSurface drawn;
    PDrawSurface settings;
    OnWindow(
        [&]
        {
            // The pointer has left the links it clicked.
            for (int i = 0; i < SongScenes::kSceneCount; ++i)
                Save(i)->hovered = false;
            const PRect frame = bar->GetFrame();
            drawn = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
            UIWindowBase::DrawDetached(bar, frame, &drawn);
            // This panel is never attached to a window, so the test owns it, and it needs the same
            // layout steps as the bar in SetUp before it can be drawn.
            std::unique_ptr<UIElement> panel(editor->CreateSceneSettings());
            panel->CalculateGroupLimits();
            const float width = panel->PreferredWidth();
            const float height = panel->PreferredHeight();
            panel->SetFrame(PRect(0, 0, width, height));
            panel->LayoutChildren(width, height);
            settings = WindowCanvas(static_cast<int>(width), static_cast<int>(height));
            UIWindowBase::DrawDetached(panel.get(), PRect(0, 0, width, height), &settings);
        });
    EXPECT_TRUE(MatchesGolden(drawn, "scene_bar_live"));
    EXPECT_TRUE(MatchesGolden(settings, "scene_settings_panel"));
}
} // namespace
