/*
 * Runs the export commands on the fixture's composition and checks what comes out: dialog
 * requests, files on disk, shown messages and the remembered export folder. Most tests bypass the
 * save dialog by posting its "chosen" reply with a path through PostWithFile. MIDI files are read
 * back with Chunks as header, conductor and then the tracks, and compared with Expected or with
 * numbers worked out by hand. The song counts 256 ticks per quarter and the file 96, so song ticks
 * are multiplied by 3/8. Flags, paths and preferences persist within a test, so the order of its
 * exports matters.
 */
#include "tests/editor/EditorExportFixture.h"

#include "generate/PhraseBuiltIns.h"
#include "generate/generators/GeneratorRegistry.h"
#include "loader/LibraryLoader.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

namespace
{
// A missing field becomes a visible marker, since building a std::string from a null pointer is
// undefined. A failed comparison then names the gap.
std::string Field(const PMessage& message, const char* name)
{
    const char* text = message.GetString(name, 0);
    return text != nullptr ? text : "<missing>";
}

// Opened in binary so that the \r\n line ends of the text export reach the comparison unchanged. A
// file that cannot be opened reads as empty text.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The pitch classes that start at each file tick in a chunk's "note" lines.
std::map<int, std::set<int>> ExportedChordsByStart(const std::vector<std::string>& chunk)
{
    std::map<int, std::set<int>> chords;
    for (const std::string& line : chunk)
    {
        int start = 0, length = 0, pitch = 0;
        // Name, program and cc lines fail the literal "note " and are skipped. The remainder drops
        // octaves and the set drops doublings: 60, 64, 67 and 72 become {0, 4, 7}. A chord struck
        // again within its slot would add another start key.
        if (std::sscanf(line.c_str(), "note %d %d %d", &start, &length, &pitch) == 3)
            chords[start].insert(pitch % 12);
    }
    return chords;
}
} // namespace

TEST_F(EditorExportTest, EachExportAsksForAFileWithItsTitleFilterAndName)
{
    struct Case
    {
        uint32_t request;
        uint32_t reply;
        const char* title;
        const char* filters;
        const char* untitled;
        const char* named;
    };
    using namespace export_command;
    // For a saved song only the last extension is replaced: My.Song.vqCOMP suggests My.Song.mid,
    // and the inner dot stays. An unsaved song falls back to Untitled.
    const Case cases[] = {
        {kSongMIDI, kSongMIDIChosen, "Export composition as MIDI File", export_text::kMIDIFilters,
         "Untitled.mid", "My.Song.mid"},
        {kTracksMIDI, kTracksMIDIChosen, "Export composition as individual MIDI Files",
         export_text::kMIDIFilters, "Untitled.mid", "My.Song.mid"},
        {kChordsMIDI, kChordsMIDIChosen, "Export chords as MIDI", export_text::kMIDIFilters, "Untitled.mid",
         "My.Song.mid"},
        {kChordsText, kChordsTextChosen, "Export chords as text", export_text::kTextFilters, "Untitled.txt",
         "My.Song.txt"},
    };
    editor->SetCompositionFolder(scratch.Path().c_str());
    // Dialogs returns all requests made so far, so the count has to grow by exactly one per post,
    // up to eight for four commands with two file names each.
    size_t asked = 0;
    for (const Case& c : cases)
    {
        for (const char* file : {"", "/songs/My.Song.vqCOMP"})
        {
            SCOPED_TRACE(c.title + std::string(" ") + file);
            // Only the name matters here and no such file is needed. The dialog must still start
            // in the composition folder, not in /songs.
            Current()->filePath.SetTo(file);
            Post(c.request);
            const std::vector<PMessage> dialogs = Dialogs();
            ASSERT_EQ(dialogs.size(), ++asked);
            const PMessage& dialog = dialogs.back();
            EXPECT_EQ(dialog.what, file_command::kSaveDialog);
            // The request carries the command that the dialog sends back once a file is chosen,
            // which ties each export to its own reply.
            EXPECT_EQ(dialog.GetInt32("message"), static_cast<int32_t>(c.reply));
            EXPECT_EQ(Field(dialog, "title"), c.title);
            EXPECT_EQ(Field(dialog, "filters"), c.filters);
            EXPECT_EQ(Field(dialog, "fname"), *file != 0 ? c.named : c.untitled);
            // An empty last export folder starts at the composition folder.
            EXPECT_EQ(Field(dialog, "path"), scratch.Path());
        }
    }
    Current()->filePath.SetTo("");
}

