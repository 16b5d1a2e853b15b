// Drops on the song view: a MIDI file on a track's header or below the tracks, chords on chord slots,
// phrases and rhythms on lanes, and the refusals.
#include "SongViewDropFixture.h"

#include "fileio/AudioSamplePool.h"
#include "fileio/MIDIDropContext.h"
#include "generate/generators/RhythmLab.h"
#include "generate/generators/RhythmLabModel.h"
#include "library/DatabaseRecord.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/phrase/AudioSampleSource.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/song/CompositionHistory.h"
#include "model/song/SongRenderWorker.h"
#include "model/song/TrackTemplateDB.h"
#include "tests/fileio/AudioTestFiles.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>

namespace
{
BasicChord DominantSeventh()
{
    const short intervals[] = {0, 4, 7, 10};
    BasicChord chord("7", 4, intervals);
    chord.root = 7; // the library's record is on G; the slot keeps its own root
    chord.valid = 1;
    return chord;
}

PhraseDef Definition(const char* name, uint32_t flags, const std::vector<int>& pitches)
{
    PhraseDef def;
    def.name = name;
    def.flags = flags;
    def.length = 1024;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 1024;
    int32_t at = 0;
    for (int pitch : pitches)
    {
        list.AddEvent(PhraseNoteEvent(at, 256, pitch, 100));
        at += 256;
    }
    def.notes = list;
    return def;
}
} // namespace

TEST_F(SongViewDropTest, AMIDIFileOnAHeaderReplacesTheTracksPhrasesAndBelowTheTracksMakesANewTrack)
{
    AddPhrase(instrument, 0, 1024);
    AddPhrase(instrument, 2048, 1024);
    // Both go through the lane's import, which asks the window for the undo step ('DrpM') once it keeps
    // the file's phrase; the view records none of its own (nor one for the new track).
    const int32_t steps = v->recorded_undo_steps;
    int queued = window->CountQueued();
    DropFile(midiPath, OnHeader(instrument));
    EXPECT_EQ(v->last_drop_error, "");
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{60, 62, 64, 65})) << "the file's notes only";
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 0) << "from the lane's start";
    EXPECT_EQ(window->CountQueued(), queued + 1);

    const size_t tracks = song.tracks.CountItems();
    queued = window->CountQueued();
    DropFile(midiPath, BelowTheTracks());
    ASSERT_EQ(static_cast<size_t>(song.tracks.CountItems()), tracks + 1);
    Track* added = song.tracks.LastItem();
    EXPECT_EQ(added->type, Track::kTypeMIDI);
    EXPECT_EQ(Pitches(added), (std::vector<int>{60, 62, 64, 65}));
    EXPECT_NE(BandOf(added), nullptr) << "the view shows the new track";
    EXPECT_EQ(window->CountQueued(), queued + 1);
    EXPECT_EQ(v->recorded_undo_steps, steps);
}

// A file of several tracks below the tracks asks its import options on the lane of the track made for it.
// Left as they open, all its tracks come in: each of its tracks with notes becomes a track of its own (the
// drop's track goes), drums a drum track on channel 10, all from the view's first tick and as one undo step
// that brings back the song before the drop.
TEST_F(SongViewDropTest, AFileOfSeveralTracksBelowTheTracksBecomesATrackEachInOneUndoStep)
{
    PhraseEditorElement2::MIDIImportSettings() = {};
    std::vector<std::vector<int>> lists(10);
    lists[0] = {60, 62};
    lists[1] = {48};
    lists[9] = {36, 38, 42};
    const std::string path = scratch / "band.mid";
    WriteTextFile(path, QuarterNoteMIDIFileOfTracks(lists));
    CompositionHistory history;
    history.Open(nullptr, true);
    history.AddSong("Composition opened", song);
    const int tracks = song.tracks.CountItems();
    const int32_t steps = v->recorded_undo_steps;
    const int queued = window->CountQueued();

    DropFile(path, BelowTheTracks());
    ASSERT_EQ(v->last_drop_error, "");
    ASSERT_EQ(song.tracks.CountItems(), tracks + 1) << "the drop's own track while its options are open";
    PhraseEditorElement2* asking = LaneOf(song.tracks.LastItem());
    ASSERT_NE(asking, nullptr);
    ASSERT_NE(asking->importLayer, 0u) << "a file of several tracks asks its options";
    const std::vector<std::string> entries = MenuEntries(ImportTrackMenu(asking));
    ASSERT_EQ(entries.size(), 4u) << "all of them, then the three tracks with notes";
    EXPECT_EQ(entries.front(), "All tracks, a track each");
    EXPECT_EQ(MarkedEntry(ImportTrackMenu(asking)), entries.front());
    EndImportOptions(asking, true);

    ASSERT_EQ(song.tracks.CountItems(), tracks + 3) << "the eight empty tracks bring nothing";
    const Track* lead = song.tracks.ItemAt(tracks);
    const Track* bass = song.tracks.ItemAt(tracks + 1);
    const Track* drums = song.tracks.ItemAt(tracks + 2);
    EXPECT_EQ(Pitches(lead), (std::vector<int>{60, 62}));
    EXPECT_EQ(Pitches(bass), (std::vector<int>{48}));
    EXPECT_EQ(Pitches(drums), (std::vector<int>{36, 38, 42}));
    EXPECT_EQ(lead->type, Track::kTypeMIDI);
    EXPECT_EQ(drums->type, Track::kTypePercussion);
    EXPECT_EQ(drums->channel, 9);
    for (const Track* track : {lead, bass, drums})
    {
        ASSERT_EQ(track->phrases.CountItems(), 1);
        EXPECT_NE(BandOf(track), nullptr) << "the view shows it";
        EXPECT_EQ(LaneOf(track)->importLayer, 0u) << "the options asked once";
    }
    EXPECT_EQ(lead->phrases.ItemAt(0)->start, 0);
    EXPECT_EQ(drums->phrases.ItemAt(0)->start, 0) << "the drums start with the others";
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_EQ(v->last_undo_label, "MIDI file dropped");
    EXPECT_EQ(window->CountQueued(), queued) << "the lanes ask for no step of their own";
    EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);

    history.AddSong("MIDI file dropped", song);
    Song undone;
    ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
    EXPECT_EQ(undone.GetTrackCount(), tracks);
}

