/*
 * Checks how a melody is turned into chords, step by step and as a whole. Melody puts a phrase on
 * a track, BuildNoteSections cuts it into sections, RegroupNoteSections splits or merges these by
 * the chord change setting, and an algorithm picks the chords, which HarmonizeMelody writes as
 * chord slots; Harmonize reads those back by name. The choices can depend on random draws, so
 * SetUp and the table tests reset the global random state. Setting track to null makes the next
 * Melody call start a fresh track. Times are in ticks, 256 to a quarter.
 */
#include "TrackTestSupport.h"

#include "framework/PRandom.h"
#include "model/song/Harmonizer.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
// A melody note. The start counts from the beginning of the phrase, and the pitch is a MIDI
// number, so 60 is a C and 69 an A.
struct Tone
{
    int32_t start;
    int32_t length;
    int pitch;
};

// One chord slot as written: its start within the target, its length and its chord by letter name.
struct SlotRead
{
    int32_t start;
    int32_t length;
    std::string name;
    bool operator==(const SlotRead&) const = default;
};

// GoogleTest finds this function by argument lookup and uses it for failure messages. The output
// has the form of the table entries, so actual and expected slots can be compared directly with
// the source.
void PrintTo(const SlotRead& s, std::ostream* out)
{
    *out << "{" << s.start << ", " << s.length << ", \"" << s.name << "\"}";
}

// VQ_SOURCE_DIR wins if it is set and not empty. Otherwise four steps up from this source file
// lead through song, model and tests to the root, so moving the file to another depth breaks the
// fallback.
std::filesystem::path SourceRoot()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    return source != nullptr && *source != 0
               ? std::filesystem::path(source)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