TEST_F(EditorExportTest, CompositionExportHoldsTracksTempoSignaturesAndRenderedNotes)
{
    REQUIRE_MIDO_FOR_EXPORT();
    std::filesystem::create_directories(scratch / "out");
    struct Case
    {
        const char* chosen;
        const char* written;
    };
    // .MID counts as the right extension whatever its case and is kept as typed. .midi does not
    // count, so .mid is added after it, just as for a name without an extension.
    const Case cases[] = {
        {"out/Song.MID", "out/Song.MID"},
        {"out/Song.midi", "out/Song.midi.mid"},
        {"out/Plain", "out/Plain.mid"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chosen);
        PostWithFile(export_command::kSongMIDIChosen, scratch / c.chosen);
        const std::string path = scratch / c.written;
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(editor->Preferences().last_midi_export_directory, (scratch / "out").c_str());

        const auto chunks = Chunks(path);
        // Header, conductor and the four sounding MIDI tracks (not the muted one, the audio or the folder).
        ASSERT_EQ(chunks.size(), 6u);
        EXPECT_EQ(chunks[0], (std::vector<std::string>{"file 1 96 5"}));
        // A tempo is stored as microseconds per quarter: 60,000,000 / 120 = 500000, and 60,000,000
        // / 90 is cut to 666666. Am starts at song tick 1024, file tick 384. F has no tempo of its
        // own, so the root's 120 returns at 2048, file tick 768, and G starts at 2816, file tick
        // 1056.
        EXPECT_EQ(chunks[1], (std::vector<std::string>{
                                 "name Export Song", "signature 0 4 4", "tempo 0 500000", "tempo 384 666666",
                                 "tempo 768 500000", "signature 768 3 4", "signature 1056 4 4"}));
        const char* names[] = {"Lead", "Bass", "Drums", "../Keys/Pad"};
        // Index i + 2 passes over the header and conductor, and the tracks follow in song order.
        // Inside the file the name keeps its slashes. The end, 3584, is the sum of the slots: 1024
        // + 1024 + 768 + 768.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(chunks[i + 2], Expected(TrackNamed(names[i]), names[i], 3584)) << names[i];
        // Expected renders from the same track, so both sides could agree on an empty list. The
        // fixed count, three Intro notes and two Verse notes, rules that out.
        EXPECT_EQ(NoteLines(chunks[2]).size(), 5u);
    }
    EXPECT_EQ(ShownTexts().size(), 0u);
}

TEST_F(EditorExportTest, FailedCompositionExportSaysSoAndKeepsTheFolder)
{
    // A marker value that neither export would write, so the last check shows that both failures
    // left the preference alone.
    editor->Preferences().last_midi_export_directory.SetTo("/before");
    {
        // The refusal has to end with this scope: the next export must fail because its folder
        // does not exist, not because of the lock.
        RefusedSongLock refused(Current());
        PostWithFile(export_command::kSongMIDIChosen, scratch / "locked.mid");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "locked.mid"));
    EXPECT_TRUE(Shows(export_text::kMIDIFailed));
    PostWithFile(export_command::kSongMIDIChosen, scratch / "missing/song.mid");
    EXPECT_EQ(editor->Preferences().last_midi_export_directory, "/before");
}

