// Rendering a motive melody: the section transforms as before/after tables, the section under edit, silent
// and missing motives, and the inverse transform that carries rendered notes back into their motive.
#include "generate/generators/MelodyRendering.h"

#include "model/melody/NoteList.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace melody_rendering_test
{

namespace
{
using Segment = MelodyEditorSettings::MelodySegment;
// start, length, pitch
using Note = std::tuple<int32_t, int32_t, int32_t>;

std::unique_ptr<NoteListWithOptions> Motive(int32_t length, const std::vector<Note>& notes)
{
    auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(length));
    for (const auto& [start, len, pitch] : notes)
        motive->notes->AddNote({.start = start, .length = len, .note = pitch, .velocity = 1.0f});
    return motive;
}

std::vector<Note> EventsOf(const PhraseNoteList& list)
{
    std::vector<Note> notes;
    for (const PhraseNoteEvent& e : list.events)
        notes.emplace_back(e.start, e.length, e.note_index);
    return notes;
}

// A motive of four quarters rising I II III V, one section of a bar playing it.
MelodyEditorSettings OneSection()
{
    MelodyEditorSettings settings;
    settings.motives.push_back(Motive(1024, {{0, 256, 0}, {256, 256, 1}, {512, 256, 2}, {768, 256, 4}}));
    settings.segments.emplace_back();
    settings.segments[0].scale_size = 7;
    return settings;
}
} // namespace

TEST(MelodyRendering, SectionTransforms)
{
    struct Case
    {
        const char* name;
        void (*change)(Segment&);
        std::vector<Note> after;
    };
    const std::vector<Case> cases = {
        {"plain", [](Segment&) {}, {{0, 256, 0}, {256, 256, 1}, {512, 256, 2}, {768, 256, 4}}},
        {"transpose",
         [](Segment& s) { s.transpose = 2; },
         {{0, 256, 2}, {256, 256, 3}, {512, 256, 4}, {768, 256, 6}}},
        {"offset later", [](Segment& s) { s.shift = 256; }, {{256, 256, 0}, {512, 256, 1}, {768, 256, 2}}},
        {"offset earlier",
         [](Segment& s) { s.shift = -128; },
         {{0, 128, 0}, {128, 256, 1}, {384, 256, 2}, {640, 256, 4}}},
        {"contour doubled",
         [](Segment& s) { s.contour = 2.0f; },
         {{0, 256, 0}, {256, 256, 2}, {512, 256, 4}, {768, 256, 8}}},
        {"contour mirrored",
         [](Segment& s) { s.contour = -1.0f; },
         {{0, 256, 0}, {256, 256, -1}, {512, 256, -2}, {768, 256, -4}}},
        {"retrograde",
         [](Segment& s) { s.flags = 1; },
         {{0, 256, 4}, {256, 256, 2}, {512, 256, 1}, {768, 256, 0}}},
        {"mirror",
         [](Segment& s) { s.flags = 2; },
         {{0, 256, 4}, {256, 256, 3}, {512, 256, 2}, {768, 256, 0}}},
        {"caesura rest",
         [](Segment& s) { s.caesura_start = 640; },
         {{0, 256, 0}, {256, 256, 1}, {512, 128, 2}}},
        {"caesura held",
         [](Segment& s)
         {
             s.caesura_start = 640;
             s.caesura_mode = 2;
         },
         {{0, 256, 0}, {256, 256, 1}, {512, 512, 2}}},
        {"lengths capped",
         [](Segment& s) { s.note_length_mode = 64; },
         {{0, 64, 0}, {256, 64, 1}, {512, 64, 2}, {768, 64, 4}}},
    };
    for (const Case& c : cases)
    {
        MelodyEditorSettings settings = OneSection();
        c.change(settings.segments[0]);
        PhraseNoteList out(PhraseNoteList::kEmpty);
        EXPECT_EQ(RenderMelody(settings, out, -1), 1024) << c.name;
        EXPECT_EQ(EventsOf(out), c.after) << c.name;
    }
}

TEST(MelodyRendering, MirrorRecordsRangeAndVelocitiesFollowTheirSeed)
{
    MelodyEditorSettings settings = OneSection();
    Segment& section = settings.segments[0];
    section.flags = 2;
    section.velocity = 0.5f;
    section.velocity_range = 0.5f;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RenderMelody(settings, out, -1);
    EXPECT_EQ(section.pitch_low, 0);
    EXPECT_EQ(section.pitch_high, 4);
    EXPECT_EQ(section.first_pitch, 0);
    std::vector<int> levels;
    for (const PhraseNoteEvent& e : out.events)
    {
        EXPECT_GE(e.level, 31);
        EXPECT_LE(e.level, 95);
        levels.push_back(e.level);
    }
    PhraseNoteList again(PhraseNoteList::kEmpty);
    RenderMelody(settings, again, -1);
    std::vector<int> second;
    for (const PhraseNoteEvent& e : again.events)
        second.push_back(e.level);
    EXPECT_EQ(second, levels) << "velocities come from a copy of the section's seed";
}