// The options' choices reach every track that comes in. Trimmed, the tracks lose the silence they all begin
// with and so stay together: the lead's first note an eighth past two quarters, the bass's a bar in, lose two
// quarters each. Untrimmed, or with one track chosen, the file comes in as it is (that track alone trimmed by
// its own silence).
TEST_F(SongViewDropTest, AllTracksOfAFileBelowTheTracksLoseTheSilenceTheyShareWhenTrimmed)
{
    // Two tracks after their delays (variable-length deltas), a quarter note each.
    const auto track = [](const std::string& delay, int channel, int pitch)
    {
        std::string body = delay + static_cast<char>(0x90 + channel) + static_cast<char>(pitch) + '\x64';
        body += std::string("\x82\x00", 2) + static_cast<char>(0x80 + channel) + static_cast<char>(pitch);
        body += std::string("\x00\x00\xFF\x2F\x00", 5);
        std::string chunk = "MTrk";
        for (int shift = 24; shift >= 0; shift -= 8)
            chunk += static_cast<char>((body.size() >> shift) & 0xFF);
        return chunk + body;
    };
    const std::string path = scratch / "late.mid";
    WriteTextFile(path, std::string("MThd\x00\x00\x00\x06\x00\x01\x00\x02\x01\x00", 14) +
                            track(std::string("\x85\x00", 2), 0, 72) +
                            track(std::string("\x88\x00", 2), 1, 48));
    struct trim_case
    {
        bool trim;
        bool all;
        std::vector<int32_t> starts; // of the notes that came in, on the song's ticks from the lane's start
    };
    const trim_case cases[] = {
        {false, true, {640, 1024}},
        {true, true, {128, 512}},
        {true, false, {128}},
        {false, false, {640}},
    };
    for (const trim_case& c : cases)
    {
        SCOPED_TRACE(std::string(c.trim ? "trimmed" : "untrimmed") +
                     (c.all ? ", all tracks" : ", the first"));
        PhraseEditorElement2::MIDIImportSettings() = {};
        PhraseEditorElement2::MIDIImportSettings().trimSilence = c.trim ? 1 : 0;
        const int tracks = song.tracks.CountItems();
        const int32_t from = std::max(v->segments.front().start, 0);
        DropFile(path, BelowTheTracks());
        ASSERT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* asking = LaneOf(song.tracks.LastItem());
        ASSERT_NE(asking, nullptr);
        ASSERT_NE(asking->importLayer, 0u);
        if (!c.all) ChooseImportTrack(asking, ImportTrackEntry(asking, -1));
        EndImportOptions(asking, true);
        ASSERT_EQ(song.tracks.CountItems(), tracks + static_cast<int>(c.starts.size()));
        std::vector<int32_t> starts;
        for (int t = tracks; t < song.tracks.CountItems(); ++t)
            for (PhraseInstance* phrase : song.tracks.ItemAt(t)->phrases)
                for (const PhraseNoteEvent& note : phrase->definition.notes.events)
                {
                    starts.push_back(phrase->start + note.start - from);
                    EXPECT_GE(phrase->length, note.start + note.length) << "the phrase holds its note";
                }
        EXPECT_EQ(starts, c.starts);
        ASSERT_TRUE(window->LockWindow());
        while (song.tracks.CountItems() > tracks)
            song.DeleteTrack(song.tracks.LastItem()->id);
        v->RebuildLayout();
        window->UnlockWindow();
    }
}

// An audio file below the tracks becomes an audio track holding the file as one audio phrase, as long as the
// sound lasts at the composition's tempo. The files are written by libsndfile.
TEST_F(SongViewDropTest, AWAVAIFFOrFLACFileBelowTheTracksBecomesAnAudioTrack)
{
    AudioSampleSource* before = GetAudioSampleSource();
    SetAudioSampleSource(AudioSamplePool::Get());
    song.GetRootFragment()->tempo = 90.0f;
    constexpr int kRate = 44100;
    // Two seconds: three beats at 90 a minute, 768 ticks.
    const std::vector<float> sound = SineFrames(2 * kRate, 2, kRate, 440.0, 0.5);
    const struct
    {
        const char* name;
        int format;
    } files[] = {
        {"take.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"take.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
        {"take.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    };
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.name);
        const std::string path = scratch / file.name;
        ASSERT_TRUE(WriteAudioFile(path, file.format, kRate, 2, sound));
        const int tracks = song.tracks.CountItems();
        const int32_t steps = v->recorded_undo_steps;
        DropFile(path, BelowTheTracks());
        ASSERT_EQ(v->last_drop_error, "");
        ASSERT_EQ(song.tracks.CountItems(), tracks + 1);
        Track* added = song.tracks.LastItem();
        EXPECT_EQ(added->type, Track::kTypeAudio);
        EXPECT_STREQ(added->GetName().String(), "Audio");
        ASSERT_EQ(added->phrases.CountItems(), 1);
        const PhraseInstance* phrase = added->phrases.ItemAt(0);
        EXPECT_TRUE(phrase->definition.IsAudio());
        EXPECT_STREQ(phrase->definition.audio_path.String(), path.c_str());
        EXPECT_EQ(phrase->start, 0);
        EXPECT_EQ(phrase->definition.length, 768);
        EXPECT_EQ(phrase->length, 768);
        EXPECT_NE(BandOf(added), nullptr);
        EXPECT_EQ(v->recorded_undo_steps, steps + 1);
        // Below the tracks is below this one again for the next file.
        ASSERT_TRUE(window->LockWindow());
        song.DeleteTrack(added->id);
        v->RebuildLayout();
        window->UnlockWindow();
    }
    SetAudioSampleSource(before);
}

namespace
{
// What a track holds, phrase by phrase: name, start, length and each note's start, length and pitch.
using held_notes = std::vector<std::tuple<int, int, int>>;
using held_phrases = std::vector<std::tuple<std::string, int32_t, int32_t, held_notes>>;
held_phrases Held(const Track* track)
{
    held_phrases held;
    for (const PhraseInstance* phrase : track->phrases)
    {
        held_notes notes;
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            notes.emplace_back(note.start, note.length, note.note_rendered);
        held.emplace_back(phrase->definition.name.String(), phrase->start, phrase->length, notes);
    }
    return held;
}
} // namespace

// A file of several tracks dropped on a header shows its phrase in place of the track's phrases while its
// import options are open; when the options keep it the old phrases go, in the same undo step. Given up (a
// new drag arrives on the lane), the old phrases come back as they were and no step is asked for.
TEST_F(SongViewDropTest, AHeaderDropReplacesTheTracksPhrasesOnlyWhenItsOptionsKeepTheFile)
{
    const std::string path = scratch / "three tracks.mid";
    WriteTextFile(path, QuarterNoteMIDIFileOfTracks({{60, 62}, {48, 50}, {72, 74}}));
    AddPhrase(instrument, 0, 1024, "First");
    AddPhrase(instrument, 2048, 512, "Second");
    const held_phrases before = Held(instrument);
    CompositionHistory history;
    history.Open(nullptr, true);
    history.AddSong("Composition opened", song);
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    const int32_t steps = v->recorded_undo_steps;

    int queued = window->CountQueued();
    DropFile(path, OnHeader(instrument));
    ASSERT_EQ(v->last_drop_error, "");
    ASSERT_NE(lane->importLayer, 0u) << "the options of a file of several tracks";
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the file's phrase is shown in place of the old ones";
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{60, 62}));
    // A new file dragged into the window gives the open options up and reaches the lane under them, which
    // shows it; leaving ends that preview.
    const int layers = window->CountLayers();
    PMessage dragged(SongView::kDropCode);
    dragged.AddString("file", midiPath.c_str());
    window->OnFilesEntered(dragged, At(*BandOf(instrument), 4096));
    EXPECT_EQ(lane->importLayer, 0u);
    EXPECT_EQ(window->CountLayers(), layers - 1) << "the options are closed";
    EXPECT_FALSE(PhraseEditorElement2::DropContext().layerOpen);
    EXPECT_EQ(static_cast<size_t>(instrument->phrases.CountItems()), before.size() + 1)
        << "the old phrases back, and the new file shown beside them";
    window->OnFilesLeft();
    EXPECT_EQ(Held(instrument), before);
    EXPECT_EQ(window->CountQueued(), queued) << "no undo step";
    EXPECT_EQ(v->recorded_undo_steps, steps);

    queued = window->CountQueued();
    DropFile(path, OnHeader(instrument));
    ASSERT_EQ(v->last_drop_error, "");
    ASSERT_NE(lane->importLayer, 0u);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << "the file's phrase alone";
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 0);
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{60, 62}));
    EXPECT_EQ(window->CountQueued(), queued + 1) << "one undo step for the replacement";
    EXPECT_EQ(v->recorded_undo_steps, steps);

    // The window takes that step as a state of the song; undoing it brings back the state before the drop.
    history.AddSong("MIDI file dropped", song);
    Song undone;
    ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
    const int index = song.tracks.IndexOf(instrument);
    ASSERT_LT(index, undone.GetTrackCount());
    EXPECT_EQ(Held(undone.GetTrack(index)), before);
}