TEST_F(EditorExportTest, TrackFilesAreNamedSafelyAndNumberedWithoutOverwriting)
{
    REQUIRE_MIDO_FOR_EXPORT();
    const std::string folder = scratch / "tracks";
    std::filesystem::create_directories(folder);
    PostWithFile(export_command::kTracksMIDIChosen, folder + "/Song.mid");
    // Every unmuted track in track order; the separator in a name is no separator in the file's name.
    const std::string keys = "Song-__\xE2\xA7\xB8Keys\xE2\xA7\xB8Pad.mid";
    // The audio track and the folder get files here, although the composition export leaves them
    // out. In the keys name the two leading dots become underscores and both slashes become a
    // three-byte character, so the file stays in the chosen folder.
    const std::set<std::string> first{"Song-Lead.mid",   "Song-Bass.mid", "Song-Drums.mid", keys,
                                      "Song-Vocals.mid", "Song-Group.mid"};
    EXPECT_EQ(FilesIn(folder), first);
    EXPECT_EQ(editor->Preferences().last_midi_export_directory, folder.c_str());

    const auto bass = Chunks(folder + "/Song-Bass.mid");
    ASSERT_EQ(bass.size(), 3u);
    EXPECT_EQ(bass[0], (std::vector<std::string>{"file 1 96 2"}));
    EXPECT_EQ(bass[2], Expected(TrackNamed("Bass"), "Bass", 3584));

    // A second export numbers the names it finds taken.
    const std::string before = ReadText(folder + "/Song-Bass.mid");
    // Moving the phrase makes the second export differ from the first. Without this, an
    // overwritten Song-Bass.mid could hold the same bytes and go unnoticed.
    TrackNamed("Bass")->phrases.ItemAt(0)->start = 0;
    // Song without an extension gives the same prefix as Song.mid above, so all six names are
    // already taken and the folder ends up with twelve files.
    PostWithFile(export_command::kTracksMIDIChosen, folder + "/Song");
    EXPECT_EQ(ReadText(folder + "/Song-Bass.mid"), before);
    EXPECT_TRUE(std::filesystem::exists(folder + "/Song-Bass(1).mid"));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Song-Lead(1).mid"));
    EXPECT_EQ(FilesIn(folder).size(), 12u);

    // A prefix that is a folder names the files after the tracks alone.
    const std::string bare = scratch / "bare";
    std::filesystem::create_directories(bare);
    // With nothing after the last slash the prefix is empty, and the hyphen before the track name
    // goes as well.
    PostWithFile(export_command::kTracksMIDIChosen, bare + "/");
    EXPECT_TRUE(std::filesystem::exists(bare + "/Lead.mid"));
    EXPECT_TRUE(std::filesystem::exists(bare + "/__\xE2\xA7\xB8Keys\xE2\xA7\xB8Pad.mid"));
}

TEST_F(EditorExportTest, SoloAndMuteChooseTheTrackFiles)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> soloed;
        std::vector<const char*> muted;
        std::set<std::string> files;
    };
    // Once a track is soloed, the unsoloed ones drop out, and solo wins over mute on the same
    // track. A folder needs no solo to be written, but its own mute still removes it.
    const Case cases[] = {
        {"one soloed track, the folder kept", {"Bass"}, {"Muted"}, {"S-Bass.mid", "S-Group.mid"}},
        {"a soloed muted track is written", {"Muted"}, {"Muted"}, {"S-Muted.mid", "S-Group.mid"}},
        {"a muted folder is not", {"Lead"}, {"Muted", "Group"}, {"S-Lead.mid"}},
    };
    int round = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Flags carry over between rounds, and the fixture itself starts with one muted track, so
        // each round clears them all before setting its own.
        for (Track* track : Current()->tracks)
        {
            track->solo = 0;
            track->muted = 0;
        }
        for (const char* name : c.soloed)
            TrackNamed(name)->solo = 1;
        for (const char* name : c.muted)
            TrackNamed(name)->muted = 1;
        // A fresh folder per round keeps earlier files out of the listing and leaves every name
        // free, so no numbers are added.
        const std::string folder = scratch / ("solo" + std::to_string(round++));
        std::filesystem::create_directories(folder);
        PostWithFile(export_command::kTracksMIDIChosen, folder + "/S.mid");
        EXPECT_EQ(FilesIn(folder), c.files);
    }
}