// The root is a pitch class, 2 for D or 9 for A. It is assigned after construction, so the degree
// table has to be rebuilt afterwards to match it.
Scale ScaleOf(const char* name, int root, std::vector<int16_t> intervals)
{
    Scale scale(name, static_cast<int>(intervals.size()), intervals.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

class HarmonizeMelodyTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        // A failed ASSERT leaves SetUp before the scales are set; GoogleTest then does not run the
        // test body.
        ASSERT_EQ(db.LoadListFile(nullptr, (SourceRoot() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0),
                  0);
        // A fixed start makes the random draws, and with them the expected chords, the same in
        // every run.
        SetGlobalRandomState(kGlobalRandomStart);
        cMajor.SetMajorOrMinor(0, false);
        aMinor.SetMajorOrMinor(9, true);
    }

    // Puts a phrase with the given notes on the current track. The track is made when there is
    // none and then kept, so two calls in a row place their phrases side by side on one track,
    // which TrackIntoFragment relies on.
    PhraseInstance* Melody(const std::vector<Tone>& tones, int32_t length, int32_t start = 0)
    {
        if (track == nullptr) track = AddTrack();
        PhraseInstance* p = Put(track, "Melody", start, length);
        p->definition.notes.Clear(length);
        for (const Tone& t : tones)
            p->definition.notes.AddEvent(PhraseNoteEvent(t.start, t.length, t.pitch, 100));
        // Both note lists are made equal, so code that reads either one sees the same melody.
        p->rendered_notes = p->definition.notes;
        return p;
    }

    // Harmonises into a free-standing target of the phrase's length and reads the slots back.
    std::vector<SlotRead> Harmonize(PhraseInstance* p, const Scale& scale, int algorithm, int chordChange,
                                    uint32_t flags = 0, int allowSecondary = 0, int allowOption = 0)
    {
        // This frees the target of the previous call, so pointers to its slots must not be kept.
        // The new target outlives the call, and a test can still read the chords from it.
        target = std::make_unique<SongFragment>();
        target->length = p->GetLength();
        report = PString();
        HarmonizeMelody(&song, algorithm, &scale, ruleSet, p, flags, chordChange, 0, allowSecondary,
                        allowOption, 0, target.get(), &report);
        std::vector<SlotRead> out;
        // The starts are added up from the slot lengths; the slots' own start fields are not read
        // here.
        int32_t at = 0;
        for (int i = 0; i < target->CountChildren(); ++i)
        {
            SongFragment* slot = target->ChildAt(i);
            BasicChord chord(slot->chord);
            // A chord without intervals means that no chord was found, and it is read back as a
            // dash.
            std::string name =
                chord.intervals.Count() == 0
                    ? "-"
                    : std::string(
                          chord.GetDisplayName(0, &scale, false, false, nullptr, false, false, nullptr)
                              .String());
            out.push_back({at, slot->length, name});
            at += slot->length;
        }
        return out;
    }

    ChordDB db;
    Track* track = nullptr;
    Scale cMajor;
    Scale aMinor;
    std::unique_ptr<SongFragment> target;
    PString report;
    // Handed to HarmonizeMelody by Harmonize. A test that wants a rule set assigns its name before
    // the call; only the pointer is kept, so the text must live as long as it is used.
    const char* ruleSet = "";
};

// "Twinkle": C C G G | A A G - | F F E E | D D C -, in quarters.
std::vector<Tone> Twinkle()
{
    // -1 marks a quarter through which the note before it is held: the G at index 6 starts at 6 *
    // 256 = 1536 and lasts 512 ticks. The bound on i + 1 keeps the look ahead inside the 16
    // entries.
    const int pitches[] = {60, 60, 67, 67, 69, 69, 67, -1, 65, 65, 64, 64, 62, 62, 60, -1};
    std::vector<Tone> out;
    for (int i = 0; i < 16; ++i)
    {
        if (pitches[i] < 0) continue;
        const bool held = i + 1 < 16 && pitches[i + 1] < 0;
        out.push_back({i * 256, held ? 512 : 256, pitches[i]});
    }
    return out;
}

// Sections, their regrouping and the messages for melodies without a chord.
TEST_F(HarmonizeMelodyTest, SectionsAndTheirRegrouping)
{
    struct Case
    {
        const char* what;
        TimeSignature signature;
        // 0 means one chord a bar, 1 automatic, 2 strong beats and 3 beats, as the cases below
        // show.
        int chordChange;
        std::vector<Tone> tones;
        int32_t length;
        std::vector<std::pair<int32_t, int32_t>> sections; // start, length
        std::vector<std::vector<int>> pitches;             // per section, by weight
    };
    // The sections reach one bar or beat past the phrase, and that trailing piece is merged into
    // the last span. An empty phrase of 2048 ticks thus gives 3 * 1024 = 3072 in one piece. In 6/8
    // the bar of 768 is cut at 384 and its second half takes in the trailing bar: 384 + 768 =
    // 1152. The weak second note lasts 128 of 1024 ticks, an eighth of the weight, and so falls
    // under the quarter it would need.
    const Case cases[] = {
        {"an empty phrase collapses into one section", TimeSignature(4, 4), 0, {}, 2048, {{0, 3072}}, {{}}},
        {"a phrase ending on a bar line merges the trailing section",
         TimeSignature(4, 4),
         0,
         {{0, 1024, 60}, {1024, 1024, 64}},
         2048,
         {{0, 1024}, {1024, 2048}},
         {{60}, {64}}},
        {"strong beats in 3/4 split nothing",
         TimeSignature(3, 4),
         2,
         {{0, 256, 60}, {512, 256, 64}},
         768,
         {{0, 1536}},
         {{60, 64}}},
        {"strong beats in 6/8 split after three eighths",
         TimeSignature(6, 8),
         2,
         {{0, 384, 60}, {384, 384, 67}},
         768,
         {{0, 384}, {384, 1152}},
         {{60}, {67}}},
        {"strong beats in 12/8 split after six eighths",
         TimeSignature(12, 8),
         2,
         {{0, 768, 60}, {768, 768, 67}},
         1536,
         {{0, 768}, {768, 2304}},
         {{60}, {67}}},
        {"strong beats in 13/8 split after two eighths",
         TimeSignature(13, 8),
         2,
         {{0, 256, 60}, {256, 1408, 67}},
         1664,
         {{0, 256}, {256, 3072}},
         {{60}, {67}}},
        {"a note across the split is shared by both halves",
         TimeSignature(4, 4),
         2,
         {{0, 768, 60}, {768, 256, 64}},
         1024,
         {{0, 512}, {512, 1536}},
         {{60}, {60, 64}}},
        {"automatic keeps a bar whose halves share their classes",
         TimeSignature(4, 4),
         1,
         {{0, 256, 60}, {256, 256, 64}, {512, 256, 64}, {768, 256, 60}},
         1024,
         {{0, 2048}},
         {{60, 64, 64, 60}}},
        {"automatic splits a bar whose halves differ",
         TimeSignature(4, 4),
         1,
         {{0, 448, 60}, {512, 512, 62}},
         1024,
         {{0, 512}, {512, 1536}},
         {{60}, {62}}},
        {"a beat without onset joins the beat before; so does the trailing one",
         TimeSignature(4, 4),
         3,
         {{0, 512, 60}, {512, 256, 62}, {768, 256, 64}},
         1024,
         {{0, 512}, {512, 256}, {768, 512}},
         {{60, 60}, {62}, {64}}},
        {"a second note under a quarter of the weight goes",
         TimeSignature(4, 4),
         0,
         {{0, 896, 60}, {896, 128, 62}},
         1024,
         {{0, 2048}},
         {{60}}},
        {"a bar of notes outside the scale merges away",
         TimeSignature(4, 4),
         0,
         {{0, 1024, 60}, {1024, 512, 61}, {1536, 512, 63}},
         2048,
         {{0, 3072}},
         {{60}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own track, so no phrase of an earlier case overlaps the new one.
        track = nullptr;
        PhraseInstance* p = Melody(c.tones, c.length);
        NoteSections sections;
        TimeSignature signature = c.signature;
        // A bar of a single beat makes BuildNoteSections cut at each beat, every 256 ticks in 4/4.
        // The regrouping has to get the same altered signature.
        if (c.chordChange == harmonize::kOnBeats) signature.numerator = 1;
        BuildNoteSections(p, sections, signature, 0);
        RegroupNoteSections(sections, c.chordChange, &cMajor, signature);
        std::vector<std::pair<int32_t, int32_t>> spans;
        std::vector<std::vector<int>> pitches;
        for (const auto& s : sections)
        {
            spans.emplace_back(s->start, s->length);
            std::vector<int> here;
            // A note held over two beats counts once in each, so after a merge its pitch can
            // appear twice: the C of 512 ticks gives 60, 60.
            for (const note_desc& n : s->notes)
                here.push_back(n.pitch);
            pitches.push_back(here);
        }
        EXPECT_EQ(spans, c.sections);
        EXPECT_EQ(pitches, c.pitches);
    }
}

// The metric factors weigh a copy: asking for the main note again and again gives the same answer and
// leaves the stored weights alone.
TEST_F(HarmonizeMelodyTest, MainNoteDoesNotWearTheWeightsDown)
{
    note_section_harm section;
    section.length = 1024;
    // A long E on an off beat against a shorter C on the downbeat: the C's metric place wins.
    section.notes = {{64, 100, 256, 512, 256, 512, 0.5f, 0},
                     {60, 100, 0, 256, 0, 256, 0.25f, 1},
                     {67, 100, 768, 256, 768, 256, 0.25f, 2}};
    std::vector<float> before;
    for (const note_desc& n : section.notes)
        before.push_back(n.weight);
    // Pitch 64, with the stored weight 0.5, has to be the answer on the first call and on the
    // last. A factor applied to the stored weights would be multiplied in 500 times over.
    for (int i = 0; i < 500; ++i)
        ASSERT_EQ(section.GetMainNote()->pitch, 64);
    std::vector<float> after;
    for (const note_desc& n : section.notes)
        after.push_back(n.weight);
    // Exact float equality is intended: the weights must not have been written at all.
    EXPECT_EQ(after, before);
    // With four classes, the weakest goes.
    section.notes.push_back({62, 100, 896, 64, 896, 64, 0.0625f, 3});
    // The added D has a weight of 0.0625, the least of the four, and three classes have to be
    // left.
    section.DropIrrelevantNotes();
    EXPECT_EQ(section.CountPitchClasses(nullptr), 3);
}

// Degrees count from 0: in C major degree 4, the chord on G, leads to 0 and 5, the chords on C and
// A. A scale of seven notes has the degrees 0 to 6, so -1 and 7 must give an empty list.
TEST_F(HarmonizeMelodyTest, PreferredNextDegrees)
{
    const Scale harmonic = ScaleOf("Harmonic Minor", 9, {0, 2, 3, 5, 7, 8, 11});
    // Copies the result into a std::vector, which GoogleTest can compare and print.
    auto list = [](const TArray<int>& a) { return std::vector<int>(a.begin(), a.end()); };
    EXPECT_EQ(list(GetPreferredNextDegrees(&cMajor, 4)), (std::vector<int>{0, 5}));
    EXPECT_EQ(list(GetPreferredNextDegrees(&harmonic, 0)), (std::vector<int>{3, 4, 5, 6}));
    EXPECT_EQ(list(GetPreferredNextDegrees(&aMinor, 1)), (std::vector<int>{4, 5}));
    EXPECT_TRUE(list(GetPreferredNextDegrees(&cMajor, -1)).empty());
    EXPECT_TRUE(list(GetPreferredNextDegrees(&cMajor, 7)).empty());
}

// Melodies × algorithms × chord changes → the chords written, one slot per section.
TEST_F(HarmonizeMelodyTest, MelodiesTable)
{
    // Dorian on D has the same seven notes as C major, but its degrees are counted from D.
    const Scale dorian = ScaleOf("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
    struct Case
    {
        const char* what;
        std::vector<Tone> tones;
        const Scale* scale;
        int algorithm;
        int chordChange;
        uint32_t flags;
        std::vector<SlotRead> expected;
    };
    // The G sharp, 68, lies outside A minor. With a chord on each beat, the A at 1024 fills two
    // beats and the G sharp at 1536 a third one that joins them, hence the single slot of 3 * 256
    // = 768 ticks at 1024.
    const std::vector<Tone> minorTune = {{0, 256, 69},    {256, 128, 71},  {384, 128, 72},  {512, 512, 71},
                                         {1024, 512, 69}, {1536, 256, 68}, {1792, 256, 69}, {2048, 256, 76},
                                         {2304, 256, 74}, {2560, 256, 72}, {2816, 256, 71}, {3072, 1024, 69}};
    const std::vector<Tone> modal = {{0, 512, 62},    {512, 512, 65},  {1024, 256, 69}, {1280, 256, 71},
                                     {1536, 512, 69}, {2048, 512, 67}, {2560, 512, 64}, {3072, 1024, 62}};
    // Each tune is four bars or 4096 ticks long, so bars give four slots of 1024 and strong beats
    // eight of 512. The chords belong to the random start and to the level 2 for secondary chords
    // and options that the loop passes. A change to the number or order of draws in an algorithm
    // can therefore change rows here without any chord being wrong.
    const std::vector<Case> cases = {
        {"twinkle, basic functional, bars",
         Twinkle(),
         &cMajor,
         harmonize::kBasicFunctional,
         0,
         harmonize::kStartWithI | harmonize::kEndWithI,
         {{0, 1024, "C"}, {1024, 1024, "Em"}, {2048, 1024, "F"}, {3072, 1024, "C"}}},
        {"twinkle, adaptive, bars",
         Twinkle(),
         &cMajor,
         harmonize::kAdaptive,
         0,
         0,
         {{0, 1024, "C"}, {1024, 1024, "Gsus2"}, {2048, 1024, "F"}, {3072, 1024, "Csus2"}}},
        {"twinkle, adaptive, strong beats",
         Twinkle(),
         &cMajor,
         harmonize::kAdaptive,
         2,
         0,
         {{0, 512, "C"},
          {512, 512, "C"},
          {1024, 512, "F"},
          {1536, 512, "C"},
          {2048, 512, "F"},
          {2560, 512, "C"},
          {3072, 512, "G"},
          {3584, 512, "C"}}},
        {"minor tune, basic functional, bars",
         minorTune,
         &aMinor,
         harmonize::kBasicFunctional,
         0,
         harmonize::kStartWithI | harmonize::kEndWithPerfectCadence,
         {{0, 1024, "Em"}, {1024, 1024, "Am"}, {2048, 1024, "Em"}, {3072, 1024, "Am"}}},
        {"minor tune, adaptive, beats",
         minorTune,
         &aMinor,
         harmonize::kAdaptive,
         3,
         0,
         {{0, 256, "F"},
          {256, 256, "Cmaj7"},
          {512, 512, "Cmaj7"},
          {1024, 768, "F"},
          {1792, 256, "F"},
          {2048, 256, "C"},
          {2304, 256, "G"},
          {2560, 256, "C"},
          {2816, 256, "G"},
          {3072, 1024, "Am"}}},
        {"modal tune, adaptive, strong beats",
         modal,
         &dorian,
         harmonize::kAdaptive,
         2,
         0,
         {{0, 512, "G"},
          {512, 512, "Dm"},
          {1024, 512, "Asus2"},
          {1536, 512, "Asus2"},
          {2048, 512, "G"},
          {2560, 512, "C"},
          {3072, 512, "Dm"},
          {3584, 512, "Dm"}}},
        {"modal tune, basic functional, strong beats",
         modal,
         &dorian,
         harmonize::kBasicFunctional,
         2,
         harmonize::kEndWithI,
         {{0, 512, "Dm"},
          {512, 512, "Bdim"},
          {1024, 512, "Dm"},
          {1536, 512, "Am"},
          {2048, 512, "G"},
          {2560, 512, "Am"},
          {3072, 512, "Bdim"},
          {3584, 512, "Dm"}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The draws start anew for each row, so rows can be added or reordered without changing
        // the chords of the others.
        SetGlobalRandomState(kGlobalRandomStart);
        track = nullptr;
        PhraseInstance* p = Melody(c.tones, 4096);
        const std::vector<SlotRead> slots = Harmonize(p, *c.scale, c.algorithm, c.chordChange, c.flags, 2, 2);
        EXPECT_EQ(slots, c.expected);
        // Messages about a failed search go into the report, so a successful one leaves it empty.
        EXPECT_EQ(report.Length(), 0) << report.String();
    }
}

// Checked with tonal: every chord of Adaptive holds its section's important pitch classes, and every chord
// of Basic Functional and Rule Based holds its section's main note (the one exception Basic Functional's
// choice table allows, II over the seventh degree of a scale other than major, does not arise in these
// tunes).
TEST_F(HarmonizeMelodyTest, ChordsHoldTheirMelodyByAnOutsideImplementation)
{
    const std::filesystem::path source = SourceRoot();
    const std::filesystem::path script = source / "tests" / "model" / "song" / "check_harmony_facts.mjs";
    const std::filesystem::path tonal = source / ".deps" / "node" / "node_modules" / "tonal";
    // The command's output is thrown away; only its status matters. FAIL and GTEST_SKIP both
    // return from the test at once, so nothing below runs without the two tools.
    if (std::system("node --version > /dev/null 2>&1") != 0 || !std::filesystem::exists(tonal))
    {
        // The bootstrap installs both, so in CI a missing one is a fault, not a reason to skip.
        if (std::getenv("CI") != nullptr) FAIL() << "node or the tonal package is missing at " << tonal;
        GTEST_SKIP() << "node or the tonal package is not installed";
    }
    const Scale dorian = ScaleOf("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
    const std::vector<Tone> passing = {{0, 256, 72},    {256, 256, 74},  {512, 512, 76},  {1024, 256, 77},
                                       {1280, 256, 76}, {1536, 512, 74}, {2048, 512, 71}, {2560, 256, 72},
                                       {2816, 256, 74}, {3072, 1024, 72}};
    const std::vector<Tone> neighbours = {{0, 512, 69},    {512, 256, 71},  {768, 256, 69},
                                          {1024, 512, 72}, {1536, 512, 76}, {2048, 256, 74},
                                          {2304, 256, 72}, {2560, 512, 71}, {3072, 1024, 69}};
    struct Tune
    {
        const char* name;
        std::vector<Tone> tones;
        const Scale* scale;
        const char* ruleSet;
    };
    // None of these tunes leaves its scale, so no section is merged away for want of a scale note.
    // The rule set named in each row fits the scale of the row.
    const Tune tunes[] = {
        {"twinkle", Twinkle(), &cMajor, "Default Major Scale Rules"},
        {"passing", passing, &cMajor, "Pop Major Scale Rules"},
        {"neighbours", neighbours, &aMinor, "Default Minor Scale Rules"},
        {"dorian",
         {{0, 512, 62}, {512, 512, 65}, {1024, 1024, 69}, {2048, 1024, 67}, {3072, 1024, 62}},
         &dorian,
         "Dorian Scale Rules v1"}};
    const ChordProgressionRuleDB ruleLibrary(nullptr);
    std::string facts;
    // 4 tunes, 3 algorithms and 4 chord changes make 48 runs. Their facts are gathered in one
    // text, so the script has to be started only once.
    for (const Tune& tune : tunes)
        for (int algorithm : {harmonize::kBasicFunctional, harmonize::kRuleBased, harmonize::kAdaptive})
            for (int chordChange : {0, 1, 2, 3})
            {
                SetGlobalRandomState(kGlobalRandomStart);
                track = nullptr;
                PhraseInstance* p = Melody(tune.tones, 4096);
                // The sections as the harmoniser sees them, for what each chord must hold.
                TimeSignature signature = TimeSignature::FourFour();
                if (chordChange == harmonize::kOnBeats) signature.numerator = 1;
                // These sections must be cut just as HarmonizeMelody cuts its own, or sections[i]
                // would not belong to slot i. The ASSERT on the sizes below guards this pairing
                // and the index.
                NoteSections sections;
                BuildNoteSections(p, sections, signature, 0);
                RegroupNoteSections(sections, chordChange, tune.scale, signature);
                ruleSet = tune.ruleSet;
                const std::vector<SlotRead> slots =
                    Harmonize(p, *tune.scale, algorithm, chordChange, 0, 2, 2);
                ASSERT_EQ(slots.size(), sections.size()) << tune.name;
                for (size_t i = 0; i < slots.size(); ++i)
                {
                    // The search may end at the last section without a chord; there is nothing to check.
                    if (slots[i].name == "-") continue;
                    note_section_harm& section = *sections[i];
                    std::vector<int> required;
                    if (algorithm == harmonize::kAdaptive)
                    {
                        // With four or more pitch classes the least important notes go first, so
                        // that the chord is not asked to hold them. This changes the test's own
                        // sections, not the written chords.
                        if (section.CountPitchClasses(nullptr) >= 4) section.DropIrrelevantNotes();
                        // The mask keeps pitch class 0 in bit 0x800 and 11 in bit 0x001. C, E and
                        // G make 0x800 + 0x080 + 0x010 = 0x890, from which the loop reads 0, 4 and
                        // 7.
                        for (int pc = 0; pc < 12; ++pc)
                            if ((section.PitchClassMask() & (0x800 >> pc)) != 0) required.push_back(pc);
                        // Two classes a semitone apart, or a weak second one, leave the main note alone.
                        if (required.size() == 2)
                        {
                            // E and F, classes 4 and 5, differ by 1, so only the main note stays
                            // required. C and G differ by 7, so both are required unless the
                            // second weighs less than 0.25.
                            const std::vector<note_desc> w = section.GetPitchClassWeights();
                            if (w[1].weight < 0.25f || std::abs(w[0].pitch % 12 - w[1].pitch % 12) <= 1)
                                required = {section.GetMainNote()->pitch % 12};
                        }
                    }
                    else if (const std::optional<note_desc> main = section.GetMainNote())
                    {
                        // For the other two algorithms the chord has to hold the main note alone.
                        // A section without a main note leaves the list empty and so asks nothing
                        // of its chord.
                        required = {main->pitch % 12};
                    }
                    BasicChord chord(target->ChildAt(static_cast<int>(i))->chord);
                    // A chord can be stored as a degree of the scale. It has to be resolved to a
                    // root and intervals before the pitch classes are worked out: G major has root
                    // 7 and intervals 0, 4, 7, which gives 7, 11 and, as 14 % 12, 2.
                    if (chord.degreeMode != 0) chord.ResolveScaleDegree(tune.scale);
                    std::string pcs;
                    for (int16_t interval : chord.intervals)
                        pcs += (pcs.empty() ? "" : ",") + std::to_string((chord.root + interval) % 12);
                    std::string needed;
                    for (int pc : required)
                        needed += (needed.empty() ? "" : ",") + std::to_string(pc);
                    // One JSON object per slot. The separator is written before each object except
                    // the first, because JSON allows no comma after the last. The std::string
                    // around the separator is needed, since two character pointers cannot be
                    // added.
                    facts += std::string(facts.empty() ? "" : ",\n") + "{\"label\":\"" + tune.name +
                             " algo " + std::to_string(algorithm) + " change " + std::to_string(chordChange) +
                             " @" + std::to_string(slots[i].start) + "\",\"symbol\":\"" + slots[i].name +
                             "\",\"pcs\":[" + pcs + "],\"required\":[" + needed + "]}";
                }
            }
    // The process id in the name keeps test processes that run at the same time from writing to
    // the same file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("vq_harmony_facts_" + std::to_string(::getpid()) + ".json");
    {
        // The inner block ends the stream's life, so the text is flushed and the file closed
        // before node opens it.
        std::ofstream out(file);
        out << "[\n" << facts << "\n]\n";
    }
    const std::string command = "node " + script.string() + " " + file.string() + " " + tonal.string();
    const int status = std::system(command.c_str());
    // Removed before the status is checked, so the file goes whatever the outcome is.
    std::filesystem::remove(file);
    EXPECT_EQ(status, 0) << command;
}

// Basic Functional's chances and its answer to a main note outside the scale.
TEST_F(HarmonizeMelodyTest, BasicFunctionalChancesAndOutOfScaleNotes)
{
    // Whole bars of E: degree 2 of C major, whose secondary chord is III. With "Always" the first chance
    // (from the second bar on, when a chord came before) is taken without a draw, then every second one.
    std::vector<Tone> es;
    // Six bars with the same note give six equal sections, so any change of chord comes from the
    // chances and not from the melody.
    for (int bar = 0; bar < 6; ++bar)
        es.push_back({bar * 1024, 1024, 64});
    PhraseInstance* p = Melody(es, 6144);
    std::vector<std::string> names;
    // The 4 stands for "Always" and the 0 of the next run for "No". The first bar has no chord
    // before it, so the secondary chord falls on bars 2, 4 and 6.
    for (const SlotRead& slot : Harmonize(p, cMajor, harmonize::kBasicFunctional, 0, 0, 4, 0))
        names.push_back(slot.name);
    EXPECT_EQ(names, (std::vector<std::string>{"C", "Em", "C", "Em", "C", "Em"}));

    // With "No", a repeated degree stays itself.
    names.clear();
    for (const SlotRead& slot : Harmonize(p, cMajor, harmonize::kBasicFunctional, 0, 0, 0, 0))
        names.push_back(slot.name);
    EXPECT_EQ(names, std::vector<std::string>(6, "C"));

    // A main note outside the scale (here one the regrouping did not see) repeats the chord before it.
    NoteSections sections;
    // The sections are made by hand and go straight to the algorithm, because RegroupNoteSections
    // would merge away a bar that holds only the C sharp, 61. The start comes from the number of
    // sections so far: 0 for the G, then 1024.
    for (int pitch : {67, 61})
    {
        auto section = std::make_unique<note_section_harm>();
        section->start = static_cast<int32_t>(sections.size()) * 1024;
        section->length = 1024;
        section->notes = {
            {static_cast<int16_t>(pitch), 100, section->start, 1024, section->start, 1024, 1.0f, 0}};
        sections.push_back(std::move(section));
    }
    // A copy of the start state, advanced through the pointer, so these draws leave the global
    // state alone.
    RandomState random = kGlobalRandomStart;
    PString text;
    // kStartWithV gives the first section G, the chord on the fifth note of C major. The C sharp
    // has no degree in the scale, so the second section takes over that G.
    HarmonizeMelodyBasicFunctional(&cMajor, sections, &random, harmonize::kStartWithV, 0, 4, 0, text);
    for (const auto& section : sections)
        EXPECT_EQ(std::string(BasicChord(section->chord)
                                  .GetDisplayName(0, &cMajor, false, false, nullptr, false, false, nullptr)
                                  .String()),
                  "G");
}

// A single note of the previous chord repeats it in Adaptive.
TEST_F(HarmonizeMelodyTest, AdaptiveRepeatsAChordThatHoldsTheNextNote)
{
    // The first bar spells C, E and G. The second is an E alone, which the C chord already holds,
    // so the chord stays although others contain an E too.
    PhraseInstance* p = Melody({{0, 256, 60}, {256, 256, 64}, {512, 512, 67}, {1024, 1024, 64}}, 2048);
    const std::vector<SlotRead> slots = Harmonize(p, cMajor, harmonize::kAdaptive, 0);
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].name, "C");
    EXPECT_EQ(slots[1].name, "C");
}

// The driver: a phrase without notes, chord lengths cut to the target, and chords into the master track.
TEST_F(HarmonizeMelodyTest, WritingTheChords)
{
    // Even an empty phrase makes one section. With its trailing bar that is 3072 ticks long, and
    // the slot is cut to the 2048 of the target.
    PhraseInstance* empty = Melody({}, 2048);
    const std::vector<SlotRead> none = Harmonize(empty, cMajor, harmonize::kAdaptive, 0);
    EXPECT_EQ(none, (std::vector<SlotRead>{{0, 2048, "-"}}));
    EXPECT_EQ(std::string(report.String()), harmonize::kNoSolutionText);

    // Rule Based without a rule set of that name: every section stays without a chord, and both texts say so.
    PhraseInstance* tune = Melody(Twinkle(), 4096);
    const std::vector<SlotRead> ruleBased = Harmonize(tune, cMajor, harmonize::kRuleBased, 0);
    EXPECT_EQ(ruleBased, std::vector<SlotRead>(
                             {{0, 1024, "-"}, {1024, 1024, "-"}, {2048, 1024, "-"}, {3072, 1024, "-"}}));
    // Both messages end up in one string, in this order: first the missing rule set, then the
    // missing solution.
    EXPECT_EQ(std::string(report.String()),
              std::string(harmonize::kRuleNotFoundText) + harmonize::kNoSolutionText);

    // Into the master track at the phrase: the slots of bars 2 and 3 give way to the new chords.
    BuildSong(4);
    // All four bars start as Dm, so a bar that was left alone can be told from one that was
    // written.
    for (int i = 0; i < 4; ++i)
        song.rootFragment->ChildAt(0)->ChildAt(0)->ChildAt(i)->chord = BasicChord("Dm");
    song.SetStructureChanged(true);
    // The phrase starts at 1024 and covers bars 2 and 3, the first with an F and the second with a
    // G.
    PhraseInstance* bars = Melody({{0, 1024, 65}, {1024, 1024, 67}}, 2048, 1024);
    PString text;
    // With a null target the chords go into the song's own structure, at the place of the phrase.
    HarmonizeMelody(&song, harmonize::kAdaptive, &cMajor, "", bars, 0, 0, 0, 0, 0, 0, nullptr, &text);
    EXPECT_EQ(text.Length(), 0) << text.String();
    // The slot starts are read from the slots themselves below, so the structure has to be brought
    // up to date first.
    song.UpdateStructure();
    std::vector<SlotRead> master;
    SongFragment* line = song.rootFragment->ChildAt(0)->ChildAt(0);
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        SongFragment* slot = line->ChildAt(i);
        BasicChord chord(slot->chord);
        master.push_back(
            {slot->start, slot->length,
             chord.GetDisplayName(0, &cMajor, false, false, nullptr, false, false, nullptr).String()});
    }
    // The F chord holds the F and the C chord the G. The last section reaches into bar 4 with its
    // trailing bar but is cut at the phrase's end at 3072, so bar 4 keeps its Dm.
    EXPECT_EQ(master, (std::vector<SlotRead>{
                          {0, 1024, "Dm"}, {1024, 1024, "F"}, {2048, 1024, "C"}, {3072, 1024, "Dm"}}));
}

// A track's phrases in a part, harmonised into the master track's part.
TEST_F(HarmonizeMelodyTest, TrackIntoFragment)
{
    BuildSong(4);
    SongFragment* part = song.rootFragment->ChildAt(0);
    track = AddTrack();
    // HarmonizeToFragment is not given an algorithm; it is set on the track beforehand.
    track->algo = harmonize::kAdaptive;

    // One phrase over the whole part and beyond it: nothing is taken.
    PhraseInstance* wide = Melody({{0, 1024, 60}}, 8192, -1024);
    PString text;
    // The phrase runs from -1024 to 7168, past both ends of the 4096-tick part. The part serves
    // both as the range to search and as the target.
    track->HarmonizeToFragment(part, part, &text);
    EXPECT_EQ(std::string(text.String()), "No phrases found to harmonize in track '" +
                                              std::string(track->GetDisplayName().String()) + "'!\n");
    // A run that finds nothing must leave the target as it was, with one line of four slots.
    EXPECT_EQ(part->CountChildren(), 1);
    EXPECT_EQ(part->ChildAt(0)->CountChildren(), 4);
    // Taken off the track, so that only the two phrases below are there for the second run.
    track->RemovePhrase(wide, true, false);

    // Two phrases, the second ending before the first: the merged melody lasts as long as the first.
    Melody({{0, 1024, 65}, {1024, 1024, 65}, {2048, 2048, 60}}, 4096, 0);
    Melody({{0, 1024, 69}}, 1024, 1024);
    // The message of the first run is still in the text and would fail the check for an empty one.
    text = PString();
    track->HarmonizeToFragment(part, part, &text);
    EXPECT_EQ(text.Length(), 0) << text.String();
    // The new line takes the place of the old one in the part and is not added beside it. The
    // ASSERT also guards the ChildAt(0) that follows.
    ASSERT_EQ(part->CountChildren(), 1);
    SongFragment* line = part->ChildAt(0);
    // 4096 is the end of the first phrase; the one added last ends at 1024 + 1024 = 2048 and must
    // not shorten the result.
    EXPECT_EQ(line->length, 4096);
    std::vector<SlotRead> slots;
    for (int i = 0; i < line->CountChildren(); ++i)
    {
        BasicChord chord(line->ChildAt(i)->chord);
        slots.push_back(
            {line->ChildAt(i)->start, line->ChildAt(i)->length,
             chord.GetDisplayName(0, &cMajor, false, false, nullptr, false, false, nullptr).String()});
    }
    // Bar 2 holds F and A (the second phrase): D minor follows F best; the held C of bars 3 and 4 sits in F.
    EXPECT_EQ(slots, (std::vector<SlotRead>{
                         {0, 1024, "F"}, {1024, 1024, "Dm"}, {2048, 1024, "F"}, {3072, 1024, "F"}}));
}

} // namespace
