// The phrase browser in the started editor: built by the window build over the shipped phrase library, and a
// phrase dragged out of its list lands on the composition's track where it is dropped.
#include "StartedEditorFixture.h"

#include "editor/DragSources.h"
#include "editor/EditorFileCommands.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/browsers/LibraryBrowser.h"
#include "editor/browsers/UIChordDB.h"
#include "editor/browsers/UIInstrumentDB.h"
#include "editor/browsers/UIPhraseDB.h"
#include "editor/browsers/UIProgressionDB.h"
#include "editor/browsers/UIScaleDB.h"
#include "editor/browsers/UITrackTemplateDB.h"
#include "editor/chords/ChordDragImages.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/phraseeditor/PhraseThumbnails.h"
#include "editor/songview/BrowsersToolbarButton.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PFontManager.h"
#include "framework/PLock.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RecordingContext.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/ChordProgressionDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIList.h"
#include "ui/toolkit/UITabGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/DatabaseUI.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Fixture for the tests of this suite. The editor, songEditor, window and platform they use, along
// with OnWindow, Drain and Frames, come from the base fixture. It adds just the lookup of the
// phrase browser, which exists once the base has started the editor. The tests act on the
// interface inside OnWindow and call Drain after posting a message, so that its effect is there
// before they check it.
class PhraseBrowserStarted : public StartedEditor
{
protected:
    void SetUp() override
    {
        StartedEditor::SetUp();
        // An ASSERT that fails in the base SetUp leaves that function alone, not this one. Without
        // this check the lookup below would run on an editor that never started.
        if (HasFatalFailure()) return;
        // dynamic_cast gives null for a null argument as well as for an object of another type, so
        // the one ASSERT below covers both a missing child and a wrong one.
        browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild("UIPhraseDB"));
        ASSERT_NE(browser, nullptr);
        Frames();
    }

    // Found in the editor's bus context and not made here, so the fixture has nothing to release.
    UIPhraseDB* browser = nullptr;
};
} // namespace

// Runs both ends of a drag without moving a mouse: the list's own builder fills the drag message,
// and the same message, with a drop point added, is then handed to the window as a drop.
TEST_F(PhraseBrowserStarted, DraggedPhraseLandsOnTheTrackWhereItIsDropped)
{
    // The record below is looked up in GetPhraseDB() but selected in the browser's list, so both
    // have to be the same library, or the record would have no row there.
    ASSERT_EQ(browser->Library(), GetPhraseDB());
    ASSERT_NE(browser->CurrentPhrase(), nullptr);
    EXPECT_EQ(browser->CurrentPhrase()->name, "Chord Generator") << "selected at the start";

    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    // Copies other drags of this process left waiting (a drag given up keeps its copy until the next one).
    const int32_t waitingBefore = DraggedPhrases().CountWaiting();
    // Declared outside the lambda because it is used three times: filled by the list, checked
    // here, then dropped on the window.
    PMessage drag;
    // An ASSERT inside the lambda leaves the lambda and not the test. If one fails there, the
    // message stays unfilled and the check of its code after the lambda ends the test.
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
            // What matters here is the message that the builder fills. The image and the hot spot
            // come out of the same call and are checked by the thumbnail and picture tests further
            // down.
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
                    // The target is tick 1064, which is 40 past the beat at 1024, so a drop that
                    // did not snap would show in the start checked below. The band's own start is
                    // taken off because its pixels count from the first tick it shows.
                    const float x =
                        static_cast<float>(band.x + 6 + view->TicksToPixels(1024 + 40 - band.start)) + 1;
                    // Half the band's height down, which keeps the point clear of the bands above
                    // and below.
                    const float y = static_cast<float>(band.y) + static_cast<float>(band.height) / 2;
                    where = view->ToWindowPoint(PPoint{x, y});
                }
        });
    // The point starts as 0, 0 and changes only when a band of the track is found, so a positive x
    // also proves that the loop found one.
    ASSERT_GT(where.x, 0);
    // The point was converted by ToWindowPoint because the window receives the drop, not the song
    // view. It has to be in the message before the message is handed over.
    drag.AddPoint("drop_point", where);
    // A drag from a list comes in through this call as well: the message still carries the code
    // kPhrase that the browser gave it.
    window->OnFilesDropped(drag);
    Drain();
    Frames();
    ASSERT_EQ(track->phrases.CountItems(), before + 1);
    // Reads the last phrase of the track, so the check relies on the dropped phrase coming after
    // those that were already there.
    const PhraseInstance* dropped = track->phrases.ItemAt(track->phrases.CountItems() - 1);
    EXPECT_EQ(std::string(dropped->definition.name.String()), "Root Quarters");
    EXPECT_EQ(dropped->start, 1024) << "snapped to the beat grid";
    EXPECT_EQ(DraggedPhrases().CountWaiting(), waitingBefore) << "the dragged copy went with the drop";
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
            // The state is set before the handler is called, as a real click would leave it,
            // because the handler is given the button and takes the switch from it.
            button->SetState(1);
            browser->OnOneClickPreviewButton(button);
            // Source 1 is the selected track. Source 0, which the rhythm browser reports further
            // down, is the browser's own preview instrument.
            browser->SetPreviewSource(1);
            // The message a list sends for a chosen row, built by hand and given straight to the
            // browser, so the test needs no click on a row.
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            selection.AddBool("selected", true);
            selection.AddBool("invoked", false);
            browser->MessageReceived(&selection);
            // Called directly because MessageReceived gives no result that would tell whether
            // something was played.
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
    // Also the condition for GetRecord(0) below, which needs at least one record.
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
            // The call has the same name as in the phrase browser, but the track it plays through
            // depends on the preview source, which this test leaves as it was.
            played = rhythms->PlayPreviewThroughTrack();
        });
    // Nothing in this test sets the source, so 0 is what the rhythm browser starts with.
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
            // The selection has to come first, since PlayScalePreview takes no scale and plays the
            // one the browser holds as current.
            scales->MessageReceived(&selection);
            first = scales->PlayScalePreview();
            // Called while the first preview is still registered. A true result shows that the
            // running one is replaced, unlike the Preview button of the properties editors, where
            // a second click stops the sound and returns false.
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
            // Taken before any source is set, so this call plays with the one the browser starts
            // with. The next call differs from it in the source alone.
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
    // GetRecord(0) needs a record. GTEST_SKIP leaves the test here and reports it as skipped, so
    // an installation without templates does not count as a failure.
    if (templates->Library()->CountRecords() == 0) GTEST_SKIP() << "no templates ship";
    DatabaseRecord* record = templates->Library()->GetRecord(0);
    PMessage drag;
    templates->FillDragMessage(record, &drag, false);
    EXPECT_EQ(drag.what, FourCC("DRtt"));
    EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(record));
    // One entry means that the record pointer is all the message carries; whoever takes the drop
    // has to get the template from the record.
    EXPECT_EQ(drag.CountEntries(), 1);
    OnWindow(
        [&]
        {
            // The properties editor takes no record and works from the selected flags. Each
            // record's flag is therefore written, which sets it on one and clears it on the
            // others.
            for (DatabaseRecord* each : templates->Library()->Records())
                each->SetFlag(record_flag::kSelected, each == record);
            // The caller owns the element it gets back. The unique_ptr deletes it at the end of
            // the lambda, still inside the window's turn.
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
    // Compares the pointers, so the command's default and the first listed progression are the
    // same object. The null check that follows is needed because two nulls would be equal too.
    EXPECT_EQ(editor->PageHooks().VisibleProgression(), progressions->FirstVisibleProgression());
    EXPECT_NE(editor->PageHooks().VisibleProgression(), nullptr);
    EXPECT_TRUE(progressions->VoiceLeading()) << "on at the start";
    // 7 is binary 111, so the three lowest bits of the mask are all set at the start.
    EXPECT_EQ(progressions->KindMask(), 7);

    DatabaseRecord* record = nullptr;
    // Takes the first listed record with three or more chords. The null test stands first so that
    // CountChords is not called for a record without a progression.
    for (DatabaseRecord* each : progressions->ListModel()->Records().VisibleRecords())
        if (ChordProgressionDB::GetProgression(each) != nullptr &&
            ChordProgressionDB::GetProgression(each)->CountChords() >= 3)
        {
            record = each;
            break;
        }
    ASSERT_NE(record, nullptr);
    RecordingContext listener(nullptr, "progression listener");
    // Subscribed before the selection is sent, because the listener can record just what is
    // published after this point.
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
            // As with the preview button, the state goes in before the handler that reads it. With
            // the switch off, the selection below would not be published with state 1.
            link->SetState(1);
            progressions->OnOneClickReplaceButton(link);
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            progressions->MessageReceived(&selection);
            voiced = progressions->PlayProgressionPreview();
            // Read between the two previews, because both build their notes in the same preview
            // phrase and the second, without voice leading, replaces these.
            voicedNotes = static_cast<size_t>(progressions->PreviewPhrase().rendered_notes.CountEvents());
            progressions->SetVoiceLeading(false);
            plain = progressions->PlayProgressionPreview();
        });
    // One selection gives one message: the two previews that followed published nothing under this
    // name.
    ASSERT_EQ(listener.Received().size(), 1u);
    EXPECT_EQ(listener.Received()[0].message.GetInt32("state"), 1);
    // The message carries the library's own progression and not a copy, so a listener must not
    // delete it, and has to copy what it wants to keep or change.
    EXPECT_EQ(listener.Received()[0].message.GetPointer("object"),
              static_cast<void*>(ChordProgressionDB::GetProgression(record)));
    const int chords = ChordProgressionDB::GetProgression(record)->CountChords();
    // Each chord takes kChordTicks, so the length follows from the count: a progression of three
    // chords gives a preview of 3 * kChordTicks.
    EXPECT_EQ(progressions->PreviewPhrase().length, UIProgressionDB::kChordTicks * chords);
    EXPECT_GT(voicedNotes, 0u);
    EXPECT_TRUE(voiced);
    EXPECT_TRUE(plain);

    // Two MIDI files dropped on the list: one conversion request with both, in order.
    std::vector<PMessage> sent;
    // Catches the conversion requests instead of passing them on. Each message is copied, since
    // the pointer is lent for the call. The function refers to the local vector, so it must not
    // stay in the browser after the test.
    progressions->sendToInspector = [&](PMessage* message) { sent.push_back(*message); };
    UIList* list = progressions->ListModel()->List();
    ASSERT_TRUE(list->onDrop);
    PMessage files(drag_code::kFiles);
    files.AddString("file", "/tmp/one.mid");
    files.AddString("file", "/tmp/two.mid");
    list->onDrop(list, &files, nullptr);
    // A file drop without files. The count of one request checked below, after both drops, shows
    // that this one sent nothing.
    PMessage empty(drag_code::kFiles);
    list->onDrop(list, &empty, nullptr);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].what, FourCC("MFCp"));
    EXPECT_STREQ(sent[0].GetString("file", 0), "/tmp/one.mid");
    EXPECT_STREQ(sent[0].GetString("file", 1), "/tmp/two.mid");
    // The browser outlives this test's local variables. Left in place, the function would write
    // into a vector that no longer exists.
    progressions->sendToInspector = nullptr;
}