TEST_F(EditorExportTest, TrackNumberingStopsAtItsLimitInsteadOfOverwriting)
{
    const std::string folder = scratch / "full";
    std::filesystem::create_directories(folder);
    // Only Lead may be written, so that a single name is tried. The folder track must be muted
    // too, because it would otherwise get a file.
    for (Track* track : Current()->tracks)
        track->muted = track->GetName() == "Lead" ? 0 : 1;
    WriteTextFile(folder + "/S-Lead.mid", "keep");
    for (int i = 1; i < kMaxExportFileNumber; ++i)
        WriteTextFile(folder + "/S-Lead(" + std::to_string(i) + ").mid", "keep");
    // The number at the limit is taken as well, so the export finds no free name up to and
    // including it.
    WriteTextFile(folder + "/S-Lead(300).mid", "keep");

    PostWithFile(export_command::kTracksMIDIChosen, folder + "/S");
    EXPECT_TRUE(Shows(export_text::kTooManyNumbered));
    EXPECT_EQ(ReadText(folder + "/S-Lead(300).mid"), "keep");
    EXPECT_EQ(ReadText(folder + "/S-Lead(299).mid"), "keep");
    // The plain name, (1) to (299) and (300) make 301 files. The same count after the export shows
    // that it did not move on to a higher number.
    EXPECT_EQ(FilesIn(folder).size(), 301u);

    // With (299) free it is used.
    std::filesystem::remove(folder + "/S-Lead(299).mid");
    PostWithFile(export_command::kTracksMIDIChosen, folder + "/S");
    EXPECT_NE(ReadText(folder + "/S-Lead(299).mid"), "keep");
}

TEST_F(EditorExportTest, TrackExportWithTheSongLockRefusedWritesNothing)
{
    const std::string folder = scratch / "locked";
    std::filesystem::create_directories(folder);
    {
        // The lock is refused during the export only; the checks below run after it has been given
        // back.
        RefusedSongLock refused(Current());
        PostWithFile(export_command::kTracksMIDIChosen, folder + "/S.mid");
    }
    EXPECT_TRUE(FilesIn(folder).empty());
    EXPECT_TRUE(Shows(export_text::kTrackFailed));
}

TEST_F(EditorExportTest, PhrasesOfTheSelectedTrackGoIntoTheChosenFolder)
{
    REQUIRE_MIDO_FOR_EXPORT();
    struct Case
    {
        const char* selected;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, export_text::kNoSelectedTrack},
        {"Vocals", export_text::kNotMIDITrack},
        {"Group", export_text::kNotMIDITrack},
    };
    for (const Case& c : cases)
    {
        // Clearing every selection first makes the null case mean that no track is selected at
        // all.
        for (Track* track : Current()->tracks)
            track->selected = 0;
        if (c.selected != nullptr) TrackNamed(c.selected)->selected = 1;
        Post(export_command::kPhrasesMIDI);
        EXPECT_TRUE(Shows(c.error)) << (c.selected != nullptr ? c.selected : "none");
    }

    // Group is still selected from the last round. Lead comes earlier in the track list, and its
    // phrases are the ones expected.
    TrackNamed("Lead")->selected = 1;
    const std::string folder = scratch / "phrases";
    std::filesystem::create_directories(folder);
    int32_t result = -1;
    // Hands the folder straight to the export, with no dialog in between. The result starts at -1,
    // so the 0 checked below has to come from the call.
    OnWindow([&] { result = editor->Exports().ExportPhrasesToFolder(folder.c_str()); });
    EXPECT_EQ(result, 0);
    // The files carry the phrase names alone, without a track name or prefix.
    EXPECT_EQ(FilesIn(folder), (std::set<std::string>{"Intro.mid", "Verse.mid"}));
    EXPECT_EQ(editor->Preferences().last_midi_export_directory, folder.c_str());
    const auto verse = Chunks(folder + "/Verse.mid");
    ASSERT_EQ(verse.size(), 3u);
    EXPECT_EQ(NoteLines(verse[2]).size(), 2u);
}

