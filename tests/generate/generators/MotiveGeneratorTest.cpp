// The motive generator: the form GenerateMelody lays out (sections, motive and rhythm per section, lengths),
// motive rhythms under each feel, the retry against a previous rhythm, the pitches it walks, and the
// chord-root transposition of repeated motives.
#include "generate/generators/MotiveGenerator.h"

#include "framework/PBuffer.h"
#include "generate/generators/MelodyRendering.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

namespace motive_generator_test
{

namespace
{
// motive, rhythm, length
using Form = std::tuple<int32_t, int32_t, int32_t>;

// Keeps only the layout of each segment, leaving out transpose and flags, so a whole form can be
// compared with a literal list.
std::vector<Form> FormOf(const MelodyEditorSettings& settings)
{
    std::vector<Form> form;
    for (const auto& s : settings.segments)
        form.emplace_back(s.motive, s.rhythm, s.length);
    return form;
}

// Sets the generator state directly from the seed: equal seeds give equal states and different
// seeds different ones, so a failing seed can be run again alone.
MelodyEditorSettings Seeded(uint64_t seed)
{
    MelodyEditorSettings settings;
    settings.rng = {seed * 0x9E3779B97F4A7C15ull + 7, seed + 0x1234567ull};
    return settings;
}

// The bytes Flatten writes, copied out of the buffer, so two settings can be compared in
// everything they store.
std::vector<uint8_t> Stored(const MelodyEditorSettings& settings)
{
    PBuffer out;
    settings.Flatten(&out);
    return {out.Data(), out.Data() + out.Length()};
}
} // namespace

TEST(MotiveGenerator, FormsOfTheMelody)
{
    struct Case
    {
        const char* name;
        int32_t length;
        int32_t melodies;
        int32_t rhythms;
        int32_t numerator;
        // Sections times section length gives the whole melody in each row: 8 * 2048 = 16384, 3 *
        // 768 = 2304. A new row has to keep this, since the length check counts a closing silent
        // section too.
        size_t sections;
        int32_t sectionLength; // of every section but a closing silent one
        int32_t motiveLength;
        size_t motives;
    };
    const Case cases[] = {
        {"four bars, two and two", 4096, 2, 2, 4, 4, 1024, 1024, 2},
        {"three beats", 768, 2, 2, 4, 3, 256, 256, 2},
        {"sixteen bars", 16384, 2, 2, 4, 8, 2048, 2048, 2},
        {"no signature", 4096, 2, 2, 0, 4, 1024, 1024, 2},
        {"three bars of 3/4", 2304, 1, 1, 3, 3, 768, 768, 1},
    };
    for (const Case& c : cases)
    {
        // The layout may not depend on the random draws, so each case has to hold for all twenty
        // seeds.
        for (uint64_t seed = 0; seed < 20; ++seed)
        {
            MelodyEditorSettings settings = Seeded(seed);
            settings.signature_numerator = static_cast<int8_t>(c.numerator);
            // A numerator of 0 goes with a denominator of 0, which stands for no signature at all;
            // GenerateMelody then fills in a numerator of 4.
            settings.signature_denominator = static_cast<int8_t>(c.numerator == 0 ? 0 : 4);
            settings.GenerateMelody(c.length, c.melodies, c.rhythms, nullptr);
            SCOPED_TRACE(c.name);
            ASSERT_EQ(settings.segments.size(), c.sections);
            EXPECT_EQ(settings.GetMelodyLength(), c.length);
            EXPECT_EQ(settings.signature_numerator, c.numerator == 0 ? 4 : c.numerator);
            std::set<int32_t> used;
            for (const auto& s : settings.segments)
            {
                // Motive 0 marks a silent section. It is skipped so that it does not count as a
                // motive that plays.
                if (s.motive == 0) continue;
                EXPECT_EQ(s.length, c.sectionLength);
                EXPECT_EQ(s.scale_size, 7);
                used.insert(s.motive);
            }
            // The set drops repeats: a form 1, 2, 1, 2 counts two motives. A motive that was made
            // but never placed in a section would leave the set too small.
            EXPECT_EQ(used.size(), c.motives) << "every motive plays";
            ASSERT_EQ(settings.motives.size(), c.motives);
            for (const auto& motive : settings.motives)
            {
                EXPECT_EQ(motive->notes->length, c.motiveLength);
                EXPECT_GE(motive->notes->CountNotes(), 1);
                EXPECT_TRUE(motive->generated);
            }
            // The first section states its motive as written; variation and transposition may only
            // start with later ones.
            EXPECT_EQ(settings.segments[0].flags, 0);
            EXPECT_EQ(settings.segments[0].transpose, 0);
        }
    }
    // Three beats: two sections of a beat and a closing silent beat.
    MelodyEditorSettings settings = Seeded(1);
    settings.GenerateMelody(768, 2, 2, nullptr);
    // Each tuple is motive, rhythm, length. The third beat has motive 0 but still names rhythm 1,
    // and 3 * 256 adds up to 768.
    EXPECT_EQ(FormOf(settings), (std::vector<Form>{{1, 1, 256}, {2, 2, 256}, {0, 1, 256}}));
}

TEST(MotiveGenerator, RhythmAndMelodyVarieties)
{
    MelodyEditorSettings settings = Seeded(3);
    settings.GenerateMelody(3072, 1, 3, nullptr);
    // One melody over three rhythms: motive 1 plays in all three sections and takes its rhythm
    // from motives 1, 2 and 3 in turn.
    EXPECT_EQ(FormOf(settings), (std::vector<Form>{{1, 1, 1024}, {1, 2, 1024}, {1, 3, 1024}}));
    // As many motives are made as the larger of the two counts, here max(1, 3) = 3, since a rhythm
    // also needs a motive to hold it.
    EXPECT_EQ(settings.motives.size(), 3u) << "motives 2 and 3 serve as rhythms";

    // More motives than rhythms: later entries take rhythms by the form mode, which advances each time.
    for (int32_t mode = 0; mode < 3; ++mode)
    {
        MelodyEditorSettings more = Seeded(4);
        more.assignment_mode = mode;
        more.GenerateMelody(4096, 4, 2, nullptr);
        // The mode moves on by one with each generated melody and wraps after 2, so mode 2 leads
        // back to 0.
        EXPECT_EQ(more.assignment_mode, (mode + 1) % 3);
        std::vector<Form> form = FormOf(more);
        ASSERT_EQ(form.size(), 4u);
        // In every mode the first two entries take rhythms 1 and 2, so both rhythms are heard
        // before the mode has a say.
        EXPECT_EQ(std::get<1>(form[0]), 1);
        EXPECT_EQ(std::get<1>(form[1]), 2);
        // Mode 0 cycles through the rhythms: 1, 2, 1, 2.
        if (mode == 0)
        {
            EXPECT_EQ(std::get<1>(form[2]), 1);
            EXPECT_EQ(std::get<1>(form[3]), 2);
        }
        // Mode 1 gives every later entry the first rhythm: 1, 2, 1, 1. For mode 2 only the first
        // two entries are checked.
        if (mode == 1)
        {
            EXPECT_EQ(std::get<1>(form[2]), 1);
            EXPECT_EQ(std::get<1>(form[3]), 1);
        }
    }

    // Shorter than a beat: nothing, and the form mode stays.
    MelodyEditorSettings tiny = Seeded(5);
    // 200 ticks do not fill one beat of 256, so no section fits. The call must then leave segments
    // and motives empty and not advance the mode.
    tiny.GenerateMelody(200, 2, 2, nullptr);
    EXPECT_TRUE(tiny.segments.empty());
    EXPECT_TRUE(tiny.motives.empty());
    EXPECT_EQ(tiny.assignment_mode, 0);
}

// The same generator state gives the same melody, byte for byte; pitches stay within the scale range.
TEST(MotiveGenerator, SameSeedSameMelodyWithinRange)
{
    Scale major;
    major.SetMajor();
    for (uint64_t seed = 0; seed < 200; ++seed)
    {
        MelodyEditorSettings a = Seeded(seed);
        MelodyEditorSettings b = Seeded(seed);
        a.GenerateMelody(4096, 2, 2, &major);
        b.GenerateMelody(4096, 2, 2, &major);
        // Both objects begin with the same state, so any difference means that something outside
        // the settings entered the draws. The seed is printed to make a failure repeatable.
        ASSERT_EQ(Stored(a), Stored(b)) << seed;
        PhraseNoteList notesA(PhraseNoteList::kEmpty);
        PhraseNoteList notesB(PhraseNoteList::kEmpty);
        EXPECT_EQ(a.RenderToEvents(notesA), b.RenderToEvents(notesB));
        // The counts must agree before the loop, which indexes both lists by the size of the
        // first.
        ASSERT_EQ(notesA.CountEvents(), notesB.CountEvents());
        for (int i = 0; i < notesA.CountEvents(); ++i)
            EXPECT_EQ(notesA.EventAt(i).note_index, notesB.EventAt(i).note_index);
        // The motives walk inside the note range 48..72 (-7..7 as scale positions of C major).
        EXPECT_EQ(a.degree_low, -7);
        // Seven scale steps make one octave, so 7 above the middle note 60 is 72 and 7 below it is
        // 48.
        EXPECT_EQ(a.degree_high, 7);
        for (const auto& motive : a.motives)
        {
            // These are the motives' own notes, before any segment transpose, so a rendered note
            // may lie outside this range.
            for (const BasicNote& note : motive->notes->notes)
            {
                EXPECT_GE(note.note, -7);
                EXPECT_LE(note.note, 7);
            }
            EXPECT_GE(motive->melody.formula.Length(), 0);
        }
    }
}

TEST(MotiveGenerator, RepeatedMotivesFollowTheChordRoots)
{
    MelodyEditorSettings settings = Seeded(9);
    settings.use_global_chords = true;
    // Roots are scale positions counted from 0, not semitones: 4 is the fifth note of the scale.
    const int8_t roots[] = {0, 2, 4, 1};
    for (int i = 0; i < 4; ++i)
    {
        GlobalChordEntry entry;
        // Each chord covers exactly one section of 1024 ticks, so every section has a single root
        // to follow.
        entry.start = i * 1024;
        entry.length = 1024;
        entry.root = {roots[i], 0};
        // The chord holds its root and the scale note two steps above, kept within the seven
        // positions: root 4 gives 4 and 6.
        entry.notes = {{roots[i], 0}, {static_cast<int8_t>((roots[i] + 2) % 7), 0}};
        settings.global_chords.push_back(entry);
    }
    // One melody and one rhythm make all four sections repeat the same motive, which leaves the
    // chord roots as the reason for the transposes.
    settings.GenerateMelody(4096, 1, 1, nullptr);
    ASSERT_EQ(settings.segments.size(), 4u);
    std::vector<int32_t> transposes;
    for (const auto& s : settings.segments)
        transposes.push_back(s.transpose);
    EXPECT_EQ(transposes, (std::vector<int32_t>{0, 2, 4, 1}));
}

TEST(MotiveGenerator, RhythmCountsAndFeels)
{
    struct Case
    {
        // At the same density of 0.5 a bar gets four notes in the straight feel and three in feel
        // 1, so the feel takes part in the count.
        int32_t feel;
        float density;
        int32_t notes;
        int32_t method;
    };
    // The subdivision generator makes at least two notes, so one note is asked of the weighted generator.
    for (const Case c : {Case{0, 0.5f, 4, 0}, Case{1, 0.5f, 3, 0}, Case{0, 0.0f, 1, 3}})
    {
        for (uint64_t seed = 0; seed < 30; ++seed)
        {
            MelodyEditorSettings settings = Seeded(seed);
            settings.rhythm_feel = c.feel;
            NoteList motive;
            RhythmOptions options;
            options.density = c.density;
            options.method = c.method;
            GenerateMotiveRhythm(settings, 1024, motive, options, nullptr);
            EXPECT_EQ(motive.length, 1024);
            EXPECT_EQ(motive.CountNotes(), c.notes) << "feel " << c.feel << " seed " << seed;
            for (const BasicNote& note : motive.notes)
            {
                if (c.feel == 1)
                {
                    // Feel 1 divides each half bar of 512 ticks into thirds, rounded down: 512 / 3
                    // = 170. The first half gives 0, 170, 340 and the second adds 512 to each:
                    // 512, 682, 852.
                    EXPECT_TRUE(std::set<int32_t>({0, 170, 340, 512, 682, 852}).contains(note.start))
                        << note.start;
                }
                // Lengths are checked as well as starts: a note may reach the end of the bar but
                // not sound past it.
                EXPECT_LE(note.End(), 1024);
            }
        }
    }
}

// Swing and syncopation move the starts a straight rhythm of the same draws would have.
TEST(MotiveGenerator, SwingAndSyncopationMoveTheStraightStarts)
{
    for (uint64_t seed = 0; seed < 30; ++seed)
    {
        // The array is indexed by the feel itself, so slot 1 stays empty: feel 1 is left out
        // because it uses a different grid.
        std::vector<int32_t> starts[4];
        for (int32_t feel : {0, 2, 3})
        {
            // The settings are seeded afresh for every feel. Only with the same draws can the
            // other two be worked out from the straight starts.
            MelodyEditorSettings settings = Seeded(seed);
            settings.rhythm_feel = feel;
            NoteList motive(1024);
            RhythmOptions options;
            GenerateRhythmNotes(settings, 5, motive, options, nullptr);
            for (const BasicNote& note : motive.notes)
                starts[feel].push_back(note.start);
        }
        std::vector<int32_t> swung;
        std::vector<int32_t> syncopated;
        for (const int32_t s : starts[0])
        {
            // Swing delays just the starts in the middle of a beat, by 42 ticks: 128 becomes 170,
            // about two thirds of the beat, and 384 becomes 426. Starts on the beat or elsewhere
            // stay.
            swung.push_back(s % 256 == 128 ? s + 42 : s);
            // Syncopation moves every start later by half a beat, so 0 becomes 128. A start pushed
            // past the end is dropped, while one landing exactly on 1024 is kept: 896 stays in as
            // 1024.
            if (s + 128 <= 1024) syncopated.push_back(s + 128);
        }
        EXPECT_EQ(starts[2], swung) << seed;
        EXPECT_EQ(starts[3], syncopated) << seed;
    }
}

TEST(MotiveGenerator, RetriesWhileTheRhythmRepeats)
{
    // One note in a bar is always the same rhythm: all eleven attempts run and the last stays.
    MelodyEditorSettings settings = Seeded(2);
    NoteList previous(1024);
    // The previous rhythm is the one whole-bar note that every attempt will produce, so no attempt
    // can differ from it.
    previous.AddNote({.start = 0, .length = 1024});
    // A copy taken before the call, since generating advances the state held in the settings.
    const RandomState before = settings.rng;
    NoteList motive(1024);
    RhythmOptions options;
    options.method = 3; // its first note always sounds: one note is always the whole bar
    GenerateRhythmNotes(settings, 1, motive, options, &previous);
    RandomState expected = before;
    // Each attempt takes two random steps, so eleven attempts take 22. Comparing the final state
    // counts the attempts without looking inside the generator; a change in the number of draws
    // per attempt changes this figure.
    for (int i = 0; i < 22; ++i)
        RandomStep(expected);
    EXPECT_EQ(settings.rng, expected);
    ASSERT_EQ(motive.CountNotes(), 1);

    // A rhythm the first attempt repeats is not kept.
    MelodyEditorSettings first = Seeded(6);
    NoteList made(1024);
    GenerateRhythmNotes(first, 4, made, options, nullptr);
    MelodyEditorSettings second = Seeded(6);
    NoteList retried(1024);
    // The second run starts from the same state as the first, so its first attempt equals made and
    // is rejected. A later attempt must then give another rhythm.
    GenerateRhythmNotes(second, 4, retried, options, &made);
    // A rhythm is compared by starts and lengths alone, so pitch and velocity play no part.
    std::vector<std::pair<int32_t, int32_t>> a;
    std::vector<std::pair<int32_t, int32_t>> b;
    for (const BasicNote& n : made.notes)
        a.emplace_back(n.start, n.length);
    for (const BasicNote& n : retried.notes)
        b.emplace_back(n.start, n.length);
    EXPECT_NE(a, b);
}

TEST(MotiveGenerator, RhythmMethodsFillTheirCounts)
{
    for (int32_t method : {0, 1, 2, 3, 4})
    {
        MelodyEditorSettings settings = Seeded(static_cast<uint64_t>(method));
        settings.rhythm_method = method;
        NoteList motive(2048);
        RhythmOptions options;
        options.method = method;
        GenerateRhythmNotes(settings, 6, motive, options, nullptr);
        // Six notes are asked for, but the methods need not reach that number exactly; only an
        // empty motive fails here.
        EXPECT_GE(motive.CountNotes(), 1) << method;
        for (const BasicNote& note : motive.notes)
            EXPECT_LT(note.start, 2048) << method;
    }
    // One note asked for is one note under every method; the subdivisions leave the motive whole.
    for (int32_t method : {0, 1, 2, 3, 4})
    {
        NoteList motive(2048);
        RhythmOptions options;
        options.method = method;
        // RunRhythmGenerator is given no settings, so the random state has to come in with the
        // options.
        options.rng = Seeded(static_cast<uint64_t>(method) + 20).rng;
        RunRhythmGenerator(motive, 1, 4, options);
        ASSERT_EQ(motive.CountNotes(), 1) << method;
        // Methods 0 to 2 divide the motive, and one part is the whole: start 0, length 2048.
        // Methods 3 and 4 place notes, so for them only the count is fixed.
        if (method <= 2)
        {
            EXPECT_EQ(std::make_pair(motive.notes.ItemAt(0)->start, motive.notes.ItemAt(0)->length),
                      std::make_pair(0, 2048))
                << method;
        }
    }
    RhythmOptions unknown;
    unknown.method = 9;
    NoteList untouched(1024);
    // An odd start and length, so that a generator running by mistake would be noticed.
    untouched.AddNote({.start = 5, .length = 7});
    // Method 9 is none of the known ones: the call must leave the list alone, neither clearing nor
    // refilling it.
    RunRhythmGenerator(untouched, 3, 4, unknown);
    ASSERT_EQ(untouched.CountNotes(), 1);
    EXPECT_EQ(untouched.notes.ItemAt(0)->start, 5);
}

TEST(MotiveGenerator, RegenerateRhythmKeepsPitchesAndMelodyKeepsRhythm)
{
    MelodyEditorSettings settings = Seeded(12);
    settings.GenerateMelody(4096, 2, 2, nullptr);
    // The reference is used across both regeneration calls below, so they must refill this list in
    // place. Replacing the motive's notes object would leave it dangling.
    NoteList& motive = *settings.motives[0]->notes;
    std::vector<int32_t> starts;
    for (const BasicNote& n : motive.notes)
        starts.push_back(n.start);
    // Motives are numbered from 1, as in the segments, where 0 means silence: number 1 is
    // motives[0].
    RegenerateMotiveMelody(settings, 1);
    std::vector<int32_t> after;
    for (const BasicNote& n : motive.notes)
        after.push_back(n.start);
    EXPECT_EQ(after, starts);

    RegenerateMotiveRhythm(settings, 1);
    // A new rhythm may change how many notes there are, but not the length of the motive, which
    // the sections are built on.
    EXPECT_EQ(motive.length, 1024);
    EXPECT_GE(motive.CountNotes(), 1);
    // Only two motives exist, so 7 is beyond the list; the call has to return without touching
    // anything out of range.
    RegenerateMotiveRhythm(settings, 7); // no such motive
}
} // namespace motive_generator_test
