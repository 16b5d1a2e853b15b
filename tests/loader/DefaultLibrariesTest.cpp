// The default data the program ships: every library file reads back whole and is written back unchanged,
// and the generated factory rhythms and phrases hold what their readable sources say.
#include "loader/LibraryLoader.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "generate/PhraseBuiltIns.h"
#include "generate/generators/PhraseDB.h"
#include "library/ArticulationDB.h"
#include "library/DrumMapDB.h"
#include "library/InstrumentDB.h"
#include "model/controller/ControllerCompanion.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurvePreset.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseDefCompanion.h"
#include "model/phrase/RhythmDB.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongTemplateDB.h"
#include "model/song/Track.h"
#include "model/song/TrackTemplateDB.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgressionDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/ScaleDB.h"

#include "tests/library/LibraryTestSupport.h"
#include "tests/loader/LoaderTestSupport.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{

// One row for each kind of library. The folder is relative to the bundled data; mask and flags are
// handed to LoadFolder as they are, and make builds an empty database of the matching type.
struct LibraryKind
{
    const char* folder;
    const char* mask;
    int32_t flags;
    std::function<std::unique_ptr<Database2>()> make;
};

std::vector<LibraryKind> Kinds()
{
    return {
        {"Scales", "*.vqSCAL", load_flag::kNoFolderGroup, [] { return std::make_unique<ScaleDB>(); }},
        {"Progressions", "*.vqCHPR", 0, [] { return std::make_unique<ChordProgressionDB>(); }},
        {"Instruments", "*.vqINST", 0, [] { return std::make_unique<InstrumentDB>(); }},
        {"DrumMaps", "*.vqDRUM", DrumMapDB::kLoadFlags, [] { return std::make_unique<DrumMapDB>(); }},
        {"ChordVoicings", "*.vqVOIC", ChordVoicingDB::kLoadFlags,
         [] { return std::make_unique<ChordVoicingDB>(); }},
        {"Articulations", ArticulationDB::kFileMask, ArticulationDB::kLoadFlags,
         [] { return std::make_unique<ArticulationDB>(); }},
        {"FactoryRhythms", "*.vqRHYT", load_flag::kBinary, [] { return std::make_unique<RhythmDB>(); }},
        {"FactoryPhrases", "*.vqPHRS", load_flag::kBinary, [] { return std::make_unique<PhraseDB>(); }},
        {"CCEnvelopePresets", "*.vqCC", MIDICCCurvePresetDB::kLoadFlags,
         [] { return std::make_unique<MIDICCCurvePresetDB>(); }},
        // Last: a chord library of its own replaces the one the progressions read their chords through.
        {"Chords", "*.vqCHRD", load_flag::kNoFolderGroup, [] { return std::make_unique<ChordDB>(); }},
    };
}