TEST_F(EditorExportTest, ChordsExportAsMIDIAndAsText)
{
    REQUIRE_MIDO_FOR_EXPORT();
    RegisterPhraseBuiltIns();
    PostWithFile(export_command::kChordsMIDIChosen, scratch / "chords");
    const auto chunks = Chunks(scratch / "chords.mid");
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[2].front(), "name Chords");
    // One chord per slot: C, Am, F and G, each held over its slot.
    std::vector<std::string> roots;
    std::map<int, std::set<int>> chordAt;
    for (const std::string& line : NoteLines(chunks[2]))
    {
        int start = 0, length = 0, pitch = 0;
        std::sscanf(line.c_str(), "note %d %d %d", &start, &length, &pitch);
        chordAt[start].insert(pitch % 12);
    }
    // Pitch classes count from C = 0: C is 0 4 7, Am is 9 0 4, F is 5 9 0 and G is 7 11 2. The
    // keys are the slot starts 0, 1024, 2048 and 2816 times 3/8.
    EXPECT_EQ(chordAt, (std::map<int, std::set<int>>{
                           {0, {0, 4, 7}}, {384, {9, 0, 4}}, {768, {5, 9, 0}}, {1056, {7, 11, 2}}}));
    EXPECT_EQ(editor->Preferences().last_midi_export_directory, scratch.Path().c_str());

    PostWithFile(export_command::kChordsTextChosen, scratch / "sheet.TXT");
    // Each slot gives a line for its settings and one for its chord, and after the first slot only
    // changed settings appear. Bar 2 changes just the tempo, bar 3 returns to 120 and goes to 3/4,
    // and bar 4 keeps 120, so it names only the signature.
    EXPECT_EQ(ReadText(scratch / "sheet.TXT"), "1.1.000  C Major   Tempo=120 BPM   Signature=4/4   \r\n"
                                               "1.1.000  C\r\n"
                                               "2.1.000  Tempo=90 BPM   \r\n"
                                               "2.1.000  Am\r\n"
                                               "3.1.000  Tempo=120 BPM   Signature=3/4   \r\n"
                                               "3.1.000  F\r\n"
                                               "4.1.000  Signature=4/4   \r\n"
                                               "4.1.000  G\r\n");

    {
        RefusedSongLock refused(Current());
        PostWithFile(export_command::kChordsTextChosen, scratch / "locked.txt");
        PostWithFile(export_command::kChordsMIDIChosen, scratch / "locked.mid");
    }
    EXPECT_FALSE(std::filesystem::exists(scratch / "locked.txt"));
    EXPECT_FALSE(std::filesystem::exists(scratch / "locked.mid"));
    EXPECT_TRUE(Shows(export_text::kTextFailed));
    EXPECT_TRUE(Shows(export_text::kMIDIFailed));
    // The chord export's temporary track is gone again.
    EXPECT_EQ(TrackNamed("Chords"), nullptr);
}

