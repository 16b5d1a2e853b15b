// Merging a composition file, and an imported MIDI file's song, into the fixture composition.
#include "tests/editor/EditorExportFixture.h"

#include "editor/EditorMerge.h"
#include "fileio/MIDITrackImport.h"
#include "framework/PFormattedText.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UILabelGroup.h"

#include <fstream>
#include <functional>

namespace
{
// Counts the whole undo history, not just merges, and that history is a singleton shared through
// Get(). The tests therefore take a count beforehand and compare it with a later one instead of
// expecting a fixed number.
int CountMergeStates()
{
    return static_cast<int>(CompositionHistory::Get().Entries().size());
}
} // namespace

class EditorMergeTest : public EditorExportTest
{
protected:
    // The base SetUp has to run first, because the lines after it use the table and the editor
    // that the base fixture provides.
    void SetUp() override
    {
        EditorExportTest::SetUp();
        AddMergeCommands(table);
        // The state before the merge is the step an undo goes back to.
        OnWindow([&] { editor->Do("Opened"); });
    }

    // Two bars of 3/4 at 100 BPM with a "Lead" track (the current song's first track is also "Lead") and a
    // "Strings" track, each with one phrase.
    std::unique_ptr<Song> MakeLoaded()
    {
        // Built from the top down: the part, its line and the slots hang below the root before
        // UpdateStructure runs, and the tracks follow. The two slots of 768 ticks are the two 3/4
        // bars (256 ticks a quarter), so the song is 1536 ticks long, the amount a merge adds to
        // the current song.
        auto song = std::make_unique<Song>();
        SongFragment* root = song->rootFragment;
        root->tempo = 100.0f;
        root->signature = TimeSignature(3, 4);
        root->scale.SetMajor();
        auto* part = new SongFragment;
        part->name.SetTo("Bridge");
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        AddSlot(line, 768, "Dm");
        AddSlot(line, 768, "E");
        song->SetStructureChanged(false);
        song->UpdateStructure();
        Track* lead = AddTrack(*song, Track::kTypeMIDI, "Lead", 0);
        AddPhrase(*song, lead, "Answer", 0, 768, {{0, 256, 62, 100}});
        // "Pad" starts at 256 and not at 0, so its place after a merge shows that the offset is
        // added to the phrase's own start: 3584 + 256 = 3840.
        Track* strings = AddTrack(*song, Track::kTypeMIDI, "Strings", 2);
        AddPhrase(*song, strings, "Pad", 256, 1024, {{0, 1024, 57, 80}});
        return song;
    }

    std::string SaveLoaded()
    {
        const std::string path = scratch / "other.vqCOMP";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns a string. The temporary song lives until the end of
        // this statement, long enough for Save.
        EXPECT_EQ(MakeLoaded()->Save(path.c_str()), 0);
        return path;
    }

