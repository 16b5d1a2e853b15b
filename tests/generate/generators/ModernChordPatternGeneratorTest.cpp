/*
 * Checks which events of a rhythm become chords or bass notes, how long each is held, and which
 * tones they sound. Modern builds a phrase from a rhythm and a list of settings and then fixes the
 * random state on parameter 0, so that a run can be repeated; tests that walk through many seeds
 * overwrite that state before generating. Placement and length tests call Generate and reduce the
 * result to start, length and kind, while those that judge sounding pitches call Render with a
 * song, since they read note_rendered.
 */
#include "../PitchGeneratorFixture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace modern_chord_pattern_generator_test
{

namespace
{
using namespace pitch_generator_test;

// The two values differ only in the bit 0x100. They are compared whole, not masked, so a note with
// one more flag set matches neither.
constexpr uint32_t kChordFlags = 0x901;
constexpr uint32_t kBassFlags = 0x801;

// One generated note without its pitch. The defaulted comparison lets whole vectors be compared in
// a single expectation, order included.
struct Played
{
    int32_t start;
    int32_t length;
    char kind; // 'c' chord tone, 'b' bass tone
    bool operator==(const Played&) const = default;
};

// GoogleTest finds this through the namespace of Played, so it has to stay beside the type.
// Without it a failed comparison would print raw bytes.
void PrintTo(const Played& p, std::ostream* out)
{
    *out << "{" << p.start << ", " << p.length << ", '" << p.kind << "'}";
}

// Only an exact match with kChordFlags counts as a chord tone. Everything else becomes 'b', so a
// chord tone with unexpected flags shows up as a wrong kind.
std::vector<Played> Summary(const PhraseNoteList& notes)
{
    std::vector<Played> out;
    for (const PhraseNoteEvent& note : notes.events)
        out.push_back({note.start, note.length, note.flags == kChordFlags ? 'c' : 'b'});
    return out;
}

class ModernChordTest : public PitchGeneratorFixture
{
protected:
    std::unique_ptr<PhraseInstance> Modern(const PhraseNoteList& rhythm,
                                           const std::vector<std::pair<const char*, float>>& settings = {})
    {
        auto phrase = Phrase("Modern Chord Pattern Generator", rhythm);
        for (const auto& [key, value] : settings)
            Generator(*phrase).SetParamValueByKey(key, value);
        // ParameterAt(0) carries the random state for the whole generator, whatever else that
        // parameter controls.
        Generator(*phrase).ParameterAt(0)->random_state = kSeedA;
        return phrase;
    }
};

// A bar of quarter-note chords, each with a sixteenth-note pickup before the next.
PhraseNoteList QuartersWithPickups()
{
    return RhythmOf({{0, 192}, {192, 64}, {256, 192}, {448, 64}, {512, 192}, {704, 64}, {768, 256}}, 1024);
}
} // namespace

// Defaults: triads held until a sixteenth before the next chord, the last one as long as its event, and
// sixteenth-note bass pickups on one tone for the whole run.
TEST_F(ModernChordTest, DefaultsMakeHeldChordsOverBassPickups)
{
    auto phrase = Modern(QuartersWithPickups());
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    std::vector<Played> expected;
    // Each of these chords is held for 256 - 64 = 192 ticks and the pickup fills the remaining 64.
    // The last chord has no successor and takes the 256 ticks of its event.
    for (const int32_t start : {0, 256, 512})
    {
        for (int i = 0; i < 3; ++i)
            expected.push_back({start, 192, 'c'});
        expected.push_back({start + 192, 64, 'b'});
    }
    for (int i = 0; i < 3; ++i)
        expected.push_back({768, 256, 'c'});
    EXPECT_EQ(Summary(notes), expected);
    std::set<int> bassTones;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.flags == kBassFlags)
        {
            // Collecting the indices in a set shows that the bass tone is drawn once for the run:
            // three pickups must leave a single entry.
            bassTones.insert(note.note_index);
            EXPECT_EQ(note.oct, -1);
        }
    EXPECT_EQ(bassTones.size(), 1u);
}

TEST_F(ModernChordTest, PlacementsAndLengths)
{
    struct Case
    {
        const char* label;
        PhraseNoteList rhythm;
        // The value of chordnote is a bit mask, so 1 selects a single tone and each chord appears
        // as one 'c' instead of three.
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Played> expected;
    };
    // With chordnotelen 0 a chord keeps its event's length, 64 and 512 ticks in the second row.
    // With chordnotelen 1 the chord at 0 lasts to the chord at 1024, though a bass note starts at
    // 512. With bassnotelen 2 the first bass note would get 100 - 0 - 64 = 36 ticks and is raised
    // to 64, while the second runs to the phrase end less a sixteenth, 1024 - 100 - 64 = 860. With
    // two bass octaves, the first note of each pair is extended to 512 ticks and the other keeps
    // its 32.
    const Case cases[] = {
        {"two long events open with a bass note",
         RhythmOf({{0, 256}, {256, 256}}, 1024),
         {{"chordnote", 1}},
         {{0, 64, 'b'}, {256, 256, 'c'}}},
        {"all and all play both on every event",
         RhythmOf({{0, 64}, {512, 512}}, 1024),
         {{"chordplacement", 2}, {"bassplacement", 2}, {"chordnote", 1}, {"chordnotelen", 0}},
         {{0, 64, 'c'}, {0, 64, 'b'}, {512, 512, 'c'}, {512, 64, 'b'}}},
        {"until next chord passes over a bass note",
         RhythmOf({{0, 256}, {512, 64}, {1024, 256}}, 2048),
         {{"chordnote", 1}, {"chordnotelen", 1}},
         {{0, 1024, 'c'}, {512, 64, 'b'}, {1024, 256, 'c'}}},
        {"until next bass less a sixteenth keeps at least a sixteenth",
         RhythmOf({{0, 32}, {100, 32}}, 1024),
         {{"bassnotelen", 2}},
         {{0, 64, 'b'}, {100, 860, 'b'}}},
        {"until next bass reaches the phrase end, several octaves extend only the first",
         RhythmOf({{0, 32}, {512, 32}}, 1024),
         {{"bassnotelen", 1}, {"bassoctave", 3}},
         {{0, 512, 'b'}, {0, 32, 'b'}, {512, 512, 'b'}, {512, 32, 'b'}}},
        {"no chord tones selected still ends the held chord",
         RhythmOf({{0, 256}, {256, 256}, {512, 256}}, 1024),
         {{"chordplacement", 2}, {"bassplacement", 0}, {"chordnote", 1}, {"chordnotelen", 1}},
         {{0, 256, 'c'}, {256, 256, 'c'}, {512, 256, 'c'}}},
    };
    for (const Case& c : cases)
    {
        auto phrase = Modern(c.rhythm, c.settings);
        EXPECT_EQ(Summary(Generate(*phrase, CMajorSong())), c.expected) << c.label;
    }
}

