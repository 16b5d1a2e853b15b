#include "editor/settings/MiscellaneousSettingsPage.h"

#include "editor/EditorOptionValues.h"
#include "editor/EditorPreferences.h"
#include "editor/timeline/UISignatureController.h"
#include "framework/FourCC.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "ui/controls/NoteControls.h"
#include "ui/controls/UIValueSelector.h"
#include "ui/controls/UIspec.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIListFilterer.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIKitWindow.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using MiscellaneousPage = SettingsPageFixture;

// The top-level rows (headings) of the page, in order.
std::vector<std::string> MiscHeadings(SettingsListPage* list)
{
    std::vector<std::string> headings;
    for (int i = 0; i < list->List()->CountItems(); ++i)
        if (list->List()->ItemAt(i)->parent == nullptr)
            headings.emplace_back(list->List()->ItemAt(i)->searchText.View());
    return headings;
}

// The search texts of the rows the list shows now, headings included.
std::vector<std::string> MiscShownRows(SettingsListPage* list)
{
    std::vector<std::string> shown;
    for (int i = 0; i < list->List()->CountItems(); ++i)
        if (list->List()->ItemAt(i)->visible) shown.emplace_back(list->List()->ItemAt(i)->searchText.View());
    return shown;
}

const std::vector<std::string> kMiscGroups = {"Editing",
                                              "Rhythm Editing",
                                              "AI Functions",
                                              "Chords",
                                              "Inspectors And Browsers",
                                              "New Composition",
                                              "New Track",
                                              "MIDI Export",
                                              "MIDI Import",
                                              "MIDI Recording",
                                              "Plug-in Hosting",
                                              "Velquor VST3/AU",
                                              "History",
                                              "Help",
                                              "Experimental Features (Restart Required)"};
} // namespace

// A first start: every group open, every row showing its default, the same page in two themes.
TEST_F(MiscellaneousPage, FirstStartShowsEveryGroupOpenWithTheDefaults)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    EXPECT_EQ(MiscHeadings(misc), kMiscGroups);
    for (int i = 0; i < misc->List()->CountItems(); ++i)
        EXPECT_TRUE(misc->List()->ItemAt(i)->visible) << misc->List()->ItemAt(i)->searchText.String();
    EXPECT_NE(misc->FindChild(SettingsListPage::kScrollerName), nullptr);
    EXPECT_EQ(misc->Scroller()->GetScrollbar(true)->steps[0], 23) << "an arrow step is about one row";
    EXPECT_NE(misc->FindChild(SettingsListPage::kCollapseAllName), nullptr);
    EXPECT_NE(misc->FindChild(SettingsListPage::kExpandAllName), nullptr);

    // Fixed rows, then the preference items of the group's section.
    EXPECT_EQ(RowControl<UICheckBox>(misc, "Auto save composition before quitting")->GetState(), 1);
    EXPECT_EQ(RowControl<UICheckBox>(misc, "Always confirm discarding edited phrase")->GetState(), 0);
    EXPECT_EQ(RowControl<UIUniversalController>(misc, "Note shape")->GetValue(), 2);
    EXPECT_EQ(RowControl<UIUniversalController>(misc, "Default instrument for new tracks")->GetValue(), 4);
    EXPECT_NE(Row(misc, "Auto-zoom during phrase dragging:"), nullptr);
    EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Treat lowest note as bass if below")), "C3");
    EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Popup help delay")), "Long");
    EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Add 'Quantize' controller:")), "Do not add");
    EXPECT_STREQ(RowControl<UISignatureController>(misc, "Default signature")->NumeratorText(), "4");
    // The standalone's rows: not the plug-in's "Sync to DAW".
    EXPECT_EQ(Row(misc, "Enable 'Sync to DAW' in the Phrase Editor"), nullptr);

    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_miscellaneous_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_miscellaneous_os_y_light"));
    }
}

TEST_F(MiscellaneousPage, ThePluginHasItsOwnRowsAndNotTheStandalones)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Plugin);
    Place(misc, 900, 700);
    EXPECT_EQ(Row(misc, "Auto save composition before quitting"), nullptr);
    EXPECT_EQ(Row(misc, "Open plug-in editor window after loading"), nullptr);
    EXPECT_NE(Row(misc, "Enable 'Sync to DAW' in the Phrase Editor"), nullptr);
}

