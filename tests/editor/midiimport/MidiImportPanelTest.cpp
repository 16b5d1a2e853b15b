// The MIDI import page on the toolkit, in a headless test window: drawn against a golden picture, and driven
// by scripted clicks, choices and typing that must reach the import's settings and records.
#include "editor/midiimport/MidiImportPanel.h"

#include "fileio/MIDITrackImport.h"
#include "fileio/MidiImportSettings.h"
#include "framework/Context.h"
#include "library/DrumMapDB.h"
#include "model/song/Song.h"
#include "tests/fileio/MIDIEventBuilder.h"
#include "tests/fileio/NotationPrograms.h"
#include "tests/fileio/SMFTestSupport.h"
#include "tests/library/InstrumentTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIUniversalController.h"
#include "ui/window/UIWindowBase.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace
{
using midi_event_builder::TrackBytes;

constexpr float kWidth = 1100;
constexpr float kHeight = 520;

// A named lead on channel 2 (program 25), an untitled bass and the drums.
std::string WriteBand(const std::string& path)
{
    TrackBytes lead;
    lead.Meta(0, 3, {'L', 'e', 'a', 'd'});
    lead.events.push_back({0, {0xC1, 25}});
    TrackBytes bass;
    bass.events.push_back({0, {0xC3, 33}});
    TrackBytes drums;
    for (int bar = 0; bar < 4; ++bar)
    {
        const uint32_t at = static_cast<uint32_t>(bar * 1024);
        for (int key : {60, 64, 67})
            lead.Note(at, 1024, key + (bar % 2) * 5, 1);
        bass.Note(at, 512, 36, 3);
        bass.Note(at + 512, 512, 43, 3);
        drums.Note(at, 64, 36, 9);
        drums.Note(at + 512, 64, 38, 9);
    }
    const std::vector<uint8_t> bytes = SMFImage(1, 256, {lead.Build(), bass.Build(), drums.Build()});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

class MidiImportPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        ASSERT_EQ(scales.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        ASSERT_EQ(chords.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        settings = new MidiImportSettings(&editor);
        panel = std::make_unique<MidiImportPanel>(*settings);
        panel->restartAnalysis = [this] { ++restarts; };
        root = panel->CreatePanel();
        window.Adopt(root);
        Layout();
    }
    void TearDown() override
    {
        window.Adopt(nullptr);
        delete root;
        panel.reset();
        editor.ReleaseChildren();
    }
    void Layout()
    {
        root->SetFrame(PRect(0, 0, kWidth, kHeight));
        root->RecalculateLayout(kWidth, kHeight);
    }
    static void Click(UIElement* element)
    {
        const PRect frame = element->GetFrame();
        const PPoint centre((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        element->MouseDown(centre, 1, 1, 0);
        element->MouseUp(centre);
    }
    void Load()
    {
        panel->LoadFile(WriteBand(scratch / "Band.mid").c_str());
        Layout();
    }
    MidiImportContext& Import() { return settings->Import(); }

    ThemeScope theme{"Dark V5"};
    ScaleDB scales;
    ChordDB chords;
    DrumMapDB drumMaps{ShippedData("DrumMaps").c_str()};
    ScratchFolder scratch;
    Context editor{nullptr, "editor"};
    MidiImportSettings* settings = nullptr;
    std::unique_ptr<MidiImportPanel> panel;
    TestWindow window;
    UIElement* root = nullptr;
    int restarts = 0;
};

TEST_F(MidiImportPanelTest, DrawsTheLoadedFile)
{
    Load();
    ASSERT_FALSE(Import().candidateScales.empty()) << "the scale list shows what the analysis found";
    // The scratch folder's name changes from run to run; the picture shows a fixed one.
    panel->FileNameField()->SetText("/music/Band.mid");
    Layout();
    PDrawSurface canvas = WindowCanvas(static_cast<int>(kWidth), static_cast<int>(kHeight));
    UIWindowBase::DrawDetached(root, PRect(0, 0, kWidth, kHeight), &canvas);
    EXPECT_TRUE(MatchesGolden(canvas, "midi_import_panel"));
}

TEST_F(MidiImportPanelTest, ImportButtonsWaitForRecordsAndResetKeepsThePath)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(panel->ImportButton(i)->IsEnabled()) << i;
    EXPECT_EQ(panel->FileInfoLabel()->GetText().View(), "File: not loaded");
    Load();
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(panel->ImportButton(i)->IsEnabled()) << i;
    EXPECT_NE(panel->FileInfoLabel()->GetText().View(), "File: not loaded");
    ASSERT_EQ(settings->Recents().size(), 1u);
    EXPECT_EQ(settings->Recents()[0].info2.View(), "3 tracks");
    const std::string path = Import().midipath.String();
    EXPECT_EQ(panel->LastFolder().View(), scratch.Path());

    Click(panel->ResetButton());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(panel->ImportButton(i)->IsEnabled()) << i;
    EXPECT_STREQ(panel->FileNameField()->GetText(), "");
    EXPECT_EQ(panel->FileInfoLabel()->GetText().View(), "File: not loaded");
    EXPECT_EQ(panel->AnalyseBox(0), nullptr) << "the table holds only \"No tracks found\"";
    EXPECT_EQ(Import().midipath.View(), path);
}

// A waltz lilypond wrote, opened from the page: its tracks fill the table, the scale list offers what the
// analysis found, and the recent files count its tracks.
TEST_F(MidiImportPanelTest, AFileFromLilypondFillsThePage)
{
    std::string why;
    const std::string path = notation_programs::Generate("lilypond", "Waltz.ly", scratch, &why);
    if (path.empty()) GTEST_SKIP() << why;
    panel->LoadFile(path.c_str());
    Layout();
    const size_t records = Import().data.records.size();
    ASSERT_GT(records, 0u);
    ASSERT_NE(panel->ImportBox(static_cast<int>(records) - 1), nullptr);
    EXPECT_EQ(panel->ImportBox(static_cast<int>(records)), nullptr);
    EXPECT_TRUE(panel->ImportButton(0)->IsEnabled());
    ASSERT_GT(panel->Scale()->CountChoices(), 0);
    EXPECT_NE(panel->Scale()->ChoiceAt(0)->label.View(), "<open MIDI file first>");
    EXPECT_NE(panel->ChordsLine()->GetText().View(), "-");
    ASSERT_EQ(settings->Recents().size(), 1u);
    EXPECT_EQ(settings->Recents()[0].info.View(), "Waltz.midi");
    EXPECT_EQ(settings->Recents()[0].info2.View(),
              std::to_string(records) + (records >= 2 ? " tracks" : " track"));
}

TEST_F(MidiImportPanelTest, EnterInTheFileNameFieldLoadsTypingAloneDoesNot)
{
    const std::string path = WriteBand(scratch / "Typed.mid");
    UITextControl* field = panel->FileNameField();
    Click(field);
    window.EditChange(path.c_str());
    EXPECT_TRUE(Import().data.records.empty()) << "typing alone loads nothing";
    window.EndEdit(false);
    EXPECT_TRUE(Import().data.records.empty()) << "an edit given up loads nothing";
    Click(field);
    window.EditChange(path.c_str());
    window.EndEdit(true);
    EXPECT_EQ(Import().data.records.size(), 3u);
    EXPECT_EQ(Import().midipath.View(), path);

    // A file that cannot be read shows the reader's text in the errors box, and which path and why.
    std::vector<std::string> errors;
    panel->showError = [&](const char* title, const char* text)
    { errors.push_back(std::string(title) + ": " + text); };
    panel->LoadFile((scratch / "missing.mid").c_str());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "MIDI import errors: The requested MIDI file could not be opened.\n\"" +
                             (scratch / "missing.mid") + "\" could not be opened");
    errors.clear();
    ASSERT_EQ(::mkdir((scratch / "folder.mid").c_str(), 0700), 0);
    panel->LoadFile((scratch / "folder.mid").c_str());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "MIDI import errors: The requested MIDI file could not be opened.\n\"" +
                             (scratch / "folder.mid") + "\" is not a regular file");
    EXPECT_FALSE(panel->ImportButton(0)->IsEnabled());
}

// A file longer than an import holds loads with a notice that says what is left out; a file that fits
// loads without one.
TEST_F(MidiImportPanelTest, AFileTooLongForTheImportIsToldOnLoading)
{
    std::vector<std::string> notices;
    panel->showWarning = [&](const char* title, const char* text)
    { notices.push_back(std::string(title) + ": " + text); };
    Load();
    EXPECT_TRUE(notices.empty());

    // At a division of 1 a file tick is a quarter note: 2,000 bars of 4/4 end at tick 8,000.
    TrackBytes melody;
    melody.Note(0, 1, 60);
    melody.Note(8000, 1, 62);
    const std::vector<uint8_t> bytes = SMFImage(1, 1, {melody.Build()});
    const std::string path = scratch / "Long.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    panel->LoadFile(path.c_str());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              "MIDI import: The file is longer than 2000 bars of 4/4: only its first 8000 quarter "
              "notes are imported, 1 note after them is left out!");
    EXPECT_TRUE(panel->ImportButton(0)->IsEnabled()) << "what fits is still imported";

    // After 100 quarters of silence: Trim Silence moves the limit with the first beat, and the notice tells
    // the new count.
    TrackBytes late;
    late.Note(100, 1, 60);
    late.Note(8000, 1, 62);
    late.Note(8150, 1, 64);
    const std::vector<uint8_t> lateBytes = SMFImage(1, 1, {late.Build()});
    const std::string latePath = scratch / "Late.mid";
    std::ofstream(latePath, std::ios::binary)
        .write(reinterpret_cast<const char*>(lateBytes.data()),
               static_cast<std::streamsize>(lateBytes.size()));
    panel->LoadFile(latePath.c_str());
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_NE(notices[1].find(", 2 notes after them are left out!"), std::string::npos) << notices[1];
    ASSERT_TRUE(panel->TrimSilence()->IsEnabled());
    panel->TrimSilence()->ChooseValue(1);
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_NE(notices[2].find(", 1 note after them is left out!"), std::string::npos) << notices[2];
    panel->TrimSilence()->ChooseValue(0);
    EXPECT_EQ(notices.size(), 4u);

    panel->Reset();
    EXPECT_EQ(Import().lengthNotice.View(), "");
}

