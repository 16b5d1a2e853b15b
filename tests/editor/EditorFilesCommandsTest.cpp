/*
 * Drives the editor's file commands by message: a command is posted, the request for a file dialog
 * is read back from Dialogs(), and the chosen file is posted as a second message. Results are
 * checked on both sides, in the editor (current song, path, modified flag, shown texts) and on
 * disk, where files are loaded or read again. Many cases first save or open a file to give the
 * composition a path and then edit it, so the order of these steps matters. The later cases run
 * the save prompt with scripted answers, and make saves fail through a full disk, a size limit or
 * permissions to see that the old file and the edited song survive.
 */
#include "tests/editor/EditorFilesFixture.h"

#include "tests/support/FileSizeLimit.h"

#include "framework/SafeFileWriter.h"
#include "model/song/SongFragment.h"
#include "model/song/TrackTemplateDB.h"

#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string StringField(const PMessage& message, const char* name)
{
    // A field that is absent gives a null pointer, and building a std::string from null is
    // undefined. The placeholder turns that case into a comparison that fails with a readable
    // text.
    const char* text = message.GetString(name, 0);
    return text != nullptr ? text : "<missing>";
}
} // namespace

TEST_F(EditorFilesTest, SaveAsAsksTheApplicationAndSavesWhereTheReplyPoints)
{
    Post(file_command::kSaveAs);
    std::vector<PMessage> asked = Dialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].what, file_command::kSaveDialog);
    // The request carries the command to send back with the chosen file and, in "looper", the
    // target that is to receive it. This is how the answer finds its way to the window.
    EXPECT_EQ(asked[0].GetInt32("message"), static_cast<int32_t>(file_command::kSaveAsChosen));
    // Cast to PLooper first: with several base classes the address of that part may differ from
    // the window's own, and the receiver reads the pointer as a looper.
    EXPECT_EQ(asked[0].GetPointer("looper"), static_cast<void*>(static_cast<PLooper*>(window)));
    EXPECT_EQ(StringField(asked[0], "fname"), "Untitled");
    EXPECT_EQ(StringField(asked[0], "title"), "Save the composition");
    EXPECT_EQ(StringField(asked[0], "filters"), "Composition Files (*.vqCOMP):*.vqCOMP:All Files:*.*");

    // The reply names a file without its extension: the composition is saved with it, named after it.
    PostWithFile(file_command::kSaveAsChosen, scratch / "Ballad");
    const std::string path = scratch / "Ballad.vqCOMP";
    EXPECT_EQ(Current()->filePath, path.c_str());
    EXPECT_EQ(Current()->GetName(), "Ballad");
    // The body on disk is compared with the body of the song in the editor, so the save must have
    // written the current state and not just created a file.
    EXPECT_TRUE(SameBody(BodyOfFile(path), CurrentBody()));
    EXPECT_FALSE(editor->IsCompositionModified());
    EXPECT_EQ(editor->CompositionFolder(), scratch.Path().c_str());

    // The next Save As starts in the file's folder with its name.
    Post(file_command::kSaveAs);
    asked = Dialogs();
    // Dialogs() keeps the earlier requests, so the second Save As is at index 1.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(StringField(asked[1], "path"), scratch.Path());
    EXPECT_EQ(StringField(asked[1], "fname"), "Ballad.vqCOMP");
}

TEST_F(EditorFilesTest, SaveWritesTheEditedSongAndTheEditorState)
{
    const std::string path = scratch / "Song.vqCOMP";
    // Gives the composition a path first; without one, kSave would ask for a file instead of
    // writing.
    PostWithFile(file_command::kSaveAsChosen, path);
    Edit("Tempo changed", 97);
    // The cursor is editor state and not part of the musical content. It is set before the save so
    // that its return through the view state can be checked below.
    editor->GetTransportModel().SetCursor(4096);
    EXPECT_TRUE(editor->IsCompositionModified());

    Post(file_command::kSave);
    EXPECT_FALSE(editor->IsCompositionModified());
    // Read into a separate song, so the values come from the file and not from what the editor
    // still holds in memory.
    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0);
    EXPECT_FLOAT_EQ(loaded.rootFragment->tempo, 97);
    EXPECT_EQ(loaded.GetViewState().timelinePosition, 4096);
    EXPECT_TRUE(SameBody(SavedSongBody(loaded), CurrentBody()));
    EXPECT_TRUE(Shows("Composition saved as\nSong.vqCOMP"));
}

