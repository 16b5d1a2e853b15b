#include "../PitchGeneratorFixture.h"

#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace piano_chord_pattern_generator_test
{

namespace
{
using namespace pitch_generator_test;

constexpr uint32_t kRightHandFlags = 0x901;

bool IsRightHand(const PhraseNoteEvent& note)
{
    return note.flags == kRightHandFlags;
}

// Sounding right-hand pitch classes of every start.
std::map<int32_t, std::set<int>> RightHandByStart(const PhraseNoteList& notes)
{
    std::map<int32_t, std::set<int>> byStart;
    for (const PhraseNoteEvent& note : notes.events)
        if (IsRightHand(note) && PhraseNoteList::IsSounding(note))
            byStart[note.start].insert(PitchClass(note.note_rendered));
    return byStart;
}

std::vector<const PhraseNoteEvent*> LeftHand(const PhraseNoteList& notes)
{
    std::vector<const PhraseNoteEvent*> left;
    for (const PhraseNoteEvent& note : notes.events)
        if (!IsRightHand(note)) left.push_back(&note);
    return left;
}

// Chord-tone indices (and octaves) of the right-hand notes of each start, in list order.
std::map<int32_t, std::vector<std::pair<int, int>>> RightHandTones(const PhraseNoteList& notes)
{
    std::map<int32_t, std::vector<std::pair<int, int>>> tones;
    for (const PhraseNoteEvent& note : notes.events)
        if (IsRightHand(note)) tones[note.start].emplace_back(note.note_index, note.oct);
    return tones;
}

PhraseNoteList Quarters(int count)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < count; ++i)
        hits.emplace_back(i * 256, 256);
    return RhythmOf(hits, ((count * 256 + 1023) / 1024) * 1024);
}

const Progression& Sevenths()
{
    static const Progression song{"C7 C9 C13 C7",
                                  "C Mixolydian",
                                  "C mixolydian",
                                  {0, 2, 4, 5, 7, 9, 10},
                                  {{"C7", "C7", {0, 4, 7, 10}},
                                   {"C9", "C9", {0, 4, 7, 10, 2}},
                                   {"C13", "C13", {0, 4, 7, 10, 2, 9}},
                                   {"C7", "C7", {0, 4, 7, 10}}}};
    return song;
}

class PianoPatternTest : public PitchGeneratorFixture
{
protected:
    std::unique_ptr<PhraseInstance> Piano(const PhraseNoteList& rhythm = FixedRhythm())
    {
        auto phrase = Phrase("Piano Chord Pattern Generator", rhythm);
        return phrase;
    }
    static void Set(PhraseInstance& phrase, const char* key, float value)
    {
        Generator(phrase).SetParamValueByKey(key, value);
    }
};
} // namespace

// The defaults ("1535", 7th with the 3rd, 9th with the root, bass "1"): on triads only the pattern's note
// sounds, cycling over the whole phrase; on the sevenths the 7th sounds an octave down with every 3rd.
TEST_F(PianoPatternTest, DefaultPatternFollowsEveryChord)
{
    for (const Progression* song : Songs())
    {
        SCOPED_TRACE(song->label);
        auto phrase = Piano();
        const PhraseNoteList notes = Render(*phrase, *song);
        const int pattern[4] = {0, 2, 1, 2}; // root, 5th, 3rd, 5th
        int event = 0;
        for (const auto& [start, pcs] : RightHandByStart(notes))
        {
            const ChordFact& chord = ChordAt(*song, start);
            std::set<int> expected = {chord.pcs[static_cast<size_t>(pattern[event % 4])]};
            if (pattern[event % 4] == 1 && chord.pcs.size() == 4) expected.insert(chord.pcs[3]);
            EXPECT_EQ(pcs, expected) << "at " << start;
            ++event;
        }
        EXPECT_EQ(event, 24);
    }
}