// The browsers are docked at the right of the Composition page in a tab group, the phrase browser first; a
// search typed there filters its list, and the page draws them (a picture of the started window).
TEST_F(PhraseBrowserStarted, BrowsersAreDockedBesideTheSongView)
{
    // The Composition page docks them itself; asking again adds nothing.
    UITabGroup* docked = songEditor->BrowserTabs();
    OnWindow(
        [&]
        {
            songEditor->AddDockedBrowsers(songEditor->CreatePanel());
            window->RecalculateLayout2(true);
        });
    EXPECT_EQ(songEditor->BrowserTabs(), docked);
    UITabGroup* tabs = songEditor->BrowserTabs();
    ASSERT_NE(tabs, nullptr);
    std::vector<std::string> labels;
    for (int i = 0; i < tabs->CountTabs(); ++i)
        labels.emplace_back(tabs->TabAt(i)->name.View());
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Phr", "Rhy", "Scl", "Chd", "Prg", "CC", "Ins", "Trk", "Fil"}));
    EXPECT_EQ(browser->Panel()->Window(), static_cast<UIElementWindow*>(window));
    // Every header button fits the area's default width.
    UIElement* options = browser->HeaderRow()->FindChild("view_options");
    ASSERT_NE(options, nullptr);
    // Compares one right edge, that of view_options, which speaks for the whole row as long as
    // that button is the rightmost.
    EXPECT_LE(options->GetFrame().right, songEditor->BrowsersArea()->GetFrame().right);
    OnWindow(
        [&]
        {
            // The search field is shown first and the text applied second, the order in which a
            // user would do it.
            browser->SetShowSearch(true);
            browser->ApplySearchText("Root");
        });
    EXPECT_EQ(browser->ListModel()->Records().SearchText(), "Root") << "the docked list has its window";
    // The search is checked through its result: each record still listed must have "Root" in its
    // name. The comparison here is case-sensitive.
    for (const DatabaseRecord* record : browser->ListModel()->Records().VisibleRecords())
        EXPECT_NE(std::string(record->name.View()).find("Root"), std::string::npos) << record->name.View();
    // Configuration 0 hides the area with the tabs still in it, which is why the tab group fetched
    // earlier can be used again below.
    OnWindow([&] { songEditor->SetBrowsersConfig(0); });
    EXPECT_TRUE(songEditor->BrowsersArea()->IsHidden());
    // Choosing a tab by its index also brings the hidden area back. Counted from 0, index 3 is
    // "Chd" in the list of labels above.
    OnWindow([&] { songEditor->ShowBrowserTab(3); });
    EXPECT_FALSE(songEditor->BrowsersArea()->IsHidden());
    EXPECT_EQ(tabs->GetSelectedTab(), 3);
#if !defined(__SANITIZE_THREAD__) && !defined(__SANITIZE_ADDRESS__)
    // The previous step left "Chd" in front, so the first tab, "Phr", is chosen again for the
    // picture. The "Root" search is still applied to its list and belongs to the expected image.
    OnWindow([&] { tabs->SelectTab(0, true); });
    Drain();
    Frames();
    PDrawSurface* surface = platform.GetWindowSurface(window->GetNativeWindow());
    ASSERT_NE(surface, nullptr);
    EXPECT_TRUE(MatchesGolden(*surface, "composition_with_browsers"));
#endif
}

