// MIDI files dropped on the melody page, written by an outside writer (python3-mido): the piano roll takes
// the file's melody, the chords row its chords, a chord box's chord the file's first chord (a MusicXML
// file's first symbol too); "More" re-expresses the notes in another scale that fits them. Hostile files
// change nothing.
#include "editor/melody/MelodyEditorContext.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIChordController2.h"
#include "editor/melody/UIChordsHeader.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/editor/melody/MelodyEditorFixture.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <utility>
#include <vector>

using namespace melody_editor_test;

namespace
{
// Runs a mido script that writes argv[1]; its output (empty when it worked).
std::string RunMidoWriter(const ScratchFolder& folder, const std::string& body, const std::string& file)
{
    const std::string script = folder / "write.py";
    {
        std::ofstream out(script);
        out << "import mido,sys\n" << body;
    }
    std::string output;
    if (FILE* pipe = popen(("/usr/bin/python3 '" + script + "' '" + file + "' 2>&1").c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr)
            output += buffer;
        pclose(pipe);
    }
    return output;
}

// One track at 480 ticks a quarter: (start, length, pitch) in quarters of 480 and MIDI keys.
std::string NotesScript(const std::vector<std::tuple<int, int, int>>& notes)
{
    std::string list = "notes=[";
    for (const auto& [start, length, pitch] : notes)
        list +=
            "(" + std::to_string(start) + "," + std::to_string(length) + "," + std::to_string(pitch) + "),";
    list += "]\n";
    return list + "f=mido.MidiFile(ticks_per_beat=480)\n"
                  "t=mido.MidiTrack();f.tracks.append(t)\n"
                  "t.append(mido.MetaMessage('set_tempo',tempo=mido.bpm2tempo(120),time=0))\n"
                  "ev=[]\n"
                  "for s,l,p in notes: ev+= [(s,1,p),(s+l,0,p)]\n"
                  "ev.sort(key=lambda e:(e[0],e[1]))\n"
                  "now=0\n"
                  "for tick,on,p in ev:\n"
                  "  t.append(mido.Message('note_on' if on else 'note_off',note=p,velocity=100 if on else "
                  "0,time=tick-now))\n"
                  "  now=tick\n"
                  "f.save(sys.argv[1])\n";
}

std::vector<int32_t> SoundingPitches(const PhraseNoteList& list)
{
    std::vector<int32_t> pitches;
    for (int i = 0; i < list.CountEvents(); ++i)
        pitches.push_back(list.EventAt(i).note_rendered);
    return pitches;
}

class MelodyDrop : public MelodyEditorFixture
{
protected:
    ScratchFolder folder;
};
} // namespace

// A four-bar C major melody in one track becomes one section of one motive, as long as the phrase, sounding
// the file's pitches at the file's places; the chords found in it become the chords track's.
TEST_F(MelodyDrop, ADroppedMelodyBecomesOneSection)
{
    const std::string file = folder / "melody.mid";
    std::vector<std::tuple<int, int, int>> notes;
    const std::vector<int> pitches = {60, 64, 67, 72, 65, 69, 72, 77, 67, 71, 74, 79, 60, 64, 67, 72};
    for (size_t i = 0; i < pitches.size(); ++i)
        notes.emplace_back(static_cast<int>(i) * 480, 480, pitches[i]);
    ASSERT_EQ(RunMidoWriter(folder, NotesScript(notes), file), "");

    feedback.clear();
    const int32_t steps = melody->CountHistory();
    ASSERT_TRUE(melody->LoadDroppedMIDI(file.c_str())) << (feedback.empty() ? "" : feedback.back());
    ASSERT_EQ(Settings().segments.size(), 1u);
    EXPECT_EQ(Settings().motives.size(), 1u);
    EXPECT_EQ(Settings().segments[0].motive, 1);
    EXPECT_EQ(Settings().segments[0].length, 16 * 256);
    EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
    const PhraseNoteList& heard = melody->WorkInstance()->edit_notes;
    ASSERT_EQ(heard.CountEvents(), 16);
    for (int i = 0; i < 16; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(heard.EventAt(i).start, i * 256);
        EXPECT_EQ(heard.EventAt(i).length, 256);
        EXPECT_EQ(heard.EventAt(i).note_rendered, pitches[static_cast<size_t>(i)]);
    }
    EXPECT_GT(melody->chordsTrack.CountChords(), 0) << "the file's chords reach the chords track";
    EXPECT_FALSE(melody->OtherScales().empty()) << "C major's notes fit more than one scale";

    // "More": another scale; the notes sound the same.
    const std::vector<int32_t> before = SoundingPitches(heard);
    const std::string current(melody->scale.GetName().View());
    int32_t other = 0;
    while (other + 1 < static_cast<int32_t>(melody->OtherScales().size()) &&
           std::string(melody->OtherScales()[static_cast<size_t>(other)].GetName().View()) == current)
        ++other;
    const std::string chosen(melody->OtherScales()[static_cast<size_t>(other)].GetName().View());
    melody->ApplyOtherScale(other);
    EXPECT_EQ(std::string(melody->scale.GetName().View()), chosen);
    EXPECT_EQ(SoundingPitches(melody->WorkInstance()->edit_notes), before);
    // An index past the list takes its last entry.
    melody->ApplyOtherScale(10000);
    EXPECT_EQ(SoundingPitches(melody->WorkInstance()->edit_notes), before);
}

