// The chord layers' AI button: the replacement panel opens in their place, its controls keep the settings,
// and "Suggest chords" asks about exactly the selected chord slots.
#include "ChordToolsFixture.h"

#include "editor/EditorPreferences.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// A null tree gives null, so a layer lookup can be passed straight in and the caller's one null
// check covers both. Elements without a name are passed over before strcmp sees them.
UIElement* AIOptionsNamed(UIElement* tree, const char* name)
{
    return tree == nullptr
               ? nullptr
               : tree->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
}

// Layers closed after the event that asked: waits for the window's turn.
bool AIOptionsLayerGone(UIKitWindow* window, HeadlessPlatform& platform, uint32_t layer)
{
    // At most 400 rounds of 5 ms, about two seconds. Closing is posted to the main thread, so its
    // jobs are run here, and the final HasLayer counts a layer closed in the last round.
    for (int i = 0; i < 400 && window->HasLayer(layer); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        platform.RunMainThreadJobs();
    }
    return !window->HasLayer(layer);
}

TEST_F(ChordTools, TheLayersAIButtonsOpenTheReplacementPanelInTheirPlace)
{
    SongView& v = *shown;
    editor.Preferences().enable_ai_functions = 1;
    struct row
    {
        const char* what;
        std::function<void()> open;
    };
    // Both ways into the chord layers are tried, for one slot and for a selection of two, as each
    // builds its own "ai" button.
    const std::vector<row> rows = {
        {"top layer", [&] { v.fChordTools.OpenChordOptionsTopLayer(slots[0], Cell(slots[0])); }},
        {"several selected",
         [&] { v.fChordTools.OpenChordOptionsLayerForMultipleSelection(slots[1], Cell(slots[1]), 2); }},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // Layers left from the row before are closed, so that topLayer is the one this row opens.
        v.fChordTools.CloseChordLayers();
        r.open();
        const uint32_t top = Tools().topLayer;
        // The cast gives null for a missing element as well as for one that is not a button.
        auto* ai = dynamic_cast<UIButton*>(AIOptionsNamed(Layer(top), "ai"));
        ASSERT_NE(ai, nullptr);
        ASSERT_TRUE(ai->IsEnabled());
        ai->Invoke(1);
        EXPECT_FALSE(window->HasLayer(top)) << "the chord layers make way";
        EXPECT_EQ(Tools().topLayer, 0u);
        ASSERT_NE(v.fChordTools.ai_chord_options_layer, 0u);
        UIElement* panel = AIOptionsNamed(Layer(v.fChordTools.ai_chord_options_layer), "aichordoptions");
        ASSERT_NE(panel, nullptr);
        for (const char* name : {"Instructions:", "instructions", "Display explanation",
                                 "Open chat window...", "Suggest chords"})
            EXPECT_NE(AIOptionsNamed(panel, name), nullptr) << name;
        // The panel is closed here so that the next row does not start with it open.
        window->CloseLayer(v.fChordTools.ai_chord_options_layer, true, true);
    }
}