    // The dialog's button of that label, in the window's layers.
    UIButton* DialogButton(const char* label)
    {
        // Stays null when no layer holds such a button, which the tests also use as proof that the
        // dialog is closed. The pointer belongs to the dialog's element tree, so look it up again
        // after the dialog has been reopened.
        UIButton* found = nullptr;
        // A std::function because the lambda calls itself by name. The walk is depth first and
        // stops at the first match, since the check on `found` ends the remaining calls at once.
        std::function<void(UIElement*)> search = [&](UIElement* element)
        {
            if (element == nullptr || found != nullptr) return;
            if (auto* button = dynamic_cast<UIButton*>(element);
                button != nullptr && button->Label() == label)
                found = button;
            for (int i = 0; i < element->CountChildren(); ++i)
                search(element->ChildAt(i));
        };
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    search(window->LayerAt(i)->element);
            });
        return found;
    }

    // The captions of the labelled fields in the window's layers, in order.
    std::vector<std::string> Captions()
    {
        std::vector<std::string> captions;
        std::function<void(UIElement*)> search = [&](UIElement* element)
        {
            // Unlike the button search this one runs through the whole tree, and it goes on into
            // the children of a group that matched. Groups without a caption are passed over.
            // Parents come before their children, so the captions keep the order of the loaded
            // tracks.
            if (element == nullptr) return;
            if (auto* group = dynamic_cast<UILabelGroup*>(element);
                group != nullptr && group->Caption() != nullptr)
                captions.emplace_back(group->Caption()->Text().View());
            for (int i = 0; i < element->CountChildren(); ++i)
                search(element->ChildAt(i));
        };
        OnWindow(
            [&]
            {
                for (int i = 0; i < window->CountLayers(); ++i)
                    search(window->LayerAt(i)->element);
            });
        return captions;
    }

    std::vector<std::pair<int32_t, std::string>> PhrasesOf(const char* trackName)
    {
        // A track name that is not found gives an empty list, so a comparison fails with a
        // readable difference instead of a crash on a null track.
        std::vector<std::pair<int32_t, std::string>> phrases;
        if (Track* track = TrackNamed(trackName))
            for (PhraseInstance* p : track->phrases)
                phrases.emplace_back(p->start, p->definition.name.String());
        return phrases;
    }
};

TEST_F(EditorMergeTest, MergedCompositionKeepsBothAndOneUndoRestoresTheOriginal)
{
    // Taken before the merge command, as the undo at the end must lead back to exactly this body.
    const std::string original = CurrentBody();
    const int before = CountMergeStates();
    PostWithFile(merge_command::kMerge, SaveLoaded());

    // The dialog: where the material goes, and the loaded Lead preselected onto the current Lead.
    ASSERT_NE(editor->Merge().MergeSource(), nullptr);
    EXPECT_STREQ(editor->Merge().MergeInsertionText().String(),
                 "The opened composition will be inserted at 4.4.00");
    EXPECT_TRUE(Shows("The opened composition will be inserted at 4.4.00"));
    EXPECT_TRUE(Shows("Map loaded tracks to existing tracks:"));
    const auto& options = editor->Merge().MergeOptions();
    // Fatal on purpose: the lines below index the options, which would be out of bounds if there
    // were fewer than two.
    ASSERT_EQ(options.size(), 2u);
    EXPECT_EQ(options[0].displayName, "Lead");
    EXPECT_EQ(options[0].targetTrackId, TrackNamed("Lead")->id);
    EXPECT_EQ(options[1].displayName, "Strings");
    // No current track is called "Strings", so nothing is preselected; -1 stands for a new track.
    EXPECT_EQ(options[1].targetTrackId, -1);

    // New tracks are appended, so the old count is also the index of the first track the merge
    // adds.
    const int trackCount = Current()->GetTrackCount();
    bool merged = false;
    OnWindow([&] { merged = editor->Merge().MergeLoadedSong(); });
    ASSERT_TRUE(merged);
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);
    EXPECT_FALSE(Shows("Map loaded tracks to existing tracks:"));

    // Parts appended; the song is as long as both; the loaded phrases sit behind the original material.
    SongFragment* root = Current()->rootFragment;
    ASSERT_EQ(root->CountChildren(), 2);
    EXPECT_EQ(root->ChildAt(1)->name, "Bridge");
    // The fixture's 3584 ticks plus the two loaded slots of 768. The same 3584 is the shift of the
    // loaded phrases, which puts "Answer", at 0 in its own song, at 3584.
    EXPECT_EQ(root->length, 3584 + 1536);
    EXPECT_EQ(PhrasesOf("Lead"), (std::vector<std::pair<int32_t, std::string>>{
                                     {0, "Intro"}, {2048, "Verse"}, {3584, "Answer"}}));
    ASSERT_EQ(Current()->GetTrackCount(), trackCount + 1);
    Track* strings = Current()->GetTrack(trackCount);
    EXPECT_EQ(strings->GetName(), "Strings");
    // The track was made for the loaded song, which the editor has let go by now. A track that
    // still pointed there would refer to the wrong song.
    EXPECT_EQ(strings->song, Current());
    EXPECT_EQ(PhrasesOf("Strings"), (std::vector<std::pair<int32_t, std::string>>{{3840, "Pad"}}));
    // Tracks are addressed by id, as targetTrackId does, so the added track needs one that no
    // older track uses. The loaded song numbered its tracks on its own, and its ids may clash with
    // the current ones.
    for (int i = 0; i < trackCount; ++i)
        EXPECT_NE(Current()->GetTrack(i)->id, strings->id);
    // The chord slots of both.
    int slots = 0;
    // Level 3 is the depth of the slots: root, part, line, slot. Two of the six come from the
    // loaded song, the other four from the fixture.
    root->ForEach([&](SongFragment* node) { slots += node->level == 3 ? 1 : 0; });
    EXPECT_EQ(slots, 6);

    // One step recorded, and one undo gives back the original.
    EXPECT_EQ(CountMergeStates(), before + 1);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Composition merged");
    Post(file_command::kUndo);
    EXPECT_TRUE(SameBody(CurrentBody(), original));
}

