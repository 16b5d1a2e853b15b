// Phrase notes into the motive melody: a whole phrase taken over and rendered back, edited notes written back
// through each section's transformations, and the selection kept to the active section.
#include "generate/generators/MelodyTakeOver.h"

#include "generate/generators/MelodyRendering.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "theory/Scale.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace melody_take_over_test
{

namespace
{
using Note = std::tuple<int32_t, int32_t, int32_t, int32_t>; // start, length, degree, octave

// Builds an event that stores a scale degree rather than a fixed pitch. The degree goes into
// note_index and the octave stays apart in oct, so degree -1 in octave 1 is a valid event and
// differs from degree 6 in octave 0. All three int arguments are narrowed to int8_t and must fit
// -128 to 127.
PhraseNoteEvent DegreeEvent(int32_t start, int32_t length, int degree, int octave, int level)
{
    PhraseNoteEvent event;
    event.start = start;
    event.length = length;
    event.flags = PhraseNoteEvent::kScaleDegree;
    event.note_index = static_cast<int8_t>(degree);
    event.oct = static_cast<int8_t>(octave);
    event.level = static_cast<int8_t>(level);
    return event;
}

// A sounding event in C major at pitch.
PhraseNoteEvent Sounding(int32_t start, int32_t length, int pitch, bool selected = false)
{
    PhraseNoteEvent event(start, length, pitch, 100);
    if (selected) event.flags |= PhraseNoteEvent::kSelected;
    return event;
}

// Leaves out flags and level, so two lists compare equal when only place, length, degree and
// octave agree. Levels need a check of their own.
std::vector<Note> EventsOf(const PhraseNoteList& list)
{
    std::vector<Note> notes;
    for (const PhraseNoteEvent& e : list.events)
        notes.emplace_back(e.start, e.length, e.note_index, e.oct);
    return notes;
}

// Sorts by start, then length, then degree, so a comparison does not depend on the order in which
// notes were written into the motive.
std::vector<std::tuple<int32_t, int32_t, int32_t>> MotiveNotes(const NoteList& list)
{
    std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
    for (const BasicNote& n : list.notes)
        notes.emplace_back(n.start, n.length, n.note);
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Two sections of a bar, both playing motive 1, the second one retrograde.
MelodyEditorSettings TwoSections()
{
    MelodyEditorSettings settings;
    auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>(1024));
    motive->notes->AddNote({.start = 0, .length = 512, .note = 0});
    settings.motives.push_back(std::move(motive));
    // Resizing has to come before anyone takes a pointer to a section. The tests set
    // edited_segment to an element of this vector, and a later resize could leave it dangling.
    settings.segments.resize(2);
    settings.segments[1].flags = 1;
    return settings;
}
} // namespace

TEST(MelodyTakeOver, PhraseRendersBackToItsNotes)
{
    PhraseDef phrase;
    phrase.length = 1024;
    phrase.notes.AddEvent(DegreeEvent(0, 256, 0, 0, 90));
    phrase.notes.AddEvent(DegreeEvent(256, 256, 2, 0, -3));
    phrase.notes.AddEvent(DegreeEvent(512, 512, -1, 1, 0));
    MelodyEditorSettings settings;
    // Three sections to begin with show that the call replaces what was there, as a single one is
    // left afterwards.
    settings.segments.resize(3);
    TakeOverPhrase(settings, &phrase);
    ASSERT_EQ(settings.segments.size(), 1u);
    ASSERT_EQ(settings.motives.size(), 1u);
    EXPECT_EQ(settings.segments[0].length, 1024);
    const NoteList& motive = *settings.motives[0]->notes;
    EXPECT_FALSE(settings.motives[0]->generated);
    ASSERT_EQ(motive.CountNotes(), 3);
    // Level -3 has to arrive as velocity 76/127 and level 0 as one half. The notes are read by
    // index, in the order of the phrase.
    EXPECT_FLOAT_EQ(motive.notes.ItemAt(1)->velocity, 76.0f / 127.0f);
    EXPECT_FLOAT_EQ(motive.notes.ItemAt(2)->velocity, 0.5f);

    PhraseNoteList rendered(PhraseNoteList::kEmpty);
    EXPECT_EQ(RenderMelody(settings, rendered, -1), 1024);
    // The third event is the telling one: degree -1 in octave 1 must come back as it was, not
    // folded into another degree and octave that sound the same.
    EXPECT_EQ(EventsOf(rendered), EventsOf(phrase.notes));

    TakeOverPhrase(settings, nullptr);
    EXPECT_EQ(settings.motives.size(), 1u) << "null changes nothing";
}

TEST(MelodyTakeOver, WriteBackUndoesTheSectionsTransforms)
{
    Scale major;
    major.SetMajor();
    struct Case
    {
        const char* name;
        std::vector<int32_t> positions;
        // Position lists that pair up with positions. With 100 in the first list and 1500 here,
        // the later write of the G wins; with both in the first list, the E of the first section
        // stays.
        std::vector<int32_t> second;
        // What the motive holds afterwards. The G starts 768 ticks into the retrograde section and
        // lasts 256, so its mirrored start is 1024 - 768 - 256 = 0. A position outside the
        // sections leaves the original note of 512 ticks.
        std::vector<std::tuple<int32_t, int32_t, int32_t>> motive;
    };
    // The phrase: E at 0 in the plain section, G at 1024 + 768 in the retrograde one.
    const std::vector<Case> cases = {
        {"first section", {100}, {}, {{0, 256, 2}}},
        {"retrograde section: the mirrored place", {1500}, {}, {{0, 256, 4}}},
        {"both positions, one motive: the first", {100, 1500}, {}, {{0, 256, 2}}},
        {"paired positions of one motive: the second", {100}, {1500}, {{0, 256, 4}}},
        {"outside every section", {5000}, {}, {{0, 512, 0}}},
    };
    for (const Case& c : cases)
    {
        // Settings are built anew for each case because the write-back changes the motive.
        MelodyEditorSettings settings = TwoSections();
        PhraseNoteList phrase(PhraseNoteList::kEmpty);
        phrase.AddEvent(Sounding(0, 256, 64));
        phrase.AddEvent(Sounding(1024 + 768, 256, 67));
        // Nothing renders this phrase, so the rendered pitch is filled in by hand from the fixed
        // one.
        for (PhraseNoteEvent& e : phrase.events)
            e.note_rendered = e.note_fixed;
        WriteBackFromPhrase(settings, c.positions, c.second, phrase, major);
        EXPECT_EQ(MotiveNotes(*settings.motives[0]->notes), c.motive) << c.name;
        EXPECT_EQ(settings.motives[0]->notes->length, 1024);
    }
}

TEST(MelodyTakeOver, TakeOverNoteMarksSelectionOnlyInTheEditedSection)
{
    Scale major;
    major.SetMajor();
    MelodyEditorSettings settings = TwoSections();
    settings.octave_offset = 1;
    settings.edited_segment = &settings.segments[0];
    NoteList motive(1024);
    PhraseNoteEvent event = Sounding(128, 128, 79, true); // G an octave above middle C's
    event.note_rendered = 79;
    // Both calls add to the same motive, the plain section first. Pitch 79 less one octave is 67,
    // which is degree 4 in C major.
    TakeOverNote(settings, event, settings.segments[0], 0, motive, major);
    TakeOverNote(settings, event, settings.segments[1], 0, motive, major);
    ASSERT_EQ(motive.CountNotes(), 2);
    const BasicNote& a = *motive.notes.ItemAt(0);
    EXPECT_EQ(a.note, 4) << "octave offset taken off: the G above middle C is degree 4";
    EXPECT_EQ(a.flags, kBasicNoteSelected);
    EXPECT_FLOAT_EQ(a.velocity, 100.0f / 127.0f);
    const BasicNote& b = *motive.notes.ItemAt(1);
    EXPECT_EQ(b.flags, 0);
    EXPECT_EQ(b.start, 1024 - 128 - 128) << "retrograde";
}

TEST(MelodyTakeOver, DeselectOutsideTheActiveSection)
{
    // An edited index of -1 leaves edited_segment unset, so the position alone decides which
    // section is active. When a section is being edited, it decides and the position of -1 has no
    // say.
    struct Case
    {
        const char* name;
        int edited;
        int32_t position;
        std::vector<bool> selected;
    };
    const std::vector<Case> cases = {
        {"edited second section", 1, -1, {false, false, true}},
        {"position in the first section", -1, 300, {true, true, false}},
        {"negative position: only tick 0", -1, -1, {true, false, false}},
    };
    for (const Case& c : cases)
    {
        MelodyEditorSettings settings = TwoSections();
        if (c.edited >= 0) settings.edited_segment = &settings.segments[static_cast<size_t>(c.edited)];
        PhraseNoteList phrase(PhraseNoteList::kEmpty);
        // Two notes lie in the first section and one on the first tick of the second. With
        // position 300 that last one is deselected, so a section's end tick already belongs to the
        // next section.
        for (int32_t start : {0, 512, 1024})
            phrase.AddEvent(Sounding(start, 256, 60, true));
        DeselectOutsideSection(settings, phrase, c.position);
        std::vector<bool> selected;
        for (const PhraseNoteEvent& e : phrase.events)
            selected.push_back((e.flags & PhraseNoteEvent::kSelected) != 0);
        EXPECT_EQ(selected, c.selected) << c.name;
    }
}
} // namespace melody_take_over_test
