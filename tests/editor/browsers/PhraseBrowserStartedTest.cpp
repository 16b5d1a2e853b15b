// The phrase browser in the started editor: built by the window build over the shipped phrase library, and a
// phrase dragged out of its list lands on the composition's track where it is dropped.
#include "editor/DragSources.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/browsers/UIScaleDB.h"
#include "editor/browsers/UITrackTemplateDB.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
class PhraseBrowserStarted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        application.LoadSettings(application.DefaultSettingsPath().String());
        application.Settings().SetInt32("updchkint", 0);
        // Neither a first start nor the first after an update: their notices would lie over the pictures.
        application.Settings().SetInt32("firsttimeV2", 0);
        application.Settings().SetString("lastver", "6.2.0");
        PFontManager::Get()->LoadEmbeddedFonts();
        UIColorManager::Acquire(&application.Settings());
        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        RegisterSongEditorPanel(*editor, nullptr);
        RegisterLibraryBrowsers(*editor);
        editor->RunStartupJob(nullptr);
        editor->JoinCustomLoaders();
        window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
        ASSERT_NE(window, nullptr);
        Drain();
        Context* bus = editor->GetBusContext();
        ASSERT_NE(bus, nullptr);
        songEditor = dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor"));
        ASSERT_NE(songEditor, nullptr);
        browser = dynamic_cast<UIPhraseDB*>(bus->FindChild("UIPhraseDB"));
        ASSERT_NE(browser, nullptr);
        Frames();
    }
    void TearDown() override
    {
        if (editor != nullptr && window != nullptr) Drain();
        ShutDownEditor(editor);
        UIColorManager::Release(&application.Settings());
        Platform::SetCurrent(nullptr);
    }
    void Drain()
    {
        for (int round = 0; round < 4; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            ASSERT_TRUE(done.WaitFor(10'000'000));
            if (round >= 1 && window->CountQueued() == 0) return;
        }
    }
    void Frames()
    {
        platform.RunMainThreadJobs();
        window->RunFrame();
        platform.RunFrames();
    }
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(10'000'000));
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{"", false};
    TESKEditor* editor = nullptr;
    UIKitWindow* window = nullptr;
    SongEditorContext* songEditor = nullptr;
    UIPhraseDB* browser = nullptr;
};
} // namespace

TEST_F(PhraseBrowserStarted, DraggedPhraseLandsOnTheTrackWhereItIsDropped)
{
    ASSERT_EQ(browser->Library(), GetPhraseDB());
    ASSERT_NE(browser->CurrentPhrase(), nullptr);
    EXPECT_EQ(browser->CurrentPhrase()->name, "Chord Generator") << "selected at the start";

    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    PMessage drag;
    OnWindow(
        [&]
        {
            // The row as the list drags it: the browser fills the message.
            browser->ListModel()->SelectRecord(record, true);
            UIList* list = browser->ListModel()->List();
            UIListItem* row = browser->ListModel()->RowOfRecord(record);
            ASSERT_NE(row, nullptr);
            ASSERT_TRUE(list->dragImageBuilder);
            TList<UIListItem*> rows;
            rows.AddItem(row);
            PDrawSurface image;
            bool owns = false;
            PPoint hot(0, 0);
            list->dragImageBuilder(list, &rows, &drag, &image, &owns, &hot, PPoint(0, 0));
        });
    ASSERT_EQ(drag.what, drag_code::kPhrase);
    ASSERT_EQ(drag.GetPointer("record"), static_cast<void*>(record));

    SongView* view = songEditor->GetSongView();
    ASSERT_NE(view, nullptr);
    Track* track = editor->GetSong()->GetTrack(0);
    ASSERT_NE(track, nullptr);
    const int before = track->phrases.CountItems();
    PPoint where(0, 0);
    OnWindow(
        [&]
        {
            for (const segmentinfo& band : view->segments)
                if (band.kind == segment_kind::SEG_TRACK && band.track == track)
                {
                    const float x =
                        static_cast<float>(band.x + 6 + view->TicksToPixels(1024 + 40 - band.start)) + 1;
                    const float y = static_cast<float>(band.y) + static_cast<float>(band.height) / 2;
                    where = view->ToWindowPoint(PPoint{x, y});
                }
        });
    ASSERT_GT(where.x, 0);
    drag.AddPoint("drop_point", where);
    window->OnFilesDropped(drag);
    Drain();
    Frames();
    ASSERT_EQ(track->phrases.CountItems(), before + 1);
    const PhraseInstance* dropped = track->phrases.ItemAt(track->phrases.CountItems() - 1);
    EXPECT_EQ(std::string(dropped->definition.name.String()), "Root Quarters");
    EXPECT_EQ(dropped->start, 1024) << "snapped to the beat grid";
    EXPECT_EQ(DraggedPhrases().CountWaiting(), 0) << "the dragged copy went with the drop";
}

