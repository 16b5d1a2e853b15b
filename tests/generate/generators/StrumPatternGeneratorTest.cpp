#include "../PitchGeneratorFixture.h"

#include "generate/generators/StrumPatternGenerator.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace strum_pattern_generator_test
{

namespace
{
using namespace pitch_generator_test;
namespace S = strum_step;

constexpr uint32_t kStringFlags = 0xA01;
constexpr uint32_t kKeySwitchFlags = 0x8C800;

// A string word from six actions (lowest string first) and optional per-string randomisation codes.
uint32_t Word(const std::array<uint32_t, 6>& actions, const std::array<uint32_t, 6>& random = {})
{
    uint32_t word = 0;
    for (int s = 0; s < 6; ++s)
        word |= (actions[static_cast<size_t>(s)] | (random[static_cast<size_t>(s)] << 3)) << (5 * s);
    return word;
}

MIDICCPoint Step(uint32_t word, uint8_t flags = 1, uint8_t delay = 3)
{
    MIDICCPoint step;
    step.tick = static_cast<int32_t>(word);
    step.value = delay;
    step.shape = flags;
    step.flags = delay;
    return step;
}

constexpr std::array<uint32_t, 6> kAllNormal = {3, 3, 3, 3, 3, 3};

std::vector<const PhraseNoteEvent*> StringNotes(const PhraseNoteList& notes)
{
    std::vector<const PhraseNoteEvent*> out;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.flags == kStringFlags) out.push_back(&note);
    return out;
}

std::vector<int> KeySwitches(const PhraseNoteList& notes)
{
    std::vector<int> keys;
    for (const PhraseNoteEvent& note : notes.events)
        if (note.flags == kKeySwitchFlags) keys.push_back(note.note_index);
    return keys;
}

class StrumTest : public PitchGeneratorFixture
{
protected:
    std::unique_ptr<PhraseInstance> Strum(const PhraseNoteList& rhythm,
                                          const std::vector<MIDICCPoint>& steps = {})
    {
        auto phrase = Phrase("Strum Pattern Generator", rhythm);
        PhraseController& generator = Generator(*phrase);
        for (const MIDICCPoint& step : steps)
            generator.ParameterAt(0)->curve.AppendPoint(step);
        generator.ParameterAt(0)->random_state = kSeedA;
        generator.ParameterAt(1)->random_state = kSeedB;
        return phrase;
    }
    static std::vector<int32_t> Words(PhraseInstance& phrase)
    {
        std::vector<int32_t> words;
        for (const MIDICCPoint& step : Generator(phrase).ParameterAt(0)->curve.Points())
            words.push_back(step.tick);
        return words;
    }
};

PhraseNoteList Beats(int count, int32_t each = 256)
{
    std::vector<std::pair<int32_t, int32_t>> hits;
    for (int i = 0; i < count; ++i)
        hits.emplace_back(i * each, each);
    return RhythmOf(hits, std::max(1024, count * each));
}
} // namespace

// A missing pattern is made at random and kept: the next run replays it.
TEST_F(StrumTest, MissingStepsAreMadeAndKept)
{
    auto phrase = Strum(Beats(8));
    const PhraseNoteList first = Generate(*phrase, CMajorSong());
    const std::vector<int32_t> words = Words(*phrase);
    EXPECT_EQ(words.size(), 8u);
    EXPECT_EQ(Generator(*phrase).GetParamValue(5), 8.0f);
    const PhraseNoteList second = Generate(*phrase, CMajorSong());
    EXPECT_EQ(Words(*phrase), words);
    EXPECT_EQ(Starts(second), Starts(first));
    EXPECT_EQ(EventField(second, &PhraseNoteEvent::note_index),
              EventField(first, &PhraseNoteEvent::note_index));

    // Every made step is one of the grammar's strums.
    const std::set<int32_t> kinds = {0x63,      0xC63,     0x18C63,   0x6318C60,
                                     0x6318C00, 0x6318C63, 0x6018C60, 0x6018000};
    for (const int32_t word : words)
        EXPECT_EQ(kinds.count(word), 1u) << std::hex << word;
}