// The bass threshold menu: a value it does not offer becomes "Never" (-1), which survives a restart; a
// chosen entry posts its value, which the editor stores.
TEST_F(MiscellaneousPage, BassThresholdOutsideTheMenuBecomesNeverAndSurvivesARestart)
{
    {
        std::unique_ptr<TESKEditor> editor = NewEditor();
        editor->Options().lowestBass = 50;
        SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
        Place(misc, 900, 700);
        EXPECT_EQ(editor->Options().lowestBass, -1);
        EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Treat lowest note as bass if below")), "Never");
        editor->StoreEditorPreferences();
    }
    RestartThroughSettingsFile();
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_EQ(editor->Options().lowestBass, -1);

    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    ASSERT_TRUE(Choose(RowControl<UIMenuField>(misc, "Treat lowest note as bass if below"), "A2"));
    Deliver(*editor);
    EXPECT_EQ(editor->Options().lowestBass, 45);
}

// The default signature: 3/4 is stored as 3 × 65536 + 4 and comes back after a restart.
TEST_F(MiscellaneousPage, DefaultSignatureIsStoredAsNumeratorAndDenominator)
{
    {
        std::unique_ptr<TESKEditor> editor = NewEditor();
        SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
        Place(misc, 900, 700);
        auto* signature = RowControl<UISignatureController>(misc, "Default signature");
        ASSERT_NE(signature, nullptr);
        signature->SetSignature(TimeSignature(3, 4), true);
        editor->StoreEditorPreferences();
        EXPECT_EQ(settings().GetInt32("new_defsig", 0), 196612);
    }
    RestartThroughSettingsFile();
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_EQ(editor->Options().newSignatureNumerator, 3);
    EXPECT_EQ(editor->Options().newSignatureDenominator, 4);
}

// A check box posts its value-setter command naming its variable; the editor's handler stores the value.
TEST_F(MiscellaneousPage, CheckBoxesPostTheirCommandAndTheEditorStoresTheValue)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    struct Case
    {
        const char* row;
        uint32_t code;
        int32_t* variable;
    };
    for (const Case c :
         {Case{"Start with empty master track", FourCC("!i32"), &editor->Options().newNoChords},
          Case{"Show popup help", FourCC("Pi32"), &editor->Options().enableHelp},
          Case{"Enable 'Markov Melody Generator'", FourCC("!i32"),
               &editor->Preferences().show_markov_melody}})
    {
        SCOPED_TRACE(c.row);
        auto* box = RowControl<UICheckBox>(misc, c.row);
        ASSERT_NE(box, nullptr);
        const int32_t before = *c.variable;
        Click(box);
        ASSERT_EQ(window.posted.size(), 1u);
        EXPECT_EQ(window.posted[0]->what, c.code);
        Deliver(*editor);
        EXPECT_EQ(*c.variable, before == 0 ? 1 : 0);
    }
}

// Typing a filter shows only the rows whose search text holds it, with their groups; emptying it shows the
// groups as they were.
TEST_F(MiscellaneousPage, TheSearchFieldFiltersRowsByTheirSearchTexts)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    struct Case
    {
        const char* filter;
        std::vector<std::string> shown;
    };
    for (const Case& c : std::vector<Case>{
             {"utf-8", {"Chords", "Use UTF-8 sharp and flat"}},
             {"midi markers",
              {"MIDI Export", "Export chords as midi markers", "MIDI Import",
               "Import midi markers as chords"}},
             {"Conventional notation",
              {"Chords", "Roman numerals for scale degrees Alternative notation Conventional notation"}},
         })
    {
        SCOPED_TRACE(c.filter);
        misc->List()->SetFilterText(c.filter);
        EXPECT_EQ(MiscShownRows(misc), c.shown);
    }
    misc->List()->SetFilterText("");
    EXPECT_EQ(MiscShownRows(misc).size(), size_t(misc->List()->CountItems()));
}