TEST_F(MidiImportPanelTest, ClicksOnATrackRowChangeItsRecord)
{
    Load();
    MIDITrackInfo& lead = *Import().data.records[0];
    ASSERT_NE(panel->ImportBox(0), nullptr);
    EXPECT_TRUE(panel->AnalyseBox(0)->IsEnabled());

    Click(panel->ImportBox(0));
    EXPECT_EQ(lead.import, 0);
    EXPECT_FALSE(panel->AnalyseBox(0)->IsEnabled()) << "ANALYSE follows IMPORT";
    EXPECT_FALSE(panel->ConvertButton(0)->IsEnabled()) << "CONVERT follows IMPORT";
    EXPECT_EQ(restarts, 1) << "the analysis runs again";
    Click(panel->ImportBox(0));
    EXPECT_EQ(lead.import, 1);
    EXPECT_TRUE(panel->ConvertButton(0)->IsEnabled());

    const int analyse = lead.analyse;
    Click(panel->AnalyseBox(0));
    EXPECT_NE(lead.analyse, analyse);
    EXPECT_EQ(restarts, 3);

    const char* labels[] = {"No", "Chord+", "Scale+"};
    for (int click = 1; click <= 3; ++click)
    {
        const int before = lead.convert;
        Click(panel->ConvertButton(0));
        EXPECT_EQ(lead.convert, (before + 1) % 3) << click;
        EXPECT_EQ(panel->ConvertButton(0)->Label().View(), labels[lead.convert]) << click;
    }
}

