// The menu that starts a new composition for a genre, in its layer of the editor window.
#include "tests/editor/EditorExportFixture.h"

#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"

namespace
{
// Presses and releases at one inner point, so the box sees a whole click. Callers run it inside
// OnWindow, on the window's thread.
void Click(UIButton* box)
{
    box->MouseDown(PPoint(1, 1), 1, 1, 0);
    box->MouseUp(PPoint(1, 1));
}
} // namespace

TEST_F(EditorExportTest, GenreMenuEnablesTheStructureOptionsAndCreateClosesItsLayer)
{
    // A reference, not a copy: what the menu writes on a click shows up in the checks below.
    EditorPreferences& preferences = editor->Preferences();
    struct Case
    {
        int8_t structure;
        bool enabled;
    };
    for (const Case& c : {Case{1, true}, Case{0, false}})
    {
        preferences.ai_setup_track_structure = c.structure;
        preferences.ai_setup_track_structure_complexity = 2;
        preferences.ai_setup_track_progressions = 1;
        UIElement* menu = nullptr;
        OnWindow([&] { menu = editor->CreateAINewCompositionForGenreMenu(); });
        ASSERT_NE(menu, nullptr);
        // Slots 0 to 3 hold the complexity control, the progressions box, Create and the structure
        // box. They are fetched only after the menu has been built.
        const auto& controls = editor->GenreMenuControls();
        EXPECT_EQ(controls[0]->IsEnabled(), c.enabled) << "complexity";
        EXPECT_EQ(controls[1]->IsEnabled(), c.enabled) << "progressions";
        EXPECT_TRUE(controls[2]->IsEnabled()) << "Create";
        // Disabled, they keep their values.
        EXPECT_EQ(preferences.ai_setup_track_structure_complexity, 2);
        EXPECT_EQ(preferences.ai_setup_track_progressions, 1);
        // This menu never went into a layer, so the test still owns it and deletes it.
        delete menu;
    }

    // The switches are check boxes: clicking the structure box turns its key and the options' state over,
    // and the progressions box writes its own key.
    preferences.ai_setup_track_structure = 1;
    UIElement* boxes = nullptr;
    OnWindow([&] { boxes = editor->CreateAINewCompositionForGenreMenu(); });
    auto* structure = dynamic_cast<UICheckBox*>(editor->GenreMenuControls()[3]);
    auto* progressions = dynamic_cast<UICheckBox*>(editor->GenreMenuControls()[1]);
    ASSERT_NE(structure, nullptr);
    ASSERT_NE(progressions, nullptr);
    // Progressions is still 1 from the loop above, so both boxes must start checked.
    EXPECT_EQ(structure->GetState(), 1);
    EXPECT_EQ(progressions->GetState(), 1);
    OnWindow([&] { Click(structure); });
    EXPECT_EQ(preferences.ai_setup_track_structure, 0);
    EXPECT_FALSE(editor->GenreMenuControls()[0]->IsEnabled());
    EXPECT_FALSE(progressions->IsEnabled());
    EXPECT_EQ(preferences.ai_setup_track_progressions, 1);
    OnWindow([&] { Click(structure); });
    EXPECT_EQ(preferences.ai_setup_track_structure, 1);
    EXPECT_TRUE(progressions->IsEnabled());
    // The second structure click enabled this box again; its key now goes from 1 to 0.
    OnWindow([&] { Click(progressions); });
    EXPECT_EQ(preferences.ai_setup_track_progressions, 0);
    delete boxes;

    // "Create" runs the track set-up with the button disabled, then closes the menu's layer.
    std::vector<bool> enabledDuringSetup;
    // Stands in for the real track set-up and records one entry per run, so the single false
    // expected below means one run with the button disabled.
    editor->SetAITrackSetup([&](UIElement* button) { enabledDuringSetup.push_back(button->IsEnabled()); });
    UIElement* menu = nullptr;
    layer_id layer = 0;
    OnWindow(
        [&]
        {
            menu = editor->CreateAINewCompositionForGenreMenu();
            layer = window->OpenStandardModalLayer2(menu, "New composition", 0, 0, nullptr);
        });
    // Searches by id instead of holding a layer pointer, so it can still be asked after the layer
    // has closed. The loop runs on the window's thread because it walks the live layers.
    const auto layerOpen = [&]
    {
        bool open = false;
        OnWindow(
            [&]
            {
                for (int32_t i = 0; i < window->CountLayers(); ++i)
                    open = open || window->LayerAt(i)->id == layer;
            });
        return open;
    };
    ASSERT_NE(layer, 0u);
    EXPECT_TRUE(layerOpen());
    auto* create = dynamic_cast<UIButton*>(editor->GenreMenuControls()[2]);
    ASSERT_NE(create, nullptr);
    OnWindow([&] { create->Invoke(1); });
    EXPECT_EQ(enabledDuringSetup, (std::vector<bool>{false}));
    EXPECT_FALSE(layerOpen());
}