// Closing a group writes its state preference, which the next start reads: the group starts closed.
TEST_F(MiscellaneousPage, GroupStatesSurviveARestart)
{
    {
        std::unique_ptr<TESKEditor> editor = NewEditor();
        SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
        Place(misc, 900, 700);
        misc->List()->SetExpanded(Row(misc, "Chords"), false);
        EXPECT_EQ(editor->Preferences().misc_list_chords_state, 0);
        EXPECT_FALSE(Row(misc, "Sharps/flats usage:")->visible);
        editor->StoreEditorPreferences();
    }
    RestartThroughSettingsFile();
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_EQ(editor->Preferences().misc_list_chords_state, 0);
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    EXPECT_FALSE(Row(misc, "Chords")->expanded);
    EXPECT_FALSE(Row(misc, "Sharps/flats usage:")->visible);
    EXPECT_TRUE(Row(misc, "Note shape")->visible);

    // "Collapse All" closes every group and writes 0; "Expand All" writes 1.
    Click(misc->CollapseAllButton());
    EXPECT_EQ(editor->Preferences().misc_list_editing_state, 0);
    EXPECT_FALSE(Row(misc, "Note shape")->visible);
    Click(misc->ExpandAllButton());
    EXPECT_EQ(editor->Preferences().misc_list_chords_state, 1);
    EXPECT_TRUE(Row(misc, "Sharps/flats usage:")->visible);
}

// The chord naming reads its settings from the application's: a chord row's change reaches them at once.
TEST_F(MiscellaneousPage, ChordRowsReachTheChordNamingAtOnce)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    RowControl<UIUniversalController>(misc, "Sharps/flats usage:")->ChooseValue(2);
    EXPECT_EQ(editor->Options().chordNotation, 2);
    EXPECT_EQ(settings().GetInt32("chord_notation", -9), 2);
    RowControl<UIUniversalController>(misc, "Base octave:")->ChooseValue(-2);
    EXPECT_EQ(settings().GetInt32("base_octave", -9), -2);
    RowControl<UIUniversalController>(misc, "Prefer 7th to 6th chords during chord detection:")
        ->ChooseValue(1);
    EXPECT_EQ(settings().GetInt32("seventh_chord_has_higher_priori", -9), 1);
}

// A note-name row of the Chords group renames the notes every open window shows, at once: a note selector in
// a window's root and one in a layer of it show the new octave (or accidentals), and the window repaints.
TEST_F(MiscellaneousPage, NoteNameRowsRenameTheNotesOfOpenWindowsAtOnce)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 300, 120), "notes", "Notes");
    int middleC = 60;
    int cSharp = 61;
    UIspec notes;
    notes.min = 0;
    notes.max = 127;
    auto* root = new UIElement(VERTICAL, nullptr, 1, 0.5f);
    auto* inRoot = static_cast<UIValueSelector<int>*>(
        note_controls::BuildNoteSelector<int>(middleC, notes, nullptr, false));
    root->AddChild(inRoot);
    window->SetRootElement(root, nullptr, true, false);
    window->RecalculateLayout2(true);
    auto* inLayer = static_cast<UIValueSelector<int>*>(
        note_controls::BuildNoteSelector<int>(cSharp, notes, nullptr, false));
    PPoint at(10, 10);
    window->AddLayer(inLayer, at, 1, 0, 0, true);
    window->RecalculateLayout2(true);
    ASSERT_EQ(inRoot->Label().String(), std::string("C4"));
    ASSERT_EQ(inLayer->Label().String(), std::string("C\u266F4"));

    auto* octave = RowControl<UIUniversalController>(misc, "Base octave:");
    auto* accidentals = RowControl<UIUniversalController>(misc, "Sharps/flats usage:");
    ASSERT_NE(octave, nullptr);
    ASSERT_NE(accidentals, nullptr);
    const struct
    {
        UIUniversalController* row;
        int32_t value;
        const char* middleC;
        const char* cSharp;
    } cases[] = {
        {octave, 0, "C5", "C\u266F5"},      {octave, -2, "C3", "C\u266F3"},
        {accidentals, 2, "C3", "D\u266D3"}, {octave, -1, "C4", "D\u266D4"},
        {accidentals, 0, "C4", "C\u266F4"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.row == octave ? "octave " : "accidentals ") + std::to_string(c.value));
        window->RunFrame();
        platform.TakeRequestedFrame(window->GetNativeWindow());
        c.row->ChooseValue(c.value);
        EXPECT_STREQ(inRoot->Label().String(), c.middleC);
        EXPECT_STREQ(inLayer->Label().String(), c.cSharp);
        EXPECT_EQ(platform.TakeRequestedFrame(window->GetNativeWindow()), PRect(0, 0, 300, 120))
            << "the whole window repaints";
    }
    EXPECT_EQ(editor->Preferences().base_octave, -1);
    window->Quit();
}