// With one-click replace on, a phrase chosen in the browser replaces the three selected phrases of the
// composition (the unselected one keeps its own) as one undo step, which one Undo takes back; with the switch
// off the same choice changes nothing.
TEST_F(PhraseBrowserStarted, ChosenPhraseReplacesTheSelectedPhrasesInOneUndoStep)
{
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    PhraseDef before;
    before.name = "Before the choice";
    // As long as the distance between the starts used below, so the four phrases lie end to end at
    // 0, 1024, 2048 and 3072.
    before.length = 1024;
    // Collects the phrase names in track order, inside the window's turn. They are copied into
    // strings, so a result stays as it was when a later step replaces the phrases.
    auto names = [&]
    {
        std::vector<std::string> found;
        OnWindow(
            [&]
            {
                Track* track = editor->GetSong()->GetTrack(0);
                for (PhraseInstance* phrase : track->phrases)
                    found.emplace_back(phrase->definition.name.String());
            });
        return found;
    };
    OnWindow(
        [&]
        {
            Track* track = editor->GetSong()->GetTrack(0);
            ASSERT_NE(track, nullptr);
            // Empties the track first, so that exactly four phrases are on it whatever the started
            // composition held. Taking index 0 each time works because the list closes up after
            // every removal.
            while (track->phrases.CountItems() > 0)
                track->RemovePhrase(track->phrases.ItemAt(0), true, false);
            for (int32_t bar = 0; bar < 4; ++bar)
            {
                // The new instance is handed over to the track. The pointer that comes back refers
                // to the phrase on the track and is null if it could not be added.
                PhraseInstance* added =
                    track->AddNewPhrase(std::make_unique<PhraseInstance>(&before), bar * 1024);
                ASSERT_NE(added, nullptr);
                // Bars 0, 1 and 2 are selected and bar 3 is not. The last one shows that the
                // replacement keeps to the selection.
                added->selected = bar < 3 ? 1 : 0;
            }
            // Closes the preparation as a history entry of its own. The Undo at the end therefore
            // goes back to these four phrases and not to the composition the editor started with.
            editor->Do("%s", "Four phrases");
        });
    Drain();
    const std::vector<std::string> original(4, "Before the choice");
    ASSERT_EQ(names(), original);
    // Counted after Drain, so the entry of the preparation is already included and each later
    // difference comes from the choice alone.
    const size_t entries = CompositionHistory::Get().Entries().size();
    // Makes the same choice with the switch on or off. It sets the switch each time, so the result
    // of a call does not depend on the call before it.
    auto choose = [&](bool replace)
    {
        OnWindow(
            [&]
            {
                auto* link = dynamic_cast<UIButton*>(browser->HeaderRow()->FindChild("link_phrase_button"));
                ASSERT_NE(link, nullptr);
                link->SetState(replace ? 1 : 0);
                browser->OnOneClickReplaceButton(link);
                PMessage selection(LibraryBrowser::kListCode);
                selection.AddPointer("record", record);
                selection.AddBool("selected", true);
                selection.AddBool("invoked", false);
                browser->MessageReceived(&selection);
            });
        Drain();
    };

    // The off case runs first, while the track still has its original names. After a replacement,
    // an unwanted second one with the same phrase would not show.
    choose(false);
    EXPECT_EQ(names(), original) << "one-click replace is off";
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), entries);

    choose(true);
    EXPECT_EQ(names(), (std::vector<std::string>{"Root Quarters", "Root Quarters", "Root Quarters",
                                                 "Before the choice"}));
    // One more entry and not three: the replaced phrases share one step, which is what lets a
    // single Undo bring them all back.
    ASSERT_EQ(CompositionHistory::Get().Entries().size(), entries + 1) << "one undo step";
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Phrase replaced");
    EXPECT_EQ(std::string(GetPhraseDB()->GetPhraseDef(record)->name.String()), "Root Quarters")
        << "the library's phrase is copied, not taken";

    // Undo goes through the window's queue as a command, so the names can be compared only after
    // Drain.
    PMessage undo(file_command::kUndo);
    window->PostMessage(&undo);
    Drain();
    EXPECT_EQ(names(), original) << "one Undo restores all three";
    CompositionHistory::Get().Open(nullptr, true);
}

// With one-click replace on, a progression chosen in its browser becomes the chord slots of every line the
// page shows (the whole composition here), one slot per chord, as one undo step; an empty progression or the
// switch off writes nothing.
TEST_F(PhraseBrowserStarted, ChosenProgressionBecomesTheShownLinesChords)
{
    auto* progressions =
        dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(progressions, nullptr);
    DatabaseRecord* record = nullptr;
    // Exactly three chords are wanted, because the checks at the end count three slots in each
    // line and compare them one by one.
    for (DatabaseRecord* each : progressions->ListModel()->Records().VisibleRecords())
        if (ChordProgression* progression = ChordProgressionDB::GetProgression(each);
            progression != nullptr && progression->CountChords() == 3)
        {
            record = each;
            break;
        }
    ASSERT_NE(record, nullptr) << "a three-chord progression";
    // The library keeps this progression. The test compares the written slots with it, so nothing
    // in between may change or delete it.
    ChordProgression* chosen = ChordProgressionDB::GetProgression(record);
    // Walks the tree from the root through parts and lines down to the chord slots, and copies the
    // chords line by line. Copies are needed because writing a progression replaces the slots
    // while the earlier result is still in use.
    auto lineChords = [&]
    {
        std::vector<std::vector<BasicChord>> lines;
        OnWindow(
            [&]
            {
                SongFragment* root = editor->GetSong()->GetRootFragment();
                for (int p = 0; p < root->CountChildren(); ++p)
                    for (int l = 0; l < root->ChildAt(p)->CountChildren(); ++l)
                    {
                        SongFragment* line = root->ChildAt(p)->ChildAt(l);
                        // Added before the slots are read, so a line without any slot still counts
                        // as an empty entry and the number of entries equals the number of lines.
                        lines.emplace_back();
                        for (int c = 0; c < line->CountChildren(); ++c)
                            lines.back().push_back(line->ChildAt(c)->chord);
                    }
            });
        return lines;
    };
    const std::vector<std::vector<BasicChord>> before = lineChords();
    ASSERT_FALSE(before.empty());
    // The progression goes into the lines of the active view. With the root fragment active that
    // is every line, so the later loop may demand the new chords in all of them.
    ASSERT_EQ(songEditor->ActiveView(), editor->GetSong()->GetRootFragment())
        << "the whole composition shows";

    ChordProgression empty;
    // Both results start as true, the opposite of what is expected, so a call that did not run
    // could not pass as a refusal.
    bool wroteEmpty = true;
    bool wroteOff = true;
    OnWindow(
        [&]
        {
            // Each refusal has one possible cause: here the switch is on but the progression is
            // empty, while the next call has a full progression and the switch off.
            wroteEmpty = songEditor->WriteChosenProgression(1, &empty);
            wroteOff = songEditor->WriteChosenProgression(0, chosen);
        });
    EXPECT_FALSE(wroteEmpty);
    EXPECT_FALSE(wroteOff);
    ASSERT_EQ(lineChords().size(), before.size());

    Drain();
    // Counted after the two refused writes and before the choice, so the single new entry can come
    // only from the choice.
    const size_t entries = CompositionHistory::Get().Entries().size();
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
        });
    Drain();
    const std::vector<std::vector<BasicChord>> after = lineChords();
    // The writing changes the slots inside the lines; the number of lines stays.
    ASSERT_EQ(after.size(), before.size());
    for (const std::vector<BasicChord>& line : after)
    {
        // Guards the loop below, which reads the slots 0 to 2 by index.
        ASSERT_EQ(line.size(), 3u) << "one slot per chord";
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(BasicChord::IsSameChord(line[static_cast<size_t>(c)], *chosen->GetChord(c), nullptr))
                << "slot " << c;
    }
    ASSERT_EQ(CompositionHistory::Get().Entries().size(), entries + 1) << "one undo step";
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Chord progression applied");
    CompositionHistory::Get().Open(nullptr, true);
}