// One-click preview through the selected track: a selection plays the phrase on the track's instrument; the
// left click on the button turns it on, another button's click opens the options and leaves it as it was.
TEST_F(PhraseBrowserStarted, OneClickPreviewPlaysSelectionThroughTrack)
{
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    UIButton* button = dynamic_cast<UIButton*>(browser->HeaderRow()->FindChild("one_click_preview_button"));
    ASSERT_NE(button, nullptr);
    bool played = false;
    OnWindow(
        [&]
        {
            button->SetState(1);
            browser->OnOneClickPreviewButton(button);
            browser->SetPreviewSource(1);
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            selection.AddBool("selected", true);
            selection.AddBool("invoked", false);
            browser->MessageReceived(&selection);
            played = browser->PlayPreviewThroughTrack();
        });
    EXPECT_TRUE(browser->OneClickPreview());
    EXPECT_TRUE(played);
    EXPECT_EQ(browser->PreviewPhrase().definition.name, "Root Quarters");
}

// The rhythm browser is built with the window too, over the shipped rhythms; its one-click preview plays on
// the rhythm preview instrument.
TEST_F(PhraseBrowserStarted, RhythmBrowserPreviewsOnItsInstrument)
{
    auto* rhythms = dynamic_cast<UIRhythmDB*>(editor->GetBusContext()->FindChild("UIRhythmDB"));
    ASSERT_NE(rhythms, nullptr);
    ASSERT_GT(rhythms->Library()->CountRecords(), 0);
    EXPECT_GT(rhythms->ListModel()->Records().VisibleRecords().CountItems(), 0) << "samples and custom shown";
    DatabaseRecord* record = rhythms->Library()->GetRecord(0);
    bool played = false;
    OnWindow(
        [&]
        {
            auto* button =
                dynamic_cast<UIButton*>(rhythms->HeaderRow()->FindChild("one_click_preview_button"));
            ASSERT_NE(button, nullptr);
            button->SetState(1);
            rhythms->OnOneClickPreviewButton(button);
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            selection.AddBool("selected", true);
            selection.AddBool("invoked", false);
            rhythms->MessageReceived(&selection);
            played = rhythms->PlayPreviewThroughTrack();
        });
    EXPECT_EQ(rhythms->PreviewSource(), 0);
    EXPECT_TRUE(played) << "the rhythm preview instrument's track";
}

// The scale browser is built with the window over the shipped scales; its one-click preview starts a
// renderer on the playback hub, and the next one ends it first.
TEST_F(PhraseBrowserStarted, ScaleBrowserPreviewsTheSelectedScale)
{
    auto* scales = dynamic_cast<UIScaleDB*>(editor->GetBusContext()->FindChild("UIScaleDB"));
    ASSERT_NE(scales, nullptr);
    DatabaseRecord* major = scales->Library()->FindRecord("Major");
    ASSERT_NE(major, nullptr);
    bool first = false;
    bool second = false;
    OnWindow(
        [&]
        {
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", major);
            scales->MessageReceived(&selection);
            first = scales->PlayScalePreview();
            second = scales->PlayScalePreview();
        });
    EXPECT_NE(scales->CurrentScale(), nullptr);
    EXPECT_TRUE(first);
    EXPECT_TRUE(second);
}