TEST_F(StrumTest, PatternGrowsToTheRhythmButNeverShrinks)
{
    const std::vector<MIDICCPoint> four(4, Step(Word(kAllNormal)));
    auto growing = Strum(Beats(6), four);
    Generate(*growing, CMajorSong());
    const std::vector<int32_t> words = Words(*growing);
    ASSERT_EQ(words.size(), 6u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(words[static_cast<size_t>(i)], static_cast<int32_t>(Word(kAllNormal)));

    auto longer = Strum(Beats(4), std::vector<MIDICCPoint>(8, Step(Word(kAllNormal))));
    Generate(*longer, CMajorSong());
    EXPECT_EQ(Words(*longer).size(), 8u);
}

// A down strum sweeps from the lowest string up, an up strum from the highest, one delay apart.
TEST_F(StrumTest, SweepDirectionAndDelay)
{
    for (const uint8_t direction : {uint8_t{1}, uint8_t{2}})
    {
        auto phrase = Strum(Beats(1), {Step(Word(kAllNormal), direction, 3)});
        const PhraseNoteList notes = Generate(*phrase, CMajorSong());
        std::vector<std::pair<int, int>> onsets; // start, note index
        for (const PhraseNoteEvent* note : StringNotes(notes))
            onsets.emplace_back(note->start, note->note_index);
        const std::vector<std::pair<int, int>> down = {{0, -6}, {3, -5},  {6, -4},
                                                       {9, -3}, {12, -2}, {15, -1}};
        const std::vector<std::pair<int, int>> up = {{0, -1}, {3, -2}, {6, -3}, {9, -4}, {12, -5}, {15, -6}};
        EXPECT_EQ(onsets, direction == 2 ? up : down);
    }
}

// Strings ring until struck again or muted; a mute ends the note where the sweep reaches that string.
TEST_F(StrumTest, StringsRingUntilStruckOrMuted)
{
    const std::array<uint32_t, 6> lowOnly = {3, 0, 0, 0, 0, 0};
    const std::array<uint32_t, 6> muteSecond = {0, 1, 0, 0, 0, 0};
    auto phrase = Strum(RhythmOf({{0, 256}, {256, 256}, {512, 256}}, 1024),
                        {Step(Word({3, 3, 0, 0, 0, 0})), Step(Word(lowOnly)), Step(Word(muteSecond))});
    const std::vector<const PhraseNoteEvent*> notes = StringNotes(Generate(*phrase, CMajorSong()));
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0]->note_index, -6);
    EXPECT_EQ(notes[0]->length, 256); // struck again at 256
    EXPECT_EQ(notes[1]->note_index, -5);
    EXPECT_EQ(notes[1]->length, 509); // 3 ticks in, muted at 512 by the sweep's first string
    EXPECT_EQ(notes[2]->start, 256);
    EXPECT_EQ(notes[2]->length, 512); // rings to the end of the last event
}

TEST_F(StrumTest, VelocityRandomisation)
{
    // The strum's own randomisation (code 3, +-50 %) gives all its strings one velocity in the band.
    const uint8_t wide = 1 | (3 << S::kRandomShift);
    auto strum = Strum(Beats(8), std::vector<MIDICCPoint>(8, Step(Word(kAllNormal), wide)));
    std::set<int> velocities;
    for (const PhraseNoteEvent* note : StringNotes(Generate(*strum, CMajorSong())))
    {
        EXPECT_GE(note->level, 50);
        EXPECT_LE(note->level, 127);
        velocities.insert(note->level);
    }
    EXPECT_LE(velocities.size(), 8u);
    EXPECT_GT(velocities.size(), 1u);

    // String randomisation draws per string (code 1, +-20 %).
    auto strings = Strum(Beats(1), {Step(Word(kAllNormal, {1, 1, 1, 1, 1, 1}))});
    std::set<int> perString;
    for (const PhraseNoteEvent* note : StringNotes(Generate(*strings, CMajorSong())))
    {
        EXPECT_GE(note->level, 80);
        EXPECT_LE(note->level, 120);
        perString.insert(note->level);
    }
    EXPECT_GT(perString.size(), 1u);
}