TEST_F(SongViewDropTest, AFileThatIsNotWhatItsNameSaysChangesNothing)
{
    AddPhrase(instrument, 0, 1024);
    const std::string fake = scratch / "song.mid";
    WriteTextFile(fake, "RIFF....WAVEfmt this is no MIDI file");
    const size_t tracks = song.tracks.CountItems();
    DropFile(fake, OnHeader(instrument));
    EXPECT_EQ(v->last_drop_error, "The file is not a MIDI file.");
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the track kept its phrase";
    DropFile(fake, BelowTheTracks());
    EXPECT_EQ(static_cast<size_t>(song.tracks.CountItems()), tracks);
    EXPECT_EQ(v->last_undo_label, "");
}

TEST_F(SongViewDropTest, ACutMIDIFileIsRefusedWithTheReadersText)
{
    AddPhrase(instrument, 0, 1024);
    const std::string whole = ReadTextFile(midiPath);
    const std::string cut = scratch / "cut.mid";
    WriteTextFile(cut, whole.substr(0, whole.size() - 5));
    DropFile(cut, OnHeader(instrument));
    EXPECT_EQ(std::string(v->last_drop_error.String()).rfind("premature EOF\n", 0), 0u)
        << v->last_drop_error.String();
    EXPECT_EQ(instrument->phrases.CountItems(), 1) << "the track kept its phrase";
}

TEST_F(SongViewDropTest, ALibraryChordKeepsTheRootOfTheSlotItLandsOn)
{
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    SongFragment* dSlot = (*master.phrases)[6].fragment;
    SongFragment* emptySlot = (*master.phrases)[1].fragment;
    ASSERT_EQ(dSlot->chord.root, 2);
    emptySlot->chord.SetNoChord();
    ASSERT_FALSE(emptySlot->HasChord());
    BasicChord seventh = DominantSeventh();
    for (SongFragment* slot : {dSlot, emptySlot})
    {
        const segmentphrase* cell = nullptr;
        for (const segmentphrase& c : *master.phrases)
            if (c.fragment == slot) cell = &c;
        PMessage drop(FourCC("DRch"));
        drop.AddPoint("drop_point",
                      PPoint{static_cast<float>(cell->x + 10), static_cast<float>(cell->y + 4)});
        drop.AddPointer("chord", &seventh);
        Drop(drop);
    }
    EXPECT_EQ(dSlot->chord.root, 2);
    EXPECT_EQ(dSlot->chord.intervals.Count(), 4);
    EXPECT_EQ(dSlot->chord.length, dSlot->length);
    EXPECT_EQ(emptySlot->chord.root, 0) << "an empty slot gives C";
    EXPECT_EQ(emptySlot->chord.intervals.Count(), 4);
    EXPECT_TRUE(v->last_undo_label.StartsWith("Chord set to '")) << v->last_undo_label.String();
    EXPECT_TRUE(Broadcast("FragmentDataChanged"));
}

TEST_F(SongViewDropTest, APhraseLandsOnTheSnappedTickAndARhythmTakesTheRowUnderThePoint)
{
    PhraseDef phrase = Definition("Riff", 0, {60, 64});
    PhraseEditorElement2* lane = LaneOf(instrument);
    PMessage drop(FourCC("DRph"));
    // 4 pixels are taken off the x: the tick under x - 4 is 1100, whose nearest quarter is 1024.
    drop.AddPoint("drop_point", PPoint{lane->XForTick(1100) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    drop.AddPointer("phrase", &phrase);
    v->SetTimelinePosition(512, true, false);
    const int32_t steps = v->recorded_undo_steps;
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(instrument->phrases.ItemAt(0)->start, 1024);
    // A drop is its own step, named by what was dropped, and leaves the play cursor where it was (only a
    // phrase a lane adds for notes drawn outside every phrase moves it, as "Phrase added").
    EXPECT_EQ(v->recorded_undo_steps, steps + 1);
    EXPECT_EQ(v->last_undo_label, "Phrase 'Riff' added to track 'Piano' @4.00");
    EXPECT_EQ(v->timeline_position.load(), 512);
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));

    // A rhythm takes the pitch of the row under the point; outside the rows (the band's edge above the lane's
    // note area) it keeps its own.
    PhraseDef rhythm = Definition("Beat", 0x1, {40, 41});
    const int32_t row = lane->bottomVisiblePitch + 2;
    PMessage onRow(FourCC("DRph"));
    onRow.AddPoint("drop_point", PPoint{lane->XForTick(3072) + 4, lane->RowTop(row) + 1});
    onRow.AddPointer("phrase", &rhythm);
    Drop(onRow);
    PMessage below(FourCC("DRph"));
    below.AddPoint("drop_point", PPoint{lane->XForTick(5120) + 4, lane->GetFrame().top - 0.5f});
    below.AddPointer("phrase", &rhythm);
    Drop(below);
    ASSERT_EQ(instrument->phrases.CountItems(), 3);
    EXPECT_EQ(instrument->phrases.ItemAt(1)->definition.notes.EventAt(0).note_rendered, row);
    EXPECT_EQ(instrument->phrases.ItemAt(2)->definition.notes.EventAt(0).note_rendered, 40);
}