TEST_F(MidiImportPanelTest, OptionControlsWriteThePersistedSettings)
{
    panel->Channel10()->ChooseValue(2);
    EXPECT_EQ(Import().channel10Option, 2);
    panel->Instruments()->ChooseValue(2);
    EXPECT_EQ(Import().useInstrument, 2);
    EXPECT_FALSE(panel->SoundFonts()->IsEnabled()) << "only \"Use GM SoundFont:\" offers the fonts";
    panel->Instruments()->ChooseValue(3);
    EXPECT_TRUE(panel->SoundFonts()->IsEnabled());

    EXPECT_TRUE(panel->PhraseLength()->IsEnabled());
    Click(panel->AutoDetectPhrases()->FindIf([](UIElement* e)
                                             { return dynamic_cast<UIButton*>(e) != nullptr; }));
    EXPECT_EQ(Import().autoDetectPhrases, 0);
    EXPECT_FALSE(panel->PhraseLength()->IsEnabled()) << "the phrase length goes with the detection";

    // The settings are the context's: a new context under the same editor starts from them.
    settings->SaveState(nullptr);
    window.Adopt(nullptr);
    delete root;
    root = nullptr;
    panel.reset();
    editor.ReleaseChildren();
    auto* again = new MidiImportSettings(&editor);
    EXPECT_EQ(again->Import().channel10Option, 2);
    EXPECT_EQ(again->Import().useInstrument, 3);
    EXPECT_EQ(again->Import().autoDetectPhrases, 0);
    settings = again;
    panel = std::make_unique<MidiImportPanel>(*settings);
    root = panel->CreatePanel();
    window.Adopt(root);
}