// A library file's content as text: unpacked, without the terminating zero a packed text carries.
std::string Content(const std::string& path)
{
    // At most one zero is taken off, so further zeros at the end would still show up as a
    // difference.
    std::string text = UnpackedContent(path);
    if (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

// Loads a copy of each shipped folder, marks its records as changed, saves, and compares the
// result with the untouched original. A field that the reader drops or the writer formats
// differently shows up as a changed file.
TEST(DefaultLibraries, EveryFileReadsWholeAndIsWrittenBackUnchanged)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // Progressions name their chords through the chord library and the chord settings, as after start-up.
    PApplication application("", false);
    // Lives outside the loop, so it is there for each kind that reads chords by name. It must be
    // filled before the progressions are loaded.
    ChordDB chordNames;
    chordNames.LoadFolder((std::string(VQ_BUNDLED_DATA_DIR) + "/Chords").c_str(), ChordDB::kFileMask,
                          load_flag::kNoFolderGroup);
    for (const LibraryKind& kind : Kinds())
    {
        const std::string shipped = std::string(VQ_BUNDLED_DATA_DIR) + "/" + kind.folder;
        const std::string copy = scratch / kind.folder;
        // The load and the save work on this copy; the shipped folder is only read and stays fit
        // for the comparison.
        fs::copy(shipped, copy, fs::copy_options::recursive);
        std::unique_ptr<Database2> database = kind.make();
        database->LoadFolder(copy.c_str(), kind.mask, kind.flags);
        SCOPED_TRACE(kind.folder);
        // The index is evaluated only if the expectation fails, that is, when the report has at
        // least one line.
        EXPECT_TRUE(database->LoadReport().empty()) << database->LoadReport()[0].String();
        int32_t loaded = 0;
        // Built-in records and records without a file have nothing to be written back to, so they
        // are neither marked nor counted.
        for (DatabaseRecord* record : database->Records())
            if (record->file >= 0 && !record->HasFlag(record_flag::kBuiltIn))
            {
                ++loaded;
                // The copy starts out equal to the original. Without the mark, a Save that wrote
                // nothing would pass the comparison below.
                database->MarkRecordChanged(record);
            }
        // Guards against a wrong folder or mask: with no record loaded, the files would be equal
        // for lack of any change.
        EXPECT_GT(loaded, 0);
        EXPECT_GE(database->Save(), 0);
        // The database is gone before its files are compared and before the next kind's database
        // is made.
        database.reset();
        // Walks the shipped side, so each shipped file needs an equal partner at the same relative
        // path in the copy.
        for (const auto& entry : fs::recursive_directory_iterator(shipped))
        {
            if (!entry.is_regular_file()) continue;
            const std::string name = fs::relative(entry.path(), shipped).string();
            EXPECT_EQ(Content(copy + "/" + name), Content(entry.path().string())) << name;
        }
    }
}

// The unpacked body of a composition file with its save time (six numbers: year, month, day, hour, minute,
// second, the first such run in the body) zeroed: every save writes the time it was made.
std::string SongBodyWithoutSaveTime(const std::string& path)
{
    PBuffer file;
    PBuffer body;
    // The failure is returned as text instead of being raised, so callers have to tell the marker
    // from a real body, for example by its size.
    if (file.ReadFile(path.c_str()) != 0 || body.Decompress(file) != 0) return "<unreadable>";
    std::string bytes(reinterpret_cast<const char*>(body.Data()), static_cast<size_t>(body.Capacity()));
    // Reads the field-th 32-bit number counted from offset. The scan tries offsets that are not
    // multiples of 4, where a direct int32_t read would be misaligned, hence memcpy.
    auto at = [&](size_t offset, int field)
    {
        int32_t value = 0;
        std::memcpy(&value, bytes.data() + offset + 4 * field, 4);
        return value;
    };
    // Each byte position is tried, as the numbers need not be aligned. Six numbers of 4 bytes take
    // 24, so in a body of 100 bytes the last offset tried is 76; a body under 24 bytes goes
    // straight to the marker. The ranges keep other data from being taken for a time. The 24 bytes
    // are replaced by as many zeros, so everything behind them stays where it was.
    for (size_t offset = 0; offset + 24 <= bytes.size(); ++offset)
        if (at(offset, 0) >= 2000 && at(offset, 0) < 2200 && at(offset, 1) >= 1 && at(offset, 1) <= 12 &&
            at(offset, 2) >= 1 && at(offset, 2) <= 31 && at(offset, 3) >= 0 && at(offset, 3) < 24 &&
            at(offset, 4) >= 0 && at(offset, 4) < 60 && at(offset, 5) >= 0 && at(offset, 5) <= 60)
            return bytes.replace(offset, 24, 24, '\0');
    return "<no save time>";
}

TEST(DefaultLibraries, SongTemplatesReadWholeAndAreWrittenBackUnchanged)
{
    // This test opens songs without LoadAllLibraries, so it registers the built-ins itself, before
    // the first Load.
    RegisterPhraseBuiltIns();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const std::string folder = std::string(VQ_BUNDLED_DATA_DIR) + "/Templates";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().stem().string();
        names.push_back(name);
        SCOPED_TRACE(name);
        Song song;
        // Fatal, because the checks below read a song that has to be loaded; a failure ends the
        // test for the remaining templates too.
        ASSERT_EQ(song.Load(entry.path().c_str()), 0) << song.fileError.String();
        EXPECT_EQ(song.GetName(), name.c_str());
        EXPECT_GE(song.rootFragment->CountChildren(), 2);
        EXPECT_GE(song.GetTrackCount(), 3);
        // The same scratch file is overwritten for each template, so it has to be compared before
        // the next one is saved.
        ASSERT_EQ(song.Save((scratch / "again.vqCOMP").c_str()), 0);
        const std::string shipped = SongBodyWithoutSaveTime(entry.path().string());
        // The markers for a failed read are far shorter than 100 characters. Without this check,
        // two bodies that both failed would compare as equal.
        EXPECT_GT(shipped.size(), 100u) << shipped;
        EXPECT_EQ(SongBodyWithoutSaveTime(scratch / "again.vqCOMP"), shipped);
    }
    // A directory is listed in no particular order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Ballad", "Electronic", "Jazz", "Pop", "Rock", "Waltz"}));

    // A part of four-bar lines with a chord a bar, in the template's own time signature.
    Song waltz;
    ASSERT_EQ(waltz.Load((folder + "/Waltz.vqCOMP").c_str()), 0);
    SongFragment* partA = waltz.rootFragment->ChildAt(0);
    ASSERT_NE(partA, nullptr);
    EXPECT_EQ(partA->name, "A");
    // The part's children are its lines, and the children of a line are its bars, which is why two
    // ChildAt calls lead to a bar.
    ASSERT_EQ(partA->CountChildren(), 2);
    SongFragment* firstBar = partA->ChildAt(0)->ChildAt(0);
    ASSERT_NE(firstBar, nullptr);
    // Three beats of 256 ticks; a bar of four beats would have 1024.
    EXPECT_EQ(firstBar->length, 768);
    EXPECT_EQ(firstBar->chord.root, 0);
    // Index 2 is the third bar. Its root lies 7 semitones above the first bar's, a fifth up.
    EXPECT_EQ(partA->ChildAt(0)->ChildAt(2)->chord.root, 7);
    EXPECT_EQ(waltz.tracks.ItemAt(2)->GetName(), "Drums");
}