TEST_F(SongViewDropTest, RefusalsSayWhyAndChangeNothing)
{
    PhraseDef vidude = Definition("Vidude Zazavev", 0, {60});
    PMessage onHeader(FourCC("DRph"));
    onHeader.AddPoint("drop_point", OnHeader(instrument));
    onHeader.AddPointer("phrase", &vidude);
    Drop(onHeader);
    EXPECT_EQ(v->last_drop_error, "It is not possible to fill a track with 'Vidude Zazavev'!\nIt has to be "
                                  "inserted between two phrases.");
    EXPECT_EQ(instrument->phrases.CountItems(), 0);

    PMessage scale(FourCC("DRsc"));
    scale.AddPoint("drop_point", BelowTheTracks());
    Drop(scale);
    EXPECT_EQ(v->last_drop_error, "Not a drop target.");

    // Without a drop point nothing happens at all.
    v->last_drop_error = "untouched";
    PMessage pointless(FourCC("DRsc"));
    Drop(pointless);
    EXPECT_EQ(v->last_drop_error, "untouched");
}

TEST_F(SongViewDropTest, APhraseOnATrackHeaderFillsTheTrack)
{
    PhraseDef phrase = Definition("Riff", 0, {60, 64});
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", OnHeader(instrument));
    drop.AddPointer("phrase", &phrase);
    Drop(drop);
    EXPECT_GE(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(v->last_undo_label, "Track filled with phrase 'Riff' in 'Piano'");
    EXPECT_TRUE(Broadcast("TrackContentsChanged"));
}

TEST_F(SongViewDropTest, AProgressionOnAChordSlotFillsItsLine)
{
    ChordProgression progression;
    progression.SetName("Two");
    progression.InsertChord(SongViewTriad(0, false, 1024), -1);
    progression.InsertChord(SongViewTriad(7, false, 1024), -1);
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    const segmentphrase& cell = (*master.phrases)[2];
    SongFragment* line = cell.fragment->parent;
    PMessage drop(FourCC("DRpr"));
    drop.AddPoint("drop_point", PPoint{static_cast<float>(cell.x + 10), static_cast<float>(cell.y + 4)});
    drop.AddPointer("chordprogression", &progression);
    Drop(drop);
    ASSERT_EQ(line->CountChildren(), 2);
    EXPECT_EQ(line->ChildAt(0)->chord.root, 0);
    EXPECT_EQ(line->ChildAt(1)->chord.root, 7);
    EXPECT_TRUE(v->last_undo_label.StartsWith("Progression set to 'Two' in '/"))
        << v->last_undo_label.String();
    EXPECT_TRUE(Broadcast("SongStructureChanged"));
}

TEST_F(SongViewDropTest, AVariationOnASelectedPhraseReachesEverySelectedPhraseAndOnAnotherOnlyThatOne)
{
    PhraseInstance* selected = AddPhrase(instrument, 0, 1024);
    PhraseInstance* elsewhere = AddPhrase(percussion, 0, 1024);
    PhraseInstance* plain = AddPhrase(instrument, 2048, 1024);
    selected->selected = 1;
    elsewhere->selected = 1;
    PhraseController variation;
    variation.name = "Humanize";
    auto dropOn = [&](PhraseInstance* phrase)
    {
        PMessage drop(FourCC("DRmo"));
        drop.AddPoint("drop_point", Middle(instrument, phrase));
        drop.AddPointer("modificator", &variation);
        Drop(drop);
    };
    dropOn(plain);
    EXPECT_EQ(plain->GetVariationCount(), 1);
    EXPECT_EQ(selected->GetVariationCount(), 0);
    EXPECT_EQ(v->last_undo_label, "Variation 'Humanize' added to phrase in track 'Piano' @8.00");
    dropOn(selected);
    EXPECT_EQ(selected->GetVariationCount(), 1);
    EXPECT_EQ(elsewhere->GetVariationCount(), 1) << "the selected phrase of another track too";
    EXPECT_EQ(plain->GetVariationCount(), 1);

    // On a header the variation joins the track's chain, except a second "Expression".
    const int processors = instrument->GetProcessorCount();
    PMessage onHeader(FourCC("DRmo"));
    onHeader.AddPoint("drop_point", OnHeader(instrument));
    onHeader.AddPointer("modificator", &variation);
    Drop(onHeader);
    EXPECT_EQ(instrument->GetProcessorCount(), processors + 1);
    EXPECT_EQ(v->last_undo_label, "Variation 'Humanize' added to track 'Piano'");
    variation.name = "Expression";
    Drop(onHeader);
    EXPECT_EQ(instrument->GetProcessorCount(), processors + 1);
    EXPECT_EQ(std::string(v->last_drop_error.String()), "Another 'Expression' cannot be added to tracks\n");
}

TEST_F(SongViewDropTest, ATrackTemplateReplacesTheTrackItLandsOnOrAddsOneBelowTheTracks)
{
    TrackTemplateDB templates(scratch.Path().c_str());
    instrument->SetName("Lead");
    ASSERT_GE(templates.SaveTrack(instrument, "Lead", "Synths"), 0);
    DatabaseRecord* record = templates.GetRecord(0);
    ASSERT_NE(record, nullptr);
    Track* replaced = rhythm;
    const int tracks = song.tracks.CountItems();
    const int index = song.tracks.IndexOf(rhythm);
    PMessage onHeader(FourCC("DRtt"));
    onHeader.AddPoint("drop_point", OnHeader(rhythm));
    onHeader.AddPointer("record", record);
    Drop(onHeader);
    ASSERT_EQ(song.tracks.CountItems(), tracks);
    EXPECT_FALSE(song.tracks.HasItem(replaced));
    EXPECT_EQ(std::string(song.tracks.ItemAt(index)->GetDisplayName().String()), "Lead");
    EXPECT_NE(song.tracks.ItemAt(index)->selected, 0);
    EXPECT_EQ(v->last_undo_label, "Track replaced with template");
    EXPECT_TRUE(Broadcast("TrackSelectionChanged"));

    Track* routed = nullptr;
    Song::SetLiveTargetHook([&](Track* track) { routed = track; });
    PMessage below(FourCC("DRtt"));
    below.AddPoint("drop_point", BelowTheTracks());
    below.AddPointer("record", record);
    Drop(below);
    Song::SetLiveTargetHook(nullptr);
    EXPECT_EQ(song.tracks.CountItems(), tracks + 1);
    EXPECT_EQ(routed, song.tracks.LastItem()) << "the new track takes the live input";
    EXPECT_EQ(v->last_undo_label, "Track added from template 'Lead'");
}

TEST_F(SongViewDropTest, ATemplateThatDoesNotLoadChangesNothing)
{
    DatabaseRecord broken;
    broken.name = "Broken";
    const int tracks = song.tracks.CountItems();
    PMessage drop(FourCC("DRtt"));
    drop.AddPoint("drop_point", OnHeader(rhythm));
    drop.AddPointer("record", &broken);
    Drop(drop);
    EXPECT_EQ(std::string(v->last_drop_error.String()), "Track could not be loaded.");
    EXPECT_EQ(song.tracks.CountItems(), tracks);
    EXPECT_TRUE(song.tracks.HasItem(rhythm));
}

TEST_F(SongViewDropTest, AFileDroppedOnALaneThroughTheWindowLandsWhereItWasDropped)
{
    PhraseEditorElement2* lane = LaneOf(instrument);
    PMessage drop(SongView::kDropCode);
    drop.AddString("file", midiPath.c_str());
    drop.AddPoint("drop_point",
                  PPoint{lane->XForTick(2048) + 1, Middle(instrument, AddPhrase(instrument, 0, 512)).y});
    const int32_t steps = v->recorded_undo_steps;
    const int queued = window->CountQueued();
    window->OnFilesDropped(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 2) << "the phrase there stays, the file's joins it";
    EXPECT_EQ(instrument->phrases.ItemAt(1)->start, 2048);
    // The lane's own import asks the window for the undo step ('DrpM'); the view adds none of its own.
    EXPECT_EQ(window->CountQueued(), queued + 1);
    EXPECT_EQ(v->recorded_undo_steps, steps);
}

// A file dropped on a lane lands on the composition's snap, as a dragged phrase does, not on the finer snap
// of the Phrase Editor that the lane edits notes with.
TEST_F(SongViewDropTest, AFileDroppedOnALaneLandsOnTheCompositionsSnap)
{
    editor.Options().phraseEditorSnap = 64;
    const struct
    {
        int32_t snap;
        int32_t tick;
        int32_t lands;
    } cases[] = {
        {256, 2048 + 360, 2304}, // a beat and a half after bar 3, a little early: the second beat
        {256, 2048 + 400, 2560},
        {512, 1400, 1536},
        {1024, 1400, 1024},
    };
    PhraseEditorElement2* lane = LaneOf(instrument);
    const float y = static_cast<float>(BandOf(instrument)->y + BandOf(instrument)->height / 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.tick);
        editor.Options().snap = c.snap;
        DropFile(midiPath, PPoint{lane->XForTick(c.tick) + 0.5f, y});
        ASSERT_EQ(instrument->phrases.CountItems(), 1);
        EXPECT_EQ(instrument->phrases.ItemAt(0)->start, c.lands);
        ASSERT_TRUE(window->LockWindow());
        instrument->DeletePhrasesInRange(0, 0x7FFFFF, true);
        v->UpdateLayout(false);
        window->UnlockWindow();
    }
}