TEST_F(EditorFilesTest, SaveOfAnUntitledCompositionAsksForAFile)
{
    // A fresh composition has no path, so Save turns into Save As and asks for the same reply
    // command.
    Post(file_command::kSave);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].GetInt32("message"), static_cast<int32_t>(file_command::kSaveAsChosen));
}

TEST_F(EditorFilesTest, SaveIncrementWritesThisVersionAndMovesOnToTheNextFreeName)
{
    const std::string first = scratch / "Tune01.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, first);
    // Occupies the next name. From Tune01 the search has to step over Tune02 and arrive at Tune03,
    // keeping the two digits.
    WriteTextFile(scratch / "Tune02.vqCOMP", "taken");
    Edit("Tempo changed", 88);

    Post(file_command::kSaveVersion);
    Song loaded;
    ASSERT_EQ(loaded.Load(first.c_str()), 0);
    // The edit went into the old name, Tune01; the number moves on after the write, not before it.
    EXPECT_FLOAT_EQ(loaded.rootFragment->tempo, 88);
    EXPECT_EQ(Current()->filePath, (scratch / "Tune03.vqCOMP").c_str());
    EXPECT_EQ(ReadTextFile(scratch / "Tune02.vqCOMP"), "taken");
    // Moving on changes just the path in memory. Until the next save there is no file of the new
    // name.
    EXPECT_FALSE(std::filesystem::exists(scratch / "Tune03.vqCOMP"));
    // The new version is written by the next save.
    Post(file_command::kSave);
    EXPECT_TRUE(SameBody(BodyOfFile(scratch / "Tune03.vqCOMP"), CurrentBody()));

    // An untitled composition first asks for a name, then moves on to the next version of it.
    Post(file_command::kNew);
    Edit("Tempo changed", 90);
    editor->Preferences().history_use_memory = 1;
    Post(file_command::kSaveVersion);
    ASSERT_FALSE(Dialogs().empty());
    // The reply is the ordinary Save As reply, so the editor has to remember across the two
    // messages that a version step was asked for.
    EXPECT_EQ(Dialogs().back().GetInt32("message"), static_cast<int32_t>(file_command::kSaveAsChosen));
    PostWithFile(file_command::kSaveAsChosen, scratch / "Other");
    EXPECT_TRUE(std::filesystem::exists(scratch / "Other.vqCOMP"));
    // "Other" ends in no number, so counting starts by appending 1. The file Other.vqCOMP has been
    // written, and the composition already points to the next name.
    EXPECT_EQ(Current()->filePath, (scratch / "Other1.vqCOMP").c_str());
}

TEST_F(EditorFilesTest, OpenAsksForAFileThenMakesItCurrent)
{
    const std::string path = scratch / "Stored.vqCOMP";
    Current()->rootFragment->tempo = 133;
    ASSERT_EQ(Current()->Save(path.c_str()), 0);
    const std::string stored = BodyOfFile(path);
    // A new composition takes the place of the stored one, so finding the stored body later proves
    // that the file was read.
    Post(file_command::kNew);

    Post(file_command::kOpen);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].what, file_command::kOpenDialog);
    // The reply command is kOpen itself: without a file it asks for one, with a file it loads it.
    EXPECT_EQ(Dialogs()[0].GetInt32("message"), static_cast<int32_t>(file_command::kOpen));
    EXPECT_EQ(StringField(Dialogs()[0], "title"), "Select a composition to open");

    PostWithFile(file_command::kOpen, path);
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), stored));
    EXPECT_EQ(Current()->filePath, path.c_str());
    EXPECT_EQ(editor->CompositionFolder(), scratch.Path().c_str());
    EXPECT_FALSE(editor->IsCompositionModified());
    EXPECT_EQ(editor->StatusText(), "File 'Stored.vqCOMP' loaded");
}

