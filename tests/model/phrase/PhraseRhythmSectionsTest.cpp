#include "model/phrase/PhraseRhythmSections.h"

#include "PhraseNoteListTransformsTestSupport.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace phrase_rhythm_sections_test
{

namespace
{
using namespace transform_test;
using Event = PhraseNoteEvent;

struct SectionView
{
    int start;
    int length;
    std::vector<int> events;
    bool operator==(const SectionView&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SectionView& s)
{
    out << "{" << s.start << ", " << s.length << ", [";
    for (const int e : s.events)
        out << e << " ";
    return out << "]}";
}

std::vector<SectionView> Sections(const PhraseNoteList& list, int tolerance, bool snap)
{
    TArray<PhraseRhythmSection> sections;
    sections.Add(PhraseRhythmSection{5, 5, {}}); // replaced
    GetRhythmSections(list, sections, tolerance, snap);
    std::vector<SectionView> views;
    for (const PhraseRhythmSection& s : sections)
        views.push_back({s.start, s.length, {s.events.begin(), s.events.end()}});
    return views;
}

TEST(PhraseRhythmSections, GetRhythmSections)
{
    EXPECT_EQ(
        Sections(MakeList(1024, {Abs(0, 1, 60), Abs(10, 1, 60), Abs(20, 1, 60), Abs(256, 1, 60)}), 16, false),
        (std::vector<SectionView>{{0, 20, {0, 1}}, {20, 236, {2}}, {256, 768, {3}}}))
        << "compared with the section's start, not the previous event";
    EXPECT_EQ(Sections(MakeList(1024, {Abs(0, 1, 60), Abs(512, 1, 60)}), 16, false),
              (std::vector<SectionView>{{0, 512, {0}}, {512, 512, {1}}}));
    EXPECT_EQ(Sections(MakeList(1024, {Abs(5, 1, 60), Abs(250, 1, 60), Abs(390, 1, 60), Abs(700, 1, 60)}), 16,
                       true),
              (std::vector<SectionView>{{0, 256, {0}}, {256, 128, {1}}, {384, 320, {2}}, {704, 320, {3}}}))
        << "snapped to the quarter, else the eighth, else the sixteenth, when closer than the tolerance";
    EXPECT_EQ(Sections(MakeList(1024, {Abs(512, 1, 60), Abs(0, 1, 60)}), 16, false),
              (std::vector<SectionView>{{0, 512, {1}}, {512, 512, {0}}}))
        << "sorted by start";
    EXPECT_TRUE(Sections(MakeList(1024, {}), 16, false).empty());
}

struct Case
{
    const char* label;
    PhraseNoteList before;
    std::function<void(PhraseNoteList&)> edit;
    std::vector<N> after;
};

void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        PhraseNoteList list = c.before;
        c.edit(list);
        EXPECT_EQ(Notes(list), c.after);
        EXPECT_EQ(list.length, c.before.length);
    }
}

PhraseNoteList QuarterPattern(int level = 90)
{
    return MakeList(1024, {Abs(0, 256, 60, level), Abs(256, 256, 60, level), Abs(512, 256, 60, level),
                           Abs(768, 256, 60, level)});
}

TEST(PhraseRhythmSections, ConvertAndApplyRhythm)
{
    RunCases({
        {"a chord becomes one hit; every flag but the absolute note goes",
         MakeList(1024,
                  {{.start = 0, .index = 2, .flags = Event::kChordTone | kSel, .oct = 1, .rendered = 64},
                   {.start = 0, .index = 0, .flags = Event::kChordTone, .rendered = 60},
                   {.start = 0, .index = 1, .flags = Event::kChordTone, .rendered = 62},
                   {.start = 256, .index = 1, .flags = Event::kScaleDegree, .rendered = 62}}),
         [](auto& l) { ConvertToRhythm(l); },
         {{.start = 0, .index = 60, .flags = kAbsNote, .rendered = 64},
          {.start = 256, .index = 60, .flags = kAbsNote, .rendered = 62}}},
        {"a whole note sliced by a bar of quarters",
         MakeList(1024, {Abs(0, 1024, 67)}),
         [](auto& l) { ApplyRhythm(l, QuarterPattern(), false, false, false); },
         {Abs(0, 256, 67, 90), Abs(256, 256, 67, 90), Abs(512, 256, 67, 90), Abs(768, 256, 67, 90)}},
        {"keeping accents",
         MakeList(1024, {Abs(0, 512, 67, 30)}),
         [](auto& l) { ApplyRhythm(l, QuarterPattern(), false, false, true); },
         {Abs(0, 256, 67, 30), Abs(256, 256, 67, 30)}},
        {"a note between hits: the part from the hit, and the unchanged note up to it",
         MakeList(1024, {Abs(100, 200, 67)}),
         [](auto& l) { ApplyRhythm(l, QuarterPattern(), false, false, false); },
         {Abs(100, 156, 67, 90), Abs(256, 44, 67, 90)}},
        {"dropping what is not struck",
         MakeList(1024, {Abs(100, 200, 67)}),
         [](auto& l) { ApplyRhythm(l, QuarterPattern(), false, true, false); },
         {Abs(256, 44, 67, 90)}},
        {"the pattern repeats over a longer list",
         MakeList(2048, {Abs(1024, 512, 67)}),
         [](auto& l) { ApplyRhythm(l, MakeList(1024, {Abs(0, 128, 60, 80)}), false, false, false); },
         {Abs(1024, 128, 67, 80)}},
        {"a note no hit touches disappears",
         MakeList(1024, {Abs(300, 100, 67)}),
         [](auto& l) { ApplyRhythm(l, MakeList(1024, {Abs(0, 128, 60, 80)}), false, false, false); },
         {}},
        {"a note held to the end of the tick range is struck up to the list's end only",
         MakeList(1024, {Abs(512, INT32_MAX - 512, 67)}),
         [](auto& l) { ApplyRhythm(l, QuarterPattern(), false, false, false); },
         {Abs(512, 256, 67, 90), Abs(768, 256, 67, 90)}},
        {"a pattern of no length changes nothing",
         MakeList(1024, {Abs(0, 1024, 67)}),
         [](auto& l) { ApplyRhythm(l, MakeList(0, {Abs(0, 128, 60)}), false, false, false); },
         {Abs(0, 1024, 67)}},
        {"joining first makes one note of touching equal ones",
         MakeList(1024, {Abs(0, 512, 67), Abs(512, 512, 67)}),
         [](auto& l) {
             ApplyRhythm(l, MakeList(1024, {Abs(0, 128, 60, 80), Abs(640, 128, 60, 80)}), true, true, false);
         },
         {Abs(0, 128, 67, 80), Abs(640, 128, 67, 80)}},
    });
}

// A pattern of two hits in 256 ticks, followed by copies of them one and two periods later, as a rhythm
// lengthened for more groups of notes is: the copies strike where the pattern's next repeats strike anyway.
PhraseNoteList RepeatedPattern()
{
    return MakeList(256, {Abs(0, 64, 60, 80), Abs(128, 64, 60, 70), Abs(256, 64, 60, 80),
                          Abs(384, 64, 60, 70), Abs(512, 64, 60, 80), Abs(640, 64, 60, 70)});
}

// The slices of RepeatedPattern over two bars, on pitches 67 and 64 at every place.
std::vector<N> OnBothPitches()
{
    std::vector<N> notes;
    for (int start = 0; start < 2048; start += 128)
        for (const int pitch : {67, 64})
            notes.push_back(Abs(start, 64, pitch, start % 256 == 0 ? 80 : 70));
    return notes;
}

// Slices of pitch 67 every step from first to before last, each length long, at levels alternating from
// level (every step's start a multiple of twice the step) to otherLevel.
std::vector<N> Every(int first, int last, int step, int length, int level, int otherLevel)
{
    std::vector<N> notes;
    for (int64_t start = first; start < last; start += step)
        notes.push_back(
            Abs(static_cast<int>(start), length, 67, start % (2 * step) == 0 ? level : otherLevel));
    return notes;
}

// The notes span more than a few repeats of the pattern, as held notes under a short rhythm do.
TEST(PhraseRhythmSections, ApplyRhythmWhereHitsStrikeTogether)
{
    constexpr int kEnd = INT32_MAX;
    std::vector<N> fromAHit{Abs(32, 96, 67, 80)};
    for (const N& n : Every(128, 1408, 128, 64, 80, 70))
        fromAHit.push_back(n);
    fromAHit.push_back(Abs(1408, 64, 67, 70));
    const std::vector<N> struckOnly(fromAHit.begin() + 1, fromAHit.end());
    std::vector<N> accentsKept = fromAHit;
    for (N& n : accentsKept)
        n.level = 30;
    std::vector<N> atOneStart;
    for (int start = 0; start < 3072; start += 256)
        atOneStart.push_back(start % 512 == 0 ? Abs(start, 128, 67, 40) : Abs(start, 64, 67, 90));
    std::vector<N> beforeTheStart{Abs(0, 192, 67, 80)};
    for (const N& n : Every(192, 1600, 256, 128, 80, 80))
        beforeTheStart.push_back(n);
    // The first note ends 48 ticks after the slice at 1152: its shorter slice stays there.
    std::vector<N> overlapping = OnBothPitches();
    overlapping[18].length = 48;
    std::vector<N> atTheEnd{Abs(kEnd - 2000, 81, 67, 80)};
    for (const N& n : Every(kEnd - 1919, kEnd, 128, 64, 80, 70))
        atTheEnd.push_back(n);
    RunCases({
        {"a long note on hits repeated past the pattern's length: one slice per place",
         MakeList(2048, {Abs(0, 2048, 67, 30)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); },
         Every(0, 2048, 128, 64, 80, 70)},
        {"the part before the first hit is cut where the slices start; the repeats add nothing",
         MakeList(2048, {Abs(32, 1500, 67)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); }, fromAHit},
        {"dropping the part before the first hit", MakeList(2048, {Abs(32, 1500, 67)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, true, false); }, struckOnly},
        {"keeping accents", MakeList(2048, {Abs(32, 1500, 67, 30)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, true); }, accentsKept},
        {"a repeat of another length and level: the shorter stays",
         MakeList(2048, {Abs(0, 1536, 67)}),
         [](auto& l) {
             ApplyRhythm(l, MakeList(256, {Abs(0, 64, 60, 80), Abs(256, 32, 60, 50)}), false, false, false);
         },
         {Abs(0, 64, 67, 80), Abs(256, 32, 67, 50), Abs(512, 32, 67, 50), Abs(768, 32, 67, 50),
          Abs(1024, 32, 67, 50), Abs(1280, 32, 67, 50)}},
        {"a repeat of the same length and another level: the later period's hit gives the level",
         MakeList(2048, {Abs(0, 1536, 67)}),
         [](auto& l) {
             ApplyRhythm(l, MakeList(256, {Abs(0, 64, 60, 80), Abs(256, 64, 60, 50)}), false, false, false);
         },
         Every(0, 1536, 256, 64, 80, 80)},
        {"a hit listed after a repeat, at its start with another level: the later period's strike stays",
         MakeList(2048, {Abs(0, 1536, 67)}),
         [](auto& l)
         {
             ApplyRhythm(l, MakeList(256, {Abs(0, 64, 60, 70), Abs(256, 64, 60, 70), Abs(256, 64, 60, 80)}),
                         false, false, false);
         },
         Every(0, 1536, 256, 64, 70, 70)},
        {"hits at one start: the shorter, on equal lengths the later", MakeList(4096, {Abs(0, 3072, 67)}),
         [](auto& l)
         {
             ApplyRhythm(l,
                         MakeList(512, {Abs(0, 128, 60, 80), Abs(0, 128, 60, 40), Abs(256, 64, 60, 90),
                                        Abs(256, 128, 60, 20)}),
                         false, false, false);
         },
         atOneStart},
        {"a hit before the pattern's start and one reaching into the next period",
         MakeList(2048, {Abs(0, 1600, 67)}),
         [](auto& l)
         {
             ApplyRhythm(l,
                         MakeList(256, {Abs(-64, 128, 60, 80), Abs(192, 128, 60, 70), Abs(448, 128, 60, 70)}),
                         false, false, false);
         },
         beforeTheStart},
        {"notes of no length: kept under a hit that started before them, dropped on a hit's start",
         MakeList(1024, {Abs(32, 0, 67), Abs(128, 0, 69), Abs(200, 0, 71)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); },
         {Abs(32, 0, 67, 80)}},
        {"overlapping equal notes: one slice per place, the shorter where they differ",
         MakeList(2048, {Abs(0, 1200, 67, 30), Abs(100, 1948, 67, 40), Abs(0, 2048, 64)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); }, overlapping},
        {"a note that ends at the tick range's end, in a list of no length",
         MakeList(0, {Abs(kEnd - 2000, 2000, 67)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); }, atTheEnd},
        {"a note no hit reaches, in a rest of the pattern",
         MakeList(1024, {Abs(200, 40, 67), Abs(464, 40, 69)}),
         [](auto& l) { ApplyRhythm(l, RepeatedPattern(), false, false, false); },
         {}},
    });
}

// The copies stop at what a stored list holds, counted as every hit makes them: three hits at one start of a
// one-tick pattern make three copies a tick, of which the merge keeps the last, so the bound is reached a
// third of the way into a long note, inside a repeat whose first hit alone still strikes.
TEST(PhraseRhythmSections, ApplyRhythmCopiesStopAtTheBoundAsEveryHitMakesThem)
{
    PhraseNoteList list = MakeList(0, {Abs(0, 600'000, 67)});
    ApplyRhythm(list, MakeList(1, {Abs(0, 1, 60, 10), Abs(0, 1, 60, 20), Abs(0, 1, 60, 30)}), false, false,
                false);
    constexpr int kWhole = PhraseNoteList::kMaxStoredEvents / 3;
    ASSERT_EQ(list.CountEvents(), kWhole + 1);
    for (const int at : {0, kWhole / 2, kWhole - 1})
        EXPECT_EQ(Read(list.EventAt(at)), Abs(at, 1, 67, 30)) << at;
    EXPECT_EQ(Read(list.EventAt(kWhole)), Abs(kWhole, 1, 67, 10));
}

TEST(PhraseRhythmSections, ApplyMelody)
{
    const PhraseNoteList chord = MakeList(1024, {Abs(0, 512, 60), Abs(0, 512, 64), Abs(0, 512, 67)});
    const N melodyNote{
        .start = 128, .length = 256, .index = 2, .flags = Event::kChordTone, .level = 50, .rendered = 65};
    const PhraseNoteList melody = MakeList(1024, {melodyNote});
    RunCases({
        {"the nearest pitch takes the melody note; its tail is dropped, others stay",
         chord,
         [&](auto& l) { ApplyMelody(l, melody, false, false, false); },
         {Abs(0, 512, 60),
          Abs(0, 512, 67),
          {.start = 128,
           .length = 256,
           .index = 2,
           .flags = Event::kChordTone,
           .level = 50,
           .rendered = 65}}},
        {"removeHigher without allNotes drops the higher ones and keeps lower ones untouched",
         chord,
         [&](auto& l) { ApplyMelody(l, melody, false, false, true); },
         {Abs(0, 512, 60),
          {.start = 128,
           .length = 256,
           .index = 2,
           .flags = Event::kChordTone,
           .level = 50,
           .rendered = 65}}},
        {"allNotes fits every note to the melody note, with its accents",
         chord,
         [&](auto& l) { ApplyMelody(l, melody, true, true, false); },
         {Abs(128, 256, 60, 50),
          {.start = 128, .length = 256, .index = 2, .flags = Event::kChordTone, .level = 50, .rendered = 65},
          Abs(128, 256, 67, 50)}},
        {"a split-off tail survives when a later melody note covers it",
         MakeList(1024, {Abs(0, 1024, 60)}),
         [&](auto& l) {
             ApplyMelody(l, MakeList(1024, {Abs(0, 512, 62), Abs(512, 512, 64)}), false, false, false);
         },
         {Abs(0, 512, 62), Abs(512, 512, 64)}},
        {"no note under a melody note: nothing happens",
         MakeList(1024, {Abs(0, 100, 60)}),
         [&](auto& l) { ApplyMelody(l, MakeList(1024, {Abs(512, 100, 62)}), true, true, true); },
         {Abs(0, 100, 60)}},
    });
}

TEST(PhraseRhythmSections, MergeRhythmAndMelody)
{
    PhraseNoteList list = MakeList(1024, {Abs(0, 512, 60, 10), Abs(512, 512, 67, 20)});
    const PhraseNoteList rhythm =
        MakeList(1024, {Abs(0, 256, 40), Abs(256, 256, 40), Abs(512, 128, 40), Abs(768, 256, 40)});
    MergeRhythmAndMelody(list, list, rhythm);
    EXPECT_EQ(Notes(list), (std::vector<N>{Abs(0, 256, 60, 10), Abs(256, 256, 60, 10), Abs(512, 128, 67, 20),
                                           Abs(768, 256, 67, 20)}));
    EXPECT_EQ(list.length, 1024);
}

TEST(PhraseRhythmSections, Rerhythmize)
{
    const PhraseNoteList list =
        MakeList(2048, {Abs(0, 300, 60), Abs(256, 100, 62), Abs(512, 1024, 64), Abs(1536, 100, 65)});
    {
        PhraseNoteList result(PhraseNoteList::kEmpty);
        Rerhythmize(list, result, 0, nullptr);
        EXPECT_EQ(Notes(result), (std::vector<N>{Abs(0, 256, 60), Abs(256, 100, 62), Abs(512, 1024, 64),
                                                 Abs(1536, 100, 65)}))
            << "no change keeps every start; a note past the next section is cut there";
        EXPECT_EQ(result.length, 2048);
    }
    {
        PhraseNoteList result = list;
        Rerhythmize(MakeList(512, {}), result, 3, nullptr);
        EXPECT_EQ(result.CountEvents(), 0);
        EXPECT_EQ(result.length, 512);
    }
    const RandomState seed{0xABCDEF, 0x123456789};
    RandomState state = seed;
    PhraseNoteList first(PhraseNoteList::kEmpty);
    PhraseNoteList second(PhraseNoteList::kEmpty);
    Rerhythmize(list, first, 2, &state);
    EXPECT_EQ(state, seed);
    Rerhythmize(list, second, 2, &state);
    EXPECT_EQ(Notes(first), Notes(second));
    EXPECT_NE(Starts(first), Starts(list)) << "the longest section holds grid points to move to";
    for (const PhraseNoteEvent& e : first.events)
        EXPECT_EQ(e.start % 64, 0) << "boundaries land on the grid";
}

} // namespace
} // namespace phrase_rhythm_sections_test