// The chord browser is built with the window over the shipped chords; its one-click preview plays on the
// chord preview instrument, or on the first track when the selected track's is chosen.
TEST_F(PhraseBrowserStarted, ChordBrowserPreviewsTheSelectedChord)
{
    auto* chords = dynamic_cast<UIChordDB*>(editor->GetBusContext()->FindChild("UIChordDB"));
    ASSERT_NE(chords, nullptr);
    DatabaseRecord* major = chords->Library()->FindRecord("Major");
    ASSERT_NE(major, nullptr);
    bool onPreview = false;
    bool onTrack = false;
    OnWindow(
        [&]
        {
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", major);
            chords->MessageReceived(&selection);
            onPreview = chords->PlayChordPreview();
            chords->SetPreviewSource(1);
            onTrack = chords->PlayChordPreview();
        });
    EXPECT_TRUE(onPreview);
    EXPECT_TRUE(onTrack);
}

// The track-template browser lists the shipped templates; a dragged row is a 'DRtt' with its record, and its
// properties editor offers the removal alone.
TEST_F(PhraseBrowserStarted, TrackTemplateBrowserDragsTemplates)
{
    auto* templates =
        dynamic_cast<UITrackTemplateDB*>(editor->GetBusContext()->FindChild("UITrackTemplateDB"));
    ASSERT_NE(templates, nullptr);
    if (templates->Library()->CountRecords() == 0) GTEST_SKIP() << "no templates ship";
    DatabaseRecord* record = templates->Library()->GetRecord(0);
    PMessage drag;
    templates->FillDragMessage(record, &drag, false);
    EXPECT_EQ(drag.what, FourCC("DRtt"));
    EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(record));
    EXPECT_EQ(drag.CountEntries(), 1);
    OnWindow(
        [&]
        {
            for (DatabaseRecord* each : templates->Library()->Records())
                each->SetFlag(record_flag::kSelected, each == record);
            std::unique_ptr<UIElement> properties(templates->PreparePhraseProperties());
            EXPECT_NE(properties->FindChild("Remove"), nullptr);
            EXPECT_EQ(properties->FindChild("UITagList"), nullptr);
        });
}