TEST_F(EditorFilesTest, FailedOpenKeepsTheCurrentCompositionAndItsPath)
{
    const std::string good = scratch / "Good.vqCOMP";
    ASSERT_EQ(Current()->Save(good.c_str()), 0);
    PostWithFile(file_command::kOpen, good);
    // Leaves an unsaved change, so a failed open can be seen to keep the song, its path and its
    // modified flag alike.
    Edit("Tempo changed", 101);
    const std::string before = CurrentBody();
    const std::string goodBytes = ReadTextFile(good);

    std::string older = "\x01\x02\x03\x04VelQ";
    // The count constructor keeps the zero bytes; a string literal would end at the first one. Row
    // stores a std::string for the same reason.
    older += std::string(64, '\0');
    struct Row
    {
        const char* name;
        std::string bytes;
        const char* shown;
    };
    // The damaged files derive from a good one where possible. "wrong marker" exchanges the first
    // four bytes and leaves the rest and the size intact, so the marker alone is the cause of the
    // refusal.
    const Row rows[] = {
        {"truncated", goodBytes.substr(0, goodBytes.size() / 2), "Open Error. Invalid Composition File."},
        {"wrong marker", "XXXX" + goodBytes.substr(4), "Open Error. Invalid Composition File."},
        {"older generation", older, "V3 composition files cannot be loaded in this version."},
        {"empty", "", "Open Error. Invalid Composition File."},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The row's name becomes the file name; the "truncated" file is used once more after the
        // loop.
        const std::string bad = scratch / (std::string(row.name) + ".vqCOMP");
        WriteTextFile(bad, row.bytes);
        PostWithFile(file_command::kOpen, bad);
        EXPECT_TRUE(SameBody(CurrentBody(), before));
        EXPECT_EQ(Current()->filePath, good.c_str());
        // Still modified: the edit made before the loop has not been saved, and a failed open must
        // not make it look saved.
        EXPECT_TRUE(editor->IsCompositionModified());
        EXPECT_TRUE(Shows(row.shown));
    }
    // Opened at start from the last session or the command line: the same.
    PostWithFile(file_command::kOpenLast, scratch / "truncated.vqCOMP", "filename");
    // This file was not created at all, which covers a path that cannot be opened next to one that
    // cannot be read.
    PostWithFile(file_command::kOpenArgument, scratch / "missing.vqCOMP", "filename");
    EXPECT_TRUE(SameBody(CurrentBody(), before));
    EXPECT_EQ(Current()->filePath, good.c_str());
}

TEST_F(EditorFilesTest, RecoverLoadsTheLastSessionAsUnchanged)
{
    const std::string path = scratch / "Session.vqCOMP";
    Current()->rootFragment->tempo = 111;
    ASSERT_EQ(Current()->Save(path.c_str()), 0);
    Post(file_command::kNew);
    Edit("Tempo changed", 60);

    // The path travels in the field "filename" here, as it does for the open at start.
    PostWithFile(file_command::kRecover, path, "filename");
    EXPECT_TRUE(SameBody(SavedSongBody(*Current()), BodyOfFile(path)));
    EXPECT_EQ(Current()->filePath, path.c_str());
    // Although it replaces an edited song, the recovered one equals its file and so counts as
    // unchanged.
    EXPECT_FALSE(editor->IsCompositionModified());
    // The recovered song takes over from the old one, and one renderer is left; a second would
    // mean that the old song's had stayed behind.
    EXPECT_EQ(hub.CountRenderers(), 1);

    const std::string kept = CurrentBody();
    PostWithFile(file_command::kRecover, scratch / "gone.vqCOMP", "filename");
    EXPECT_TRUE(SameBody(CurrentBody(), kept));
    EXPECT_EQ(editor->StatusText(), "Recovery not successful!");
}

TEST_F(EditorFilesTest, NewAndTemplatesGiveUntitledCompositions)
{
    const std::string templ = scratch / "Template.vqCOMP";
    Current()->rootFragment->tempo = 70;
    ASSERT_EQ(Current()->Save(templ.c_str()), 0);

    PostWithFile(file_command::kNewFromTemplate, templ);
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 70);
    // No path, so a later Save asks for a file instead of writing over the template.
    EXPECT_TRUE(Current()->filePath.IsEmpty());
    EXPECT_EQ(editor->StatusText(), "Template loaded");

    WriteTextFile(scratch / "Broken.vqCOMP", "not a composition");
    PostWithFile(file_command::kNewFromTemplate, scratch / "Broken.vqCOMP");
    EXPECT_TRUE(Shows("Template load error"));
    // A template that cannot be read leaves a default composition, not the previous song: the
    // tempo is no longer 70 but the value that kNew also gives below. The status text is the same
    // as after a success, and the error is shown separately.
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, -2);
    EXPECT_EQ(editor->StatusText(), "Template loaded");

    Edit("Tempo changed", 90);
    PostAnswering(PMessage(file_command::kNew), {1}); // No: drop the changes
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, -2);
    EXPECT_EQ(editor->StatusText(), "Project created");
    EXPECT_FALSE(editor->IsCompositionModified());
}