// A file longer than 32 bars comes in whole, as one section as long as the file, and of a file of several
// tracks the first track is the melody: the notes of the others stay out.
TEST_F(MelodyDrop, ALongFileComesInWholeAndOnlyItsFirstTrackIsTheMelody)
{
    const int bars = 40;
    const std::vector<int> scale = {60, 62, 64, 65, 67, 69, 71, 72};
    std::vector<int> melodyPitches;
    for (int bar = 0; bar < bars; ++bar)
        melodyPitches.push_back(scale[static_cast<size_t>(bar % 8)]);
    // Track 1: a half note at the start of every bar; track 2: a bass under it, a whole note a bar, on
    // channel 2 and an octave and more below.
    std::string script = "f=mido.MidiFile(ticks_per_beat=480)\n"
                         "mel=[";
    for (int pitch : melodyPitches)
        script += std::to_string(pitch) + ",";
    script += "]\n"
              "def track(notes,channel,length):\n"
              "  t=mido.MidiTrack();f.tracks.append(t)\n"
              "  t.append(mido.MetaMessage('set_tempo',tempo=mido.bpm2tempo(120),time=0))\n"
              "  rest=0\n"
              "  for p in notes:\n"
              "    t.append(mido.Message('note_on',channel=channel,note=p,velocity=90,time=rest))\n"
              "    t.append(mido.Message('note_off',channel=channel,note=p,velocity=0,time=length))\n"
              "    rest=1920-length\n"
              "track(mel,0,960)\n"
              "track([36+(i%5) for i in range(len(mel))],1,1920)\n"
              "f.save(sys.argv[1])\n";
    const std::string file = folder / "long.mid";
    ASSERT_EQ(RunMidoWriter(folder, script, file), "");

    ASSERT_TRUE(melody->LoadDroppedMIDI(file.c_str())) << (feedback.empty() ? "" : feedback.back());
    ASSERT_EQ(Settings().segments.size(), 1u);
    EXPECT_EQ(Settings().segments[0].length, bars * 1024) << "past 32 bars";
    const PhraseNoteList& heard = melody->WorkInstance()->edit_notes;
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (int i = 0; i < heard.CountEvents(); ++i)
        notes.emplace_back(heard.EventAt(i).start, heard.EventAt(i).length, heard.EventAt(i).note_rendered);
    std::vector<std::tuple<int32_t, int32_t, int32_t>> expected;
    for (int bar = 0; bar < bars; ++bar)
        expected.emplace_back(bar * 1024, 512, melodyPitches[static_cast<size_t>(bar)]);
    EXPECT_EQ(notes, expected) << "the first track's notes, all of them, and no bass";
}