// With one-click preview on, a preset chosen in the instrument browser plays over the chord under the play
// cursor (D minor in the second bar); a cursor past the composition's end takes its last chord (E minor), and
// with nothing selected nothing plays.
TEST_F(PhraseBrowserStarted, InstrumentPreviewPlaysOverTheChordUnderThePlayCursor)
{
    auto* instruments = dynamic_cast<UIInstrumentDB*>(editor->GetBusContext()->FindChild("UIInstrumentDB"));
    ASSERT_NE(instruments, nullptr);
    ASSERT_GT(instruments->ListModel()->Records().VisibleRecords().CountItems(), 0);
    // The preset serves just to start a preview. What is checked is the chord it plays over, so
    // the first one listed will do.
    DatabaseRecord* preset = instruments->ListModel()->Records().VisibleRecords().ItemAt(0);
    BasicChord dMinor;
    // 2 is D, counted in semitones from C, and true makes the triad minor. The 4 used further down
    // is E in the same way.
    dMinor.SetTriad(2, true);
    BasicChord last;
    // The chord of the renderer the browser registered under itself, played at cursor.
    auto previewChordAt = [&](int32_t cursor, BasicChord* out)
    {
        bool found = false;
        OnWindow(
            [&]
            {
                // The cursor is placed before the selection is sent, because the preview picks its
                // chord when it starts.
                songEditor->GetSongView()->timeline_position.store(cursor);
                PMessage selection(LibraryBrowser::kListCode);
                selection.AddPointer("record", preset);
                // The row is selected in the list as well as announced by the message, since the
                // one-click preview works from the list's selection, as the last step of this test
                // shows.
                instruments->ListModel()->SelectRecord(preset, false);
                instruments->MessageReceived(&selection);
                RTSongRendererHandler* hub = editor->PlaybackHub();
                // The renderer is looked up and read under the hub's lock, which is held to the
                // end of the lambda, so it cannot go away before its chord is copied. If the lock
                // is not obtained, no renderer is looked up.
                PAutoLock lock(hub->RendererLock());
                // Renderers are registered under an owner pointer. The browser itself is the key
                // here; the properties editors use their Preview button.
                RTSongRenderer* renderer = lock ? hub->FindRenderer(instruments) : nullptr;
                // Without a renderer or its song the function returns false and leaves the
                // caller's chord as it was, so that chord may be read only after a true result.
                if (renderer == nullptr || renderer->GetSong() == nullptr) return;
                *out = renderer->GetSong()->rootFragment->chord;
                found = true;
            });
        return found;
    };
    OnWindow(
        [&]
        {
            // The chords are changed between LockSong and UnlockSong, and the structure is updated
            // before the song is given back, so whoever takes the song next finds both in step.
            Song* song = editor->LockSong();
            ASSERT_NE(song, nullptr);
            SongFragment* line = song->GetRootFragment()->ChildAt(0)->ChildAt(0);
            ASSERT_GE(line->CountChildren(), 2);
            // Slot 1 is the second bar, which holds the cursor position 1124 tried below.
            line->ChildAt(1)->chord.Assign(dMinor, false);
            // Not C major, which a preview without a chord slot would play.
            last.SetTriad(4, true);
            line->ChildAt(line->CountChildren() - 1)->chord.Assign(last, false);
            song->InvalidateAll();
            song->UpdateStructure();
            TESKEditor::UnlockSong(song);
            auto* button =
                dynamic_cast<UIButton*>(instruments->HeaderRow()->FindChild("one_click_preview_button"));
            ASSERT_NE(button, nullptr);
            button->SetState(1);
            instruments->OnOneClickPreviewButton(button);
        });
    ASSERT_TRUE(instruments->OneClickPreview());
    BasicChord played;
    // Tick 1124 lies 100 ticks into the second bar, so a preview that took the first chord
    // whatever the cursor would be noticed.
    ASSERT_TRUE(previewChordAt(1024 + 100, &played));
    EXPECT_TRUE(BasicChord::IsSameChord(played, dMinor, nullptr));
    // 1 << 22 is tick 4194304, bar 4096 at 1024 ticks a bar, far beyond the end of the started
    // composition.
    ASSERT_TRUE(previewChordAt(1 << 22, &played));
    EXPECT_TRUE(BasicChord::IsSameChord(played, last, nullptr)) << "the cursor is clamped into the song";
    // Starts as true so that the check below passes only if the call itself returned false.
    bool started = true;
    OnWindow(
        [&]
        {
            // A null record clears the selection. One-click preview is still on at this point, so
            // the missing selection is the only reason left for not playing.
            instruments->ListModel()->SelectRecord(nullptr, false);
            started = instruments->PlayOneClickPreview();
        });
    EXPECT_FALSE(started);
}

// The preview velocity scales each note's level, an accent counting as its velocity, within 1 … 127; at 100 %
// the notes keep their levels, accents included.
TEST(PhraseBrowserPreviewVelocity, ScalesLevelsAndAccentsWithinMidiRange)
{
    struct velocity_case
    {
        // Holds either a plain velocity or one of the accent constants, which share the field.
        // That is why an accent has to be turned into its velocity before it can be scaled.
        int8_t level;
        float multiplier;
        int8_t expected;
    };
    // Half of 100 is 50. A strong accent counts as 127, and 127 * 0.5 = 63.5 rounds to 64. 90 * 2
    // = 180 is cut to 127. 40 * 0 is raised to 1, because MIDI reads a note-on with velocity 0 as
    // the end of the note. In the last case a multiplier of 1 leaves the accent constant itself,
    // not the velocity it would turn into.
    const std::vector<velocity_case> cases = {
        {100, 0.5f, 50},
        {PhraseNoteEvent::kStrongAccent, 0.5f, 64},
        {PhraseNoteEvent::kWeakAccent, 2.0f, 127},
        {90, 2.0f, 127},
        {40, 0.0f, 1},
        {PhraseNoteEvent::kMediumAccent, 1.0f, PhraseNoteEvent::kMediumAccent},
    };
    for (const velocity_case& each : cases)
    {
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.Clear(1024);
        PhraseNoteEvent note(0, 256, 60, 100);
        note.level = each.level;
        notes.AddEvent(note);
        // Works on the list it is given, so a caller that still needs the original levels has to
        // pass a copy.
        ScalePreviewVelocities(notes, each.multiplier);
        // The cast makes the message print a number; an int8_t sent to a stream comes out as a
        // character.
        EXPECT_EQ(notes.EventAt(0).level, each.expected) << int(each.level) << " x " << each.multiplier;
    }
}