TEST_F(SongViewDropTest, ProgressionsAndInstrumentsOnTheHeadersAndTheTimeline)
{
    ChordProgression progression;
    progression.SetName("Three");
    for (int root : {9, 5, 7})
        progression.InsertChord(SongViewTriad(root, false, 1024), -1);
    const segmentinfo& timeline = Band(segment_kind::SEG_TIMELINE);
    PMessage onTimelineHeader(FourCC("DRpr"));
    onTimelineHeader.AddPoint(
        "drop_point", PPoint{static_cast<float>(v->header_width) / 2, static_cast<float>(timeline.y + 2)});
    onTimelineHeader.AddPointer("chordprogression", &progression);
    Drop(onTimelineHeader);
    SongFragment* firstLine = song.rootFragment->ChildAt(0)->ChildAt(0);
    ASSERT_EQ(firstLine->CountChildren(), 3);
    EXPECT_EQ(firstLine->ChildAt(0)->chord.root, 9);
    EXPECT_EQ(v->last_undo_label, "Progression 'Three' assigned to line");

    // On the timeline's lane the progression goes to the main handler, and only for a selected region.
    PMessage onTimeline(FourCC("DRpr"));
    onTimeline.AddPoint("drop_point", At(timeline, 1024));
    onTimeline.AddPointer("chordprogression", &progression);
    v->last_undo_label = "";
    Drop(onTimeline);
    editor.GetTimelinePort().SetSelection(0, 2048);
    Drop(onTimeline);
    EXPECT_EQ(v->last_undo_label, "") << "the main handler records the assignment";

    auto* trackInspector = new RecordingContext(app.Get(), "Track");
    int instrumentRecord = 0;
    PMessage instrumentDrop(FourCC("DRin"));
    instrumentDrop.AddPoint("drop_point", OnHeader(guitar));
    instrumentDrop.AddPointer("instrument", &instrumentRecord);
    Drop(instrumentDrop);
    EXPECT_NE(guitar->selected, 0);
    EXPECT_EQ(instrument->selected, 0);
    ASSERT_EQ(trackInspector->Received().size(), 1u);
    EXPECT_EQ(Code(trackInspector->Received()[0].what), "TRIn");
    EXPECT_TRUE(Broadcast("TrackSelectionChanged"));
}

TEST_F(SongViewDropTest, APhraseOnTheCompositeLaneGoesToTheFirstSelectedTrack)
{
    instrument->SetInComposite(true);
    childMuted->SetInComposite(true);
    song.showCompositeTrack = 1;
    v->RebuildLayout();
    const segmentinfo& composite = Band(segment_kind::SEG_COMPOSITE_TRACK);
    ASSERT_NE(composite.piano_roll, nullptr);
    PhraseDef phrase = Definition("Riff", 0, {60});
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{composite.piano_roll->XForTick(2048) + 4,
                                       static_cast<float>(composite.y + composite.height / 2)});
    drop.AddPointer("phrase", &phrase);
    for (Track* track : song.tracks)
        track->selected = 0;
    Drop(drop);
    EXPECT_EQ(std::string(v->last_drop_error.String()), "Not a drop target.") << "no track is selected";
    EXPECT_EQ(childMuted->phrases.CountItems(), 0);

    childMuted->selected = 1;
    Drop(drop);
    ASSERT_EQ(childMuted->phrases.CountItems(), 1);
    EXPECT_EQ(childMuted->phrases.ItemAt(0)->start, 2048);
    EXPECT_EQ(v->last_undo_label, "Phrase 'Riff' added to track 'Strings' @8.00");
}