// A "New Track" display row reaches the next track made at once, not only after the next preference load.
TEST_F(MiscellaneousPage, NewTrackDisplayRowsReachTheNextTrackAtOnce)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    auto* chordNotes =
        RowControl<UIUniversalController>(misc, "Default chord notes visibility in piano roll");
    auto* shading = RowControl<UIUniversalController>(misc, "Default note shading in piano roll");
    ASSERT_NE(chordNotes, nullptr);
    ASSERT_NE(shading, nullptr);
    chordNotes->ChooseValue(0);
    shading->ChooseValue(1);
    const Track track(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    EXPECT_EQ(track.showChordNotes, 0);
    EXPECT_EQ(track.noteShading, 1);
}

// "Default instrument for new tracks:" gives the next new track its preset at once, and again after a
// restart.
TEST_F(MiscellaneousPage, TheDefaultInstrumentRowChoosesTheNextNewTracksPreset)
{
    const std::string folder = fScratch / "Instruments";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/GeneralMIDI.vqINST")
        << "name=\"Acoustic Piano\"; kind=\"MIDI\"; _program=0; \r\n"
           "name=\"No Patch Change\"; kind=\"MIDI\"; _program=-1; \r\n";
    InstrumentDB instruments(folder.c_str());
    ASSERT_EQ(instruments.LoadListFile(folder.c_str(), (folder + "/GeneralMIDI.vqINST").c_str(), 0), 0);
    const Instrument* noPatchChange = instruments.FindInstrument("GeneralMIDI", "No Patch Change");
    ASSERT_NE(noPatchChange, nullptr);
    const auto firstTrackPreset = [](TESKEditor& editor)
    {
        std::unique_ptr<Song> song(editor.CreateDefaultComposition());
        return song->GetTrack(0)->GetInstrument().record;
    };
    {
        std::unique_ptr<TESKEditor> editor = NewEditor();
        SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
        Place(misc, 900, 700);
        auto* row = RowControl<UIUniversalController>(misc, "Default instrument for new tracks");
        ASSERT_NE(row, nullptr);
        row->ChooseValue(1);
        EXPECT_EQ(firstTrackPreset(*editor),
                  instruments.FindInstrument("GeneralMIDI", "Acoustic Piano")->record);
        row->ChooseValue(2);
        EXPECT_EQ(firstTrackPreset(*editor), noPatchChange->record);
        ASSERT_EQ(editor->StoreEditorPreferences(), 0);
    }
    RestartThroughSettingsFile();
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EXPECT_EQ(firstTrackPreset(*editor), noPatchChange->record);
}

// Values outside what the rows offer: a number is clamped into its range and written back, a choice the row
// does not list shows none and keeps the value, a menu position past its entries marks none.
TEST_F(MiscellaneousPage, ValuesOutsideTheRowsAreClampedOrShownAsNoChoice)
{
    std::unique_ptr<TESKEditor> editor = NewEditor();
    EditorOptionValues& o = editor->Options();
    o.noteHeight = 4;
    o.newDefaultTempo = 999;
    o.newTrackHeight = -5;
    o.noteShape = 77;
    o.helpDelayLevel = 9;
    o.recordAddQuantization = -1;
    editor->Preferences().history_use_memory = 5;
    SettingsListPage* misc = GenerateUISettingsPanel(*editor, SettingsDeliverable::Standalone);
    Place(misc, 900, 700);
    EXPECT_EQ(o.noteHeight, 16);
    EXPECT_EQ(o.newDefaultTempo, 600);
    EXPECT_EQ(o.newTrackHeight, 30);
    UIUniversalController* shape = RowControl<UIUniversalController>(misc, "Note shape");
    EXPECT_EQ(o.noteShape, 77);
    for (int i = 0; i < shape->CountChoices(); ++i)
        EXPECT_FALSE(shape->ChoiceAt(i)->value == shape->GetValue());
    EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Popup help delay")), "");
    EXPECT_STREQ(RowControl<UIMenuField>(misc, "Popup help delay")->Label().String(), "Select");
    EXPECT_EQ(Marked(RowControl<UIMenuField>(misc, "Add 'Quantize' controller:")), "");
    EXPECT_EQ(editor->Preferences().history_use_memory, 5);
}