// The one-click preview through the selected track plays at the preview velocity set in its options.
TEST_F(PhraseBrowserStarted, OneClickPreviewPlaysAtThePreviewVelocity)
{
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    bool played = false;
    OnWindow(
        [&]
        {
            // Set before the selection is sent, because the levels are scaled while the preview is
            // being prepared. The multiplier is not applied again to notes already made.
            editor->Preferences().phrase_preview_velocity_multiplier = 0.5f;
            PMessage selection(LibraryBrowser::kListCode);
            selection.AddPointer("record", record);
            browser->MessageReceived(&selection);
            played = browser->PlayPreviewThroughTrack();
            // The preferences belong to the editor and not to this preview, so the normal value
            // goes back in the same turn, before other code can see the changed one. The prepared
            // preview keeps its scaled levels.
            editor->Preferences().phrase_preview_velocity_multiplier = 1.0f;
        });
    ASSERT_TRUE(played);
    // The browser holds two phrases: the one it shows, with the levels of the library, and the one
    // it plays, with the scaled ones. Scaling a single shared phrase would change the picture and
    // would scale it again at each preview.
    const PhraseNoteList& shown = browser->PreviewPhrase().rendered_notes;
    const PhraseNoteList& sounding = browser->SoundingPreview().rendered_notes;
    // Without any note the loop below would check nothing, and EventAt(0) at the end would have
    // nothing to read.
    ASSERT_GT(shown.CountEvents(), 0);
    ASSERT_EQ(sounding.CountEvents(), shown.CountEvents());
    // Computes the expected level for itself: accent or number to velocity, times 0.5, rounded,
    // then held within 1 to 127. A level of 100 gives 50.
    for (int i = 0; i < shown.CountEvents(); ++i)
        EXPECT_EQ(
            sounding.EventAt(i).level,
            std::clamp(static_cast<int>(std::round(DefaultLevelVelocity(shown.EventAt(i).level) * 0.5f)), 1,
                       127))
            << "note " << i;
    EXPECT_NE(shown.EventAt(0).level, sounding.EventAt(0).level) << "the shown phrase keeps its levels";
}

// 'Chdb' posted to the window selects the named chord in the chord browser; an unknown name keeps the
// selection.
TEST_F(PhraseBrowserStarted, ChordCommandSelectsTheNamedChordInTheBrowser)
{
    auto* chords = dynamic_cast<UIChordDB*>(editor->GetBusContext()->FindChild("UIChordDB"));
    ASSERT_NE(chords, nullptr);
    // Makes sure that the chord exists, so a failure below is due to the command and not to the
    // library.
    ASSERT_NE(chords->Library()->FindRecord("Minor"), nullptr);
    auto post = [&](const char* name)
    {
        PMessage select(UIChordDB::kSelectChordCode);
        select.AddString("scrollto", name);
        window->PostMessage(&select);
        Drain();
    };
    auto selected = [&]
    {
        // Stays empty when no record is selected, so a lost selection looks different from a kept
        // one.
        std::string name;
        OnWindow(
            [&]
            {
                if (DatabaseRecord* record = chords->ListModel()->GetSelectedRecord(0))
                    name = record->name.View();
            });
        return name;
    };
    post("Minor");
    EXPECT_EQ(selected(), "Minor");
    // Sent after a name that was found. If the unknown name cleared the selection, the result
    // would be empty and not "Minor".
    post("No Such Chord");
    EXPECT_EQ(selected(), "Minor");
}

// A record dragged out of the phrase or the rhythm browser carries its picture: the phrase as notes 64 x 32,
// the rhythm as hits 128 wide, with the pointer 4, 4 into it.
TEST_F(PhraseBrowserStarted, ADraggedRecordCarriesItsThumbnail)
{
    struct picture_case
    {
        const char* browserName;
        // Chooses the library, the record and the drawing routine, so that one loop body serves
        // both browsers.
        bool rhythm;
    };
    for (const picture_case& c : {picture_case{"UIPhraseDB", false}, picture_case{"UIRhythmDB", true}})
    {
        SCOPED_TRACE(c.browserName);
        // The rhythm browser passes this cast too, so both are handled through the same type. The
        // local variable hides the fixture's member of that name for the length of the loop.
        auto* browser = dynamic_cast<UIPhraseDB*>(editor->GetBusContext()->FindChild(c.browserName));
        ASSERT_NE(browser, nullptr);
        // The cast gives both branches a common base type, which the conditional expression needs
        // because the two libraries have different classes.
        Database2* library = c.rhythm ? static_cast<Database2*>(GetRhythmDB()) : GetPhraseDB();
        DatabaseRecord* record = c.rhythm ? library->GetRecord(0) : library->FindRecord("Root Quarters");
        ASSERT_NE(record, nullptr);
        PDrawSurface image;
        PPoint hot(0, 0);
        std::unique_ptr<PDrawSurface> expected;
        OnWindow(
            [&]
            {
                browser->ListModel()->SelectRecord(record, true);
                UIList* list = browser->ListModel()->List();
                UIListItem* row = browser->ListModel()->RowOfRecord(record);
                ASSERT_NE(row, nullptr);
                ASSERT_TRUE(list->dragImageBuilder);
                TList<UIListItem*> rows;
                rows.AddItem(row);
                PMessage drag;
                bool owns = false;
                list->dragImageBuilder(list, &rows, &drag, &image, &owns, &hot, PPoint(0, 0));
                // The expected picture is drawn from a copy, so the library's phrase is not
                // touched by the test.
                PhraseDef shown;
                shown.CopyFrom(c.rhythm ? *GetRhythmDB()->GetPhraseDef(record)
                                        : *GetPhraseDB()->GetPhraseDef(record),
                               true);
                // Drawn with the editor's own routines, so the test shows that the right record
                // was drawn at the right size and says nothing about how the drawing looks.
                expected =
                    c.rhythm ? RenderRhythmThumbnail(shown, 128) : RenderPhraseThumbnail(shown, 64, 32);
            });
        ASSERT_NE(expected, nullptr);
        // A surface without pixels means that the builder supplied no picture of its own.
        ASSERT_TRUE(image.HasPixels()) << "the thumbnail, not the row";
        EXPECT_EQ(image.Width(), expected->Width());
        EXPECT_EQ(image.Height(), expected->Height());
        EXPECT_EQ(image.Width(), c.rhythm ? 128 : 64);
        EXPECT_EQ(hot, PPoint(4, 4));
        // The sizes are compared first, so that PixelAt is called just for points that lie in both
        // pictures. Once a difference is found, same ends both loops.
        bool same = image.Width() == expected->Width() && image.Height() == expected->Height();
        for (int32_t y = 0; same && y < image.Height(); ++y)
            for (int32_t x = 0; same && x < image.Width(); ++x)
                same = image.PixelAt(x, y) == expected->PixelAt(x, y);
        EXPECT_TRUE(same) << "the record's own picture";
    }
}

