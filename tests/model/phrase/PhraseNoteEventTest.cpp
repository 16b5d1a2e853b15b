#include "model/phrase/PhraseNoteEvent.h"

#include "framework/TArray.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <utility>

namespace phrase_note_event_test
{

namespace
{
using Note = PhraseNoteEvent;

TEST(PhraseNoteEvent, Defaults)
{
    const Note note;
    EXPECT_EQ(note.start, 0);
    EXPECT_EQ(note.start_offset, 0);
    EXPECT_EQ(note.length, 0);
    EXPECT_EQ(note.expr, 1.0f);
    EXPECT_EQ(note.flags, 0u);
    EXPECT_EQ(note.note_rendered, 0);
    EXPECT_EQ(note.note_fixed, 0);
    EXPECT_EQ(note.note_index, 0);
    EXPECT_EQ(note.steps, 0);
    EXPECT_EQ(note.semi, 0);
    EXPECT_EQ(note.oct, 0);
    EXPECT_EQ(note.level, -1);
    EXPECT_EQ(note.note_class, 0);
    EXPECT_EQ(note.class_index, 0);
    EXPECT_EQ(note.label_number, 0);
    EXPECT_EQ(note.label_accidental, 0);
    EXPECT_EQ(note.editor_marks[0], 0);
    EXPECT_EQ(note.editor_marks[1], 0);
    EXPECT_EQ(note.articulation, -1);
    EXPECT_EQ(note.articulation_hash, 0);
    EXPECT_EQ(note.articulation2, -1);
    EXPECT_EQ(note.articulation2_hash, 0);
    EXPECT_EQ(note.controller_set, 0);
    EXPECT_EQ(note.articulation_set, 0);
    EXPECT_EQ(note.colour, 0xFFFFFFu);
    EXPECT_EQ(note.curves, nullptr);
    EXPECT_EQ(note.curve, nullptr);
    EXPECT_EQ(note.editor_cache, 0u);
}

TEST(PhraseNoteEvent, AbsoluteNoteConstructor)
{
    const Note note(384, 96, 64, 90);
    EXPECT_EQ(note.start, 384);
    EXPECT_EQ(note.length, 96);
    EXPECT_EQ(note.flags, 0x4010u);
    EXPECT_EQ(note.note_index, 64);
    EXPECT_EQ(note.note_rendered, 64);
    EXPECT_EQ(note.note_fixed, 64);
    EXPECT_EQ(note.level, 90);
    // Everything else keeps its default.
    EXPECT_EQ(note.start_offset, 0);
    EXPECT_EQ(note.expr, 1.0f);
    EXPECT_EQ(note.articulation, -1);
    EXPECT_EQ(note.colour, 0xFFFFFFu);

    EXPECT_EQ(Note(0, 0, 60, Note::kWeakAccent).level, -3);
}

TEST(PhraseNoteEvent, ConstructorHoldsValuesInTheirWidths)
{
    const Note loud(0, 10, 300, 1000);
    EXPECT_EQ(loud.level, 127);
    EXPECT_EQ(loud.note_index, 127);
    EXPECT_EQ(loud.note_rendered, 300);
    const Note low(0, 10, -200, -1000);
    EXPECT_EQ(low.level, -128);
    EXPECT_EQ(low.note_index, -128);
    EXPECT_EQ(low.note_fixed, -200);
}

Note NoteWithEveryField()
{
    Note note(100, 200, 61, 70);
    note.start_offset = -4;
    note.expr = 0.3f;
    note.flags |= Note::kSelected | Note::kLocked;
    note.steps = 2;
    note.semi = -1;
    note.oct = 1;
    note.note_class = Note::kScaleNote;
    note.class_index = 4;
    note.label_number = 6;
    note.label_accidental = 1;
    note.editor_marks[0] = 3;
    note.editor_marks[1] = 0x11;
    note.articulation = 0x01020304;
    note.articulation_hash = 5;
    note.articulation2 = 0x05060708;
    note.articulation2_hash = 9;
    note.controller_set = 10;
    note.articulation_set = 11;
    note.colour = 0xFF8800;
    note.editor_cache = 0x0102030405060708ull;
    return note;
}

void ExpectSameValues(const Note& a, const Note& b)
{
    EXPECT_EQ(a.start, b.start);
    EXPECT_EQ(a.start_offset, b.start_offset);
    EXPECT_EQ(a.length, b.length);
    EXPECT_EQ(a.expr, b.expr);
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.note_rendered, b.note_rendered);
    EXPECT_EQ(a.note_fixed, b.note_fixed);
    EXPECT_EQ(a.note_index, b.note_index);
    EXPECT_EQ(a.steps, b.steps);
    EXPECT_EQ(a.semi, b.semi);
    EXPECT_EQ(a.oct, b.oct);
    EXPECT_EQ(a.level, b.level);
    EXPECT_EQ(a.note_class, b.note_class);
    EXPECT_EQ(a.class_index, b.class_index);
    EXPECT_EQ(a.label_number, b.label_number);
    EXPECT_EQ(a.label_accidental, b.label_accidental);
    EXPECT_EQ(a.editor_marks[0], b.editor_marks[0]);
    EXPECT_EQ(a.editor_marks[1], b.editor_marks[1]);
    EXPECT_EQ(a.articulation, b.articulation);
    EXPECT_EQ(a.articulation_hash, b.articulation_hash);
    EXPECT_EQ(a.articulation2, b.articulation2);
    EXPECT_EQ(a.articulation2_hash, b.articulation2_hash);
    EXPECT_EQ(a.controller_set, b.controller_set);
    EXPECT_EQ(a.articulation_set, b.articulation_set);
    EXPECT_EQ(a.colour, b.colour);
    EXPECT_EQ(a.editor_cache, b.editor_cache);
}

TEST(PhraseNoteEvent, CopyTakesEveryValueAndADeepCurveList)
{
    Note source = NoteWithEveryField();
    source.curves = std::make_unique<MIDICCCurveList>();
    source.curves->AddCurve(1, 0)->AddPoint(0, 0.5f);
    source.curve.reset(new MIDICCCurve(11));
    source.curve->AddPoint(10, 1.0f);

    const Note copy(source);
    ExpectSameValues(copy, source);
    ASSERT_NE(copy.curves, nullptr);
    EXPECT_NE(copy.curves.get(), source.curves.get());
    ASSERT_EQ(copy.curves->CountCurves(), 1);
    EXPECT_NE(copy.curves->CurveAt(0), source.curves->CurveAt(0));
    EXPECT_EQ(copy.curves->CurveAt(0)->PointAt(0).value, 0.5f);
    EXPECT_EQ(copy.curve, nullptr);

    // The copy is independent of its source.
    source.curves->CurveAt(0)->AddPoint(20, 0.0f);
    EXPECT_EQ(copy.curves->CurveAt(0)->CountPoints(), 1);
}

TEST(PhraseNoteEvent, AssignmentReplacesWhatTheEventHeld)
{
    Note target;
    target.curves = std::make_unique<MIDICCCurveList>();
    target.curves->AddCurve(7, 0)->AddPoint(0, 1.0f);
    target.curve.reset(new MIDICCCurve(7));

    const Note plain = NoteWithEveryField();
    target = plain;
    ExpectSameValues(target, plain);
    EXPECT_EQ(target.curves, nullptr);
    EXPECT_EQ(target.curve, nullptr);
}

TEST(PhraseNoteEvent, CurveListWithoutPointsIsNotCopied)
{
    Note source;
    source.curves = std::make_unique<MIDICCCurveList>();
    source.curves->AddCurve(1, 0);
    source.curves->AddCurve(11, 0);
    EXPECT_FALSE(source.HasCurvePoints());

    Note copy;
    copy = source;
    EXPECT_EQ(copy.curves, nullptr);

    source.curves->MakeEmpty();
    EXPECT_EQ(Note(source).curves, nullptr);
}

TEST(PhraseNoteEvent, SelfAssignmentKeepsEverything)
{
    Note note = NoteWithEveryField();
    note.curves = std::make_unique<MIDICCCurveList>();
    note.curves->AddCurve(1, 0)->AddPoint(0, 0.5f);
    note.curve.reset(new MIDICCCurve(2));
    const MIDICCCurveList* list = note.curves.get();
    Note& alias = note;
    note = alias;
    EXPECT_EQ(note.curves.get(), list);
    EXPECT_NE(note.curve, nullptr);
}

TEST(PhraseNoteEvent, MoveTakesTheCurvesAlong)
{
    Note source = NoteWithEveryField();
    source.curves = std::make_unique<MIDICCCurveList>();
    source.curve.reset(new MIDICCCurve(2));
    const MIDICCCurveList* list = source.curves.get();
    const MIDICCCurve* curve = source.curve.get();

    Note moved(std::move(source));
    EXPECT_EQ(moved.curves.get(), list);
    EXPECT_EQ(moved.curve.get(), curve);
}

TEST(PhraseNoteEvent, OwnCurveGivesBackItsReference)
{
    auto* shared = new MIDICCCurve(5);
    shared->AddReference(); // held elsewhere too
    {
        Note note;
        note.curve.reset(shared);
    }
    EXPECT_EQ(shared->ReferenceCount(), 1);
    shared->ReleaseReference();
}

TEST(PhraseNoteEvent, ArrayStoresCopies)
{
    TArray<Note> notes;
    Note note(0, 10, 60, 100);
    note.curves = std::make_unique<MIDICCCurveList>();
    note.curves->AddCurve(1, 0)->AddPoint(0, 0.5f);
    note.curve.reset(new MIDICCCurve(3));
    notes.Add(note);
    notes.Add(note);
    ASSERT_EQ(notes.CountItems(), 2);
    EXPECT_NE(notes.ItemAt(0)->curves, nullptr);
    EXPECT_NE(notes.ItemAt(0)->curves.get(), notes.ItemAt(1)->curves.get());
    EXPECT_EQ(notes.ItemAt(0)->curve, nullptr);
    EXPECT_NE(note.curve, nullptr);
}

TEST(PhraseNoteEvent, IsSameNote)
{
    struct Side
    {
        uint32_t flags;
        int8_t index, steps, semi, oct;
    };
    struct Case
    {
        const char* name;
        Side a;
        Side b;
        bool same;
    };
    constexpr Case cases[] = {
        {"chord tones alike", {0x1, 2, 1, 0, -1}, {0x41, 2, 1, 0, -1}, true},
        {"chord tones, other steps", {0x1, 2, 1, 0, 0}, {0x1, 2, 0, 0, 0}, false},
        {"chord tones, other octave", {0x1, 2, 0, 0, 1}, {0x1, 2, 0, 0, 0}, false},
        {"chord tone and scale degree", {0x1, 2, 0, 0, 0}, {0x2, 2, 0, 0, 0}, false},
        {"scale degrees alike", {0x12, 4, 0, 3, 0}, {0x2, 4, 0, 3, 0}, true},
        {"scale degrees, other semi", {0x2, 4, 0, 3, 0}, {0x2, 4, 0, 2, 0}, false},
        {"bass alike", {0x80, 0, 1, 2, 3}, {0xC0, 9, 1, 2, 3}, false},
        {"bass alike, same index", {0x80, 9, 1, 2, 3}, {0xC0, 9, 1, 2, 3}, true},
        {"absolute: steps do not count", {0x4010, 60, 0, 0, 0}, {0x4010, 60, 5, 1, 2}, true},
        {"absolute: other pitch", {0x4010, 60, 0, 0, 0}, {0x4010, 61, 0, 0, 0}, false},
        {"absolute and chord tone", {0x4010, 60, 0, 0, 0}, {0x1, 60, 0, 0, 0}, false},
        {"semitone notes never match", {0x8, 3, 0, 0, 0}, {0x8, 3, 0, 0, 0}, false},
        {"no kind", {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto make = [](const Side& s)
        {
            Note note;
            note.flags = s.flags;
            note.note_index = s.index;
            note.steps = s.steps;
            note.semi = s.semi;
            note.oct = s.oct;
            return note;
        };
        Note a = make(c.a);
        Note b = make(c.b);
        b.start = 999; // timing and loudness never count
        b.length = 5;
        b.level = 12;
        EXPECT_EQ(a.IsSameNote(b), c.same);
    }
}

TEST(PhraseNoteEvent, DerivedHelpers)
{
    Note note;
    note.start = 130;
    note.start_offset = 2;
    EXPECT_EQ(note.NominalStart(), 128);
    // A file may give any 32-bit start and offset: the grid position lies past the 32-bit range.
    note.start = 512;
    note.start_offset = INT32_MIN;
    EXPECT_EQ(note.NominalStart(), 512 + 2147483648LL);
    note.start = INT32_MIN;
    note.start_offset = INT32_MAX;
    EXPECT_EQ(note.NominalStart(), -4294967295LL);

    note.note_class = Note::kChordNote;
    note.class_index = 1;
    note.label_number = 3;
    note.label_accidental = -1;
    EXPECT_EQ(note.PackedNoteInfo(), 0xFF030102u);

    EXPECT_FALSE(note.IsDeleted());
    note.flags = Note::kDeletedSlot;
    EXPECT_TRUE(note.IsDeleted());
    EXPECT_EQ(Note(0, 0, 60, 1).Kind(), Note::kAbsolute);
}

TEST(PhraseNoteEvent, VelocitiesAreHeldInRange)
{
    struct Case
    {
        float expr;
        int velocity;
    };
    const Case cases[] = {
        {1.0f, 127},
        {0.5f, 63},
        {0.0f, 0},
        {-0.5f, 0},
        {2.0f, 127},
        {1e30f, 127},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expr);
        Note note;
        note.expr = c.expr;
        EXPECT_EQ(note.MidiVelocity(), c.velocity);
    }

    EXPECT_EQ(DefaultLevelVelocity(-1), 127);
    EXPECT_EQ(DefaultLevelVelocity(-2), 100);
    EXPECT_EQ(DefaultLevelVelocity(-3), 76);
    EXPECT_EQ(DefaultLevelVelocity(-4), 100);
    EXPECT_EQ(DefaultLevelVelocity(-128), 100);
    EXPECT_EQ(DefaultLevelVelocity(0), 0);
    EXPECT_EQ(DefaultLevelVelocity(64), 64);
    EXPECT_EQ(DefaultLevelVelocity(300), 127);
}
} // namespace
} // namespace phrase_note_event_test