TEST_F(StrumTest, MutesAndKeySwitches)
{
    // Auto-mute at two 32nds: the short events are muted strums with the mute key switch.
    auto automute = Strum(RhythmOf({{0, 256}, {256, 32}, {512, 256}}, 1024),
                          std::vector<MIDICCPoint>(3, Step(Word(kAllNormal))));
    Generator(*automute).SetParamValueByKey("useautomute", 1);
    const PhraseNoteList muted = Generate(*automute, CMajorSong());
    EXPECT_EQ(KeySwitches(muted), (std::vector<int>{26}));

    // Soft strums as mutes: no key switch, every string of the muted strum at the soft velocity.
    auto soft = Strum(RhythmOf({{0, 32}}, 1024), {Step(Word(kAllNormal), 1 | S::kMuted)});
    Generator(*soft).SetParamValueByKey("usesoftstrumasmute", 1);
    const PhraseNoteList softNotes = Generate(*soft, CMajorSong());
    EXPECT_TRUE(KeySwitches(softNotes).empty());
    for (const PhraseNoteEvent* note : StringNotes(softNotes))
        EXPECT_EQ(note->level, 80);

    // Non-mute key switches: on the first unmuted strum and on every unmuted strum after a muted one.
    auto nonMuted = Strum(Beats(5), {Step(Word(kAllNormal)), Step(Word(kAllNormal)),
                                     Step(Word(kAllNormal), 1 | S::kMuted), Step(Word(kAllNormal)),
                                     Step(Word(kAllNormal))});
    Generator(*nonMuted).SetParamValueByKey("usenonmutedks", 1);
    const PhraseNoteList keyed = Generate(*nonMuted, CMajorSong());
    EXPECT_EQ(KeySwitches(keyed), (std::vector<int>{27, 26, 27}));
    for (const PhraseNoteEvent& note : keyed.events)
        if (note.flags == kKeySwitchFlags)
        {
            EXPECT_EQ(note.length, 64);
        }
    const PhraseNoteList rendered = Render(*nonMuted, CMajorSong());
    for (const PhraseNoteEvent& note : rendered.events)
        if (note.flags == kKeySwitchFlags)
        {
            EXPECT_TRUE(note.note_rendered == 26 || note.note_rendered == 27);
        }
}

// Random patterns over both songs: one note per struck string, none for ringing or muted ones, onsets one
// delay apart in sweep order, velocities inside the band of the step, and every pitch a tone of the chord.
TEST_F(StrumTest, RandomPatternsKeepEveryStringRule)
{
    for (const Progression* song : Songs())
        for (uint64_t seed = 0; seed < 12; ++seed)
        {
            SCOPED_TRACE(std::string(song->label) + " seed " + std::to_string(seed));
            RandomState draw = SeedNumber(seed);
            const auto pick = [&](int n)
            { return static_cast<uint32_t>(RandomDouble(&draw) * (n - 0.001f)); };
            const PhraseNoteList rhythm = FixedRhythm();
            std::vector<MIDICCPoint> steps;
            std::vector<std::array<uint32_t, 6>> actions;
            for (int i = 0; i < rhythm.CountEvents(); ++i)
            {
                std::array<uint32_t, 6> a{};
                std::array<uint32_t, 6> r{};
                for (int s = 0; s < 6; ++s)
                {
                    a[static_cast<size_t>(s)] = pick(5);
                    r[static_cast<size_t>(s)] = pick(4);
                }
                a[0] = 3; // never an empty first step, which would be made anew
                actions.push_back(a);
                steps.push_back(Step(Word(a, r),
                                     static_cast<uint8_t>(1 + pick(3) + (pick(4) << S::kRandomShift)),
                                     // Short enough for a sweep to end before the next sixteenth.
                                     static_cast<uint8_t>(pick(11))));
            }
            auto phrase = Strum(rhythm, steps);
            const PhraseNoteList notes = Render(*phrase, *song);
            for (int i = 0; i < rhythm.CountEvents(); ++i)
            {
                const PhraseNoteEvent& hit = rhythm.EventAt(i);
                const MIDICCPoint& step = steps[static_cast<size_t>(i)];
                const bool down = (step.shape & 3) == 2;
                constexpr float kWidth[4] = {0.0f, 0.2f, 0.3f, 0.5f};
                const float strumWidth = kWidth[(step.shape >> S::kRandomShift) & 3];
                std::vector<int> struck; // strings in sweep order
                for (int j = 0; j < 6; ++j)
                {
                    const int s = down ? 5 - j : j;
                    if (actions[static_cast<size_t>(i)][static_cast<size_t>(s)] >= 2) struck.push_back(s);
                }
                std::vector<const PhraseNoteEvent*> mine;
                for (const PhraseNoteEvent& note : notes.events)
                    if (note.flags == kStringFlags && note.start >= hit.start &&
                        note.start < hit.start + 6 * step.flags + 1 &&
                        (i + 1 == rhythm.CountEvents() || note.start < rhythm.EventAt(i + 1).start))
                        mine.push_back(&note);
                std::sort(mine.begin(), mine.end(),
                          [](const auto* a, const auto* b) { return a->start < b->start; });
                ASSERT_EQ(mine.size(), struck.size()) << "event " << i;
                for (size_t k = 0; k < mine.size(); ++k)
                {
                    EXPECT_EQ(mine[k]->start, hit.start + static_cast<int>(k) * step.flags) << "event " << i;
                    if (step.flags > 0)
                    {
                        EXPECT_EQ(mine[k]->note_index, struck[k] - 6) << "event " << i;
                    }
                    // The band of the action's velocity under the strum's and the string's randomisation.
                    const uint32_t cell = static_cast<uint32_t>(step.tick) >> (5 * struck[k]);
                    const float base = std::array{0.0f, 0.0f, 80.0f, 100.0f, 120.0f}[cell & 7];
                    const float stringWidth = kWidth[(cell >> 3) & 3];
                    const float low = std::max(10.0f, base * (1 - strumWidth) * (1 - stringWidth) - 1.0f);
                    const float high = std::min(127.0f, base * (1 + strumWidth) * (1 + stringWidth));
                    EXPECT_GE(mine[k]->level, std::floor(low)) << "event " << i;
                    EXPECT_LE(mine[k]->level, high) << "event " << i;
                    EXPECT_TRUE(IsChordTone(*song, mine[k]->start, mine[k]->note_rendered));
                }
            }
        }
}