TEST_F(EditorMergeTest, TracksGoWhereTheOptionsSay)
{
    auto loaded = MakeLoaded();
    // The song is handed over directly, without a file. The flag `true` selects the wording for an
    // imported MIDI file that is checked next, where the file command spoke of an opened
    // composition.
    OnWindow([&] { editor->Merge().MergeSongWithOptions(std::move(loaded), true); });
    EXPECT_STREQ(editor->Merge().MergeInsertionText().String(),
                 "The imported MIDI file will be inserted at 4.4.00");
    // Lead becomes a new track; Strings goes into Bass; a target that has gone leaves its phrases out.
    editor->Merge().MergeOptions()[0].targetTrackId = -1;
    // The options stand in the order of the loaded tracks and may be changed until MergeLoadedSong
    // reads them; here index 1 is "Strings".
    editor->Merge().MergeOptions()[1].targetTrackId = TrackNamed("Bass")->id;
    const int trackCount = Current()->GetTrackCount();
    OnWindow([&] { editor->Merge().MergeLoadedSong(); });
    ASSERT_EQ(Current()->GetTrackCount(), trackCount + 1);
    EXPECT_EQ(Current()->GetTrack(trackCount)->GetName(), "Lead");
    EXPECT_EQ(Current()->GetTrack(trackCount)->phrases.ItemAt(0)->start, 3584);
    EXPECT_EQ(PhrasesOf("Bass"),
              (std::vector<std::pair<int32_t, std::string>>{{1024, "Bass line"}, {3840, "Pad"}}));

    // The first song was moved into the editor and is gone, so a second merge needs a new one.
    loaded = MakeLoaded();
    OnWindow([&] { editor->Merge().MergeSongWithOptions(std::move(loaded), false); });
    editor->Merge().MergeOptions()[1].targetTrackId = 999;
    const int withMerge = Current()->GetTrackCount();
    OnWindow([&] { editor->Merge().MergeLoadedSong(); });
    // "Lead" keeps its preselected track and 999 belongs to no track, so neither option asks for a
    // new one. An unknown id must not be treated like -1, which would raise the count.
    EXPECT_EQ(Current()->GetTrackCount(), withMerge);
}

