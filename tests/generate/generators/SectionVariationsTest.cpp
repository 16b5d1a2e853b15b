// The six section variations as before/after tables, their seeds, the random selection of a section's
// transformations and the editor's mutation; and the section notes as phrase events.
#include "generate/generators/SectionVariations.h"

#include "generate/generators/MelodyRendering.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace section_variations_test
{

namespace
{
using Segment = MelodyEditorSettings::MelodySegment;
using Variation = MelodyEditorSettings::MelodyVariation;
// start, length, pitch
using Note = std::tuple<int32_t, int32_t, int32_t>;

NoteList ListOf(int32_t length, const std::vector<Note>& notes)
{
    NoteList list(length);
    for (const auto& [start, len, pitch] : notes)
        list.AddNote({.start = start, .length = len, .note = pitch, .velocity = 1.0f});
    return list;
}

std::vector<Note> NotesOf(NoteList list)
{
    list.Sort();
    std::vector<Note> notes;
    for (const BasicNote& n : list.notes)
        notes.emplace_back(n.start, n.length, n.note);
    std::sort(notes.begin(), notes.end());
    return notes;
}

Variation Make(MelodyVariationType type, int32_t p1, int32_t p2, int32_t p3, RandomState seed = {1, 2})
{
    Variation v;
    v.type = type;
    v.param1 = p1;
    v.param2 = p2;
    v.param3 = p3;
    v.seed = seed;
    return v;
}

// The state whose first draw lies in [lo, hi): variations with one draw then pick a known group.
RandomState SeedDrawingIn(float lo, float hi)
{
    for (uint64_t i = 1;; ++i)
    {
        RandomState seed{i * 0x9E3779B97F4A7C15ull, ~i};
        RandomState probe = seed;
        const float d = RandomDouble(&probe);
        if (d >= lo && d < hi) return seed;
    }
}
} // namespace

TEST(SectionVariations, BeforeAndAfterTables)
{
    using T = MelodyVariationType;
    struct Case
    {
        const char* name;
        Variation variation;
        int32_t length;
        std::vector<Note> before;
        std::vector<Note> after;
    };
    const RandomState first = SeedDrawingIn(0.0f, 0.1f);
    const RandomState second = SeedDrawingIn(0.5f, 0.6f); // of two choices, the second
    const std::vector<Case> cases = {
        {"displace one group right",
         Make(T::RhythmDisplacement, 1, 1, 0, second),
         1024,
         {{0, 512, 0}, {512, 512, 2}},
         {{0, 768, 0}, {768, 256, 2}}},
        {"displace one group right by a given amount",
         Make(T::RhythmDisplacement, 1, 1, 64, second),
         1024,
         {{0, 512, 0}, {512, 512, 2}},
         {{0, 576, 0}, {576, 448, 2}}},
        {"displace a range right",
         Make(T::RhythmDisplacement, 1, 0, 0, first),
         1024,
         {{0, 256, 0}, {256, 512, 1}, {768, 256, 2}},
         {{0, 512, 0}, {512, 512, 1}}},
        {"displace one group left",
         Make(T::RhythmDisplacement, 0, 1, 0, first),
         1024,
         {{0, 512, 0}, {512, 512, 2}},
         {{0, 256, 0}, {256, 768, 2}}},
        {"displace a range left",
         Make(T::RhythmDisplacement, 0, 0, 0, first),
         1024,
         {{0, 512, 0}, {512, 256, 1}, {768, 256, 2}},
         {{0, 256, 0}, {256, 256, 1}, {512, 256, 2}}},
        {"displace an empty list", Make(T::RhythmDisplacement, 1, 1, 0), 1024, {}, {}},
        {"transpose a note by one step when steps are 0",
         Make(T::TransposeNotes, 1, 0, 0),
         256,
         {{0, 256, 4}},
         {{0, 256, 5}}},
        {"transpose down by two", Make(T::TransposeNotes, 2, 1, 2), 256, {{0, 256, 4}}, {{0, 256, 0}}},
        {"simplify joins the shortest pair",
         Make(T::Simplify, 1, 0, 0),
         768,
         {{0, 128, 0}, {128, 128, 1}, {256, 512, 2}},
         {{0, 256, 0}, {256, 512, 2}}},
        {"simplify keeps the stronger second note",
         Make(T::Simplify, 1, 0, 0),
         768,
         {{0, 128, 1}, {128, 128, 4}, {256, 512, 2}},
         {{0, 256, 4}, {256, 512, 2}}},
        {"simplify one group", Make(T::Simplify, 2, 0, 0), 1024, {{0, 1024, 3}}, {{0, 1024, 3}}},
        {"split 1024", Make(T::SplitLongNotes, 1, 0, 0), 1024, {{0, 1024, 3}}, {{0, 512, 3}, {512, 512, 3}}},
        {"split 384", Make(T::SplitLongNotes, 1, 0, 0), 384, {{0, 384, 3}}, {{0, 192, 3}, {192, 192, 3}}},
        {"split 640", Make(T::SplitLongNotes, 1, 0, 0), 640, {{0, 640, 3}}, {{0, 256, 3}, {256, 384, 3}}},
        {"connect approaching from below",
         Make(T::ConnectingNotes, 1, 0, 128),
         1024,
         {{0, 512, 0}, {512, 512, 4}},
         {{0, 384, 0}, {384, 128, 3}, {512, 512, 4}}},
        {"connect from the opposite side",
         Make(T::ConnectingNotes, 1, 1, 256),
         1024,
         {{0, 512, 0}, {512, 512, 4}},
         {{0, 256, 0}, {256, 256, 5}, {512, 512, 4}}},
        {"connect needs two long groups",
         Make(T::ConnectingNotes, 3, 2, 256),
         1024,
         {{0, 256, 0}, {256, 768, 4}},
         {{0, 256, 0}, {256, 768, 4}}},
    };
    for (const Case& c : cases)
    {
        NoteList list = ListOf(c.length, c.before);
        Segment section;
        section.scale_size = 7;
        ApplySectionVariation(list, section, c.variation);
        EXPECT_EQ(NotesOf(list), c.after) << c.name;
        // The seed is copied for every run: the same input always gives the same output.
        NoteList again = ListOf(c.length, c.before);
        ApplySectionVariation(again, section, c.variation);
        EXPECT_EQ(NotesOf(again), NotesOf(list)) << c.name;
    }
}

TEST(SectionVariations, SimplifyGivesAZeroScaleSizeSeven)
{
    Segment section;
    section.scale_size = 0;
    NoteList list = ListOf(512, {{0, 256, 0}, {256, 256, 1}});
    ApplySectionVariation(list, section, Make(MelodyVariationType::Simplify, 1, 0, 0));
    EXPECT_EQ(section.scale_size, 7);
    EXPECT_EQ(NotesOf(list), (std::vector<Note>{{0, 512, 0}}));
}

TEST(SectionVariations, LeadInNotes)
{
    struct Case
    {
        const char* name;
        int32_t count;
        int32_t length;
        int32_t target;
        std::vector<Note> before;
        std::vector<Note> after;
    };
    const std::vector<Case> cases = {
        {"one note from above", 1, 256, 5, {{0, 1024, 7}}, {{0, 768, 7}, {768, 256, 6}}},
        {"two notes from below",
         2,
         128,
         9,
         {{0, 512, 2}, {512, 512, 4}},
         {{0, 512, 2}, {512, 256, 4}, {768, 128, 7}, {896, 128, 8}}},
        {"same pitch, one note", 1, 128, 4, {{0, 1024, 4}}, {{0, 896, 4}, {896, 128, 3}}},
        {"same pitch, two notes", 2, 128, 4, {{0, 1024, 4}}, {{0, 768, 4}, {768, 128, 6}, {896, 128, 5}}},
        {"notes in the lead-in's room go",
         1,
         256,
         0,
         {{0, 512, 3}, {512, 256, 5}, {768, 256, 6}},
         {{0, 512, 3}, {512, 256, 5}, {768, 256, 1}}},
        {"a note held past the end stays held", 1, 256, 0, {{0, 1280, 3}}, {{0, 1024, 3}, {768, 256, -1}}},
        {"three notes add nothing", 3, 64, 0, {{0, 1024, 3}}, {{0, 832, 3}}},
    };
    for (const Case& c : cases)
    {
        NoteList previous = ListOf(1024, c.before);
        AddLeadInNotes(previous, c.target, Make(MelodyVariationType::LeadInNotes, c.count, c.length, 0));
        EXPECT_EQ(NotesOf(previous), c.after) << c.name;
    }
}

TEST(SectionVariations, RandomSelection)
{
    MelodyEditorSettings settings;
    for (float* p :
         {&settings.p_horizontal_offset, &settings.p_vertical_offset, &settings.p_horizontal_inversion,
          &settings.p_vertical_inversion, &settings.p_contour, &settings.p_rest, &settings.p_held_note,
          &settings.p_rhythm_displacement, &settings.p_lead_in, &settings.p_split_long_notes,
          &settings.p_transpose_notes, &settings.p_simplify, &settings.p_connecting_notes})
        *p = 0.0f;
    settings.rng = {11, 22};
    Segment section;
    DrawSectionVariations(settings, section);
    RandomState oneDraw{11, 22};
    RandomDouble(&oneDraw);
    EXPECT_EQ(settings.rng, oneDraw) << "with every probability 0 exactly one draw is taken";
    EXPECT_TRUE(section.variations.empty());
    EXPECT_EQ(section.caesura_start, -1);

    // With every probability 1 each step applies; global chords keep the section's pitches put.
    for (float* p :
         {&settings.p_horizontal_offset, &settings.p_vertical_offset, &settings.p_horizontal_inversion,
          &settings.p_vertical_inversion, &settings.p_contour, &settings.p_rest, &settings.p_held_note,
          &settings.p_rhythm_displacement, &settings.p_lead_in, &settings.p_split_long_notes,
          &settings.p_transpose_notes, &settings.p_simplify, &settings.p_connecting_notes})
        *p = 1.0f;
    for (bool chords : {false, true})
    {
        for (uint64_t seed = 1; seed < 40; ++seed)
        {
            settings.use_global_chords = chords;
            settings.rng = {seed, seed * 3};
            Segment s;
            s.length = 2048;
            DrawSectionVariations(settings, s);
            EXPECT_TRUE(s.shift == 128 || s.shift == 256);
            EXPECT_EQ(s.flags, chords ? 1 : 3);
            if (chords)
            {
                EXPECT_EQ(s.transpose, 0);
            }
            else
            {
                EXPECT_TRUE(s.transpose == 1 || s.transpose == 2 || s.transpose == -1 || s.transpose == -2);
            }
            EXPECT_TRUE((s.contour >= 0.5f && s.contour <= 2.0f) ||
                        (s.contour <= -0.5f && s.contour >= -2.0f));
            EXPECT_EQ(s.caesura_mode, 1) << "p_rest above the draw gives a rest";
            EXPECT_EQ(s.caesura_end, 2048);
            EXPECT_TRUE(s.caesura_start == 1536 || s.caesura_start == 1792);
            ASSERT_EQ(s.variations.size(), 6u);
            const int32_t order[] = {100, 400, 500, 600, 700, 800};
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(static_cast<int32_t>(s.variations[i].type), order[i]);
            const Variation& lead = *s.FindVariationByType(MelodyVariationType::LeadInNotes);
            EXPECT_TRUE(lead.param1 == 1 || lead.param1 == 2);
            EXPECT_TRUE(lead.param2 == 256 || lead.param2 == 128 || lead.param2 == 64);
            const Variation& connect = *s.FindVariationByType(MelodyVariationType::ConnectingNotes);
            EXPECT_GE(connect.param1, 1);
            EXPECT_LE(connect.param1, 3);
            EXPECT_LE(connect.param2, 3);
        }
    }
    // A short section gets no caesura.
    Segment shortSection;
    shortSection.length = 512;
    DrawSectionVariations(settings, shortSection);
    EXPECT_EQ(shortSection.caesura_start, -1);
}

TEST(SectionVariations, ReplaceAndChange)
{
    MelodyEditorSettings settings;
    settings.p_horizontal_inversion = 0.0f;
    settings.p_vertical_inversion = 0.0f;
    settings.p_contour = 0.0f;
    Segment section;
    section.shift = 300;
    section.flags = 3;
    section.caesura_start = 10;
    section.GetOrAddVariation(MelodyVariationType::Simplify, 9, 9, 9).enabled = 0;
    section.GetOrAddVariation(MelodyVariationType::SplitLongNotes, 9, 9, 9);
    const RandomState seed = section.variations[1].seed;
    MutateSectionVariations(settings, section);
    EXPECT_EQ(section.flags, 0) << "a probability of 0 clears the inversions";
    EXPECT_EQ(section.shift, 300);
    EXPECT_EQ(section.caesura_start, 10);
    EXPECT_EQ(section.variations[0].param1, 9) << "disabled variations are left alone";
    EXPECT_GE(section.variations[1].param1, 1);
    EXPECT_LE(section.variations[1].param1, 3);
    EXPECT_EQ(section.variations[1].seed, seed);

    ReplaceSectionVariations(settings, section);
    EXPECT_EQ(section.shift, 0);
    EXPECT_EQ(section.FindVariationByType(MelodyVariationType::Simplify), nullptr);
}

TEST(MelodySectionNotes, EventsLevelsSelectionAndSwing)
{
    MelodyEditorSettings settings;
    settings.segments.resize(2);
    settings.edited_segment = &settings.segments[1];
    settings.octave_offset = 1;
    TArray<BasicNote> notes;
    notes.Add({.start = 0, .length = 256, .note = 3, .semi = -1, .oct = 0, .velocity = 1.0f, .flags = 1});
    notes.Add({.start = 256, .length = 128, .note = 4, .velocity = 0.5f});
    notes.Add({.start = 384, .length = 128, .note = 5, .velocity = 0.5f});
    for (int index : {0, 1, 5})
    {
        PhraseNoteList out(PhraseNoteList::kEmpty);
        AppendSectionNotes(notes, settings, out, 1024, index);
        ASSERT_EQ(out.CountEvents(), 3);
        const PhraseNoteEvent& e = out.EventAt(0);
        EXPECT_EQ(e.start, 1024);
        EXPECT_EQ(e.flags, index == 1 ? 0x402u : 0x2u) << index;
        EXPECT_EQ(e.note_index, 3);
        EXPECT_EQ(e.semi, -1);
        EXPECT_EQ(e.oct, 1);
        EXPECT_EQ(e.level, 127);
        EXPECT_EQ(out.EventAt(1).level, 63);
        EXPECT_EQ(e.articulation, -1);
    }
    settings.rhythm_feel = 2;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    AppendSectionNotes(notes, settings, out, 0, -1);
    EXPECT_EQ(out.EventAt(1).start, 256);
    EXPECT_EQ(out.EventAt(1).length, 170) << "ending on the off-beat it lasts to the swung eighth";
    EXPECT_EQ(out.EventAt(2).start, 426);
    EXPECT_EQ(out.EventAt(2).length, 86);
}

// Counts only damaged data holds still end: the passes are bounded.
TEST(SectionVariations, HostileCountsEnd)
{
    using T = MelodyVariationType;
    for (const T type : {T::TransposeNotes, T::Simplify, T::SplitLongNotes, T::ConnectingNotes})
    {
        NoteList list = ListOf(4096, {{0, 2048, 0}, {2048, 1024, 2}, {3072, 1024, 4}});
        Segment section;
        section.scale_size = 1000;
        ApplySectionVariation(list, section, Make(type, INT32_MAX, INT32_MAX, INT32_MIN));
        EXPECT_LE(list.CountNotes(), 200) << static_cast<int>(type);
    }
    NoteList previous = ListOf(1024, {{0, 1024, 3}});
    AddLeadInNotes(previous, INT32_MAX, Make(MelodyVariationType::LeadInNotes, 2, INT32_MAX, 0));
    for (const BasicNote& note : previous.notes)
        EXPECT_GE(note.length, 0);
}
} // namespace section_variations_test