// While the composite track is shown (the tracks' own lanes are not), a phrase dropped on it goes to the
// selected track only when that track's editing is not switched off there; with the composite track hidden
// the lock no longer holds and the track's own lane takes the phrase.
TEST_F(SongViewDropTest, ATrackLockedInTheCompositeTrackTakesNoDroppedPhrase)
{
    const std::string locked =
        "Editing is disabled for selected track.\nPlease select another track to edit.";
    instrument->SetInComposite(true);
    instrument->compositeMode = 1;
    song.showCompositeTrack = 1;
    v->RebuildLayout();
    PhraseDef phrase = Definition("Riff", 0, {60});
    const segmentinfo& composite = Band(segment_kind::SEG_COMPOSITE_TRACK);
    ASSERT_NE(composite.piano_roll, nullptr);
    PMessage onComposite(FourCC("DRph"));
    onComposite.AddPoint("drop_point", PPoint{composite.piano_roll->XForTick(2048) + 4,
                                              static_cast<float>(composite.y + composite.height / 2)});
    onComposite.AddPointer("phrase", &phrase);
    for (Track* track : song.tracks)
        track->selected = track == instrument ? 1 : 0;

    const int32_t steps = v->recorded_undo_steps;
    Drop(onComposite);
    EXPECT_EQ(std::string(v->last_drop_error.String()), locked);
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, steps);
    // Unlocked, the same drop lands.
    instrument->compositeMode = 0;
    v->last_drop_error = "";
    Drop(onComposite);
    EXPECT_EQ(std::string(v->last_drop_error.String()), "");
    ASSERT_EQ(instrument->phrases.CountItems(), 1);

    instrument->compositeMode = 1;
    song.showCompositeTrack = 0;
    v->RebuildLayout();
    PhraseEditorElement2* lane = LaneOf(instrument);
    ASSERT_NE(lane, nullptr);
    PMessage onLane(FourCC("DRph"));
    onLane.AddPoint("drop_point",
                    PPoint{lane->XForTick(4096) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    onLane.AddPointer("phrase", &phrase);
    Drop(onLane);
    EXPECT_EQ(std::string(v->last_drop_error.String()), "");
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(instrument->phrases.ItemAt(1)->start, 4096);
}

TEST_F(SongViewDropTest, AVidudeZazavevOnAnEmptySpotStartsWithItsFirstParametersAtZero)
{
    AddPhrase(instrument, 0, 1024, "Source");
    PhraseDef vidude = Definition("Vidude Zazavev", 0x8000, {60});
    vidude.note_generator = std::make_unique<PhraseController>();
    vidude.note_generator->parameters.resize(4);
    for (PhraseParameter& parameter : vidude.note_generator->parameters)
        parameter.value = 7;
    PhraseEditorElement2* lane = LaneOf(instrument);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{lane->XForTick(1024) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    drop.AddPointer("phrase", &vidude);
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    const PhraseController& placed = *instrument->phrases.ItemAt(1)->definition.note_generator;
    // Parameters 1 to 5 of four: 1, 2 and 3 (4 and 5 fall on the last); parameter 0 keeps its value.
    EXPECT_EQ(placed.parameters[0].value, 7);
    for (int i : {1, 2, 3})
        EXPECT_EQ(placed.parameters[static_cast<size_t>(i)].value, 0) << i;
    EXPECT_EQ(vidude.note_generator->parameters[1].value, 7) << "the browser's definition is untouched";
}

TEST_F(SongViewDropTest, AnEmptyPhraseContainerOnADrumTrackStartsWithABasicBeat)
{
    PhraseDef container = Definition("Phrase Container", 0x100, {});
    container.note_generator = std::make_unique<PhraseController>();
    for (const char* sample : {"Sample1", "Sample2"})
    {
        auto sub = std::make_unique<PhraseDefCompanion>(Definition(sample, 0, {60, 64}));
        container.note_generator->phrase_defs.push_back(std::move(sub));
    }
    auto dropOn = [&](Track* track) -> std::vector<std::string>
    {
        PhraseEditorElement2* lane = LaneOf(track);
        PMessage drop(FourCC("DRph"));
        drop.AddPoint("drop_point",
                      PPoint{lane->XForTick(1024) + 4, (lane->GetFrame().top + lane->GetFrame().bottom) / 2});
        drop.AddPointer("phrase", &container);
        Drop(drop);
        EXPECT_EQ(track->phrases.CountItems(), 1) << v->last_feedback.String();
        const PhraseController* generator = track->phrases.ItemAt(0)->definition.note_generator.get();
        std::vector<std::string> result;
        if (generator == nullptr) return result;
        for (const auto& companion : generator->phrase_defs)
        {
            const auto* sub = dynamic_cast<const PhraseDefCompanion*>(companion.get());
            if (sub == nullptr) continue;
            std::string line = sub->def.name.String();
            for (int i = 0; i < sub->def.notes.CountEvents(); ++i)
            {
                const PhraseNoteEvent& note = sub->def.notes.EventAt(i);
                line += " " + std::to_string(note.start) + ":" + std::to_string(note.note_fixed) + "/" +
                        std::to_string(static_cast<int>(note.level));
            }
            result.push_back(line);
        }
        return result;
    };
    const std::vector<std::string> beat = dropOn(percussion);
    ASSERT_EQ(beat.size(), 2u);
    EXPECT_EQ(beat[0],
              "BeatGM_Basic1 0:36/127 0:42/127 128:42/123 256:40/123 256:42/127 384:42/119 512:36/127 "
              "512:42/123 640:36/127 640:42/123 768:40/120 768:42/127 896:42/122");
    EXPECT_EQ(beat[1], "BeatGM_Basic3 0:36/127 0:42/127 128:42/123 256:40/123 256:42/127 384:42/119 "
                       "512:42/123 640:36/127 640:42/123 768:40/120 768:42/127 896:42/122")
        << "no kick on beat three";
    EXPECT_EQ(dropOn(instrument),
              (std::vector<std::string>{"Sample1 0:60/100 256:64/100", "Sample2 0:60/100 256:64/100"}))
        << "on an instrument track the container keeps its phrases";
    EXPECT_EQ(container.note_generator->phrase_defs.size(), 2u);
}

// A dropped Chord Generator whose rhythm comes from the Rhythm Lab accents the beats of the signature where
// it lands: three quarters in 3/4.
TEST_F(SongViewDropTest, ADroppedChordGeneratorsRhythmLabFollowsTheSignature)
{
    song.rootFragment->signature = TimeSignature{3, 4};
    song.SetStructureChanged(true);
    song.UpdateStructure();
    PhraseDef chords = Definition("Chord Generator", 0x100, {});
    chords.rhythm_generator = std::make_unique<PhraseController>();
    SetupRhythmLab(chords.rhythm_generator.get());
    PhraseEditorElement2* lane = LaneOf(instrument);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{lane->XForTick(1024) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    drop.AddPointer("phrase", &chords);
    Drop(drop);
    ASSERT_EQ(instrument->phrases.CountItems(), 1) << v->last_feedback.String();
    const PhraseController* rhythm = instrument->phrases.ItemAt(0)->definition.rhythm_generator.get();
    ASSERT_NE(rhythm, nullptr);
    const auto* model = dynamic_cast<const SuperRhythm*>(rhythm->accent_model.get());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->presets[0], nullptr);
    EXPECT_EQ(model->custom_patterns[0].length, 768);
    // Three beats and their off-beats, one hit drawn per beat.
    EXPECT_EQ(model->custom_patterns[0].CountEvents(), 6);
    EXPECT_EQ(model->note_count, 3);
    const auto* library = dynamic_cast<const SuperRhythm*>(chords.rhythm_generator->accent_model.get());
    ASSERT_NE(library, nullptr);
    EXPECT_NE(library->custom_patterns[0].length, 768) << "the browser's definition is untouched";
}

TEST_F(SongViewDropTest, ADroppedPhraseTakesThePitchOfItsRowUnlessPhrasesKeepTheirPitch)
{
    PhraseEditorElement2* lane = LaneOf(instrument);
    const int32_t row = 72;
    auto dropAt = [&](int32_t tick, const PhraseDef& def) -> PhraseInstance*
    {
        PMessage drop(FourCC("DRph"));
        drop.AddPoint("drop_point", PPoint{lane->XForTick(tick) + 4, lane->RowTop(row) + 1});
        drop.AddPointer("phrase", &def);
        Drop(drop);
        for (PhraseInstance* phrase : instrument->phrases)
            if (phrase->start == tick) return phrase;
        return nullptr;
    };
    PhraseDef riff = Definition("Riff", 0, {60, 64});
    EditorOptionValues& options = editor.Options();
    ASSERT_EQ(options.resetTranspose, 1) << "phrases keep their pitch unless asked";
    ASSERT_GE(lane->topVisiblePitch, row);
    PhraseInstance* kept = dropAt(0, riff);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->transpose_amount, 0);

    options.resetTranspose = 0;
    PhraseInstance* moved = dropAt(2048, riff);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved->transpose_amount, 0);
    int highest = 0;
    for (int i = 0; i < moved->rendered_notes.CountEvents(); ++i)
        highest = std::max<int>(highest, moved->rendered_notes.EventAt(i).note_rendered);
    EXPECT_NEAR(highest, row, 2) << "the highest note sounds at the row";

    // A rhythm takes the row as its pitch instead, and is not transposed.
    PhraseDef beat = Definition("Beat", 0x1, {40});
    PhraseInstance* rhythm = dropAt(4096, beat);
    ASSERT_NE(rhythm, nullptr);
    EXPECT_EQ(rhythm->transpose_amount, 0);
}