TEST(MelodyRendering, SectionsSilentMissingAndUnderEdit)
{
    MelodyEditorSettings empty;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    EXPECT_EQ(RenderMelody(empty, out, -1), 0);
    EXPECT_EQ(out.CountEvents(), 0);

    MelodyEditorSettings settings = OneSection();
    settings.segments.emplace_back().motive = 0; // silent
    settings.segments.emplace_back().motive = 5; // no such motive
    Segment& last = settings.segments.emplace_back();
    last.caesura_start = 512;
    last.GetOrAddVariation(MelodyVariationType::TransposeNotes, 4, 0, 1);
    EXPECT_EQ(RenderMelody(settings, out, -1), 4096);
    int inLast = 0;
    for (const PhraseNoteEvent& e : out.events)
    {
        EXPECT_TRUE(e.start < 1024 || e.start >= 3072) << "sections 2 and 3 are silent";
        if (e.start >= 3072) ++inLast;
    }
    EXPECT_EQ(inLast, 2) << "the caesura rests from the middle of the last section";
    EXPECT_TRUE(settings.segments[3].variations_applied);

    // Under edit, the last section shows its motive plain (no variations, no caesura).
    EXPECT_EQ(RenderMelody(settings, out, 3), 4096);
    std::vector<Note> lastNotes;
    for (const PhraseNoteEvent& e : out.events)
        if (e.start >= 3072) lastNotes.emplace_back(e.start - 3072, e.length, e.note_index);
    EXPECT_EQ(lastNotes, (std::vector<Note>{{0, 256, 0}, {256, 256, 1}, {512, 256, 2}, {768, 256, 4}}));
    EXPECT_FALSE(settings.segments[3].variations_applied);
}

TEST(MelodyRendering, LeadInReachesThePreviousSectionUnlessItIsUnderEdit)
{
    MelodyEditorSettings settings = OneSection();
    Segment& second = settings.segments.emplace_back();
    second.scale_size = 7;
    second.transpose = 5; // starts on 5, the first section ends on 4
    second.GetOrAddVariation(MelodyVariationType::LeadInNotes, 1, 128, 0);
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RenderMelody(settings, out, -1);
    std::vector<Note> first;
    for (const PhraseNoteEvent& e : out.events)
        if (e.start < 1024) first.emplace_back(e.start, e.length, e.note_index);
    EXPECT_EQ(first,
              (std::vector<Note>{{0, 256, 0}, {256, 256, 1}, {512, 256, 2}, {768, 128, 4}, {896, 128, 4}}));

    RenderMelody(settings, out, 0);
    int inFirst = 0;
    for (const PhraseNoteEvent& e : out.events)
        if (e.start < 1024) ++inFirst;
    EXPECT_EQ(inFirst, 4) << "the section after the one under edit adds no lead-in to it";
}

TEST(MelodyRendering, RhythmFromAnotherMotive)
{
    MelodyEditorSettings settings = OneSection();
    settings.motives.push_back(Motive(1024, {{0, 512, 0}, {512, 128, 0}, {640, 128, 0}, {768, 256, 0}}));
    settings.segments[0].rhythm = 2;
    PhraseNoteList out(PhraseNoteList::kEmpty);
    RenderMelody(settings, out, -1);
    EXPECT_EQ(EventsOf(out), (std::vector<Note>{{0, 512, 0}, {512, 128, 1}, {640, 128, 2}, {768, 256, 4}}));
}

// Rendered without variations, a note taken back through InverseTransformNote is the motive's note.
TEST(MelodyRendering, InverseTransformUndoesTheSection)
{
    struct Case
    {
        const char* name;
        int32_t transpose;
        int32_t shift;
        int32_t flags;
        float contour;
    };
    for (const Case& c :
         {Case{"plain", 0, 0, 0, 1.0f}, Case{"transposed", 3, 0, 0, 1.0f}, Case{"retrograde", 0, 0, 1, 1.0f},
          Case{"mirror", -2, 0, 2, 1.0f}, Case{"both inversions", 1, 0, 3, 1.0f},
          Case{"contour -1", 0, 0, 0, -1.0f}, Case{"shifted", 0, 128, 0, 1.0f}})
    {
        MelodyEditorSettings settings = OneSection();
        Segment& s = settings.segments[0];
        s.transpose = c.transpose;
        s.shift = c.shift;
        s.flags = c.flags;
        s.contour = c.contour;
        PhraseNoteList out(PhraseNoteList::kEmpty);
        RenderMelody(settings, out, -1);
        std::vector<Note> back;
        for (const PhraseNoteEvent& e : out.events)
        {
            const MotiveNote m = InverseTransformNote(s, e.start, e.length, e.note_index, e.semi);
            if (m.length >= 0) back.emplace_back(m.start, m.length, m.pitch);
        }
        std::sort(back.begin(), back.end());
        EXPECT_EQ(back, (std::vector<Note>{{0, 256, 0}, {256, 256, 1}, {512, 256, 2}, {768, 256, 4}}))
            << c.name;
    }
}
} // namespace melody_rendering_test