// An editor of the same process that loaded the libraries and has gone (a plug-in closed in a host, an
// earlier start) leaves the rhythm generators' list empty, and nothing may have installed a chord track
// builder yet: the chords still come out, one chord a slot, through the song's own export (as the master
// header's drag calls it) and through the menu's command.
TEST_F(EditorExportTest, ChordsExportSoundsEveryChordAfterAnEarlierEditorsLibrariesWereUnloaded)
{
    REQUIRE_MIDO_FOR_EXPORT();
    RegisterPhraseBuiltIns();
    const std::string data = scratch / "data";
    // Loads from a copy, so anything the loading writes to its folder stays in the scratch
    // directory.
    std::filesystem::copy(VQ_BUNDLED_DATA_DIR, data, std::filesystem::copy_options::recursive);
    LoadAllLibraries(data.c_str(), {});
    UnloadAllLibraries();
    // The builder is static to Song, so an earlier test in the process may have set one. Clearing
    // it makes the result independent of test order.
    Song::SetChordTrackBuilder(nullptr);

    const std::map<int, std::set<int>> expected = {
        {0, {0, 4, 7}}, {384, {9, 0, 4}}, {768, {5, 9, 0}}, {1056, {7, 11, 2}}};
    const std::string dragged = scratch / "dragged.mid";
    int32_t result = -1;
    // This must come before the menu's command: if that command installed a builder, this call
    // would no longer show that the song's export manages alone.
    OnWindow([&] { result = Current()->ExportChordsToMIDI(dragged.c_str(), 0, 0, 0, false); });
    ASSERT_EQ(result, 0) << "the song's export works without the menu's command having run";
    auto chunks = Chunks(dragged);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(ExportedChordsByStart(chunks[2]), expected);

    PostWithFile(export_command::kChordsMIDIChosen, scratch / "menu");
    chunks = Chunks(scratch / "menu.mid");
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(ExportedChordsByStart(chunks[2]), expected);
    // The rhythm generators' list is the libraries' to fill again.
    RegisterGeneratorTemplates();
}

TEST_F(EditorExportTest, ProgramAndBankChangesAreWrittenOnlyWhenTheOptionAsks)
{
    REQUIRE_MIDO_FOR_EXPORT();
    // Lead has a program change of its own; Bass plays a sound-font preset in bank 1; Drums the percussion
    // bank, which is no MIDI bank.
    TrackNamed("Lead")->program = 5;
    // A reference, so the settings land on the track's own instrument.
    Instrument& bass = TrackNamed("Bass")->instrument;
    bass.kind = InstrumentKind::kSoundFont;
    bass.program = 33;
    bass.bankMSB = 1;
    Instrument& drums = TrackNamed("Drums")->instrument;
    drums.kind = InstrumentKind::kSoundFont;
    drums.program = 0;
    drums.bankMSB = 128;
    // The fields after cc are tick, channel, controller and value. Controller 0 is the MIDI bank
    // select, picked out here at tick 0 on channels 3 and 0; other controllers are ignored.
    const auto programLines = [](const std::vector<std::string>& chunk)
    {
        std::vector<std::string> lines;
        for (const std::string& line : chunk)
            if (line.rfind("program ", 0) == 0 || line.rfind("cc 0 3 0 ", 0) == 0 ||
                line.rfind("cc 0 0 0 ", 0) == 0)
                lines.push_back(line);
        return lines;
    };
    struct Case
    {
        int32_t embed;
        std::vector<std::string> lead, bass, drums;
    };
    // The track's own program counts from one, so Lead's 5 is written as 4. An instrument's
    // program goes out unchanged: Bass sends bank 1 and then 33 on channel 3.
    const Case cases[] = {
        {0, {}, {}, {}},
        {1, {"program 0 0 4"}, {"cc 0 3 0 1", "program 0 3 33"}, {"program 0 9 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.embed);
        editor->Preferences().embed_program_change_in_exported_midi = c.embed;
        const std::string song = scratch / ("Song" + std::to_string(c.embed) + ".mid");
        PostWithFile(export_command::kSongMIDIChosen, song);
        const auto chunks = Chunks(song);
        ASSERT_EQ(chunks.size(), 6u);
        EXPECT_EQ(programLines(chunks[2]), c.lead) << "Lead";
        EXPECT_EQ(programLines(chunks[3]), c.bass) << "Bass";
        EXPECT_EQ(programLines(chunks[4]), c.drums) << "Drums";

        // The per-track export follows the same option.
        const std::string prefix = scratch / ("Each" + std::to_string(c.embed));
        PostWithFile(export_command::kTracksMIDIChosen, prefix + ".mid");
        const auto lead = Chunks(prefix + "-Lead.mid");
        ASSERT_EQ(lead.size(), 3u);
        EXPECT_EQ(programLines(lead[2]), c.lead);
    }
    EXPECT_EQ(ShownTexts().size(), 0u);
}
