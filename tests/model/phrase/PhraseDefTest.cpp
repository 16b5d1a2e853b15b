#include "PhraseDefTestSupport.h"

#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <gtest/gtest.h>

#include <functional>

namespace phrase_def_test
{

using namespace phrase_def_test;

namespace
{
// A definition with every field set, each to a value that tells it apart from a default one and from other.
PhraseDef MakeSource()
{
    PhraseDef def;
    def.length = 2048;
    def.name = "Source";
    def.category = "Source group";
    def.comment = "source comment";
    def.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated | PhraseDef::kAutoScale;
    def.note_generator = controller_test::MakeTestVariation("Notes");
    def.rhythm_generator = controller_test::MakeTestVariation("Rhythm");
    def.notes.length = 2048;
    def.notes.AddEvent(PhraseNoteEvent(0, 256, 64, -1));
    def.rhythm.length = 1024;
    def.rhythm.AddEvent(PhraseNoteEvent(512, 128, 60, -2));
    def.curves = std::make_unique<MIDICCCurveList>();
    def.curves->AddCurve(11, 1)->AddPoint(0, 0.5f);
    def.BuildVelocityCurve(false, nullptr, 1);
    def.audio_path = "/a.wav";
    def.audio_sample = 7;
    def.audio_tempo = 90.0f;
    def.groove->humanize_length = 0.5f;
    return def;
}

PhraseDef MakeTarget()
{
    PhraseDef def;
    def.length = 256;
    def.name = "Target";
    def.comment = "target comment";
    def.note_generator = controller_test::MakeTestVariation("Old notes");
    def.rhythm_generator = controller_test::MakeTestVariation("Old rhythm");
    def.curves = std::make_unique<MIDICCCurveList>();
    def.curves->AddCurve(7, 1)->AddPoint(0, 1.0f);
    def.notes.AddEvent(PhraseNoteEvent(0, 64, 50, -1));
    def.BuildVelocityCurve(false, nullptr, 4);
    return def;
}

enum class Expect
{
    Copied,   // equal to the source's, in an object of the target's own
    Kept,     // the target's as before
    Released, // none
};

struct CopyRow
{
    const char* field;
    Expect withGenerators;
    Expect withoutGenerators;
    // Whether target holds source's value (Copied), before's value (Kept) or none (Released).
    std::function<bool(const PhraseDef& target, const PhraseDef& source, const PhraseDef& before, Expect)>
        holds;
};

bool SameNotes(const PhraseNoteList& a, const PhraseNoteList& b)
{
    if (a.length != b.length || a.CountEvents() != b.CountEvents()) return false;
    for (int i = 0; i < a.CountEvents(); ++i)
        if (a.EventAt(i).start != b.EventAt(i).start || a.EventAt(i).note_index != b.EventAt(i).note_index)
            return false;
    return true;
}

template <typename Field> auto Value(Field field)
{
    return [field](const PhraseDef& target, const PhraseDef& source, const PhraseDef& before, Expect expect)
    { return expect == Expect::Copied ? target.*field == source.*field : target.*field == before.*field; };
}

auto Generator(std::unique_ptr<PhraseController> PhraseDef::*slot)
{
    return [slot](const PhraseDef& target, const PhraseDef& source, const PhraseDef&, Expect expect)
    {
        if (expect == Expect::Released) return target.*slot == nullptr;
        return target.*slot != nullptr && target.*slot != source.*slot &&
               (target.*slot)->name == (source.*slot)->name;
    };
}
} // namespace

TEST(PhraseDef, DefaultsAreEmpty)
{
    PhraseDef def;
    EXPECT_EQ(def.length, 0);
    EXPECT_TRUE(def.name.IsEmpty());
    EXPECT_EQ(def.flags, 0u);
    EXPECT_EQ(def.notes.length, 0);
    EXPECT_EQ(def.notes.CountEvents(), 0);
    EXPECT_EQ(def.rhythm.CountEvents(), 0);
    EXPECT_EQ(def.note_generator, nullptr);
    EXPECT_EQ(def.curves, nullptr);
    EXPECT_FLOAT_EQ(def.audio_tempo, 120.0f);
    EXPECT_EQ(def.audio_sample, 0);
    EXPECT_TRUE(def.groove.Get() == GrooveSettings());
}

TEST(PhraseDef, CopyFromRules)
{
    const CopyRow rows[] = {
        {"length", Expect::Copied, Expect::Copied, Value(&PhraseDef::length)},
        {"name", Expect::Copied, Expect::Copied, Value(&PhraseDef::name)},
        {"category", Expect::Copied, Expect::Copied, Value(&PhraseDef::category)},
        {"flags", Expect::Copied, Expect::Copied, Value(&PhraseDef::flags)},
        {"audio_path", Expect::Copied, Expect::Copied, Value(&PhraseDef::audio_path)},
        {"audio_sample", Expect::Copied, Expect::Copied, Value(&PhraseDef::audio_sample)},
        {"audio_tempo", Expect::Copied, Expect::Copied, Value(&PhraseDef::audio_tempo)},
        {"groove", Expect::Copied, Expect::Copied, Value(&PhraseDef::groove)},
        {"comment", Expect::Kept, Expect::Kept, Value(&PhraseDef::comment)},
        {"notes", Expect::Copied, Expect::Copied,
         [](const PhraseDef& t, const PhraseDef& s, const PhraseDef&, Expect)
         { return SameNotes(t.notes, s.notes); }},
        {"rhythm", Expect::Copied, Expect::Copied,
         [](const PhraseDef& t, const PhraseDef& s, const PhraseDef&, Expect)
         { return SameNotes(t.rhythm, s.rhythm); }},
        {"note_generator", Expect::Copied, Expect::Released, Generator(&PhraseDef::note_generator)},
        {"rhythm_generator", Expect::Copied, Expect::Released, Generator(&PhraseDef::rhythm_generator)},
        {"curves", Expect::Copied, Expect::Copied,
         [](const PhraseDef& t, const PhraseDef& s, const PhraseDef&, Expect)
         {
             return t.curves != nullptr && t.curves != s.curves && t.curves->CountCurves() == 1 &&
                    t.curves->CurveAt(0)->Controller() == 11;
         }},
        {"velocity_curve", Expect::Kept, Expect::Kept,
         [](const PhraseDef& t, const PhraseDef&, const PhraseDef&, Expect)
         { return t.velocity_curve != nullptr && t.velocity_curve->Channel() == 4; }},
    };
    const PhraseDef source = MakeSource();
    for (bool withGenerators : {true, false})
    {
        PhraseDef target = MakeTarget();
        target.BuildVelocityCurve(false, nullptr, 4);
        const PhraseDef before = MakeTarget();
        target.CopyFrom(source, withGenerators);
        for (const CopyRow& row : rows)
        {
            const Expect expect = withGenerators ? row.withGenerators : row.withoutGenerators;
            EXPECT_TRUE(row.holds(target, source, before, expect))
                << row.field << (withGenerators ? " with generators" : " without generators");
        }
    }
}

TEST(PhraseDef, CurvesWithoutPointsAreNotCopied)
{
    PhraseDef source = MakeSource();
    source.curves->CurveAt(0)->RemoveAllPoints();
    PhraseDef target = MakeTarget();
    target.CopyFrom(source, true);
    EXPECT_EQ(target.curves, nullptr);

    // CopyCurvesFrom takes any list the other has, and none from none.
    target.CopyCurvesFrom(&source);
    ASSERT_NE(target.curves, nullptr);
    EXPECT_NE(target.curves, source.curves);
    EXPECT_EQ(target.curves->CountCurves(), 1);
    target.CopyCurvesFrom(nullptr);
    EXPECT_EQ(target.curves, nullptr);
}

TEST(PhraseDef, AssignmentAndCopiesTakeTheGenerators)
{
    const PhraseDef source = MakeSource();
    PhraseDef assigned = MakeTarget();
    assigned = source;
    ASSERT_NE(assigned.note_generator, nullptr);
    EXPECT_EQ(assigned.note_generator->name, "Notes");
    EXPECT_EQ(assigned.comment, "target comment");

    const PhraseDef copy(source);
    ASSERT_NE(copy.rhythm_generator, nullptr);
    EXPECT_EQ(copy.rhythm_generator->name, "Rhythm");
    EXPECT_EQ(copy.comment, "source comment");
    EXPECT_EQ(copy.velocity_curve, nullptr);
    EXPECT_EQ(FlattenOf(copy), FlattenOf(source));

    PhraseDef self = MakeSource();
    const PhraseDef& alias = self;
    self = alias;
    EXPECT_NE(self.note_generator, nullptr);
    EXPECT_EQ(self.notes.CountEvents(), 1);
}

TEST(PhraseDef, SetNotesMakesAPlainPhrase)
{
    PhraseDef def = MakeSource();
    def.notes.EventAt(0).flags |= PhraseNoteEvent::kGenerated;
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = 3072;
    PhraseNoteEvent generated(128, 64, 70, -1);
    generated.flags |= PhraseNoteEvent::kGenerated;
    list.AddEvent(generated);

    def.SetNotes(nullptr);
    EXPECT_NE(def.note_generator, nullptr);

    def.SetNotes(&list);
    EXPECT_EQ(def.length, 3072);
    EXPECT_EQ(def.notes.length, 3072);
    ASSERT_EQ(def.notes.CountEvents(), 1);
    EXPECT_EQ(def.notes.EventAt(0).flags, PhraseNoteEvent::kAbsoluteNote);
    EXPECT_EQ(def.note_generator, nullptr);
    EXPECT_EQ(def.rhythm_generator, nullptr);
    EXPECT_EQ(def.rhythm.CountEvents(), 0);
    EXPECT_EQ(def.flags, PhraseDef::kAutoScale);
    // The list given is left as it was.
    EXPECT_NE(list.EventAt(0).flags & PhraseNoteEvent::kGenerated, 0u);
}

TEST(PhraseDef, RemoveGeneratorsClearsTheGeneratorBits)
{
    PhraseDef def = MakeSource();
    def.flags |= PhraseDef::kGeneratorState1 | PhraseDef::kGeneratorState2 | PhraseDef::kRegenerate |
                 PhraseDef::kAudio;
    def.notes.EventAt(0).flags |= PhraseNoteEvent::kGenerated | PhraseNoteEvent::kSelected;
    def.notes.AddEvent(PhraseNoteEvent(512, 64, 60, -1));
    def.notes.EventAt(1).flags = PhraseNoteEvent::kDeletedSlot;

    def.RemoveGenerators();
    EXPECT_EQ(def.flags, PhraseDef::kAutoScale | PhraseDef::kRegenerate | PhraseDef::kAudio);
    EXPECT_EQ(def.note_generator, nullptr);
    EXPECT_EQ(def.rhythm_generator, nullptr);
    EXPECT_EQ(def.rhythm.CountEvents(), 0);
    EXPECT_EQ(def.rhythm.length, 1024);
    EXPECT_EQ(def.notes.EventAt(0).flags, PhraseNoteEvent::kAbsoluteNote | PhraseNoteEvent::kSelected);
    EXPECT_TRUE(def.notes.EventAt(1).IsDeleted());
}

TEST(PhraseDef, RequestRegenerationPreparesTheGeneratorsAsked)
{
    struct Case
    {
        bool rhythm;
        bool notes;
        uint32_t flags;
        bool notesReseeded;
        bool rhythmReseeded;
    };
    const Case cases[] = {
        {false, false, PhraseDef::kGenerated | PhraseDef::kRhythmGenerated, false, false},
        {false, true, PhraseDef::kGenerated | PhraseDef::kRhythmGenerated, true, false},
        {true, false, PhraseDef::kGenerated | PhraseDef::kRhythmGenerated, false, true},
        {true, true, PhraseDef::kGenerated, true, false}, // a rhythm generator is only used with 0x40
    };
    constexpr RandomState kMarked{11, 22};
    for (const Case& c : cases)
    {
        PhraseDef def = MakeSource();
        def.flags = c.flags;
        def.note_generator->ParameterAt(0)->random_state = kMarked;
        def.rhythm_generator->ParameterAt(0)->random_state = kMarked;
        def.RequestRegeneration(c.rhythm, c.notes, false);
        EXPECT_EQ(def.flags, c.flags | PhraseDef::kRegenerate);
        EXPECT_EQ(def.note_generator->ParameterAt(0)->random_state.s0 != kMarked.s0, c.notesReseeded)
            << c.rhythm << c.notes;
        EXPECT_EQ(def.rhythm_generator->ParameterAt(0)->random_state.s0 != kMarked.s0, c.rhythmReseeded)
            << c.rhythm << c.notes;
    }
    PhraseDef plain;
    plain.RequestRegeneration(true, true, true);
    EXPECT_EQ(plain.flags, PhraseDef::kRegenerate);
}

TEST(PhraseDef, RequestRegenerationReRollsThePatternOnlyWhenAsked)
{
    // A strum pattern whose steps strike only the lowest string: a reset keeps the five others silent and
    // empties the pattern; a request without the reset leaves the pattern as it is.
    for (const bool reset : {false, true})
    {
        PhraseDef def;
        def.note_generator = std::make_unique<PhraseController>();
        def.note_generator->name = PString("Strum Pattern Generator");
        PhraseParameter& pattern = def.note_generator->AddParameter();
        pattern.int_value = 0;
        pattern.curve.AddPoint(3, 0.0f);
        pattern.curve.AddPoint(4, 0.0f);
        def.RequestRegeneration(false, false, reset);
        EXPECT_EQ(pattern.curve.CountPoints(), reset ? 0 : 2) << reset;
        EXPECT_EQ(pattern.int_value, reset ? 0x3FFFFFE0 : 0) << reset;
    }
}

TEST(PhraseDef, LockNotesInRange)
{
    PhraseDef def;
    def.notes.length = 4096;
    // 0: absolute 60 inside; 1: absolute 80 outside; 2: fixed 62 inside; 3: fixed 90 outside; 4: chord tone
    // without a fixed pitch.
    def.notes.AddEvent(PhraseNoteEvent(0, 128, 60, -1));
    def.notes.AddEvent(PhraseNoteEvent(128, 128, 80, -1));
    PhraseNoteEvent fixed;
    fixed.start = 256;
    fixed.start_offset = 12;
    fixed.length = 200;
    fixed.level = 99;
    fixed.expr = 0.3f;
    fixed.flags = PhraseNoteEvent::kScaleDegree | PhraseNoteEvent::kFixedPitch | PhraseNoteEvent::kSelected;
    fixed.note_fixed = 62;
    fixed.note_index = 3;
    fixed.note_rendered = 65;
    fixed.steps = 1;
    fixed.semi = -1;
    fixed.oct = 1;
    fixed.note_class = PhraseNoteEvent::kChordNote;
    fixed.articulation = 0x01020304;
    fixed.articulation_hash = 5;
    fixed.articulation2 = 0x05060708;
    fixed.articulation2_hash = 6;
    fixed.controller_set = 2;
    fixed.articulation_set = 3;
    fixed.curves = std::make_unique<MIDICCCurveList>();
    fixed.curves->AddCurve(1, 1)->AddPoint(0, 0.5f);
    def.notes.AddEvent(fixed);
    fixed.note_fixed = 90;
    def.notes.AddEvent(fixed);
    PhraseNoteEvent chordTone;
    chordTone.flags = PhraseNoteEvent::kChordTone;
    chordTone.note_index = 1;
    chordTone.note_fixed = 61;
    def.notes.AddEvent(chordTone);

    def.LockNotesInRange(60, 70);

    EXPECT_EQ(def.notes.EventAt(0).flags, PhraseNoteEvent::kAbsoluteNote | PhraseNoteEvent::kLocked);
    EXPECT_EQ(def.notes.EventAt(1).flags, PhraseNoteEvent::kAbsoluteNote);
    const PhraseNoteEvent& locked = def.notes.EventAt(2);
    EXPECT_EQ(locked.flags, 0x8C000u);
    EXPECT_EQ(locked.start, 256);
    EXPECT_EQ(locked.start_offset, 0);
    EXPECT_EQ(locked.length, 200);
    EXPECT_EQ(locked.level, 99);
    EXPECT_FLOAT_EQ(locked.expr, 1.0f);
    EXPECT_EQ(locked.note_index, 62);
    EXPECT_EQ(locked.note_rendered, 62);
    EXPECT_EQ(locked.note_fixed, 62);
    EXPECT_EQ(locked.steps, 0);
    EXPECT_EQ(locked.semi, 0);
    EXPECT_EQ(locked.oct, 0);
    EXPECT_EQ(locked.note_class, 0);
    EXPECT_EQ(locked.articulation, -1);
    EXPECT_EQ(locked.articulation2, -1);
    EXPECT_EQ(locked.articulation_hash, 0);
    EXPECT_EQ(locked.articulation2_hash, 0);
    EXPECT_EQ(locked.controller_set, 0);
    EXPECT_EQ(locked.articulation_set, 0);
    EXPECT_EQ(locked.curves, nullptr);
    EXPECT_EQ(def.notes.EventAt(3).flags & PhraseNoteEvent::kLocked, 0u);
    EXPECT_EQ(def.notes.EventAt(3).note_rendered, 65);
    EXPECT_EQ(def.notes.EventAt(4).flags, PhraseNoteEvent::kChordTone);

    // The range is inclusive at both ends.
    def.LockNotesInRange(80, 80);
    EXPECT_NE(def.notes.EventAt(1).flags & PhraseNoteEvent::kLocked, 0u);
    def.LockNotesInRange(90, 90);
    EXPECT_EQ(def.notes.EventAt(3).flags, 0x8C000u);
}
} // namespace phrase_def_test