TEST_F(StrumTest, NoRhythm)
{
    auto phrase = Strum(RhythmOf({}, 1024), {Step(0)});
    const PhraseNoteList notes = Generate(*phrase, CMajorSong());
    EXPECT_EQ(notes.CountEvents(), 0);
    EXPECT_EQ(Generator(*phrase).GetParamValue(5), 0.0f);
    EXPECT_TRUE(Generator(*phrase).ParameterAt(0)->curve.IsEmpty());
}

// Strings set in the exclusion word (the panel's silent strings) are never struck by made steps.
TEST_F(StrumTest, ExcludedStringsStaySilent)
{
    auto phrase = Strum(Beats(16));
    Generator(*phrase).ParameterAt(0)->int_value = 31 | (31 << 25); // lowest and highest strings
    for (const int32_t word : (Generate(*phrase, CMajorSong()), Words(*phrase)))
    {
        EXPECT_EQ(word & 31, 0);
        EXPECT_EQ((word >> 25) & 31, 0);
    }
}

TEST_F(StrumTest, SeedTable)
{
    auto phrase = Strum(Beats(4));
    const PhraseNoteList notes = Render(*phrase, AMinorSong());
    std::vector<std::vector<int>> table;
    for (const PhraseNoteEvent* note : StringNotes(notes))
        table.push_back({note->start, note->note_rendered, note->length, note->level});
    // start, pitch, length, velocity of each string note
    EXPECT_EQ(table, (std::vector<std::vector<int>>{{0, 57, 256, 100},
                                                    {3, 60, 256, 100},
                                                    {256, 57, 768, 100},
                                                    {259, 60, 765, 100},
                                                    {262, 64, 515, 100},
                                                    {265, 69, 247, 100},
                                                    {268, 72, 503, 100},
                                                    {271, 76, 244, 100},
                                                    {512, 69, 262, 100},
                                                    {515, 76, 253, 100},
                                                    {768, 76, 256, 100},
                                                    {771, 72, 253, 100},
                                                    {774, 69, 250, 100},
                                                    {777, 64, 247, 100}}));
}
} // namespace strum_pattern_generator_test