// Each test gets its own copy of the shipped data and loads the libraries anew, so what one test
// adds to a library cannot reach the next.
class ShippedLibraries : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        // Copied first, so that nothing the program writes beside its libraries ends up in the
        // shipped data.
        fs::copy(VQ_BUNDLED_DATA_DIR, dataFolder, fs::copy_options::recursive);
        LoadAllLibraries(dataFolder.c_str(), startup.Log());
    }
    // The libraries are reached through global getters and would otherwise outlive the fixture and
    // its scratch folder.
    void TearDown() override { UnloadAllLibraries(); }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    std::string dataFolder = scratch / "data";
    RecordedStartup startup;
};

// (start, length, pitch, level) of every note.
std::vector<std::array<int32_t, 4>> Notes(const PhraseDef& def)
{
    // Plain arrays compare by value and are printed by the test framework, so a mismatch shows the
    // numbers of both lists.
    std::vector<std::array<int32_t, 4>> notes;
    for (int32_t i = 0; i < def.notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& event = def.notes.EventAt(i);
        notes.push_back({event.start, event.length, event.note_fixed, event.level});
    }
    return notes;
}

TEST_F(ShippedLibraries, FactoryRhythmsHoldTheirPatterns)
{
    // The pointer belongs to the loaded libraries and is good until TearDown unloads them.
    RhythmDB* rhythms = GetRhythmDB();
    ASSERT_NE(rhythms, nullptr);
    for (const char* group : {"Straight", "Swing", "Shuffle", "Syncopated", "3/4", "6/8", "Fills"})
    {
        int32_t inGroup = 0;
        for (DatabaseRecord* record : rhythms->Records())
            inGroup += rhythms->IsRecordInGroup(record, group);
        EXPECT_GE(inGroup, 3) << group;
    }
    // The group narrows the search, so a rhythm of the same name in another group would not be
    // taken.
    DatabaseRecord* clave = rhythms->FindRecord("Son Clave 3-2", "Syncopated");
    ASSERT_NE(clave, nullptr);
    PString kind;
    ASSERT_TRUE(rhythms->GetComputedField(clave, "rhythmkind", &kind));
    EXPECT_EQ(kind, "1");
    const PhraseDef* def = rhythms->GetPhraseDef(clave);
    EXPECT_EQ(def->length, 1024);
    EXPECT_EQ(
        Notes(*def),
        (std::vector<std::array<int32_t, 4>>{
            {0, 64, 60, 118}, {192, 64, 60, 92}, {384, 64, 60, 92}, {768, 64, 60, 92}, {896, 64, 60, 92}}));
    // Triplet steps fall on whole ticks: the shuffle's third eighth of a beat starts at 170.
    const PhraseDef* shuffle = rhythms->GetPhraseDef(rhythms->FindRecord("Shuffle Eighths"));
    // Fatal, so that EventAt(1) below is not asked for an event that does not exist.
    ASSERT_GE(shuffle->notes.CountEvents(), 3);
    // Two thirds of a 256-tick beat are 170.67; the fraction is dropped, not rounded up to 171.
    EXPECT_EQ(shuffle->notes.EventAt(1).start, 170);
    EXPECT_EQ(shuffle->length, 1024);
    // Three beats of 256 ticks, where the shuffle above has four.
    EXPECT_EQ(rhythms->GetPhraseDef(rhythms->FindRecord("Waltz"))->length, 768);
}