// Files the import refuses, or that hold no notes, leave the melody, the chords track and the history as
// they were and say why; a file of ten thousand notes in one tick is taken without harm.
TEST_F(MelodyDrop, HostileFilesChangeNothing)
{
    MakeMelody({{1, 1, 1024}, {2, 2, 1024}}, 2);
    const auto shape = ShapeOf(Settings());
    const auto notes = NotesOf(melody->WorkInstance()->edit_notes);
    const std::string empty = folder / "empty.mid";
    WriteTextFile(empty, "");
    const std::string truncated = folder / "truncated.mid";
    ASSERT_EQ(RunMidoWriter(folder, NotesScript({{0, 480, 60}, {480, 480, 62}}), truncated), "");
    {
        std::string bytes = ReadTextFile(truncated);
        WriteTextFile(truncated, bytes.substr(0, bytes.size() - 9));
    }
    const std::string noTracks = folder / "notracks.mid";
    ASSERT_EQ(RunMidoWriter(folder, "f=mido.MidiFile(ticks_per_beat=480)\nf.save(sys.argv[1])\n", noTracks),
              "");
    const std::string silent = folder / "silent.mid";
    ASSERT_EQ(
        RunMidoWriter(folder,
                      "f=mido.MidiFile(ticks_per_beat=480)\nt=mido.MidiTrack();f.tracks.append(t)\n"
                      "t.append(mido.MetaMessage('set_tempo',tempo=500000,time=0))\nf.save(sys.argv[1])\n",
                      silent),
        "");
    for (const std::string& file : {empty, truncated, noTracks, silent, folder / "missing.mid"})
    {
        SCOPED_TRACE(file);
        feedback.clear();
        const int32_t steps = melody->CountHistory();
        const int32_t chords = melody->chordsTrack.CountChords();
        const bool taken = melody->LoadDroppedMIDI(file.c_str());
        // A truncated file the reader can mend is an ordinary melody; the others are refused.
        if (file == truncated && taken) continue;
        EXPECT_FALSE(taken);
        EXPECT_EQ(ShapeOf(Settings()), shape);
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), notes);
        EXPECT_EQ(melody->CountHistory(), steps);
        EXPECT_EQ(melody->chordsTrack.CountChords(), chords);
        ASSERT_FALSE(feedback.empty());
        EXPECT_EQ(feedback.back().rfind("error: ", 0), 0u) << feedback.back();
        EXPECT_FALSE(melody->ImportChordsFromFile(file.c_str()));
        EXPECT_EQ(melody->chordsTrack.CountChords(), chords);
    }

    const std::string crowd = folder / "crowd.mid";
    ASSERT_EQ(
        RunMidoWriter(
            folder,
            "f=mido.MidiFile(ticks_per_beat=480)\nt=mido.MidiTrack();f.tracks.append(t)\n"
            "for i in range(10000): t.append(mido.Message('note_on',note=36+i%60,velocity=90,time=0))\n"
            "t.append(mido.Message('note_off',note=36,velocity=0,time=480))\n"
            "for i in range(1,10000): t.append(mido.Message('note_off',note=36+i%60,velocity=0,time=0))\n"
            "f.save(sys.argv[1])\n",
            crowd),
        "");
    if (melody->LoadDroppedMIDI(crowd.c_str()))
    {
        ASSERT_EQ(Settings().segments.size(), 1u);
        EXPECT_GE(Settings().segments[0].length, 256);
        EXPECT_EQ(NotesOf(melody->WorkInstance()->edit_notes), EngineNotes(Settings()));
    }
}