TEST_F(EditorFilesTest, HandedOverSongsAreTakenOnceByTicket)
{
    auto host = std::unique_ptr<Song>(editor->CreateDefaultComposition());
    host->rootFragment->tempo = 123;
    // The raw pointer is kept for comparison, as the unique_ptr is empty once the song has been
    // put into the slot.
    Song* hostSong = host.get();
    // The slot owns the song while the message is under way; the message carries just the number.
    // Taking the song out uses the ticket up.
    const int32_t ticket = editor->SongHandOffSlot().Put(std::move(host));
    PMessage restore(file_command::kHostState);
    restore.AddInt32("song", ticket);
    Post(restore);
    // The same object and not an equal copy: ownership passes from the slot to the editor.
    EXPECT_EQ(Current(), hostSong);
    EXPECT_EQ(editor->StatusText(), "State restored from plug-in host");
    // The same ticket again, or one never given: nothing happens.
    Post(restore);
    restore.SetInt32("song", 999);
    Post(restore);
    EXPECT_EQ(Current(), hostSong);

    auto imported = std::unique_ptr<Song>(editor->CreateDefaultComposition());
    Song* importedSong = imported.get();
    PMessage import(file_command::kImportedSong);
    import.AddInt32("song", editor->SongHandOffSlot().Put(std::move(imported)));
    Post(import);
    EXPECT_EQ(Current(), importedSong);
    // Zero waiting songs shows that both handed-over songs were taken out and none is left in the
    // slot.
    EXPECT_EQ(editor->SongHandOffSlot().CountWaiting(), 0);
    // An imported song has no composition file of its own yet, so it counts as changed.
    EXPECT_TRUE(editor->IsCompositionModified());
    EXPECT_EQ(hub.CountRenderers(), 1);
}

TEST_F(EditorFilesTest, SelectionIsSavedAsACopyFromTickZero)
{
    Post(file_command::kSaveSelection);
    EXPECT_TRUE(Shows("Empty timeline selection"));
    // An empty selection is refused before a file is asked for.
    EXPECT_TRUE(Dialogs().empty());

    editor->GetTransportModel().SetSelection(1024, 3072);
    Post(file_command::kSaveSelection);
    ASSERT_EQ(Dialogs().size(), 1u);
    EXPECT_EQ(Dialogs()[0].GetInt32("message"), static_cast<int32_t>(file_command::kSaveSelectionChosen));

    const std::string before = CurrentBody();
    const size_t states = CompositionHistory::Get().Entries().size();
    PostWithFile(file_command::kSaveSelectionChosen, scratch / "Middle");
    Song copy;
    ASSERT_EQ(copy.Load((scratch / "Middle.vqCOMP").c_str()), 0);
    // Needed before the length is read, since the structure is worked out here after loading.
    copy.UpdateStructure();
    // 3072 - 1024 = 2048 ticks: the copy starts at zero and not at the selection's old position.
    EXPECT_EQ(copy.rootFragment->length, 2048);
    SongFragment* line = copy.rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_EQ(line->CountChildren(), 2);
    EXPECT_EQ(line->ChildAt(0)->chord.root, 5);
    EXPECT_EQ(line->ChildAt(1)->chord.root, 7);
    EXPECT_EQ(copy.GetViewState().regionMode, 0);
    // The editor keeps its own song, unsaved, and its history.
    EXPECT_TRUE(SameBody(CurrentBody(), before));
    // Writing a selection is not a save of the song, so the chosen file must not become the
    // composition's path.
    EXPECT_TRUE(Current()->filePath.IsEmpty());
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), states);
}