TEST_F(ShippedLibraries, FactoryPhrasesHoldTheirNotesAndFeedThePhraseContainer)
{
    PhraseDB* phrases = GetPhraseDB();
    ASSERT_NE(phrases, nullptr);
    DatabaseRecord* rootFifth = phrases->FindRecord("Root Fifth", "Bass");
    ASSERT_NE(rootFifth, nullptr);
    // Pitch 31 is five semitones below 36: the fifth is played under the root, not seven semitones
    // above it.
    EXPECT_EQ(Notes(*phrases->GetPhraseDef(rootFifth)),
              (std::vector<std::array<int32_t, 4>>{{0, 512, 36, 118}, {512, 512, 31, 92}}));
    // A chord token starts every note of the chord; a rest ends what sounds.
    const PhraseDef* stabs = phrases->GetPhraseDef(phrases->FindRecord("Charleston Chords"));
    // Pitches 60, 64 and 67 are C, E and G. The first chord sounds for 384 ticks, up to the start
    // of the second, which lasts 512 and so ends at 896. Notes with the same start are listed from
    // the lowest up.
    EXPECT_EQ(Notes(*stabs), (std::vector<std::array<int32_t, 4>>{{0, 384, 60, 118},
                                                                  {0, 384, 64, 118},
                                                                  {0, 384, 67, 118},
                                                                  {384, 512, 60, 92},
                                                                  {384, 512, 64, 92},
                                                                  {384, 512, 67, 92}}));
    // Written over C major, the notes are kept as chord tones: root, third and fifth, an octave apart where
    // the pitches are, so that they follow the chord a phrase is placed under.
    for (const PhraseDef* def : {stabs, static_cast<const PhraseDef*>(phrases->GetPhraseDef(rootFifth))})
        for (int32_t i = 0; i < def->notes.CountEvents(); ++i)
        {
            const PhraseNoteEvent& note = def->notes.EventAt(i);
            EXPECT_EQ(note.flags & PhraseNoteEvent::kAbsolute, 0u) << def->name.String() << " note " << i;
        }
    // The second event of the first chord, pitch 64. Chord tones are counted from 0, so the root
    // is 0, the third 1 and the fifth 2.
    const PhraseNoteEvent& third = stabs->notes.EventAt(1);
    EXPECT_EQ(third.note_index, 1) << "E is the chord's third";

    // The container's two default phrases are the shipped samples, not the "Generic Generator" fallback.
    const PhraseDef* container = phrases->GetPhraseDef(phrases->FindRecord("Phrase Container", "Generators"));
    // The generator and the number of samples are both asserted before the elements are read. The
    // casts below are not checked at run time and rely on the list holding companions of phrase
    // definitions.
    ASSERT_TRUE(container->note_generator);
    const auto& samples = container->note_generator->phrase_defs;
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(static_cast<const PhraseDefCompanion&>(*samples[0]).def.name, "Sample1");
    EXPECT_EQ(static_cast<const PhraseDefCompanion&>(*samples[1]).def.name, "Sample2");
}