// "One Chord Note At A Time" with the 3rd and the 9th an octave down: exactly one of the two per chord.
TEST_F(ModernChordTest, OneChordNoteAtATime)
{
    // Gathers the tones over all seeds. Both must turn up in the end, otherwise a generator that
    // picked the same one every time would pass.
    std::set<std::pair<int, int>> seen;
    for (uint64_t seed = 0; seed < 20; ++seed)
    {
        auto phrase =
            Modern(FixedRhythm(), {{"chordpolyphony", 1}, {"chordnote", 2 + 512}, {"bassplacement", 0}});
        Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
        const PhraseNoteList notes = Generate(*phrase, CMajorSong());
        std::set<int32_t> starts;
        for (const PhraseNoteEvent& note : notes.events)
        {
            // Inserting a start a second time fails, which is how two chord notes sounding
            // together are noticed. The bass is switched off so that it cannot share a start with
            // a chord.
            EXPECT_TRUE(starts.insert(note.start).second) << "two notes at " << note.start;
            const std::pair<int, int> tone{note.note_index, note.oct};
            // Bit 1 of the mask is index 1 in octave 0, and bit 9, the 512, is index 4 in octave
            // -1.
            EXPECT_TRUE(tone == std::make_pair(1, 0) || tone == std::make_pair(4, -1));
            seen.insert(tone);
        }
    }
    EXPECT_EQ(seen.size(), 2u);
}

// Over both songs and many seeds the chords sound the triad in force and the bass one of its tones below.
TEST_F(ModernChordTest, ChordsAndBassFollowTheSongs)
{
    for (const Progression* song : Songs())
        for (uint64_t seed = 0; seed < 20; ++seed)
        {
            auto phrase = Modern(FixedRhythm());
            Generator(*phrase).ParameterAt(0)->random_state = SeedNumber(seed);
            const PhraseNoteList notes = Render(*phrase, *song);
            for (const PhraseNoteEvent& note : notes.events)
            {
                const std::vector<int>& pcs = ChordAt(*song, note.start).pcs;
                // Takes the first three entries of the chord as its triad, so each chord of the
                // songs needs at least three.
                const std::vector<int> triad(pcs.begin(), pcs.begin() + 3);
                EXPECT_TRUE(Contains(triad, note.note_rendered))
                    << song->label << " seed " << seed << ": " << note.note_rendered << " at " << note.start;
                // A bass tone sounds an octave below the same tone of the bar's chords.
                if (note.flags != kBassFlags) continue;
                // Integer division by kBar gives the bar number. Where the bar has no chord note
                // with the bass note's index, the inner loop finds nothing and the interval goes
                // unchecked.
                for (const PhraseNoteEvent& chordNote : notes.events)
                    if (chordNote.flags == kChordFlags && chordNote.start / kBar == note.start / kBar &&
                        chordNote.note_index == note.note_index)
                    {
                        EXPECT_EQ(chordNote.note_rendered - note.note_rendered, 12) << note.start;
                    }
            }
        }
}

TEST_F(ModernChordTest, NoRhythmLeavesAnEmptyList)
{
    auto phrase = Modern(RhythmOf({}, 2048));
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    EXPECT_EQ(notes.CountEvents(), 0);
    // The length still comes from the rhythm, even with no events to fill it.
    EXPECT_EQ(notes.length, 2048);
}

// Pins the exact result for one seed. Adding, dropping or reordering a random draw in the
// generator changes this table even if the music still follows the rules.
TEST_F(ModernChordTest, SeedTable)
{
    auto phrase = Modern(FixedRhythm(), {{"chordpolyphony", 1}, {"chordnote", 31}});
    // One of root to 9th per chord (missing 7ths and 9ths silent), the bass on the root drawn once.
    EXPECT_EQ(Pitches(Render(*phrase, CMajorSong())),
              (std::vector<int>{48, 67,    -1000, 64, -1000, 48, 69, -1000, 69, -1000, 76, 57,
                                65, -1000, 69,    72, 72,    53, 77, -1000, 77, 74,    74, 55}));
}
} // namespace modern_chord_pattern_generator_test