TEST_F(SongViewDropTest, APhraseDroppedWhileTheSongIsBusyChangesNothingAndSaysSo)
{
    PhraseDef riff = Definition("Riff", 0, {60, 64});
    PhraseEditorElement2* lane = LaneOf(instrument);
    HeldOnAnotherThread busy(song.trackLock);
    PMessage drop(FourCC("DRph"));
    drop.AddPoint("drop_point", PPoint{lane->XForTick(1024) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
    drop.AddPointer("phrase", &riff);
    const int32_t steps = v->recorded_undo_steps;
    Drop(drop);
    busy.Release();
    EXPECT_EQ(instrument->phrases.CountItems(), 0);
    EXPECT_EQ(v->recorded_undo_steps, steps);
    EXPECT_STREQ(v->last_drop_error.String(), "The song is busy: nothing was changed.");
}

TEST_F(SongViewDropTest, AFileOfSeveralTracksSpreadsOverTheFollowingLanesInTheDAWView)
{
    const std::string path = scratch / "three tracks.mid";
    WriteTextFile(path, QuarterNoteMIDIFileOfTracks({{60, 62}, {48, 50}, {72, 74}}));
    // A file of several tracks opens the lane's import options; a click beside them keeps the preview.
    auto dropOnLane = [&](Track* track, int32_t tick = 1024)
    {
        const segmentinfo* band = BandOf(track);
        ASSERT_NE(band, nullptr);
        DropFile(path, At(*band, tick));
        EXPECT_EQ(v->last_drop_error, "");
        PhraseEditorElement2* lane = LaneOf(track);
        ASSERT_NE(lane->importLayer, 0u) << "the options of a file of several tracks";
        ASSERT_TRUE(window->LockWindow());
        window->CloseLayer(lane->importLayer, true, true);
        window->UnlockWindow();
        EXPECT_EQ(lane->importLayer, 0u);
    };

    // Outside the DAW view the lane takes the file's first track (the options offer the others).
    dropOnLane(instrument);
    EXPECT_EQ(Pitches(instrument), (std::vector<int>{60, 62}));
    EXPECT_EQ(percussion->phrases.CountItems(), 0);
    instrument->DeletePhrasesInRange(0, SongView::kWholeSongEnd, true);

    ASSERT_TRUE(window->LockWindow());
    v->SetDAWView(true);
    v->UpdateLayout(false);
    window->UnlockWindow();
    ASSERT_NE(song.dawView, 0);
    // From the rhythm lane on: the audio track and the folder take no notes, the tracks after them do, each
    // with the options' choices (here the lower key switches up to 49 locked).
    PhraseEditorElement2::MIDIImportSettings() = {};
    PhraseEditorElement2::MIDIImportSettings().lockLowerKeySwitches = 1;
    PhraseEditorElement2::MIDIImportSettings().lowerHigh = 49;
    const int queued = window->CountQueued();
    dropOnLane(rhythm);
    PhraseEditorElement2::MIDIImportSettings() = {};
    ASSERT_EQ(childMuted->phrases.CountItems(), 1);
    std::vector<bool> locked;
    for (const PhraseNoteEvent& note : childMuted->phrases.ItemAt(0)->definition.notes.events)
        locked.push_back((note.flags & PhraseNoteEvent::kLocked) != 0);
    EXPECT_EQ(locked, (std::vector<bool>{true, false})) << "the lane below locks its key switch too";
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(audio->phrases.CountItems(), 0);
    EXPECT_EQ(folder->phrases.CountItems(), 0);
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74}));
    ASSERT_GT(childSoloed->phrases.CountItems(), 0);
    EXPECT_EQ(childSoloed->phrases.ItemAt(0)->start, rhythm->phrases.ItemAt(0)->start) << "all at the drop";
    EXPECT_EQ(window->CountQueued(), queued + 1) << "one undo step for the whole drop";

    // More tracks than lanes: the last lane takes its own track, the rest of the file is left out.
    dropOnLane(childSoloed, 4096);
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74, 60, 62}));

    // On a header the file is that track's alone, from its lane's start: the lanes below keep what they had.
    DropFile(path, OnHeader(rhythm));
    EXPECT_EQ(v->last_drop_error, "");
    PhraseEditorElement2* lane = LaneOf(rhythm);
    ASSERT_NE(lane->importLayer, 0u);
    ASSERT_TRUE(window->LockWindow());
    window->CloseLayer(lane->importLayer, true, true);
    window->UnlockWindow();
    ASSERT_EQ(rhythm->phrases.CountItems(), 1);
    EXPECT_EQ(rhythm->phrases.ItemAt(0)->start, 0);
    EXPECT_EQ(Pitches(rhythm), (std::vector<int>{60, 62}));
    EXPECT_EQ(Pitches(childMuted), (std::vector<int>{48, 50}));
    EXPECT_EQ(Pitches(childSoloed), (std::vector<int>{72, 74, 60, 62}));
}