TEST_F(EditorFilesTest, SaveAsDefaultWritesTheDataFoldersDefaultComposition)
{
    Current()->rootFragment->tempo = 99;
    Post(file_command::kSaveDefault);
    // The scratch folder acts as the data folder here, and the file name is fixed, so no dialog is
    // involved.
    EXPECT_TRUE(SameBody(BodyOfFile(scratch / "default.vqCOMP"), CurrentBody()));
    EXPECT_TRUE(Current()->filePath.IsEmpty());
    // Saving a default also switches on the preference to open it, which would otherwise leave the
    // new file unused at start.
    EXPECT_EQ(editor->Preferences().open_default_vqcomp, 1);
    EXPECT_TRUE(Shows("Composition saved as default.vqCOMP"));
}

TEST_F(EditorFilesTest, DroppedCompositionsAskFirstAndDroppedTracksJoinTheSong)
{
    const std::string own = scratch / "Own.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, own);
    // The upper-case extension checks that a dropped composition is recognised whatever the case
    // of its letters.
    const std::string other = scratch / "Other.VQCOMP";
    Current()->rootFragment->tempo = 140;
    ASSERT_EQ(Current()->Save(other.c_str()), 0);
    // Put back after writing the other file, so the tempo tells the two apart: 140 belongs to
    // Other, -2 to Own.
    Current()->rootFragment->tempo = -2;

    // Its own file does nothing.
    PostWithFile(file_command::kDrop, own);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, -2);

    // A changed composition asks; Cancel keeps it.
    Edit("Tempo changed", 50);
    // Answer 2 is Cancel, which keeps the edited song at tempo 50. Answer 1 below drops the change
    // and lets the other file in.
    const std::vector<asked_question> asked = PostWithFileAnswering(file_command::kDrop, other, {2});
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 50);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Composition Changed");
    PostWithFileAnswering(file_command::kDrop, other, {1});
    EXPECT_FLOAT_EQ(Current()->rootFragment->tempo, 140);

    // A track file adds its track and counts as a change.
    TrackTemplateDB library(scratch.Path().c_str());
    // Saved as the track inspector saves it, on the window's thread: that thread also stores the
    // composition's history states, which read the same track.
    int saved = -1;
    OnWindowAnswering({}, [&] { saved = library.SaveTrack(Current()->GetTrack(0), "Lead", nullptr); });
    // Index zero is a valid result of SaveTrack, so the test is for not negative.
    ASSERT_GE(saved, 0);
    const std::string trackFile = scratch / "Tracks.vqTRAK";
    ASSERT_TRUE(std::filesystem::exists(trackFile));
    const int tracks = Current()->GetTrackCount();
    PostWithFile(file_command::kDrop, trackFile);
    ASSERT_EQ(Current()->GetTrackCount(), tracks + 1);
    Track* added = Current()->GetTrack(tracks);
    EXPECT_TRUE(added->GetSelected());
    // The file was written from track 0 of this very song, so an id taken over unchanged would
    // give two tracks the same one.
    EXPECT_NE(added->id, Current()->GetTrack(0)->id);
    EXPECT_TRUE(editor->IsCompositionModified());

    // A broken one adds nothing.
    WriteTextFile(scratch / "Broken.vqTRAK", "VQBN and nothing that reads");
    PostWithFile(file_command::kDrop, scratch / "Broken.vqTRAK");
    // The count is still that of the first drop, so the broken file left no half-read track
    // behind.
    EXPECT_EQ(Current()->GetTrackCount(), tracks + 1);
    EXPECT_TRUE(Shows("File open error."));
}

// ---- the save prompt

TEST_F(EditorFilesTest, SavePromptAsksOnlyAboutChangesAndFollowsTheAnswer)
{
    const std::string path = scratch / "Prompt.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, path);
    bool goOn = false;
    // Without changes the prompt lets the caller go on at once and opens no question.
    OnWindow([&] { goOn = editor->AskSaveChanges(); });
    EXPECT_TRUE(goOn);
    EXPECT_TRUE(platform.ShownMessageBoxes().empty());

    Edit("Tempo changed", 77);
    // Read after the edit but before the prompt, so a later difference in the file comes from the
    // prompt's answer.
    const std::string saved = ReadTextFile(path);
    std::vector<asked_question> asked;
    struct Row
    {
        int32_t answer;
        bool goesOn;
        bool writes;
    };
    // The order matters: answer 0 saves and clears the modified flag, after which nothing would be
    // asked, so it comes last. -1, a question closed without a choice, counts like Cancel.
    for (const Row& row :
         {Row{2, false, false}, Row{-1, false, false}, Row{1, true, false}, Row{0, true, true}})
    {
        SCOPED_TRACE(row.answer);
        asked = OnWindowAnswering({row.answer}, [&] { goOn = editor->AskSaveChanges(); });
        EXPECT_EQ(goOn, row.goesOn);
        EXPECT_EQ(ReadTextFile(path) != saved, row.writes);
    }
    // Holds the questions of the last round, as each round replaces the list.
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0].title, "Composition Changed");
    EXPECT_EQ(asked[0].text,
              "The composition has been changed.\nWould you like to save the changes to\n" + path + " ?");
    EXPECT_TRUE(platform.ShownMessageBoxes().empty()) << "asked in the window";
    EXPECT_FALSE(editor->IsCompositionModified());
    EXPECT_TRUE(SameBody(BodyOfFile(path), CurrentBody()));
}

