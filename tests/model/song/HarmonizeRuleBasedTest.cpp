/*
 * Exercises rule-based harmonization, which gives melody sections chords from start and transition
 * rules. Melodies take one of two routes: Sections lays tones on a phrase and runs the real
 * section builder, while Bars makes one section per pitch by hand so that small cases can be
 * traced on paper. The harmonizer writes its chords into those sections, and they are then
 * compared as Roman numerals or checked against the rules by CheckInvariants. Runs start from a
 * fixed random state held in a local copy, so results repeat and do not depend on the order of the
 * calls. Sections must be rebuilt before a run that expects them empty.
 */
#include "TrackTestSupport.h"

#include "framework/PRandom.h"
#include "model/song/Harmonizer.h"
#include "theory/ChordDB.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace harmonize_rule_based_test
{

namespace
{
// One melody note, in ticks from the phrase start. A 4/4 bar is 1024 ticks, so a quarter note is
// 256 and the four-bar phrase in Sections is 4096.
struct Tone
{
    int32_t start;
    int32_t length;
    int pitch;
};

// VQ_SOURCE_DIR wins when it is set and not empty. Otherwise four parent_path steps climb from
// this source file through song, model and tests to the root, so moving the file to another depth
// means changing the number of steps.
std::filesystem::path SourceRoot()
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    return source != nullptr && *source != 0
               ? std::filesystem::path(source)
               : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
}

// Intervals are semitones above the root: root 2 with {0, 2, 3, 5, 7, 9, 10} gives D, E, F, G, A,
// B and C. The root is assigned before the degree table is updated.
Scale ScaleOf(const char* name, int root, std::vector<int16_t> intervals)
{
    Scale scale(name, static_cast<int>(intervals.size()), intervals.data());
    scale.root = static_cast<int16_t>(root);
    scale.UpdateDegreeTable();
    return scale;
}

// Whole bars, one note each.
NoteSections Bars(const std::vector<int>& pitches)
{
    // Sections and pitches match one to one, so the third pitch starts at tick 2048 and an empty
    // list yields no sections. No chord is set here, which is why untouched sections print as "-".
    NoteSections out;
    for (size_t i = 0; i < pitches.size(); ++i)
    {
        auto section = std::make_unique<note_section_harm>();
        section->start = static_cast<int32_t>(i) * 1024;
        section->length = 1024;
        // The single note fills its section exactly, leaving no other note to compete for the main
        // note.
        section->notes = {
            {static_cast<int16_t>(pitches[i]), 100, section->start, 1024, section->start, 1024, 1.0f, 0}};
        out.push_back(std::move(section));
    }
    return out;
}

ChordProgressionRule RulesOf(const std::vector<const char*>& starts,
                             const std::vector<std::pair<const char*, const char*>>& transitions)
{
    ChordProgressionRule rules;
    rules.name = "test";
    for (const char* chord : starts)
        rules.AddStartRule(chord, 1.0f);
    for (const auto& [from, to] : transitions)
        rules.AddTransitionRule(from, to, 1.0f);
    return rules;
}

std::string Numeral(const BasicChord& chord, const Scale& scale)
{
    // A section without a chord becomes "-", so expected lists can show exactly where a partial
    // result ends.
    if (chord.intervals.Count() == 0) return "-";
    BasicChord copy(chord);
    return copy.GetDisplayName(1, &scale, false, false, nullptr, false, false, nullptr).String();
}

std::vector<std::string> Numerals(const NoteSections& sections, const Scale& scale)
{
    std::vector<std::string> out;
    for (const auto& section : sections)
        out.push_back(Numeral(section->chord, scale));
    return out;
}

// The chord's pitch classes, worked out from its root and intervals rather than from the search's notes.
int PitchClasses(const BasicChord& chord, const Scale& scale)
{
    BasicChord resolved(chord);
    // A chord stored as a scale degree has no absolute root yet, so it is resolved against the
    // scale first. This happens on the copy, and the caller's chord keeps its degree form.
    if (resolved.degreeMode != 0) resolved.ResolveScaleDegree(&scale);
    int mask = 0;
    // Bit 11 stands for C and bit 0 for B. A C major triad with intervals 0, 4 and 7 sets 0x800,
    // 0x080 and 0x010, giving 0x890. Adding 12 before the second modulo handles negative sums from
    // a lowered root: -1 becomes 11, the bit for B, instead of a negative shift.
    for (int16_t interval : resolved.intervals)
        mask |= 0x800 >> (((resolved.root + resolved.rootAlteration + interval) % 12 + 12) % 12);
    return mask;
}

bool SameChord(const char* text, const BasicChord& chord, const Scale& scale)
{
    // Text that yields no intervals matches nothing. Without that test, two empty chords would
    // both have mask 0 and pass the pitch comparison. The mask and IsSameChord must both agree, so
    // the library's own comparison is backed by an independent one.
    BasicChord rule(text);
    return rule.intervals.Count() > 0 && PitchClasses(rule, scale) == PitchClasses(chord, scale) &&
           BasicChord::IsSameChord(rule, chord, &scale);
}

// Shares the chord list, the rule library and two scales among the tests. GoogleTest builds a new
// fixture for each test, so tracks and library objects do not carry over from one to the next.
class HarmonizeRuleBasedTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        // The default chord list comes from the source tree, so a wrong root shows up here. A
        // failed ASSERT leaves SetUp at once, and the rules and scales below are then not
        // prepared.
        ASSERT_EQ(
            chords.LoadListFile(nullptr, (SourceRoot() / "data/Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        rules = std::make_unique<ChordProgressionRuleDB>(nullptr);
        // The global generator outlives a fixture, so it is reset here to keep one test from
        // influencing the next.
        SetGlobalRandomState(kGlobalRandomStart);
        // The first argument is the root's pitch class and the second selects minor: 0 is C and 9
        // is A.
        cMajor.SetMajorOrMinor(0, false);
        aMinor.SetMajorOrMinor(9, true);
    }

    // Builds sections the long way, from phrase notes through grouping by chordChange. Twinkle's
    // four bars on strong beats come out as eight sections, one for each half bar. Each call adds
    // a new track and points the track member at it, so loops leave their earlier phrases on
    // earlier tracks.
    NoteSections Sections(const std::vector<Tone>& tones, int chordChange, const Scale& scale)
    {
        track = AddTrack();
        PhraseInstance* p = Put(track, "Melody", 0, 4096);
        p->definition.notes.Clear(4096);
        for (const Tone& t : tones)
            p->definition.notes.AddEvent(PhraseNoteEvent(t.start, t.length, t.pitch, 100));
        // The phrase is filled by hand, so its rendered notes are set to the same melody before
        // the sections are built from it.
        p->rendered_notes = p->definition.notes;
        NoteSections sections;
        BuildNoteSections(p, sections, TimeSignature::FourFour(), 0);
        // Regrouping works on the list that BuildNoteSections has just filled, so the two calls
        // cannot be swapped.
        RegroupNoteSections(sections, chordChange, &scale, TimeSignature::FourFour());
        return sections;
    }

    // Returns null for an unknown name, so callers must check before dereferencing. The pointer
    // leads to the library's record and is not the caller's to delete.
    ChordProgressionRule* Library(const char* name)
    {
        DatabaseRecord* record = rules->FindRecord(name, "");
        return record != nullptr ? static_cast<ChordProgressionRule*>(record->payload) : nullptr;
    }

    // Every chord holds its section's main note, opens with a start rule or follows the chord before by a
    // transition of the set, and passes the sixth and seventh filter.
    void CheckInvariants(const NoteSections& sections, ChordProgressionRule& set, const Scale& scale,
                         int allowSixthSeventh)
    {
        // Points at the chord of the preceding section, and null means that the start rules apply.
        // The sections are only read here, so the pointer stays valid through the loop.
        const BasicChord* before = nullptr;
        for (size_t i = 0; i < sections.size(); ++i)
        {
            SCOPED_TRACE("section " + std::to_string(i));
            const BasicChord& chord = sections[i]->chord;
            // A partial result is a prefix, so checking stops at the first section without a
            // chord. Whether that gap was allowed is for the caller to decide.
            if (chord.intervals.Count() == 0) break;
            // The main note must exist before it is dereferenced below. A failed ASSERT returns
            // from this helper only, and the calling test carries on.
            const std::optional<note_desc> main = sections[i]->GetMainNote();
            ASSERT_TRUE(main.has_value());
            // Uses the bit layout of PitchClasses: main note 67 is pitch class 7, which tests
            // 0x010, a bit that the C major mask 0x890 contains.
            EXPECT_NE(PitchClasses(chord, scale) & (0x800 >> (main->pitch % 12)), 0)
                << Numeral(chord, scale) << " lacks the main note " << main->pitch;
            bool follows = false;
            if (before == nullptr)
            {
                // A start rule keeps its chord in next, the same field that holds the target of a
                // transition.
                for (cprule* rule : set.start_rules)
                    follows = follows || SameChord(rule->next, chord, scale);
            }
            else
            {
                for (cprule* rule : set.transition_rules)
                    follows = follows ||
                              (SameChord(rule->cur, *before, scale) && SameChord(rule->next, chord, scale));
            }
            EXPECT_TRUE(follows) << Numeral(chord, scale) << " is not reachable by a rule";
            EXPECT_FALSE(chord.HasDegree(9) || chord.HasDegree(11) || chord.HasDegree(13));
            // Bit 0 admits sixths and bit 1 admits sevenths, so 2 allows sevenths but still
            // rejects sixths, and 3 allows both. Ninths, elevenths and thirteenths are rejected
            // above whatever the value.
            if ((allowSixthSeventh & 1) == 0)
            {
                EXPECT_FALSE(chord.HasDegree(6)) << Numeral(chord, scale);
            }
            if ((allowSixthSeventh & 2) == 0)
            {
                EXPECT_FALSE(chord.HasDegree(7)) << Numeral(chord, scale);
            }
            before = &chord;
        }
    }

    ChordDB chords;
    std::unique_ptr<ChordProgressionRuleDB> rules;
    Track* track = nullptr;
    Scale cMajor;
    Scale aMinor;
};

// Sixteen quarter-note slots, where -1 means that the note before is still sounding. Slot 6 holds
// 67 and slot 7 is -1, so one tone starts at 1536 with length 512. The result is 14 tones that
// fill 4096 ticks without a gap.
std::vector<Tone> Twinkle()
{
    const int pitches[] = {60, 60, 67, 67, 69, 69, 67, -1, 65, 65, 64, 64, 62, 62, 60, -1};
    std::vector<Tone> out;
    for (int i = 0; i < 16; ++i)
    {
        if (pitches[i] < 0) continue;
        // The bound is tested first, so the last slot does not read past the array.
        const bool held = i + 1 < 16 && pitches[i + 1] < 0;
        out.push_back({i * 256, held ? 512 : 256, pitches[i]});
    }
    return out;
}

// Melodies × built-in rule sets × chord changes × options → chords that keep every rule of the search.
TEST_F(HarmonizeRuleBasedTest, BuiltInSetsKeepTheirRules)
{
    const Scale dorian = ScaleOf("Dorian", 2, {0, 2, 3, 5, 7, 9, 10});
    // The tunes fill all four bars. This one includes 68, a G sharp that lies outside natural A
    // minor, so the search also meets a main note foreign to the scale.
    const std::vector<Tone> minorTune = {{0, 256, 69},    {256, 128, 71},  {384, 128, 72},  {512, 512, 71},
                                         {1024, 512, 69}, {1536, 256, 68}, {1792, 256, 69}, {2048, 256, 76},
                                         {2304, 256, 74}, {2560, 256, 72}, {2816, 256, 71}, {3072, 1024, 69}};
    const std::vector<Tone> passing = {{0, 256, 72},    {256, 256, 74},  {512, 512, 76},  {1024, 256, 77},
                                       {1280, 256, 76}, {1536, 512, 74}, {2048, 512, 71}, {2560, 256, 72},
                                       {2816, 256, 74}, {3072, 1024, 72}};
    // The B natural, 71, is the note that separates D Dorian from D natural minor.
    const std::vector<Tone> modal = {{0, 512, 62},    {512, 512, 65},  {1024, 256, 69}, {1280, 256, 71},
                                     {1536, 512, 69}, {2048, 512, 67}, {2560, 512, 64}, {3072, 1024, 62}};
    // Set names must match library records, since a name that is not found ends the whole test at
    // the null check below. The scale pointers refer to fixture members and to the local Dorian
    // scale, which outlive the table.
    struct Tune
    {
        const char* name;
        std::vector<Tone> tones;
        const Scale* scale;
        std::vector<const char*> sets;
    };
    const Tune tunes[] = {
        {"twinkle",
         Twinkle(),
         &cMajor,
         {"Default Major Scale Rules", "Pop Major Scale Rules", "Galant Major Scale Rules"}},
        {"passing", passing, &cMajor, {"Baroque Major Scale Rules", "Lydian Scale Rules v1"}},
        {"minor",
         minorTune,
         &aMinor,
         {"Default Minor Scale Rules", "Pop Minor Scale Rules", "Aeolian Minor Scale Rules v1"}},
        {"dorian", modal, &dorian, {"Dorian Scale Rules v1"}},
    };
    int complete = 0;
    // Nine tune and set pairs times 2 chord changes, 4 sixth and seventh settings and 3
    // expectedness values make 216 runs, so the closing check needs at least 109 complete ones.
    int runs = 0;
    for (const Tune& tune : tunes)
        for (const char* setName : tune.sets)
            for (int chordChange : {harmonize::kOnBars, harmonize::kOnStrongBeats})
                for (int allow : {0, 1, 2, 3})
                    for (int expectedness : {0, 2, 4})
                    {
                        SCOPED_TRACE(std::string(tune.name) + " / " + setName + " / change " +
                                     std::to_string(chordChange) + " / allow " + std::to_string(allow) +
                                     " / expectedness " + std::to_string(expectedness));
                        ChordProgressionRule* set = Library(setName);
                        ASSERT_NE(set, nullptr);
                        // Harmonizing stores chords in the sections, so each combination gets new
                        // ones, and the random state below is copied anew for the same reason.
                        NoteSections sections = Sections(tune.tones, chordChange, *tune.scale);
                        RandomState random = kGlobalRandomStart;
                        PString report;
                        HarmonizeMelodyRuleBased(tune.scale, setName, sections, &random,
                                                 harmonize::kStartWithIOrV | harmonize::kEndWithI, 0, allow,
                                                 0, expectedness, report);
                        // Runs before the report is examined, so the chords of a partial result
                        // must obey the rules as well. The start and cadence flags are not checked
                        // here.
                        CheckInvariants(sections, *set, *tune.scale, allow);
                        ++runs;
                        if (report.Length() == 0)
                        {
                            // Only the last section may end the search without a chord.
                            ++complete;
                            // Writing i + 1 < size() instead of i < size() - 1 keeps an empty list
                            // from wrapping the unsigned subtraction.
                            for (size_t i = 0; i + 1 < sections.size(); ++i)
                                EXPECT_GT(sections[i]->chord.intervals.Count(), 0);
                        }
                        else
                        {
                            EXPECT_EQ(std::string(report.String()), harmonize::kFewerChordsText);
                        }
                    }
    // Triads alone cannot always follow a set's transitions, but most runs find a chord everywhere.
    EXPECT_GT(complete, runs / 2) << complete << " of " << runs;
}

// The chords themselves for a few settings, so that a change in the search order shows.
TEST_F(HarmonizeRuleBasedTest, ChosenChords)
{
    struct Case
    {
        const char* what;
        const char* set;
        uint32_t flags;
        int allow;
        int expectedness;
        std::vector<std::string> expected;
    };
    // The half bars of the tune have main notes C, G, A, G, F, E, D and C. In the first row these
    // meet I, V, IV, V, IV, I, V and I, each holding its note. The second row expects the same
    // chords although its flags differ and sixths and sevenths are barred. The third shows that
    // high expectedness may choose bIII, from outside the scale, for the first G.
    const Case cases[] = {
        {"default major, any start",
         "Default Major Scale Rules",
         0,
         3,
         0,
         {"I", "V", "IV", "V", "IV", "I", "V", "I"}},
        {"default major, I first and a perfect cadence",
         "Default Major Scale Rules",
         harmonize::kStartWithI | harmonize::kEndWithPerfectCadence,
         0,
         0,
         {"I", "V", "IV", "V", "IV", "I", "V", "I"}},
        {"pop major, unexpected",
         "Pop Major Scale Rules",
         0,
         3,
         4,
         {"IV", "bIII", "IV", "V", "IIm", "IIIm", "V", "VIm"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteSections sections = Sections(Twinkle(), harmonize::kOnStrongBeats, cMajor);
        RandomState random = kGlobalRandomStart;
        PString report;
        HarmonizeMelodyRuleBased(&cMajor, c.set, sections, &random, c.flags, 0, c.allow, 0, c.expectedness,
                                 report);
        EXPECT_EQ(report.Length(), 0) << report.String();
        EXPECT_EQ(Numerals(sections, cMajor), c.expected);
    }
}

// The search backs up past a dead end; when no path exists the relaxed search may hold the chord before;
// when that fails too the longest partial result stays and the report says so.
TEST_F(HarmonizeRuleBasedTest, BacktrackingRelaxedSearchAndShortResults)
{
    // Each row is a complete small search problem with its own rule set. The relaxed field says
    // whether the second search, which may repeat a chord, had to run.
    struct Case
    {
        const char* what;
        ChordProgressionRule set;
        std::vector<int> pitches;
        std::vector<std::string> expected;
        bool relaxed;
        std::string report;
    };
    const Case cases[] = {
        {"a dead end under the first chord is left for the next one",
         RulesOf({"I", "VIm"}, {{"I", "IIm"}, {"VIm", "IV"}, {"IV", "I"}, {"IIm", "V"}}),
         {60, 65, 60, 67},
         {"VIm", "IV", "I", "-"},
         false,
         harmonize::kNoSolutionText},
        {"no rule leads on: the relaxed search holds the chord",
         RulesOf({"I"}, {{"I", "V"}, {"V", "I"}}),
         {64, 62, 62, 60},
         {"I", "V", "V", "I"},
         true,
         ""},
        {"not even holding the chord helps: the longest prefix",
         RulesOf({"I"}, {{"I", "V"}, {"V", "I"}}),
         {64, 62, 65, 60},
         {"I", "V", "-", "-"},
         true,
         harmonize::kFewerChordsText},
        {"a last section without a candidate ends the search without a chord",
         RulesOf({"I"}, {{"I", "V"}}),
         {64, 62, 65},
         {"I", "V", "-"},
         false,
         ""},
        {"an empty rule set",
         ChordProgressionRule(),
         {60, 62},
         {"-", "-"},
         true,
         harmonize::kFewerChordsText},
        {"chords the library cannot read",
         RulesOf({"?", "I"}, {{"I", "?"}, {"I", "Q#m7"}}),
         {60, 60, 60},
         {"I", "I", "I"},
         true,
         ""},
        {"no sections", RulesOf({"I"}, {}), {}, {}, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteSections sections = Bars(c.pitches);
        RandomState random = kGlobalRandomStart;
        PString report;
        RuleSearchStats stats;
        // Takes the rule set directly, without a library lookup. The empty braces keep the default
        // limits.
        HarmonizeMelodyWithRules(&c.set, &cMajor, sections, &random, 0, 0, 3, 0, 0, report, {}, &stats);
        EXPECT_EQ(Numerals(sections, cMajor), c.expected);
        EXPECT_EQ(stats.relaxed, c.relaxed);
        EXPECT_FALSE(stats.stopped);
        // In the table kNoSolutionText marks a last section left empty. That is not reported as an
        // error, so the expected report becomes empty text.
        const std::string expectedReport = c.report == harmonize::kNoSolutionText ? "" : c.report;
        EXPECT_EQ(std::string(report.String()), expectedReport);
    }
}

// The start and end flags pick a chord only when the candidates have one; else the expectedness order stands.
TEST_F(HarmonizeRuleBasedTest, StartAndCadenceFlags)
{
    const ChordProgressionRule set = RulesOf({"VIm", "IV", "I", "V"}, {{"I", "IV"},
                                                                       {"I", "V"},
                                                                       {"IV", "V"},
                                                                       {"IV", "IIm"},
                                                                       {"IV", "I"},
                                                                       {"V", "VIm"},
                                                                       {"V", "I"},
                                                                       {"VIm", "IV"},
                                                                       {"IIm", "V"}});
    struct Case
    {
        const char* what;
        std::vector<int> pitches;
        uint32_t flags;
        std::vector<std::string> expected;
    };
    // Equal weights: plain triads before minor ones, in the order written.
    const Case cases[] = {
        {"no flags", {60, 62, 67, 60}, 0, {"IV", "V", "I", "IV"}},
        {"start with I", {60, 62, 67, 60}, harmonize::kStartWithI, {"I", "V", "I", "IV"}},
        {"start with V, but no V holds C", {60, 62, 67, 60}, harmonize::kStartWithV, {"IV", "V", "I", "IV"}},
        {"start with I or V, only I holds C",
         {60, 62, 67, 60},
         harmonize::kStartWithIOrV,
         {"I", "V", "I", "IV"}},
        {"imperfect cadence", {60, 62, 67, 60}, harmonize::kEndWithImperfectCadence, {"IV", "IIm", "V", "I"}},
        {"perfect cadence", {67, 60, 67, 60}, harmonize::kEndWithPerfectCadence, {"I", "IV", "V", "I"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        NoteSections sections = Bars(c.pitches);
        RandomState random = kGlobalRandomStart;
        PString report;
        HarmonizeMelodyWithRules(&set, &cMajor, sections, &random, c.flags, 0, 3, 0, 0, report);
        EXPECT_EQ(Numerals(sections, cMajor), c.expected);
    }
}

// Expectedness reorders the candidates by one draw: with two candidates any nonzero expectedness swaps them
// on a low draw; three candidates follow the three-candidate rule even at expectedness 3.
TEST_F(HarmonizeRuleBasedTest, ExpectednessOrders)
{
    // The candidates holding G: plain triads first, then by kind.
    const ChordProgressionRule two = RulesOf({"I", "V", "IV"}, {});
    // IV and IIm7 contain no G and must drop out. That leaves I, V, IIIm and V7 as the full order,
    // with the smaller sets keeping its first two or three.
    const ChordProgressionRule three = RulesOf({"I", "IIIm", "V", "IV"}, {});
    const ChordProgressionRule four = RulesOf({"I", "IIIm", "V", "V7", "IIm7", "IV"}, {});
    // A state whose next draw is low and one whose next draw is high.
    RandomState low = kGlobalRandomStart;
    RandomState high = kGlobalRandomStart;
    // Walks the generator and keeps the state from before a draw, since replaying that state
    // repeats the draw. The start state doubles as "not found yet", so the loop runs until both
    // states differ from it. The outer quarters are used so that, among four candidates, a low
    // draw picks the first and a high draw the last.
    for (RandomState probe = kGlobalRandomStart;;)
    {
        const RandomState before = probe;
        const float r = RandomDouble(&probe);
        if (r < 0.25f) low = before;
        if (r >= 0.75f) high = before;
        if (!(low == kGlobalRandomStart) && !(high == kGlobalRandomStart)) break;
    }
    // The state is passed by value, so repeated calls with low or high see the same draw. The rule
    // set is copied because the parameter is const while the context gets a pointer to a
    // modifiable set.
    auto order = [&](const ChordProgressionRule& set, int expectedness, RandomState state)
    {
        ChordProgressionRule own(set);
        NoteSections sections = Bars({67, 67});
        RuleSearchContext context;
        context.rules = &own;
        context.scale = &cMajor;
        context.sections = &sections;
        context.random = &state;
        context.allowSixthSeventh = 3;
        context.expectedness = expectedness;
        TList<void*> list;
        // Section 0 with no chord before it expands the start rules, and the sets above have no
        // others.
        ExpandRuleCandidates(&context, 0, nullptr, &list);
        std::vector<std::string> out;
        for (void* item : list)
            out.push_back(Numeral(*static_cast<BasicChord*>(item), cMajor));
        // The names are copied out first, because the chords in the list are not to be used after
        // this call.
        FreeChordList(&context, &list);
        // One draw is used whatever the expectedness or the number of candidates, even at 0 where
        // the order does not change.
        EXPECT_EQ(context.draws, 1u);
        return out;
    };
    using Names = std::vector<std::string>;
    for (int e : {1, 2, 3, 4})
    {
        SCOPED_TRACE(e);
        EXPECT_EQ(order(two, e, low), (Names{"V", "I"}));
        EXPECT_EQ(order(two, e, high), (Names{"I", "V"}));
    }
    // Even a low draw leaves the order alone at expectedness 0.
    EXPECT_EQ(order(two, 0, low), (Names{"I", "V"}));
    EXPECT_EQ(order(three, 0, low), (Names{"I", "V", "IIIm"}));
    EXPECT_EQ(order(three, 1, low), (Names{"V", "I", "IIIm"}));
    for (int e : {2, 3})
    {
        EXPECT_EQ(order(three, e, low), (Names{"V", "IIIm", "I"}));
        EXPECT_EQ(order(three, e, high), (Names{"IIIm", "V", "I"}));
    }
    // Four: expectedness 3 sends the first two to the end and swaps in the k-th of the rest, 4 swaps in any.
    EXPECT_EQ(order(four, 3, low), (Names{"IIIm", "V7", "I", "V"}));
    EXPECT_EQ(order(four, 3, high), (Names{"V7", "IIIm", "I", "V"}));
    EXPECT_EQ(order(four, 4, low), (Names{"I", "V", "IIIm", "V7"}));
    EXPECT_EQ(order(four, 4, high), (Names{"V7", "V", "IIIm", "I"}));
}

// A melody with no way through: the fake clock stops both searches, and the longest partial result is kept.
TEST_F(HarmonizeRuleBasedTest, TimeLimitKeepsTheLongestPrefix)
{
    // Every chord of the set holds C, so bars of C go on and on, until the F sharp of bar 14 that none holds;
    // two ways on from every chord make that 2^14 paths.
    const ChordProgressionRule set =
        RulesOf({"I", "IV", "VIm"},
                {{"I", "IV"}, {"I", "VIm"}, {"IV", "I"}, {"IV", "VIm"}, {"VIm", "I"}, {"VIm", "IV"}});
    // Bars 0 to 13 can take chords and bar 14 cannot. Three more bars follow it, so the search
    // cannot end there as it could on a last section.
    std::vector<int> pitches(18, 60);
    pitches[14] = 66;
    NoteSections sections = Bars(pitches);
    int64_t now = 0;
    RuleSearchLimits limits;
    // Each reading moves time on by 10, so the limit of 50,000 is used up after about 5,000
    // readings on a machine of any speed. The lambda holds now by reference, which lets the second
    // run restart the clock by resetting the variable.
    limits.clock = [&now] { return now += 10; };
    limits.timeLimitMicros = 50'000;
    // Without memory of failed positions the search keeps retrying equivalent paths, which is what
    // makes it run into the limit.
    limits.rememberDeadEnds = false;
    RandomState random = kGlobalRandomStart;
    PString report;
    RuleSearchStats stats;
    HarmonizeMelodyWithRules(&set, &cMajor, sections, &random, 0, 0, 3, 0, 0, report, limits, &stats);
    EXPECT_TRUE(stats.stopped);
    EXPECT_TRUE(stats.relaxed);
    EXPECT_EQ(std::string(report.String()), harmonize::kFewerChordsText);
    const std::vector<std::string> names = Numerals(sections, cMajor);
    // 18 bars less the 14 harmonized ones leave four: the F sharp and the three bars after it.
    EXPECT_EQ(std::count(names.begin(), names.end(), "-"), 4) << "fourteen chords before the F sharp";
    // The cast is needed because CheckInvariants takes a modifiable set. It must go on only
    // reading the rules, since writing to an object declared const is undefined behavior.
    CheckInvariants(sections, *const_cast<ChordProgressionRule*>(&set), cMajor, 3);

    // Remembering dead ends, the same search ends by itself, with the same partial result.
    NoteSections again = Bars(pitches);
    now = 0;
    limits.rememberDeadEnds = true;
    RuleSearchStats memo;
    RandomState random2 = kGlobalRandomStart;
    PString report2;
    HarmonizeMelodyWithRules(&set, &cMajor, again, &random2, 0, 0, 3, 0, 0, report2, limits, &memo);
    EXPECT_FALSE(memo.stopped);
    // Finishing unstopped is not enough: a hit proves that remembered dead ends were really used.
    EXPECT_GT(memo.memoHits, 0);
    EXPECT_EQ(std::string(report2.String()), harmonize::kFewerChordsText);
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const auto& s) { return s->chord.intervals.Count() > 0; }),
              14);
}

// Remembering dead ends changes nothing but the work: the same chords and the same random state after.
TEST_F(HarmonizeRuleBasedTest, DeadEndMemoGivesTheSameChords)
{
    // V is the only chord here without C, so it cannot serve a bar of C, and VIm has no transition
    // to it. The choice made just before a B therefore matters and can force the search to back
    // up.
    const ChordProgressionRule set = RulesOf({"I", "IV", "VIm", "V"}, {{"I", "IV"},
                                                                       {"I", "VIm"},
                                                                       {"I", "V"},
                                                                       {"IV", "I"},
                                                                       {"IV", "V"},
                                                                       {"IV", "VIm"},
                                                                       {"V", "I"},
                                                                       {"V", "VIm"},
                                                                       {"VIm", "I"},
                                                                       {"VIm", "IV"}});
    // Sections of C let the search wander; a B admits only V, reached from I or IV; no chord holds F sharp.
    struct Melody
    {
        std::vector<int> pitches;
        // True when an F sharp stands before the last bar. In the last bar it would merely leave
        // that section empty and the search would succeed.
        bool hopeless;
    };
    const std::vector<Melody> melodies = {
        {{60, 60, 60, 60, 60, 60, 60, 60, 71, 60}, false},
        {{60, 60, 60, 60, 60, 60, 60, 66, 60}, true},
        {{64, 60, 60, 60, 67, 60, 60, 60, 71, 72, 60}, false},
        {{60, 60, 71, 60, 60, 71, 60, 60, 66, 60, 60}, true},
    };
    // Four melodies and four expectedness values give 16 pairs of runs, which differ only in
    // rememberDeadEnds.
    for (const Melody& melody : melodies)
        for (int expectedness : {0, 1, 3, 4})
        {
            const std::vector<int>& pitches = melody.pitches;
            SCOPED_TRACE(std::to_string(pitches.size()) + " bars, expectedness " +
                         std::to_string(expectedness));
            RuleSearchLimits limits;
            limits.rememberDeadEnds = false;
            NoteSections plain = Bars(pitches);
            RandomState plainRandom = kGlobalRandomStart;
            PString plainReport;
            HarmonizeMelodyWithRules(&set, &cMajor, plain, &plainRandom, 0, 0, 3, 0, expectedness,
                                     plainReport, limits);
            limits.rememberDeadEnds = true;
            NoteSections remembered = Bars(pitches);
            RandomState memoRandom = kGlobalRandomStart;
            PString memoReport;
            RuleSearchStats stats;
            HarmonizeMelodyWithRules(&set, &cMajor, remembered, &memoRandom, 0, 0, 3, 0, expectedness,
                                     memoReport, limits, &stats);
            EXPECT_EQ(Numerals(remembered, cMajor), Numerals(plain, cMajor));
            // Equal chords alone would not suffice: the state left behind must match too, so that
            // remembering dead ends does not alter what is drawn from the generator afterwards.
            EXPECT_EQ(memoRandom, plainRandom);
            EXPECT_EQ(std::string(memoReport.String()), std::string(plainReport.String()));
            // Hits are required only where the search must exhaust its options. A melody that can
            // be solved may succeed without meeting the same dead end twice.
            if (melody.hopeless)
            {
                EXPECT_GT(stats.memoHits, 0);
            }
        }
}

// A rule set the library does not have, through the driver.
TEST_F(HarmonizeRuleBasedTest, UnknownRuleSet)
{
    // An unknown name must be noticed before any work is done: the report names the problem and
    // the sections stay without chords.
    NoteSections sections = Bars({60, 67});
    RandomState random = kGlobalRandomStart;
    PString report;
    HarmonizeMelodyRuleBased(&cMajor, "No Such Rules", sections, &random, 0, 0, 3, 0, 0, report);
    EXPECT_EQ(std::string(report.String()), harmonize::kRuleNotFoundText);
    EXPECT_EQ(Numerals(sections, cMajor), (std::vector<std::string>{"-", "-"}));
    // No draw was made, so the same sections and generator can serve the second call, and only the
    // report has to be cleared.
    EXPECT_EQ(random, kGlobalRandomStart);

    // A name in another letter case finds the set.
    report = PString();
    HarmonizeMelodyRuleBased(&cMajor, "default major scale rules", sections, &random, 0, 0, 3, 0, 0, report);
    EXPECT_EQ(report.Length(), 0) << report.String();
}
} // namespace
} // namespace harmonize_rule_based_test