// A chord, a scale or a progression dragged out of its browser carries the picture of what is dragged, not
// the row: the same pixels its drawing routine gives for the record, within the drag cursor's 256 x 256.
TEST_F(PhraseBrowserStarted, ADraggedChordScaleOrProgressionCarriesItsPicture)
{
    using Draw = bool (*)(DatabaseRecord*, PDrawSurface*, PPoint*);
    struct picture_case
    {
        const char* browserName;
        // The message code the drag has to carry, different for each of the three kinds.
        uint32_t code;
        // Returns false when the record has nothing to draw, and accepts null for the hot spot.
        // The test uses it to find a suitable record as well as to draw the expected picture.
        Draw draw;
    };
    for (const picture_case& c :
         {picture_case{"UIChordDB", drag_code::kChord, &ChordDragImage},
          picture_case{"UIScaleDB", drag_code::kScale, &ScaleDragImage},
          picture_case{"UIProgressionDB", drag_code::kProgression, &ProgressionDragImage}})
    {
        SCOPED_TRACE(c.browserName);
        auto* browser = dynamic_cast<LibraryBrowser*>(editor->GetBusContext()->FindChild(c.browserName));
        ASSERT_NE(browser, nullptr);
        DatabaseRecord* record = nullptr;
        PDrawSurface image;
        PDrawSurface expected;
        PPoint hot(0, 0);
        PMessage drag;
        OnWindow(
            [&]
            {
                // The first listed record that has something to draw.
                UIListItem* row = nullptr;
                // Goes through the library and not through the list, so a record may be drawable
                // and still have no row. The loop goes on until it finds one with both.
                for (DatabaseRecord* each : browser->Library()->Records())
                {
                    PDrawSurface probe;
                    // The probe surface is thrown away; this drawing only tells whether the record
                    // has a picture at all.
                    if (each == nullptr || !c.draw(each, &probe, nullptr)) continue;
                    browser->ListModel()->SelectRecord(each, true);
                    row = browser->ListModel()->RowOfRecord(each);
                    // The record is kept only together with its row, so the check after the loop
                    // that a record was found also guarantees a row for the drag.
                    if (row != nullptr)
                    {
                        record = each;
                        break;
                    }
                }
                ASSERT_NE(record, nullptr);
                UIList* list = browser->ListModel()->List();
                ASSERT_TRUE(list->dragImageBuilder);
                TList<UIListItem*> rows;
                rows.AddItem(row);
                bool owns = false;
                list->dragImageBuilder(list, &rows, &drag, &image, &owns, &hot, PPoint(0, 0));
                // Drawn again into a fresh surface, separately from the one the builder filled, so
                // the two can be compared pixel by pixel.
                ASSERT_TRUE(c.draw(record, &expected, nullptr));
            });
        EXPECT_EQ(drag.what, c.code);
        EXPECT_EQ(drag.GetPointer("record"), static_cast<void*>(record));
        ASSERT_TRUE(image.HasPixels()) << "the picture, not the row";
        EXPECT_EQ(hot, PPoint(4, 4));
        // The same comparison as for the thumbnails: equal sizes are the condition for reading
        // pixels from both surfaces.
        bool same = image.Width() == expected.Width() && image.Height() == expected.Height();
        for (int32_t y = 0; same && y < image.Height(); ++y)
            for (int32_t x = 0; same && x < image.Width(); ++x)
                same = image.PixelAt(x, y) == expected.PixelAt(x, y);
        EXPECT_TRUE(same) << "the record's own picture";
    }
}

// The tab bar's corner holds the window's Keyboard button, then the Browsers button.
TEST_F(PhraseBrowserStarted, TheTabBarCornerListsKeyboardBeforeBrowsers)
{
    UITabGroup* mainTabs = editor->MainTabs();
    ASSERT_NE(mainTabs, nullptr);
    ASSERT_NE(mainTabs->cornerElement, nullptr);
    EXPECT_EQ(mainTabs->cornerElement->Parent(), mainTabs);
    std::vector<std::string> names;
    for (int i = 0; i < mainTabs->cornerElement->CountChildren(); ++i)
        names.emplace_back(mainTabs->cornerElement->ChildAt(i)->GetName());
    // Comparing whole vectors checks the number of buttons along with their names and order.
    EXPECT_EQ(names, (std::vector<std::string>{"Keyboard", "Browsers"}));
    // Compares pointers: the corner holds the very button that the keyboard object knows, so a
    // change of its state through either shows in both.
    EXPECT_EQ(mainTabs->cornerElement->ChildAt(0), editor->Keyboard().ToolbarKeyboardButton());
}