TEST_F(PianoPatternTest, PatternsRuleVoicingAndExtensions)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<const char*, float>> settings;
        int events;
        std::vector<std::vector<std::pair<int, int>>> tones; // per event: (chord tone, octave)
    };
    const Case cases[] = {
        {"31531 cycles across the phrase",
         {{"mode", 13}, {"9th", 0}, {"7th", 0}, {"11th", 0}, {"13th", 0}},
         12,
         {{{1, -1}},
          {{0, -1}},
          {{2, -1}},
          {{1, -1}},
          {{0, -1}},
          {{1, -1}},
          {{0, -1}},
          {{2, -1}},
          {{1, -1}},
          {{0, -1}},
          {{1, -1}},
          {{0, -1}}}},
        {"rootless 135 plays 3rd, 5th and the dropped 7th",
         {{"mode", 1}, {"rootless", 1}, {"9th", 0}, {"11th", 0}, {"13th", 0}},
         3,
         {{{1, -1}}, {{2, -1}}, {{3, -1}}}},
        {"rootless 357 plays as without",
         {{"mode", 18}, {"rootless", 1}, {"9th", 0}, {"7th", 0}, {"11th", 0}, {"13th", 0}},
         3,
         {{{1, -1}}, {{2, -1}}, {{3, -1}}}},
        {"9th and 11th with the root add only the 9th",
         {{"mode", 1}, {"7th", 0}, {"9th", -1}, {"11th", -1}, {"9thdrop", 0}},
         3,
         {{{0, -1}, {4, 0}}, {{1, -1}}, {{2, -1}}}},
        {"position 1 puts the 3rd lowest",
         {{"mode", 1}, {"position", 1}, {"7th", 0}, {"9th", 0}, {"11th", 0}, {"13th", 0}},
         3,
         {{{1, -1}}, {{2, -1}}, {{0, 0}}}},
        {"a stored mode past the table plays rhythmic chords",
         {{"mode", 45}, {"13thdrop", 0}},
         1,
         {{{0, -1}, {1, -1}, {2, -1}, {3, -1}, {4, -1}, {5, -1}, {6, 0}}}},
    };
    for (const Case& c : cases)
    {
        auto phrase = Piano(Quarters(c.events));
        Set(*phrase, "bass", 0);
        for (const auto& [key, value] : c.settings)
            Set(*phrase, key, value);
        std::vector<std::vector<std::pair<int, int>>> tones;
        for (const auto& [start, list] : RightHandTones(Generate(*phrase, CMajorSong())))
            tones.push_back(list);
        EXPECT_EQ(tones, c.tones) << c.label;
    }
}

// Rhythmic chords, rootless, on a 13th chord: 3rd to 13th on every event and never the root.
TEST_F(PianoPatternTest, RootlessRhythmicChordsOmitTheRoot)
{
    auto phrase = Piano(Quarters(16));
    Set(*phrase, "mode", 0);
    Set(*phrase, "rootless", 1);
    Set(*phrase, "bass", 0);
    const PhraseNoteList notes = Render(*phrase, Sevenths());
    for (const auto& [start, tones] : RightHandTones(notes))
    {
        std::set<int> indices;
        for (const auto& tone : tones)
            indices.insert(tone.first);
        EXPECT_EQ(indices, (std::set<int>{1, 2, 3, 4, 5, 6})) << start;
        // One note per chord tone: the 7th that takes the root's place is not added once more.
        EXPECT_EQ(tones.size(), 6u) << start;
    }
    for (const auto& [start, pcs] : RightHandByStart(notes))
    {
        EXPECT_EQ(pcs.count(0), 0u) << "root at " << start;
        EXPECT_GE(pcs.size(), 3u);
        for (const int pc : pcs)
            EXPECT_TRUE(IsChordTone(Sevenths(), start, pc)) << pc << " at " << start;
    }
}

// "Every Nth Event" 2 on five events adds the 7th on events 0, 2 and 4, with the events' own levels.
TEST_F(PianoPatternTest, EveryNthEventPlacesTheExtension)
{
    PhraseNoteList rhythm = Quarters(5);
    for (int i = 0; i < 5; ++i)
        rhythm.EventAt(i).level = static_cast<int8_t>(60 + i);
    auto phrase = Piano(rhythm);
    Set(*phrase, "mode", 1);
    Set(*phrase, "7th", 2);
    Set(*phrase, "9th", 0);
    Set(*phrase, "bass", 0);
    std::vector<std::pair<int32_t, int>> sevenths;
    for (const PhraseNoteEvent& note : Generate(*phrase, CMajorSong()).events)
        if (note.note_index == 3) sevenths.emplace_back(note.start, note.level);
    EXPECT_EQ(sevenths, (std::vector<std::pair<int32_t, int>>{{0, 60}, {512, 62}, {1024, 64}}));
}