// The progression browser is built with the window over the shipped progressions: a progression command given
// none takes its first listed one; with one-click replace on a selection is published with state 1; the
// preview strip holds the progression's notes, and the preview plays with and without voice leading.
TEST_F(PhraseBrowserStarted, ProgressionBrowserPublishesPreviewsAndNamesItsFirst)
{
    auto* progressions =
        dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(progressions, nullptr);
    ASSERT_GT(progressions->ListModel()->Records().VisibleRecords().CountItems(), 0);
    EXPECT_EQ(editor->VisibleProgression(), progressions->FirstVisibleProgression());
    EXPECT_NE(editor->VisibleProgression(), nullptr);
    EXPECT_TRUE(progressions->VoiceLeading()) << "on at the start";
    EXPECT_EQ(progressions->KindMask(), 7);

    DatabaseRecord* record = nullptr;
    for (DatabaseRecord* each : progressions->ListModel()->Records().VisibleRecords())
        if (ChordProgressionDB::GetProgression(each) != nullptr &&
            ChordProgressionDB::GetProgression(each)->CountChords() >= 3)
        {
            record = each;
            break;
        }
    ASSERT_NE(record, nullptr);
    RecordingContext listener(nullptr, "progression listener");
    listener.Subscribe("UIProgressionDB:ProgressionSelected");
    bool voiced = false;
    bool plain = false;
    size_t voicedNotes = 0;
    OnWindow(
        [&]
        {
            auto* link =
                dynamic_cast<UIButton*>(progressions->HeaderRow()->FindChild("link_progression_button"));
            ASSERT_NE(link, nullptr);
            link->SetState(1);
            progressions->OnOneClickReplaceButton(link);
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            progressions->MessageReceived(&selection);
            voiced = progressions->PlayProgressionPreview();
            voicedNotes = static_cast<size_t>(progressions->PreviewPhrase().rendered_notes.CountEvents());
            progressions->SetVoiceLeading(false);
            plain = progressions->PlayProgressionPreview();
        });
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetInt32("state"), 1);
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"),
              static_cast<void*>(ChordProgressionDB::GetProgression(record)));
    const int chords = ChordProgressionDB::GetProgression(record)->CountChords();
    EXPECT_EQ(progressions->PreviewPhrase().length, UIProgressionDB::kChordTicks * chords);
    EXPECT_GT(voicedNotes, 0u);
    EXPECT_TRUE(voiced);
    EXPECT_TRUE(plain);

    // Two MIDI files dropped on the list: one conversion request with both, in order.
    std::vector<PMessage> sent;
    progressions->sendToInspector = [&](PMessage* message) { sent.push_back(*message); };
    UIList* list = progressions->ListModel()->List();
    ASSERT_TRUE(list->onDrop);
    PMessage files(drag_code::kFiles);
    files.AddString("file", "/tmp/one.mid");
    files.AddString("file", "/tmp/two.mid");
    list->onDrop(list, &files, nullptr);
    PMessage empty(drag_code::kFiles);
    list->onDrop(list, &empty, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, FourCC("MFCp"));
    EXPECT_STREQ(sent[0].GetString("file", 0), "/tmp/one.mid");
    EXPECT_STREQ(sent[0].GetString("file", 1), "/tmp/two.mid");
    progressions->sendToInspector = nullptr;
}

// The browsers are docked at the right of the Composition page in a tab group, the phrase browser first; a
// search typed there filters its list, and the page draws them (a picture of the started window).
TEST_F(PhraseBrowserStarted, BrowsersAreDockedBesideTheSongView)
{
    // The page docks them on request: the program's Composition page does not yet (see the song editor).
    OnWindow(
        [&]
        {
            songEditor->AddDockedBrowsers(songEditor->CreatePanel());
            window->RecalculateLayout2(true);
        });
    UITabGroup* tabs = songEditor->BrowserTabs();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> labels;
    for (int i = 0; i < tabs->CountTabs(); ++i)
        labels.emplace_back(tabs->TabAt(i)->name.View());
    EXPECT_EQ(labels, (std::vector<std::string>{"Phr", "Rhy", "Scl", "Chd", "Prg", "Trk"}));
    EXPECT_EQ(browser->Panel()->Window(), static_cast<UIElementWindow*>(window));
    // Every header button fits the area's default width.
    UIElement* options = browser->HeaderRow()->FindChild("view_options");
    ASSERT_NE(options, nullptr);
    EXPECT_LE(options->GetFrame().right, songEditor->BrowsersArea()->GetFrame().right);
    OnWindow(
        [&]
        {
            browser->SetShowSearch(true);
            browser->ApplySearchText("Root");
        });
    EXPECT_EQ(browser->ListModel()->Records().SearchText(), "Root") << "the docked list has its window";
    for (const DatabaseRecord* record : browser->ListModel()->Records().VisibleRecords())
        EXPECT_NE(std::string(record->name.View()).find("Root"), std::string::npos) << record->name.View();
    OnWindow([&] { songEditor->SetBrowsersConfig(0); });
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden());
    OnWindow([&] { songEditor->ShowBrowserTab(3); });
    EXPECT_FALSE(songEditor->BrowsersArea()->IsHidden());
    EXPECT_EQ(tabs->GetSelectedTab(), 3);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    OnWindow([&] { tabs->SelectTab(0, true); });
    Drain();
    Frames();
    PDrawSurface* surface = platform.GetWindowSurface(window->GetNativeWindow());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(MatchesGolden(*surface, "composition_with_browsers"));
#endif
}