TEST_F(MidiImportPanelTest, TheChordOptionsMenuShowsAndSetsTheDetectionOptions)
{
    Load();
    int32_t& options = Import().settings.chordDetectionOptions;
    options = 13;
    std::vector<std::string> marked;
    int pick = -1;
    window.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        marked.clear();
        UIMenuItem* chosen = nullptr;
        int entry = 0;
        for (int i = 0; i < popUp->CountItems(); ++i)
        {
            UIMenuItem* item = popUp->ItemAt(i);
            if (item->IsSeparator()) continue;
            if (item->IsMarked()) marked.emplace_back(item->Label().String());
            if (entry++ == pick) chosen = item;
        }
        return chosen;
    };
    const auto choose = [&](int item)
    {
        pick = item;
        Click(panel->ChordOptions());
    };
    choose(6); // "Ignore most negligible notes"
    EXPECT_EQ(marked, (std::vector<std::string>{"Allow smaller than bar sections", "Allow 5th chords",
                                                "Ignore a few negligible notes"}));
    EXPECT_EQ(options, 15);
    choose(6);
    EXPECT_EQ(options, 15) << "choosing the marked level again changes nothing";
    choose(1);
    EXPECT_EQ(options, 7) << "\"Allow 5th chords\" off";
}

TEST_F(MidiImportPanelTest, TheImportButtonsConvert)
{
    Load();
    std::vector<std::unique_ptr<Song>> merged;
    panel->merge = [&](std::unique_ptr<Song> song) { merged.push_back(std::move(song)); };
    std::vector<std::string> feedback;
    panel->showFeedback = [&](const char* text) { feedback.emplace_back(text); };
    int32_t handed = 0;
    Import().handOff = [&](std::unique_ptr<Song> song)
    {
        ++handed;
        EXPECT_EQ(song->tracks.CountItems(), 3);
        return 1;
    };
    Click(panel->ImportButton(0));
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(feedback.back(), "Importing MIDI into new composition...");
    Song current;
    Import().current = &current;
    Click(panel->ImportButton(1));
    EXPECT_EQ(feedback.back(), "Importing MIDI into current composition...");
    EXPECT_EQ(current.tracks.CountItems(), 3);
    Click(panel->ImportButton(2));
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]->tracks.CountItems(), 3);
}

// A file of many tracks scrolls its track table instead of growing the page, and a rebuild keeps where the
// table was scrolled to.
TEST_F(MidiImportPanelTest, AFileOfManyTracksScrollsItsTable)
{
    std::vector<std::vector<uint8_t>> chunks;
    for (int t = 0; t < 20; ++t)
    {
        TrackBytes track;
        track.Note(0, 256, 48 + t, t % 8);
        chunks.push_back(track.Build());
    }
    const std::vector<uint8_t> bytes = SMFImage(1, 256, chunks);
    const std::string path = scratch / "Many.mid";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    panel->LoadFile(path.c_str());
    Layout();
    UIElement* scroller = root->FindChild(MidiImportPanel::kTableName);
    ASSERT_NE(scroller, nullptr);
    EXPECT_LE(scroller->GetFrame().Height(), 240.0f);
    EXPECT_GT(panel->Table()->GetFrame().Height(), scroller->GetFrame().Height()) << "the rows go on below";
    EXPECT_LE(panel->ImportButton(0)->GetFrame().bottom, kHeight) << "the import buttons stay on the page";

    panel->Table()->MakeDataPosition()->scroll = PPoint(0, 100);
    panel->UpdatePanel();
    Layout();
    ASSERT_NE(panel->Table()->DataPosition(), nullptr);
    EXPECT_EQ(panel->Table()->DataPosition()->scroll.y, 100.0f);
}
} // namespace