// A file dropped on the chords row: its chords replace the track's, stretched or cut to the track's length;
// the melody keeps its sections.
TEST_F(MelodyDrop, DroppedChordsFitTheChordsTrack)
{
    MakeMelody({{1, 1, 1024}, {1, 1, 1024}, {1, 1, 1024}, {1, 1, 1024}}, 1);
    melody->SetChordsTrackEnabled(true);
    ASSERT_EQ(melody->chordsTrack.UpdateChordPositions(), 4096);
    const auto shape = ShapeOf(Settings());
    // Two bars of C major then two of G major triads, then two more bars (A minor, F major) past the track.
    std::vector<std::tuple<int, int, int>> notes;
    const std::vector<std::vector<int>> bars = {{48, 52, 55}, {48, 52, 55}, {43, 47, 50},
                                                {43, 47, 50}, {45, 48, 52}, {41, 45, 48}};
    for (size_t bar = 0; bar < bars.size(); ++bar)
        for (int pitch : bars[bar])
            notes.emplace_back(static_cast<int>(bar) * 1920, 1920, pitch);
    const std::string file = folder / "chords.mid";
    ASSERT_EQ(RunMidoWriter(folder, NotesScript(notes), file), "");
    const int32_t steps = melody->CountHistory();
    ASSERT_TRUE(melody->ImportChordsFromFile(file.c_str())) << (feedback.empty() ? "" : feedback.back());
    EXPECT_EQ(melody->chordsTrack.UpdateChordPositions(), 4096) << "the track keeps its length";
    ASSERT_GE(melody->chordsTrack.CountChords(), 2);
    EXPECT_EQ(melody->chordsTrack.GetChord(0)->start, 0);
    EXPECT_EQ(
        std::string(melody->chordsTrack.GetChord(0)->GetDisplayNamePlain(1, nullptr, false, false).View()),
        "C");
    EXPECT_EQ(ShapeOf(Settings()), shape);
    EXPECT_EQ(melody->CountHistory(), std::min(steps + 1, int32_t{MelodyEditorContext::kHistoryLimit}));
    EXPECT_EQ(Settings().global_chords.size(), static_cast<size_t>(melody->chordsTrack.CountChords()));
}

namespace
{
// The page in a headless window, its chords row showing C Am F G, a bar each.
class MelodyChordBoxDrop : public MelodyDrop
{
protected:
    void SetUp() override
    {
        MelodyDrop::SetUp();
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "melodychorddrop", "Melody");
        window->SetRootElement(melody->CreatePanel(), nullptr, true, false);
        MakeMelody({{1, 1, 1024}, {1, 1, 1024}, {1, 1, 1024}, {1, 1, 1024}}, 1);
        melody->chordsTrack.chords.MakeEmpty();
        melody->SetChordsTrackEnabled(true);
        window->RequestLayout(melody->Panel(), 0, 0);
        window->RecalculateLayout2(true);
        melody->ChordsHeader()->Layout();
        ASSERT_EQ(Chords(), (std::vector<chord_at>{{"C", 1024}, {"Am", 1024}, {"F", 1024}, {"G", 1024}}));
    }
    void TearDown() override
    {
        window->Quit();
        MelodyDrop::TearDown();
    }

    using chord_at = std::pair<std::string, int32_t>;
    std::vector<chord_at> Chords()
    {
        std::vector<chord_at> chords;
        melody->chordsTrack.UpdateChordPositions();
        for (int i = 0; i < melody->chordsTrack.CountChords(); ++i)
        {
            BasicChord* chord = melody->chordsTrack.GetChord(i);
            chords.emplace_back(std::string(chord->GetDisplayNamePlain(1, nullptr, false, false).View()),
                                chord->length);
        }
        return chords;
    }
    // The file dropped from another program at a point of the window.
    void DropAt(PPoint point, const std::string& path)
    {
        PMessage drop(FourCC("_DRP"));
        drop.AddString("file", path.c_str());
        drop.AddPoint("drop_point", point);
        window->OnFilesDropped(drop);
        melody->ChordsHeader()->Layout();
    }
    PPoint OnChord(int32_t box)
    {
        const PRect frame = melody->ChordsHeader()->BoxAt(box)->Editor()->GetFrame();
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }

    HeadlessPlatform platform;
    // The ruler draws with the main editor's timeline settings.
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    UIKitWindow* window = nullptr;
};

constexpr const char* kTwoSymbols =
    "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
    "<attributes><divisions>1</divisions></attributes>"
    "<harmony><root><root-step>E</root-step></root><kind text=\"m\">minor</kind></harmony>"
    "<note><duration>2</duration></note>"
    "<harmony><root><root-step>B</root-step><root-alter>-1</root-alter></root><kind>major</kind></harmony>"
    "<note><duration>2</duration></note></measure></part></score-partwise>";
} // namespace