TEST_F(EditorFilesTest, SavePromptForAnUntitledCompositionUsesTheSavePanel)
{
    Edit("Tempo changed", 77);
    bool goOn = true;
    const std::vector<asked_question> asked =
        OnWindowAnswering({0}, [&] { goOn = editor->AskSaveChanges(); });
    EXPECT_FALSE(goOn) << "without a save panel the prompt counts as cancelled";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].text, "The composition has not been saved.\nWould you like to save it?");

    std::string offeredFolder;
    // The prompt has to know the result before it returns, so the panel is a function that answers
    // directly and not a message with a later reply. The checks inside are EXPECTs because the
    // lambda returns a value, which a fatal assertion cannot do.
    editor->SetSavePanel(
        [&](const char* title, const char*, const char* folder, const char* name)
        {
            EXPECT_STREQ(title, "Save the composition");
            EXPECT_STREQ(name, "Untitled");
            offeredFolder = folder;
            return PString((scratch / "Named").c_str(), -1);
        });
    OnWindowAnswering({0}, [&] { goOn = editor->AskSaveChanges(); });
    EXPECT_TRUE(goOn);
    EXPECT_EQ(offeredFolder, scratch.Path());
    // The panel returned "Named" without an extension; it is added here just as in the reply to
    // Save As.
    EXPECT_EQ(Current()->filePath, (scratch / "Named.vqCOMP").c_str());
    EXPECT_EQ(Current()->GetName(), "Named");
    EXPECT_TRUE(SameBody(BodyOfFile(scratch / "Named.vqCOMP"), CurrentBody()));
}

// A save onto a full disk fails as any failed save does and says that the disk is full, where a full disk and
// a file that cannot be written looked alike. The disk is a small memory file system, which only a
// privileged process can mount: elsewhere the test is skipped.
TEST_F(EditorFilesTest, ASaveOntoAFullDiskSaysSo)
{
    const std::string disk = scratch / "disk";
    std::filesystem::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=256k") != 0) GTEST_SKIP() << "cannot mount a tmpfs";
    // Unmounts in its destructor, so a failed ASSERT, which returns from the test early, still
    // releases the mount. MNT_DETACH takes it out of the tree even if something holds it open.
    // This happens before the fixture clears its scratch folder.
    struct Unmount
    {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string path = disk + "/Full.vqCOMP";
    // The first save has to come before the filler, while there is room, so that there is an old
    // file to lose.
    PostWithFile(file_command::kSaveAsChosen, path);
    const std::string oldFile = ReadTextFile(path);
    ASSERT_FALSE(oldFile.empty());
    {
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        // Blocks are written until the stream reports an error, which is the moment the disk is
        // full. The loop needs no size and works for whatever room the composition left.
        while (filler.write(block.data(), block.size()))
        {
        }
    }
    Edit("Tempo changed", 71);

    Post(file_command::kSave);
    // The old bytes are intact, so the failed save did not truncate or replace the file before it
    // had the new content complete.
    EXPECT_EQ(ReadTextFile(path), oldFile);
    EXPECT_TRUE(editor->IsCompositionModified());
    EXPECT_TRUE(Shows(std::string("Save error. Composition was not saved.\nDisk full or the file cannot be "
                                  "written?\nFull.vqCOMP: ") +
                      kDiskFullText));
}

// A read-only composition file is not replaced by Save, though its folder would let the rename through: the
// save fails as any failed save does (the close stops, nothing is lost) and says that the file is read-only.
TEST_F(EditorFilesTest, AReadOnlyCompositionIsNotSavedOver)
{
    const std::string path = scratch / "Locked.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, path);
    const std::string oldFile = ReadTextFile(path);
    // Takes the write permission from the file alone; the folder stays writable, and there a
    // rename over the file would succeed.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    Edit("Tempo changed", 71);

    Post(file_command::kSave);
    EXPECT_EQ(ReadTextFile(path), oldFile);
    EXPECT_TRUE(editor->IsCompositionModified());
    EXPECT_TRUE(Shows(std::string("Save error. Composition was not saved.\nDisk full or the file cannot be "
                                  "written?\nLocked.vqCOMP: ") +
                      kReadOnlyFileText));

    bool goOn = true;
    // Two answers are lined up: Yes to the save prompt, then OK to the error that follows it. The
    // prompt returns false, so whoever wanted to close has to stop.
    std::vector<asked_question> asked = OnWindowAnswering({0, 0}, [&] { goOn = editor->AskSaveChanges(); });
    EXPECT_FALSE(goOn);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].text,
              std::string("Error when saving the composition!\nLocked.vqCOMP: ") + kReadOnlyFileText);
    EXPECT_EQ(ReadTextFile(path), oldFile);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves out the file type and keeps the permission bits. They are unchanged, so the
    // failed saves did not make the file writable on the way.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
}