// A pattern never set up (an odd value) plays both hands and is stored as 384.
TEST_F(PianoPatternTest, UnsetPatternBecomesBothHands)
{
    auto phrase = Piano();
    EXPECT_EQ(Generator(*phrase).GetParamValue(0), 1.0f);
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    EXPECT_EQ(Generator(*phrase).GetParamValue(0), 384.0f);
    EXPECT_FALSE(LeftHand(notes).empty());
    EXPECT_FALSE(RightHandTones(notes).empty());
}

TEST_F(PianoPatternTest, HandsSwitchOnAndOff)
{
    // Left hand only, tied to the roots: bass notes where the (removed) right-hand roots were.
    auto leftOnly = Piano(Quarters(6));
    Set(*leftOnly, "pianopattern", 128);
    Set(*leftOnly, "mode", 4); // "351"
    Set(*leftOnly, "bass", -1);
    const PhraseNoteList left = Render(*leftOnly, CMajorSong());
    ASSERT_EQ(left.CountEvents(), 2);
    EXPECT_EQ(Starts(left), (std::vector<int>{512, 1280}));
    for (const PhraseNoteEvent& note : left.events)
    {
        EXPECT_EQ(note.flags, 0x880u);
        EXPECT_EQ(note.oct, -2);
        EXPECT_EQ(note.level, 90);
        EXPECT_TRUE(IsChordTone(CMajorSong(), note.start, note.note_rendered));
    }
    // Right hand only: no bass whatever "bass" holds.
    auto rightOnly = Piano(Quarters(6));
    Set(*rightOnly, "pianopattern", 256);
    Set(*rightOnly, "bass", -11);
    EXPECT_TRUE(LeftHand(Generate(*rightOnly, CMajorSong())).empty());
}

// Tied bass: "With Root" under every chord of rhythmic chords; "With 5th" in position 2 follows the 5ths
// but sounds the chord's bass.
TEST_F(PianoPatternTest, TiedBassFollowsTheRightHand)
{
    auto chords = Piano(Quarters(4));
    Set(*chords, "mode", 0);
    Set(*chords, "bass", -1);
    EXPECT_EQ(Starts(Generate(*chords, CMajorSong())).size(), 4u * 8);
    std::vector<int> bassStarts;
    for (const PhraseNoteEvent* note : LeftHand(chords->definition.notes))
        bassStarts.push_back(note->start);
    EXPECT_EQ(bassStarts, (std::vector<int>{0, 256, 512, 768}));

    auto fifths = Piano(Quarters(8));
    Set(*fifths, "mode", 1); // "135"
    Set(*fifths, "position", 2);
    Set(*fifths, "bass", -3);
    const PhraseNoteList notes = Render(*fifths, AMinorSong());
    std::vector<int> starts;
    for (const PhraseNoteEvent* note : LeftHand(notes))
    {
        starts.push_back(note->start);
        EXPECT_EQ(PitchClass(note->note_rendered), ChordAt(AMinorSong(), note->start).pcs[0]);
        EXPECT_EQ(note->oct, -1);
    }
    EXPECT_EQ(starts, (std::vector<int>{0, 768, 1536}));
}

// Bar lengths follow the signature; signatures outside the table give 256-tick "bars".
TEST_F(PianoPatternTest, FigureBarsFollowTheSignature)
{
    struct Case
    {
        const char* label;
        RenderContext::TimeSignature signature;
        int32_t length;
        std::vector<int> starts;
        std::vector<int> lengths;
    };
    const Case cases[] = {
        {"4/4", {4, 4}, 4096, {0, 1024, 2048, 3072}, {1024, 1024, 1024, 1024}},
        {"3/4", {3, 4}, 2048, {0, 768, 1536}, {768, 768, 512}},
        {"6/8", {6, 8}, 1536, {0, 768}, {768, 768}},
        {"5/4", {5, 4}, 2560, {0, 1280}, {1280, 1280}},
        {"17/4", {17, 4}, 768, {0, 256, 512}, {256, 256, 256}},
        {"4/3", {4, 3}, 512, {0, 256}, {256, 256}},
        {"a bar and a half", {4, 4}, 1536, {0, 1024}, {1024, 512}},
    };
    for (const Case& c : cases)
    {
        auto phrase = Piano(RhythmOf({{0, 64}}, c.length));
        Set(*phrase, "pianopattern", 128);
        const PhraseNoteList notes = Render(*phrase, CMajorSong(), c.signature);
        EXPECT_EQ(Starts(notes), c.starts) << c.label;
        EXPECT_EQ(Lengths(notes), c.lengths) << c.label;
        for (const PhraseNoteEvent& note : notes.events)
        {
            EXPECT_EQ(note.oct, -2);
            EXPECT_EQ(note.level, 90);
            EXPECT_TRUE(IsChordTone(CMajorSong(), note.start, note.note_rendered)) << c.label;
        }
    }
}