// A MIDI or MusicXML file dropped on a chord box's chord gives that chord the file's first chord, keeping its
// place and length; dropped beside the chords, on the row's caption, the file's chords replace the track's.
TEST_F(MelodyChordBoxDrop, AFileDroppedOnAChordReplacesThatChordAlone)
{
    const std::string midi = folder / "dminor.mid";
    ASSERT_EQ(RunMidoWriter(folder, NotesScript({{0, 1920, 50}, {0, 1920, 53}, {0, 1920, 57}}), midi), "");
    const std::string score = folder / "symbols.musicxml";
    WriteTextFile(score, kTwoSymbols);

    DropAt(OnChord(1), midi);
    EXPECT_EQ(Chords(), (std::vector<chord_at>{{"C", 1024}, {"Dm", 1024}, {"F", 1024}, {"G", 1024}}));
    DropAt(OnChord(2), score);
    EXPECT_EQ(Chords(), (std::vector<chord_at>{{"C", 1024}, {"Dm", 1024}, {"Em", 1024}, {"G", 1024}}))
        << "the first of the score's symbols";
    EXPECT_EQ(Settings().global_chords.size(), 4u) << "the melody is made over the new chords";

    const PRect caption = melody->ChordsHeader()->FindChild("chordscaption")->GetFrame();
    DropAt(PPoint((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2), midi);
    const std::vector<chord_at> whole = Chords();
    ASSERT_FALSE(whole.empty());
    EXPECT_EQ(whole[0].first, "Dm");
    EXPECT_EQ(melody->chordsTrack.UpdateChordPositions(), 4096);
    // The score's two symbols, half a bar each: the last one lasts to the end of the track's four bars.
    DropAt(PPoint((caption.left + caption.right) / 2, (caption.top + caption.bottom) / 2), score);
    const std::vector<chord_at> symbols = Chords();
    ASSERT_EQ(symbols.size(), 2u);
    EXPECT_EQ(symbols[0], (chord_at{"Em", 512}));
    EXPECT_EQ(symbols[1].second, 3584);
}

// Files that bring no chord leave the chord as it was and say why in the window.
TEST_F(MelodyChordBoxDrop, AFileWithoutChordsChangesNothingAndSaysWhy)
{
    const std::string text = folder / "notes.mid";
    WriteTextFile(text, "not a standard MIDI file");
    const std::string empty = folder / "empty.musicxml";
    WriteTextFile(empty, "");
    const std::string bare = folder / "bare.musicxml";
    WriteTextFile(bare, "<?xml version=\"1.0\"?>\n<score-partwise><part id=\"P1\"><measure number=\"1\">"
                        "<attributes><divisions>1</divisions></attributes><note><duration>4</duration></note>"
                        "</measure></part></score-partwise>");
    const std::string drums = folder / "drums.mid";
    ASSERT_EQ(RunMidoWriter(folder,
                            "f=mido.MidiFile(ticks_per_beat=480)\nt=mido.MidiTrack();f.tracks.append(t)\n"
                            "for i in range(8):\n"
                            "  t.append(mido.Message('note_on',channel=9,note=36,velocity=100,time=0))\n"
                            "  t.append(mido.Message('note_on',channel=9,note=36,velocity=0,time=240))\n"
                            "f.save(sys.argv[1])\n",
                            drums),
              "");
    // A pipe in a file's place is refused, never waited on.
    const std::string pipe = folder / "pipe.mid";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::vector<chord_at> before = Chords();
    for (const std::string& path : {text, empty, bare, drums, pipe, folder / "missing.mid"})
    {
        SCOPED_TRACE(path);
        const int32_t layers = window->CountLayers();
        DropAt(OnChord(1), path);
        EXPECT_EQ(Chords(), before);
        EXPECT_EQ(window->CountLayers(), layers + 1) << "the reason is shown";
        window->CloseTopLayer();
    }
}