// Phrases and MIDI files dropped on a lane while the song's render worker goes over the tracks on its own
// thread, asked again and again as the renderer asks while a song plays (the race-checking build runs this
// with the worker busy): each drop adds its phrase under the song's track lock, or, when the worker holds
// it, changes nothing and says so.
TEST_F(SongViewDropTest, DropsShareTheTracksWithTheRenderWorker)
{
    const auto phrasesOfSong = [this]
    {
        int phrases = 0;
        for (int t = 0; t < song.GetTrackCount(); ++t)
            phrases += song.GetTrack(t)->phrases.CountItems();
        return phrases;
    };
    PhraseDef riff = Definition("Riff", 0, {60, 64});
    // The phrases the worker's last pass went over, with their places and notes as the renderer collects
    // them.
    std::atomic<int> seen{-1};
    SongRenderWorker worker(song,
                            [&seen](Song& rendered)
                            {
                                rendered.RenderPhrases2(false);
                                int phrases = 0;
                                int64_t sum = 0;
                                for (int t = 0; t < rendered.GetTrackCount(); ++t)
                                    for (const PhraseInstance* each : rendered.GetTrack(t)->phrases)
                                    {
                                        ++phrases;
                                        sum += each->start + each->rendered_notes.events.CountItems();
                                    }
                                seen.store(sum >= 0 ? phrases : -1);
                                return true;
                            });
    std::atomic<bool> stop{false};
    std::thread renderer(
        [&]
        {
            while (!stop.load())
            {
                worker.Request();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        });
    int landed = 0;
    int rounds = 0;
    // A bar apart, on the lane as far as it is shown.
    for (int round = 0; LaneOf(instrument)->XForTick(1024 * (round + 1)) < v->GetFrame().right - 8; ++round)
    {
        ++rounds;
        v->last_drop_error = "";
        const int32_t tick = 1024 * round;
        if (round % 2 == 0)
        {
            PhraseEditorElement2* lane = LaneOf(instrument);
            PMessage drop(FourCC("DRph"));
            drop.AddPoint("drop_point",
                          PPoint{lane->XForTick(tick) + 4, lane->RowTop(lane->bottomVisiblePitch) + 1});
            drop.AddPointer("phrase", &riff);
            Drop(drop);
        }
        else
            DropFile(midiPath, At(*BandOf(instrument), tick));
        if (v->last_drop_error.IsEmpty())
            ++landed;
        else
            EXPECT_STREQ(v->last_drop_error.String(), "The song is busy: nothing was changed.");
    }
    stop.store(true);
    renderer.join();
    worker.Request();
    worker.Flush();
    EXPECT_GE(rounds, 4);
    EXPECT_EQ(instrument->phrases.CountItems(), landed);
    EXPECT_GT(landed, 0);
    EXPECT_EQ(seen.load(), phrasesOfSong()) << "the worker's last pass went over every phrase that landed";
}

TEST_F(SongViewDropTest, EveryDropWhileTheSongIsBusyChangesNothingAndSaysSo)
{
    PhraseInstance* phrase = AddPhrase(instrument, 0, 1024);
    PhraseDef riff = Definition("Riff", 0, {60, 64});
    PhraseController variation;
    variation.name = "Humanize";
    BasicChord seventh = DominantSeventh();
    const segmentinfo& master = Band(segment_kind::SEG_MASTER_TRACK);
    const segmentphrase& cell = (*master.phrases)[6];
    SongFragment* slot = cell.fragment;
    const int slotIntervals = slot->chord.intervals.Count();
    const int processors = instrument->GetProcessorCount();
    const size_t tracks = static_cast<size_t>(song.tracks.CountItems());

    HeldOnAnotherThread busy(song.trackLock);
    struct busy_drop
    {
        const char* what;
        std::function<void()> drop;
    };
    const std::vector<busy_drop> drops = {
        {"a phrase on a track header",
         [&]
         {
             PMessage m(FourCC("DRph"));
             m.AddPoint("drop_point", OnHeader(instrument));
             m.AddPointer("phrase", &riff);
             Drop(m);
         }},
        {"a variation on a track header",
         [&]
         {
             PMessage m(FourCC("DRmo"));
             m.AddPoint("drop_point", OnHeader(instrument));
             m.AddPointer("modificator", &variation);
             Drop(m);
         }},
        {"a variation on a phrase",
         [&]
         {
             PMessage m(FourCC("DRmo"));
             m.AddPoint("drop_point", Middle(instrument, phrase));
             m.AddPointer("modificator", &variation);
             Drop(m);
         }},
        {"a chord on a slot",
         [&]
         {
             PMessage m(FourCC("DRch"));
             m.AddPoint("drop_point",
                        PPoint{static_cast<float>(cell.x + 10), static_cast<float>(cell.y + 4)});
             m.AddPointer("chord", &seventh);
             Drop(m);
         }},
        {"a MIDI file on a lane", [&] { DropFile(midiPath, At(*BandOf(instrument), 2048)); }},
        {"a MIDI file below the tracks", [&] { DropFile(midiPath, BelowTheTracks()); }},
    };
    const int32_t steps = v->recorded_undo_steps;
    for (const busy_drop& d : drops)
    {
        v->last_drop_error = "";
        d.drop();
        EXPECT_STREQ(v->last_drop_error.String(), "The song is busy: nothing was changed.") << d.what;
    }
    busy.Release();
    EXPECT_EQ(v->recorded_undo_steps, steps);
    ASSERT_EQ(instrument->phrases.CountItems(), 1);
    EXPECT_EQ(phrase->GetVariationCount(), 0);
    EXPECT_EQ(instrument->GetProcessorCount(), processors);
    EXPECT_EQ(slot->chord.intervals.Count(), slotIntervals);
    EXPECT_EQ(static_cast<size_t>(song.tracks.CountItems()), tracks);
}