TEST_F(PianoPatternTest, LoopingFiguresFillWholeQuarters)
{
    const auto run = [&](float bass, RenderContext::TimeSignature signature, int32_t length)
    {
        auto phrase = Piano(RhythmOf({{0, 64}}, length));
        Set(*phrase, "pianopattern", 128);
        Set(*phrase, "bass", bass);
        const PhraseNoteList notes = Generate(*phrase, CMajorSong(), signature);
        std::vector<std::pair<int, int>> out; // start, octave
        for (const PhraseNoteEvent& note : notes.events)
            out.emplace_back(note.start, note.oct);
        return out;
    };
    EXPECT_EQ(run(-13, {4, 4}, 1024),
              (std::vector<std::pair<int, int>>{{0, -2}, {256, -3}, {512, -2}, {768, -3}}));
    EXPECT_EQ(run(-13, {3, 4}, 768), (std::vector<std::pair<int, int>>{{0, -2}, {256, -3}, {512, -2}}));
    // 7/8: the last eighth of the bar is too short for a quarter.
    EXPECT_EQ(run(-13, {7, 8}, 896), (std::vector<std::pair<int, int>>{{0, -2}, {256, -3}, {512, -2}}));
    // Alberti in 8/4 plays its four notes twice.
    const auto alberti = run(-19, {8, 4}, 2048);
    ASSERT_EQ(alberti.size(), 8u);
    for (size_t i = 0; i < alberti.size(); ++i)
        EXPECT_EQ(alberti[i].first, static_cast<int>(i) * 256);
}

// Every figure in 4/4 and 3/4, over both songs: each bar line starts a note, no note is without length, and
// every note sounds a tone of the chord in force (bass, root, 3rd, 5th or the fifth above the bass).
TEST_F(PianoPatternTest, EveryFigureStartsOnTheBarLinesAndSoundsTheChord)
{
    for (int bass = -10; bass >= -27; --bass)
        for (const RenderContext::TimeSignature signature : {RenderContext::TimeSignature{4, 4}, {3, 4}})
            for (const Progression* song : Songs())
            {
                SCOPED_TRACE("figure " + std::to_string(bass) + " in " + std::to_string(signature.numerator) +
                             "/4, " + song->label);
                auto phrase = Piano(FixedRhythm());
                Set(*phrase, "pianopattern", 128);
                Set(*phrase, "bass", static_cast<float>(bass));
                Set(*phrase, "bassvelo", 100);
                const PhraseNoteList notes = Render(*phrase, *song, signature);
                ASSERT_FALSE(notes.events.IsEmpty());
                const int32_t bar = signature.numerator * 256;
                // A bar cut short at the phrase end may be left without notes.
                for (int32_t line = 0; line + bar <= kSongLength; line += bar)
                    EXPECT_FALSE(PitchesAt(notes, line).empty()) << "bar line " << line;
                for (const PhraseNoteEvent& note : notes.events)
                {
                    EXPECT_GT(note.length, 0);
                    EXPECT_TRUE(note.level == 100 || note.level == 75);
                    EXPECT_TRUE(IsChordTone(*song, note.start, note.note_rendered))
                        << note.note_rendered << " at " << note.start;
                }
            }
}

TEST_F(PianoPatternTest, DefaultsTable)
{
    // The generator draws nothing: its defaults over the A minor song, bar by bar.
    auto phrase = Piano();
    const PhraseNoteList notes = Render(*phrase, AMinorSong());
    std::vector<int> firstBar;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.start < kBar) firstBar.push_back(note.note_rendered);
    // The bass A2 under "1535" from A3, the missing 9th and 7th silent.
    EXPECT_EQ(firstBar, (std::vector<int>{45, 57, -1000, 64, 60, -1000, 64, 57, -1000, 64}));
}
} // namespace piano_chord_pattern_generator_test