// Makes each song in two ways, through the template library and by opening the template's file,
// then saves both with the same writer. A difference in the bodies therefore comes from what the
// template library did to the song.
TEST_F(ShippedLibraries, EverySongTemplateMakesASongEqualToItsFile)
{
    SongTemplateDB* templates = GetSongTemplateDB();
    ASSERT_NE(templates, nullptr);
    // The same count as the six names in the template test above; a template added to the shipped
    // data changes both.
    ASSERT_EQ(templates->CountRecords(), 6);
    for (const DatabaseRecord* record : templates->Records())
    {
        SCOPED_TRACE(record->name.String());
        EXPECT_TRUE(SongTemplateDB::IsReadable(record));
        PString why;
        // The reason for a failure comes back through why, which is printed if no song was made.
        std::unique_ptr<Song> song = templates->NewSongFromTemplate(record, &why);
        ASSERT_NE(song, nullptr) << why.String();
        EXPECT_EQ(song->GetName(), record->name);
        // The new song must not carry the template's path, or it would pass for the opened
        // template file itself. Both a null and an empty path count as none.
        EXPECT_TRUE(song->GetFilePath() == nullptr || *song->GetFilePath() == 0);
        // The template's song as the composition reader gives it, with the same libraries loaded.
        Song opened;
        ASSERT_EQ(opened.Load(SongTemplateDB::TemplatePath(record).String()), 0);
        ASSERT_EQ(song->Save((scratch / "made.vqCOMP").c_str()), 0);
        ASSERT_EQ(opened.Save((scratch / "opened.vqCOMP").c_str()), 0);
        // Compared inside EXPECT_TRUE, so a failure does not print two binary bodies.
        EXPECT_TRUE(SongBodyWithoutSaveTime(scratch / "made.vqCOMP") ==
                    SongBodyWithoutSaveTime(scratch / "opened.vqCOMP"));
    }
}