TEST_F(ChordTools, TheReplacementPanelKeepsItsSettingsAndRestoresAnEmptiedInstruction)
{
    EditorPreferences& settings = editor.Preferences();
    // With nothing stored and the switch off, the text expected below can only be the panel's
    // default.
    settings.ai_chords_additional_input = PString();
    settings.ai_chords_allow_additional_input = 0;
    std::unique_ptr<UIElement> panel(shown->fChordTools.PrepareAIChordOptions(false));
    auto* field = dynamic_cast<UITextControl*>(AIOptionsNamed(panel.get(), "instructions"));
    auto* allow = dynamic_cast<UIButton*>(AIOptionsNamed(panel.get(), "Instructions:"));
    auto* explain = dynamic_cast<UIButton*>(AIOptionsNamed(panel.get(), "Display explanation"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(allow, nullptr);
    ASSERT_NE(explain, nullptr);
    EXPECT_STREQ(field->GetText(), "Suggest less common chords.");
    EXPECT_FALSE(field->IsEnabled()) << "off, the field keeps its text but takes none";

    // The state is set before the button is invoked, so that the handler finds the new value when
    // it stores the setting.
    allow->SetState(1);
    allow->Invoke(1);
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_EQ(settings.ai_chords_allow_additional_input, 1);
    explain->SetState(1);
    explain->Invoke(1);
    EXPECT_EQ(settings.ai_explain_chords, 1);

    field->SetText("Jazz voicings only.");
    // SetText is followed by a direct call of onChange, and the setting must hold the text at
    // once, with the panel still open.
    field->onChange(field);
    EXPECT_EQ(std::string(settings.ai_chords_additional_input.View()), "Jazz voicings only.");
    field->SetText("");
    field->onChange(field);
    // The emptied text is stored as empty. The default comes back only in the field, when the
    // panel is built again.
    EXPECT_TRUE(settings.ai_chords_additional_input.IsEmpty());
    // The reset deletes the old panel, and field, allow and explain pointed into it. Only field is
    // looked up again; the other two must not be used from here on.
    panel.reset(shown->fChordTools.PrepareAIChordOptions(false));
    field = dynamic_cast<UITextControl*>(AIOptionsNamed(panel.get(), "instructions"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetText(), "Suggest less common chords.");
    EXPECT_TRUE(field->IsEnabled());
}

TEST_F(ChordTools, SuggestChordsAsksAboutTheSelectedSlotsAndClosesThePanel)
{
    SongView& v = *shown;
    editor.Preferences().enable_ai_functions = 1;
    // The last selection below reaches slots[3].
    ASSERT_GE(slots.size(), 4u);
    // No slot, one slot and several: {2} must ask about slots[2] alone, and the empty choice about
    // nothing, though a part is selected.
    for (const std::vector<size_t>& chosen : {std::vector<size_t>{}, {2}, {0, 1, 2, 3}})
    {
        SCOPED_TRACE(std::to_string(chosen.size()) + " selected");
        song.rootFragment->ClearSelection();
        for (size_t i : chosen)
            slots[i]->selected = true;
        // A part selected with its slots is not a chord to replace.
        song.rootFragment->ChildAt(0)->selected = true;
        const uint32_t layer = v.fChordTools.OpenAIChordOptions();
        ASSERT_NE(layer, 0u);
        auto* suggest = dynamic_cast<UIButton*>(AIOptionsNamed(Layer(layer), "Suggest chords"));
        ASSERT_NE(suggest, nullptr);
        suggest->Invoke(1);
        std::vector<SongFragment*> asked;
        for (int i = 0; i < editor.AI().ChordsToReplace().CountItems(); ++i)
            asked.push_back(editor.AI().ChordsToReplace().ItemAt(i));
        std::vector<SongFragment*> expected;
        for (size_t i : chosen)
            expected.push_back(slots[i]);
        // Comparing the vectors checks the order too: the slots must come in the order of their
        // indices, with none twice.
        EXPECT_EQ(asked, expected);
        EXPECT_TRUE(AIOptionsLayerGone(window, platform, layer));
    }
    song.rootFragment->ClearSelection();
}
// The row of the AI settings: there only beside a song editor, whose menu its "AI" button opens below
// itself, recorded as that layer's opener.
TEST_F(ChordTools, TheReplacementPanelsAIButtonOpensTheSettingsMenuBelowIt)
{
    // The panel and its settings row are expected even with the AI functions switched off.
    editor.Preferences().enable_ai_functions = 0;
    {
        // This panel is built and deleted before the song editor's context exists, which is what
        // the missing row depends on.
        std::unique_ptr<UIElement> alone(shown->fChordTools.PrepareAIChordOptions(false));
        EXPECT_EQ(AIOptionsNamed(alone.get(), "aisettingsrow"), nullptr);
    }
    OwnedSongContext songEditor(new SongEditorContext(&editor, editor.GetBusContext(), &host));
    const uint32_t id = shown->fChordTools.OpenAIChordOptions();
    UIElement* row = AIOptionsNamed(Layer(id), "aisettingsrow");
    ASSERT_NE(row, nullptr);
    auto* button = dynamic_cast<UIButton*>(AIOptionsNamed(row, "ai_settings"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(std::string(button->HelpText().String()),
              "Set genre, mood, complexity and other LLM settings:");
    const int32_t before = window->CountLayers();
    button->Invoke(1);
    ASSERT_EQ(window->CountLayers(), before + 1);
    // Layers are indexed from zero, so the count before the click is the index of the new one:
    // with two layers open, the menu is LayerAt(2).
    UIWindowBase::layer_info* menu = window->LayerAt(before);
    EXPECT_NE(AIOptionsNamed(menu->element, "aisettingsmenu"), nullptr);
    EXPECT_EQ(menu->opener, button);
    PPoint topLeft;
    window->GetLayerElement(menu->id, &topLeft, nullptr);
    // One pixel of overlap is allowed: under a button that ends at 120 the menu may start at 119.
    EXPECT_GE(topLeft.y, button->GetFrame().bottom - 1) << "below the button";
    // The menu closes before the panel, which owns the button recorded as its opener.
    window->CloseLayer(menu->id, true, true);
    window->CloseLayer(id, true, true);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(ChordTools, TheReplacementChordOptionsMatchTheirPicture)
{
    OwnedSongContext songEditor(new SongEditorContext(&editor, editor.GetBusContext(), &host));
    editor.Preferences().enable_ai_functions = 1;
    // The picture shows these settings, so each is given a fixed value: the default instruction,
    // its field enabled, and the explanation off.
    editor.Preferences().ai_chords_additional_input = PString();
    editor.Preferences().ai_chords_allow_additional_input = 1;
    editor.Preferences().ai_explain_chords = 0;
    const uint32_t id = shown->fChordTools.OpenAIChordOptions();
    UIElement* layer = Layer(id);
    ASSERT_NE(layer, nullptr);
    // The surface is only as large as the layer, so a layer left where it opened would be drawn
    // partly or wholly outside it.
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "ai_chord_replacement_options"));
    window->CloseLayer(id, true, true);
}
} // namespace