TEST_F(EditorMergeTest, CancelRefusedLockAndUnreadableFileChangeNothing)
{
    const std::string original = CurrentBody();
    const int states = CountMergeStates();

    PostWithFile(merge_command::kMerge, SaveLoaded());
    OnWindow([&] { editor->Merge().CancelMerge(); });
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);
    EXPECT_FALSE(Shows("Map loaded tracks to existing tracks:"));

    PostWithFile(merge_command::kMerge, SaveLoaded());
    // Starts as true, so that the false expected below can only come from the refused merge.
    bool merged = true;
    {
        // The refusal lasts for this block only; the steps after it work on the current song
        // again.
        RefusedSongLock refused(Current());
        OnWindow([&] { merged = editor->Merge().MergeLoadedSong(); });
    }
    EXPECT_FALSE(merged);
    // A failed merge also drops the loaded song, so trying again means opening the file again.
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);

    WriteTextFile(scratch / "broken.vqCOMP", "not a composition");
    PostWithFile(merge_command::kMerge, scratch / "broken.vqCOMP");
    EXPECT_TRUE(Shows("File open error."));
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);

    // Checked once for the three attempts together: a cancel, a refused lock and an unreadable
    // file must neither add an undo step nor touch the song.
    EXPECT_EQ(CountMergeStates(), states);
    EXPECT_TRUE(SameBody(CurrentBody(), original));
}

TEST_F(EditorMergeTest, AnImportedMIDIFileMergesTheSameWay)
{
    // The fixture composition written as a MIDI file and imported again, as the MIDI import page makes it.
    const std::string path = scratch / "import.mid";
    ASSERT_EQ(Current()->ExportMIDI(path.c_str(), 0, 0, false), 0);
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIFile(result, path.c_str(), warnings);
    ASSERT_EQ(result.View(), "");
    context.data.Finish();
    Song* converted = nullptr;
    context.ConvertToComposition(false, &converted);
    ASSERT_NE(converted, nullptr);
    // The conversion hands back a raw pointer. It is put under ownership right after the null
    // check, so the song is freed even if a later assertion ends the test.
    std::unique_ptr<Song> imported(converted);
    // Notes, names and length are recorded now, because the song is moved into the editor further
    // down and `imported` is null from then on.
    int importedNotes = 0;
    std::vector<std::string> importedNames;
    for (Track* track : imported->tracks)
    {
        importedNames.emplace_back(track->GetDisplayName().String());
        for (PhraseInstance* p : track->phrases)
            importedNotes += p->definition.notes.CountEvents();
    }
    // Without this check an import that lost its notes would still pass, with 0 compared to 0 at
    // the end.
    ASSERT_GT(importedNotes, 0);
    const int32_t importedLength = imported->rootFragment->length;

    const int32_t before = Current()->rootFragment->length;
    const int trackCount = Current()->GetTrackCount();
    OnWindow([&] { editor->Merge().MergeSongWithOptions(std::move(imported), true); });
    EXPECT_STREQ(editor->Merge().MergeInsertionText().String(),
                 "The imported MIDI file will be inserted at 4.4.00");
    // One option per imported track. The loop below overrides the preselection, which could
    // otherwise send a track into a current one of the same name.
    ASSERT_EQ(editor->Merge().MergeOptions().size(), importedNames.size());
    // Every imported track becomes a new one.
    for (auto& option : editor->Merge().MergeOptions())
        option.targetTrackId = -1;
    bool merged = false;
    OnWindow([&] { merged = editor->Merge().MergeLoadedSong(); });
    ASSERT_TRUE(merged);

    EXPECT_EQ(Current()->rootFragment->length, before + importedLength);
    ASSERT_EQ(Current()->GetTrackCount(), trackCount + static_cast<int>(importedNames.size()));
    int mergedNotes = 0;
    for (int i = trackCount; i < Current()->GetTrackCount(); ++i)
    {
        Track* track = Current()->GetTrack(i);
        // Appended in their imported order, so subtracting the old count gives the index of the
        // name: with 3 tracks before, track 3 is compared with name 0.
        EXPECT_EQ(track->GetDisplayName().String(), importedNames[static_cast<size_t>(i - trackCount)]);
        for (PhraseInstance* p : track->phrases)
        {
            // The loaded material is shifted by the old length, so no phrase of an added track may
            // start before it.
            EXPECT_GE(p->start, before);
            mergedNotes += p->definition.notes.CountEvents();
        }
    }
    EXPECT_EQ(mergedNotes, importedNotes);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Composition merged");
}