TEST_F(ShippedLibraries, TheDefaultTrackTemplatesInsertIntoASong)
{
    TrackTemplateDB* templates = GetTrackTemplateDB();
    ASSERT_NE(templates, nullptr);
    std::vector<std::string> names;
    Song song;
    // The tracks go into one song in the order of the records. The list of names below is not
    // sorted, so it checks that order as well.
    for (DatabaseRecord* record : templates->Records())
    {
        names.emplace_back(record->name.String());
        // The record supplies the track's settings, and the returned track is already part of the
        // song, as the count of 5 below confirms.
        Track* track = templates->InsertTrack(record, &song, nullptr, nullptr);
        ASSERT_NE(track, nullptr) << record->name.String();
        EXPECT_EQ(track->GetName(), record->name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Piano", "Bass", "Strings", "Drums", "Rhythm Guitar"}));
    ASSERT_EQ(song.GetTrackCount(), 5);
    // The positions follow from the names above: 2 is Strings, 3 Drums and 4 Rhythm Guitar. A
    // change in the order of the templates moves them.
    EXPECT_EQ(song.GetTrack(3)->GetType(), Track::kTypePercussion);
    EXPECT_EQ(song.GetTrack(4)->GetType(), Track::kTypeGuitarChords);
    EXPECT_FLOAT_EQ(song.GetTrack(2)->volume, 0.8f);
    // Each got an id of the song's own.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(song.GetTrack(i)->GetID(), i + 1);
}

TEST_F(ShippedLibraries, CurvePresetsHoldTheirShapesBesideThePitchBendOnes)
{
    MIDICCCurvePresetDB* presets = GetMIDICCCurvePresetDB();
    ASSERT_NE(presets, nullptr);
    // The three pitch bend presets named next and the eight of the table below.
    EXPECT_EQ(presets->CountRecords(), 11);
    for (const char* name : {"Bend up", "Bend up+reset", "Bend up+release"})
        EXPECT_NE(MIDICCCurvePresetDB::PresetOf(presets->FindRecord(name, "Pitch Bend")), nullptr) << name;

    // What is compared for one preset: the controller its curve drives, the two ends of its value
    // range, and the tick of its last point.
    struct Expected
    {
        const char* name;
        const char* group;
        uint8_t controller;
        float low;
        float high;
        int32_t lastTick;
    };
    // With 256 ticks to a beat, 1024 is four beats, 2048 eight and 768 three. The vibrato is the
    // one with a range below zero, since a pitch bend goes both ways from its centre.
    const Expected expected[] = {
        {"Swell", "Dynamics", 11, 0, 1, 1024},
        {"Fade in", "Dynamics", 11, 0, 1, 1024},
        {"Fade out", "Dynamics", 11, 0, 1, 1024},
        {"Volume fade in", "Dynamics", 7, 0, 1, 2048},
        {"Volume fade out", "Dynamics", 7, 0, 1, 2048},
        {"Tremolo", "Modulation", 11, 0, 1, 256},
        {"Vibrato", "Modulation", midicc::kPitchBend, -1, 1, 256},
        {"Delayed vibrato", "Modulation", midicc::kModulation, 0, 1, 768},
    };
    for (const Expected& want : expected)
    {
        SCOPED_TRACE(want.name);
        const MIDICCCurvePreset* preset =
            MIDICCCurvePresetDB::PresetOf(presets->FindRecord(want.name, want.group));
        // PresetOf may give null, as this check allows for, so the fields are read after it.
        ASSERT_NE(preset, nullptr);
        EXPECT_EQ(preset->curve.Controller(), want.controller);
        EXPECT_EQ(preset->rangeLow, want.low);
        EXPECT_EQ(preset->rangeHigh, want.high);
        EXPECT_EQ(preset->curve.GetLastTick(), want.lastTick);
    }
    // The shapes do what their names say: a fade in rises throughout, a fade out falls, a swell comes back
    // down, and the vibrato swings evenly around the centre of the bend range.
    auto curve = [&](const char* name) -> const MIDICCCurve&
    { return MIDICCCurvePresetDB::PresetOf(presets->FindRecord(name))->curve; };
    // Steps of 64 give 16 pairs. The last compares tick 960 with 1024, the curves' last tick, so
    // no value beyond the end is read.
    for (int32_t tick = 0; tick < 1024; tick += 64)
    {
        EXPECT_LT(curve("Fade in").GetValueAt(tick), curve("Fade in").GetValueAt(tick + 64)) << tick;
        EXPECT_GT(curve("Fade out").GetValueAt(tick), curve("Fade out").GetValueAt(tick + 64)) << tick;
    }
    // Higher in the middle than at the start, and at the last tick back at the value it began
    // with.
    EXPECT_GT(curve("Swell").GetValueAt(512), curve("Swell").GetValueAt(0));
    EXPECT_FLOAT_EQ(curve("Swell").GetValueAt(1024), curve("Swell").GetValueAt(0));
    // The centre of the bend is the value 0.5. Ticks 32 and 96 lie a quarter and three quarters
    // into the 256... halved, 128-tick swing: a value of 0.8 at one needs 0.2 at the other, 0.3 to
    // either side.
    EXPECT_NEAR(curve("Vibrato").GetValueAt(32) - 0.5f, 0.5f - curve("Vibrato").GetValueAt(96), 1e-6f);
}

} // namespace