TEST_F(EditorFilesTest, FailedSaveStopsTheCloseAndLosesNothing)
{
    const std::string path = scratch / "Keep.vqCOMP";
    PostWithFile(file_command::kSaveAsChosen, path);
    const std::string oldFile = ReadTextFile(path);
    Edit("Tempo changed", 66);
    const std::string edited = CurrentBody();

    bool goOn = true;
    std::vector<asked_question> asked;
    {
        // A full disk: every write past a few bytes fails. Yes to the prompt, then OK to the error.
        FileSizeLimit full(16);
        // If the limit could not be set, the saves below would succeed and the test would check
        // nothing.
        ASSERT_TRUE(full.Ok());
        asked = OnWindowAnswering({0, 0}, [&] { goOn = editor->AskSaveChanges(); });
        // The same through the Save command.
        Post(file_command::kSave);
        // A failed version save must not move on to the next name either; the path checked below
        // is still Keep.vqCOMP.
        Post(file_command::kSaveVersion);
    }
    // Checked after the block, when the limit no longer applies to what the test itself does.
    EXPECT_FALSE(goOn);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Save Error");
    EXPECT_EQ(asked[1].text, "Error when saving the composition!");
    EXPECT_EQ(ReadTextFile(path), oldFile);
    EXPECT_EQ(Current()->filePath, path.c_str());
    EXPECT_TRUE(SameBody(CurrentBody(), edited));
    // The flag has to survive three failed attempts. If one of them cleared it, the next close
    // would drop the edit without asking.
    EXPECT_TRUE(editor->IsCompositionModified());
    EXPECT_TRUE(Shows("Save error. Composition was not saved.\nDisk full or the file cannot be written?"));

    // So the next prompt still asks.
    asked = OnWindowAnswering({2}, [&] { goOn = editor->AskSaveChanges(); });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Composition Changed");
    EXPECT_FALSE(goOn);
}

TEST_F(EditorFilesTest, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile)
{
    // The superuser is not held back by permission bits, so the save would succeed and the case
    // could not be produced.
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    const std::string folder = scratch / "locked";
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/Locked.vqCOMP";
    // Saved before the folder is locked, since nothing could be created in it later.
    PostWithFile(file_command::kSaveAsChosen, path);
    const std::string oldFile = ReadTextFile(path);
    Edit("Tempo changed", 55);
    // Read and execute let the old file be found and read, while creating, renaming or removing
    // entries needs the write permission that is taken away.
    std::filesystem::permissions(folder,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    bool goOn = true;
    OnWindowAnswering({0, 0}, [&] { goOn = editor->AskSaveChanges(); });
    // Given back before the checks, so the scratch folder can be removed whatever their outcome.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(goOn);
    EXPECT_EQ(ReadTextFile(path), oldFile);
    EXPECT_TRUE(editor->IsCompositionModified());
}