TEST_F(EditorMergeTest, TheDialogsButtonsMergeOrCancelAfterTheirClick)
{
    const std::string file = SaveLoaded();
    PostWithFile(merge_command::kMerge, file);
    UIButton* cancel = DialogButton("Cancel");
    ASSERT_NE(cancel, nullptr);
    const int tracks = Current()->GetTrackCount();
    // Invoked on the window, as a click would be. The dialog is closed by this, so `cancel` is not
    // used again.
    OnWindow([&] { cancel->Invoke(1); });
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);
    EXPECT_EQ(Current()->GetTrackCount(), tracks);
    EXPECT_EQ(DialogButton("Merge!"), nullptr) << "the dialog is closed";

    PostWithFile(merge_command::kMerge, file);
    UIButton* merge = DialogButton("Merge!");
    ASSERT_NE(merge, nullptr);
    OnWindow([&] { merge->Invoke(1); });
    EXPECT_EQ(editor->Merge().MergeSource(), nullptr);
    // One more and not two: "Strings" becomes a new track while "Lead" goes into the current track
    // preselected for it.
    EXPECT_EQ(Current()->GetTrackCount(), tracks + 1);
    EXPECT_STREQ(CompositionHistory::Get().Entries().back().label, "Composition merged");
}

// Each loaded track is labelled with its instrument's group name, the library file its record came from
// (none when the library does not hold it, whatever file the instrument plays); a merge tells the views
// through "SongStructureChanged"; a refused lock says so.
TEST_F(EditorMergeTest, TheDialogNamesGroupsAndTheMergeAnnouncesTheNewStructure)
{
    InstrumentDB instruments;
    const std::string list = scratch / "Keys.vqINST";
    std::ofstream(list) << "#Instrument Presets\n"
                           "name=\"Concert Grand\"; _file=\"/nowhere/Keys.sf2\"; kind=\"SF2\"; _program=0; "
                           "_bank=0; group=\"Pianos/Acoustic\";\n";
    ASSERT_EQ(instruments.LoadListFile(nullptr, list.c_str(), 0), 0);
    DatabaseRecord* grand = instruments.FindRecord("Concert Grand");
    ASSERT_NE(grand, nullptr);

    auto* recording = new RecordingContext(editor->GetBusContext(), "listener");
    // Subscribed before the merge, or the announcement could go by unheard.
    recording->Subscribe("SongStructureChanged");

    auto loaded = MakeLoaded();
    Instrument& lead = loaded->GetTrack(0)->instrument;
    lead = *InstrumentDB::GetInstrumentOfRecord(grand);
    // Set after the assignment above, which copies a whole instrument and could replace it. The
    // record is what ties the instrument to the library list.
    lead.record = grand;
    Instrument& strings = loaded->GetTrack(1)->instrument;
    strings.name.SetTo("Ensemble");
    strings.fileName.SetTo("Strings.sf2");
    OnWindow([&] { editor->Merge().MergeSongWithOptions(std::move(loaded), false); });
    // "Keys" is the name of the list file, and the record's own group "Pianos/Acoustic" does not
    // appear. "Ensemble" has a file name but no library record, so the place before the dash stays
    // empty instead of showing "Strings".
    EXPECT_EQ(Captions(),
              (std::vector<std::string>{"Lead (Keys - Concert Grand):", "Strings ( - Ensemble):"}));

    OnWindow([&] { editor->Merge().MergeLoadedSong(); });
    // Waits for the message instead of reading a count at once, since it need not have arrived
    // when the merge returns.
    EXPECT_TRUE(recording->WaitForCount(1)) << "the views hear of the new parts and tracks";

    PostWithFile(merge_command::kMerge, SaveLoaded());
    {
        RefusedSongLock refused(Current());
        OnWindow([&] { editor->Merge().MergeLoadedSong(); });
    }
    EXPECT_TRUE(Shows("The composition is busy and was not merged."));
}