// The Browsers button beside the main tabs: a left click hides and shows the docked browsers and the button
// follows; any other click opens "Browser Options", whose choices rename the tabs at once.
TEST_F(PhraseBrowserStarted, TheToolbarsBrowsersButtonShowsHidesAndRelabelsTheBrowsers)
{
    UITabGroup* mainTabs = editor->MainTabs();
    ASSERT_NE(mainTabs, nullptr);
    ASSERT_NE(mainTabs->cornerElement, nullptr);
    auto* button = dynamic_cast<UIButton*>(mainTabs->cornerElement->FindChild("Browsers"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetState(), 1) << "the browsers are shown at the start";
    EXPECT_FALSE(songEditor->BrowsersArea()->IsHidden());
    // Starts from shown browsers, so the first click has to hide them and the second has to show
    // them. The round ends where it began, which the command's loop below relies on.
    for (const bool shown : {false, true})
    {
        // The argument is the mouse button: 1 is the left click that switches the browsers, and 2,
        // used further down, is the right click that opens the options.
        OnWindow([&] { button->Invoke(1); });
        EXPECT_EQ(songEditor->BrowsersArea()->IsHidden(), !shown);
        EXPECT_EQ(button->GetState(), shown ? 1 : 0);
    }
    // The "Show/hide browsers" command is the same left click.
    for (const bool shown : {false, true})
    {
        // The command is posted and not called, so its effect can be checked only after Drain,
        // while Invoke has done its work when it returns.
        window->PostMessage(FourCC("shBr"));
        Drain();
        EXPECT_EQ(songEditor->BrowsersArea()->IsHidden(), !shown);
        EXPECT_EQ(button->GetState(), shown ? 1 : 0);
    }

    // Reads the names from the tabs anew on each call, so the checks see what is on the tabs and
    // not what the label setting says.
    const auto tabNames = [&]
    {
        std::vector<std::string> names;
        OnWindow(
            [&]
            {
                UITabGroup* tabs = songEditor->BrowserTabs();
                for (int i = 0; i < tabs->CountTabs(); ++i)
                    names.emplace_back(tabs->TabAt(i)->name.View());
            });
        return names;
    };
    const auto options = [&]() -> UIElement*
    {
        UIElement* found = nullptr;
        OnWindow(
            [&]
            {
                // Searches the window's layers in order and stops at the first one that holds the
                // options. Null stays the result if none does, and a layer may itself be null.
                for (int i = 0; i < window->CountLayers() && found == nullptr; ++i)
                    if (UIWindowBase::layer_info* layer = window->LayerAt(i); layer != nullptr)
                    {
                        const char* name = layer->element->GetName();
                        // The options view may be the layer's element itself or lie somewhere
                        // inside it, so both are tried. The name is tested for null first, because
                        // a std::string must not be made from a null pointer.
                        found = name != nullptr && std::string(name) == "Browser Options"
                                    ? layer->element
                                    : layer->element->FindChild("Browser Options");
                    }
            });
        return found;
    };
    // Counted before the click, so that the difference of one shows that exactly one layer was
    // opened.
    const int32_t layers = window->CountLayers();
    OnWindow([&] { button->Invoke(2); });
    EXPECT_FALSE(songEditor->BrowsersArea()->IsHidden()) << "a right click only opens the options";
    EXPECT_EQ(button->GetState(), 1);
    UIElement* view = options();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(window->CountLayers(), layers + 1);
    auto* full = dynamic_cast<UIButton*>(view->FindChild("Display full labels (Phrases, Chords...)"));
    auto* brief = dynamic_cast<UIButton*>(view->FindChild("Display short labels (Phr, Chd...)"));
    ASSERT_NE(full, nullptr);
    ASSERT_NE(brief, nullptr);
    EXPECT_EQ(full->GetState(), 0);
    EXPECT_EQ(brief->GetState(), 1);
    OnWindow([&] { full->Invoke(1); });
    // 0 stands for the full labels and 1 for the short ones. The two buttons exclude each other,
    // so choosing one has to switch the other off.
    EXPECT_EQ(songEditor->browsers_labels, 0);
    EXPECT_EQ(brief->GetState(), 0);
    EXPECT_EQ(tabNames(),
              (std::vector<std::string>{"Phrases", "Rhythms", "Scales", "Chords", "Progressions",
                                        "CC Envelopes", "Instruments", "Track Templates", "Files"}));
    OnWindow([&] { brief->Invoke(1); });
    EXPECT_EQ(songEditor->browsers_labels, 1);
    EXPECT_EQ(tabNames(),
              (std::vector<std::string>{"Phr", "Rhy", "Scl", "Chd", "Prg", "CC", "Ins", "Trk", "Fil"}));
    // A label setting of neither kind leaves the names.
    OnWindow(
        [&]
        {
            // Neither button sets 2, so the value is written directly and the update is called by
            // hand, which the buttons otherwise do.
            songEditor->browsers_labels = 2;
            UpdateBrowserTabLabels(*songEditor);
        });
    EXPECT_EQ(tabNames(),
              (std::vector<std::string>{"Phr", "Rhy", "Scl", "Chd", "Prg", "CC", "Ins", "Trk", "Fil"}));
    // Leaves the setting at 1, which matches the short names on the tabs again.
    OnWindow([&] { songEditor->browsers_labels = 1; });
}

// Selected progressions become a new composition of one part each, with one line of their chord slots and
// one "Chords" track of a phrase per part named after it; the track takes the first progression's name.
TEST_F(PhraseBrowserStarted, SelectedProgressionsBecomeANewComposition)
{
    auto* progressions =
        dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(progressions, nullptr);
    std::vector<DatabaseRecord*> chosen;
    std::vector<int> counts;
    OnWindow(
        [&]
        {
            // The composition is made from the flagged records, so flags left by an earlier
            // selection would add parts that the test does not expect.
            for (DatabaseRecord* each : progressions->Library()->Records())
                each->SetFlag(record_flag::kSelected, false);
            for (DatabaseRecord* each : progressions->ListModel()->Records().VisibleRecords())
            {
                const ChordProgression* progression = ChordProgressionDB::GetProgression(each);
                // Skips records that hold no progression or a single chord, and takes nothing more
                // once three are chosen.
                if (progression == nullptr || progression->CountChords() < 2 || chosen.size() == 3) continue;
                // Passes over a progression with as many chords as the one chosen before it, so
                // neighbouring parts differ in length and a mix-up shows. From counts of 4, 4, 3
                // and 4 it takes the first, the third and the fourth.
                if (!counts.empty() && counts.back() == progression->CountChords()) continue;
                each->SetFlag(record_flag::kSelected, true);
                chosen.push_back(each);
                counts.push_back(progression->CountChords());
            }
        });
    // Needed before the names and counts are read by index below.
    ASSERT_EQ(chosen.size(), 3u);
    bool made = false;
    OnWindow([&] { made = progressions->CreateCompositionFromSelection(); });
    ASSERT_TRUE(made);
    // Fetched after the composition was made and not before, because the editor may hold a
    // different Song by then.
    Song* song = editor->GetSong();
    SongFragment* root = song->GetRootFragment();
    ASSERT_EQ(root->CountChildren(), 3);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        SongFragment* part = root->ChildAt(i);
        EXPECT_EQ(part->name.View(), chosen[static_cast<size_t>(i)]->name.View());
        ASSERT_EQ(part->CountChildren(), 1);
        // One slot for each chord, compared with the count noted when the record was chosen.
        EXPECT_EQ(part->ChildAt(0)->CountChildren(), counts[static_cast<size_t>(i)]);
    }
    ASSERT_EQ(song->tracks.CountItems(), 1);
    Track* track = song->GetTrack(0);
    EXPECT_EQ(track->name.View(), chosen[0]->name.View());
    ASSERT_EQ(track->GetPhraseCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(track->GetPhrase(i)->definition.name.View(), chosen[static_cast<size_t>(i)]->name.View());
}

// Copies go into the typed group and leave the sources where they were.
TEST_F(PhraseBrowserStarted, SelectedProgressionsAreCopiedIntoTheGroup)
{
    auto* progressions =
        dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(progressions, nullptr);
    std::vector<std::string> names;
    size_t before = 0;
    OnWindow(
        [&]
        {
            // CopySelectionToGroup works from the flags too, so they are cleared first. Otherwise
            // more than the two records chosen below could be copied.
            for (DatabaseRecord* each : progressions->Library()->Records())
                each->SetFlag(record_flag::kSelected, false);
            before = static_cast<size_t>(progressions->Library()->Records().CountItems());
            for (DatabaseRecord* each : progressions->ListModel()->Records().VisibleRecords())
                if (names.size() < 2 && ChordProgressionDB::GetProgression(each) != nullptr)
                {
                    each->SetFlag(record_flag::kSelected, true);
                    // The name is kept as a string, since it is needed after the lambda to look
                    // for the copy.
                    names.emplace_back(each->name.View());
                }
            std::unique_ptr<UIElement> properties(progressions->PreparePhraseProperties());
            auto* field = dynamic_cast<UITextControl*>(properties->FindChild("Group:"));
            ASSERT_NE(field, nullptr);
            EXPECT_STREQ(field->GetText(), "Joyful progressions");
            field->SetText("Copied Here");
            // Setting the text does not report it, so the Enter handler is called by hand. It
            // stores the group name that CopySelectionToGroup uses, as that call takes no
            // argument.
            field->onEnter(field);
            progressions->CopySelectionToGroup();
        });
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(static_cast<size_t>(progressions->Library()->Records().CountItems()), before + 2);
    for (const std::string& name : names)
    {
        // The source and its copy have the same name, so the group has to be part of the search;
        // the name alone could find the source.
        DatabaseRecord* copy = progressions->Library()->FindRecord(name.c_str(), "Copied Here");
        ASSERT_NE(copy, nullptr) << name;
        EXPECT_NE(ChordProgressionDB::GetProgression(copy), nullptr);
    }
    // The group name is static and outlives the fixture. It is put back so that a test that runs
    // later in the same process finds the default text in the field again.
    UIProgressionDB::CopyGroupName().SetTo("Joyful progressions");
}

// A progression dropped on a record row opens the save dialog with that row's group and the chord list as
// the name; OK saves a copy there under the name typed, an empty name saves nothing.
TEST_F(PhraseBrowserStarted, DroppedProgressionIsSavedThroughTheDialog)
{
    auto* progressions =
        dynamic_cast<UIProgressionDB*>(editor->GetBusContext()->FindChild("UIProgressionDB"));
    ASSERT_NE(progressions, nullptr);
    // The text is read as a chord list, which gives the four chords that the saved copy is checked
    // for.
    ChordProgression dropped(PString("C F G C"));
    std::string group;
    std::string proposed;
    int32_t layersBefore = 0;
    int32_t layersAfter = 0;
    DatabaseRecord* saved = nullptr;
    DatabaseRecord* unnamed = nullptr;
    OnWindow(
        [&]
        {
            UIList* list = progressions->ListModel()->List();
            // Opened first, so that the search below finds record rows and not just the rows of
            // closed groups.
            progressions->ListModel()->ExpandAll();
            UIListItem* target = nullptr;
            // Takes the first row with data. Rows without it belong to no record and could not
            // tell which record's group is meant.
            for (int i = 0; i < list->CountItems() && target == nullptr; ++i)
                if (list->ItemAt(i)->data != nullptr) target = list->ItemAt(i);
            ASSERT_NE(target, nullptr);
            group = progressions->ReceivingGroup(target).String();
            layersBefore = window->CountLayers();
            PMessage drop(drag_code::kProgression);
            // The message holds a plain pointer to the local progression, which stays alive until
            // the dialog is closed at the end of this lambda.
            drop.AddPointer("chordprogression", &dropped);
            list->onDrop(list, &drop, target);
            layersAfter = window->CountLayers();
            // A second dialog, built for the test so that its fields can be read. The test owns
            // it, while the one opened by the drop belongs to the window.
            std::unique_ptr<UIElement> dialog(progressions->PrepareSaveDialog(dropped, group.c_str()));
            auto* name = dynamic_cast<UITextControl*>(dialog->FindChild("Name:"));
            auto* field = dynamic_cast<UITextControl*>(dialog->FindChild("Group:"));
            ASSERT_NE(name, nullptr);
            ASSERT_NE(field, nullptr);
            proposed = name->GetText();
            EXPECT_EQ(std::string(field->GetText()), group);
            // Takes a group and a name but no progression: it saves the one the browser kept from
            // the steps before, so it cannot come ahead of them.
            saved = progressions->SaveDroppedProgression(group.c_str(), "Dropped Here");
            unnamed = progressions->SaveDroppedProgression(group.c_str(), "");
            // Closes the dialog opened by the drop. The one built for the test is deleted by its
            // unique_ptr.
            window->CloseTopLayer();
        });
    EXPECT_FALSE(group.empty());
    EXPECT_GT(layersAfter, layersBefore) << "the save dialog opened";
    // Looks for a single chord of "C F G C" and not for the whole text, so the check does not
    // depend on how the list is written out.
    EXPECT_NE(proposed.find('F'), std::string::npos) << proposed;
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(unnamed, nullptr);
    EXPECT_STREQ(progressions->Library()->GetRecordGroup(saved), group.c_str());
    const ChordProgression* copy = ChordProgressionDB::GetProgression(saved);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->CountChords(), 4);
    EXPECT_EQ(copy->name.View(), "Dropped Here");
}

// The properties editors' Preview plays what their keyboard shows, edited or not, registered under the
// button; a second click while it sounds stops it.
TEST_F(PhraseBrowserStarted, PropertiesPreviewsPlayTheKeysShown)
{
    auto* chords = dynamic_cast<UIChordDB*>(editor->GetBusContext()->FindChild("UIChordDB"));
    auto* scales = dynamic_cast<UIScaleDB*>(editor->GetBusContext()->FindChild("UIScaleDB"));
    ASSERT_NE(chords, nullptr);
    ASSERT_NE(scales, nullptr);
    // Both results start empty, so if an ASSERT leaves the lambda early, the comparisons at the
    // end fail as well.
    std::vector<int> chordHeard;
    int scaleSongLength = 0;
    // Both clicks happen in the same turn with no wait between them, so the first preview is still
    // sounding when the second one comes.
    OnWindow(
        [&]
        {
            RTSongRendererHandler* hub = editor->PlaybackHub();
            ASSERT_NE(hub, nullptr);
            DatabaseRecord* major = chords->Library()->FindRecord("Major");
            ASSERT_NE(major, nullptr);
            for (DatabaseRecord* record : chords->Library()->Records())
                record->SetFlag(record_flag::kSelected, record == major);
            // The flags were written directly on the records, so the list is filtered again before
            // the properties editor is built from the selection.
            chords->ListModel()->Filter(nullptr, nullptr);
            std::unique_ptr<UIElement> properties(chords->PreparePhraseProperties());
            auto* keyboard = dynamic_cast<UIKeyboard*>(properties->FindChild("chr_uikb"));
            auto* preview = dynamic_cast<UIButton*>(properties->FindChild("Preview"));
            ASSERT_NE(keyboard, nullptr);
            ASSERT_NE(preview, nullptr);
            // Pressed but not stored: the preview plays it all the same.
            keyboard->SetSelection(10, 1);
            EXPECT_TRUE(chords->PreviewKeyboardChord(keyboard, preview));
            {
                // The lock lives in this inner block and is released at its end, before the next
                // click has to reach the hub to stop the preview.
                PAutoLock lock(hub->RendererLock());
                RTSongRenderer* renderer = lock ? hub->FindRenderer(preview) : nullptr;
                ASSERT_NE(renderer, nullptr);
                // A reference into the renderer's song, valid only as long as the lock holds the
                // renderer. That is why the intervals are copied out here and compared after the
                // lambda.
                const BasicChord& played = renderer->GetSong()->rootFragment->chord;
                for (int i = 0; i < played.intervals.Count(); ++i)
                    chordHeard.push_back(played.intervals[i]);
            }
            // The second click finds it sounding and ends it instead of starting another.
            EXPECT_FALSE(chords->PreviewKeyboardChord(keyboard, preview));

            DatabaseRecord* minor = scales->Library()->FindRecord("Minor");
            ASSERT_NE(minor, nullptr);
            for (DatabaseRecord* record : scales->Library()->Records())
                record->SetFlag(record_flag::kSelected, record == minor);
            scales->ListModel()->Filter(nullptr, nullptr);
            std::unique_ptr<UIElement> scaleProperties(scales->PreparePhraseProperties());
            auto* notes = dynamic_cast<UIKeyboard*>(scaleProperties->FindChild("scalekb"));
            auto* scalePreview = dynamic_cast<UIButton*>(scaleProperties->FindChild("Preview"));
            ASSERT_NE(notes, nullptr);
            ASSERT_NE(scalePreview, nullptr);
            // Writes all twelve keys, which also switches off the other notes of Minor. What
            // remains are the keys 0, 4 and 7, a set that is not stored in the record.
            for (int key = 0; key < 12; ++key)
                notes->SetSelection(key, key == 0 || key == 4 || key == 7 ? 1 : 0);
            EXPECT_TRUE(scales->PreviewEditedNotes(notes, scalePreview));
            // Held to the end of the lambda, so the renderer stays in place for both the length
            // and the call of Finish.
            PAutoLock lock(hub->RendererLock());
            RTSongRenderer* renderer = lock ? hub->FindRenderer(scalePreview) : nullptr;
            ASSERT_NE(renderer, nullptr);
            scaleSongLength = renderer->GetSong()->rootFragment->length;
            // Ends the preview while the button it is registered under still exists; the
            // properties editor that owns the button is deleted when the lambda ends.
            renderer->Finish(false);
        });
    EXPECT_EQ(chordHeard, (std::vector<int>{0, 4, 7, 10}));
    // 3 * 256 + 128 is 896 ticks. The length follows from the number of keys played, so it shows
    // that the three keys set here were used and not the stored notes of Minor.
    EXPECT_EQ(scaleSongLength, 3 * 256 + 128) << "three notes up and down";
}
