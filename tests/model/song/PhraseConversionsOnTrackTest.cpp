#include "TrackTestSupport.h"

#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimedEventList.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

namespace
{
struct Collected
{
    int32_t tick;
    int status;
    int data1;
    int data2;
    int32_t length;
    int32_t source;
    int32_t extra;

    auto Key() const { return std::tie(tick, status, data1, data2, length, source, extra); }
    bool operator==(const Collected& other) const { return Key() == other.Key(); }
};

std::ostream& operator<<(std::ostream& os, const Collected& e)
{
    return os << "{" << e.tick << " 0x" << std::hex << e.status << std::dec << " " << e.data1 << " "
              << e.data2 << " len " << e.length << " tag " << e.source << "}";
}

PhraseNoteEvent Relative(int32_t start, int32_t length, uint32_t kind, int index, int octave = 0)
{
    PhraseNoteEvent note(start, length, 0, 100);
    note.flags = kind;
    note.note_index = static_cast<int8_t>(index);
    note.oct = static_cast<int8_t>(octave);
    return note;
}

// Chord tones of every index and a few octaves, a scale degree and an absolute note over two bars.
void GenerateTwoBars(PhraseController&, const RunTarget& target, RenderContext&)
{
    PhraseNoteList& notes = target.instance->definition.notes;
    notes.Clear(2048);
    for (int tone = 0; tone < 5; ++tone)
        notes.AddEvent(Relative(tone * 128, 128, PhraseNoteEvent::kChordTone, tone));
    notes.AddEvent(Relative(640, 128, PhraseNoteEvent::kChordTone, 0, -1));
    notes.AddEvent(Relative(768, 256, PhraseNoteEvent::kScaleDegree, 2));
    notes.AddEvent(Relative(1024, 512, PhraseNoteEvent::kChordTone, 0));
    notes.AddEvent(Relative(1024, 512, PhraseNoteEvent::kChordTone, 1));
    notes.AddEvent(Relative(1024, 512, PhraseNoteEvent::kChordTone, 2, 1));
    notes.AddEvent(Relative(1536, 256, PhraseNoteEvent::kChordTone, -1));
}

// A variation that echoes every note an eighth later and an octave up.
void EchoVariation(PhraseController&, const RunTarget& target, RenderContext&)
{
    PhraseNoteList& notes = target.instance->rendered_notes;
    const int count = notes.CountEvents();
    for (int i = 0; i < count; ++i)
    {
        PhraseNoteEvent echo = notes.EventAt(i);
        if (echo.IsDeleted()) continue;
        echo.start += 128;
        echo.length = 64;
        echo.oct = static_cast<int8_t>(echo.oct + 1);
        echo.note_index =
            static_cast<int8_t>(echo.note_index + ((echo.flags & PhraseNoteEvent::kAbsolute) ? 12 : 0));
        notes.AddEvent(echo);
    }
    notes.SortEvents();
}

class PhraseConversionsOnTrack : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
        // C, F, G and A minor.
        const int roots[] = {0, 5, 7, 9};
        for (int i = 0; i < 4; ++i)
            Line()->ChildAt(i)->chord.SetTriad(roots[i], i == 3);
        song.SetStructureChanged(false);
    }
    SongFragment* Line() { return song.rootFragment->ChildAt(0)->ChildAt(0); }

    PhraseInstance* PutGenerated(Track* track, int32_t start)
    {
        PhraseInstance* p =
            Put(track, "Generated", start, 2048, PhraseDef::kGenerated | PhraseDef::kRegenerate);
        p->definition.note_generator->callback = GenerateTwoBars;
        PhraseController echo;
        echo.name = "Echo";
        echo.callback = EchoVariation;
        p->AddVariation(echo, 0);
        return p;
    }

    std::vector<Collected> Collect(Track* track)
    {
        TimedEventList list;
        track->CollectMIDIEvents(0, 4096, &list, false);
        std::vector<Collected> out;
        for (const TimedEvent& e : list.events)
            out.push_back({e.tick, e.status, e.data1, e.data2, e.length, e.source, e.extra});
        return out;
    }
};

TEST_F(PhraseConversionsOnTrack, RenderedPhrasePlaysExactlyWhatTheGeneratedOnePlayed)
{
    struct Case
    {
        const char* label;
        int32_t source;
        int32_t applyOnChord;
        bool withLocks;
    };
    // The spread voicing sounds the root and the fifth in two octaves each: as a pattern on the chord's own
    // notes, or by duplicating the phrase's chord tones.
    const Case cases[] = {
        {"own voicing as a pattern", PhraseInstance::kVoicingOwn, 1, false},
        {"own voicing duplicating notes", PhraseInstance::kVoicingOwn, 0, false},
        {"the track's voicing, with locks", PhraseInstance::kVoicingTrack, 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        Track* track = AddTrack();
        track->useMasterVoicing = 0;
        track->voicingKind = 2;
        track->voicingPreset = "Spread@0,1;0;-1,1";
        track->applyVoicingOnChord = c.applyOnChord;
        PhraseInstance* p = PutGenerated(track, 1024);
        p->voicing_source = c.source;
        p->voicing_kind = 2;
        p->voicing_name = "Spread@0,1;0;-1,1";
        p->voicing_apply_on_chord = c.applyOnChord;
        // A lock that the conversion keeps goes on sounding over the closed voicing: it is switched on only
        // for the conversion, and off again before the phrase plays.
        if (c.withLocks) p->lock_to_scale = PhraseInstance::kLockNearest;
        track->MarkAllDirty(true);
        const std::vector<Collected> before = Collect(track);
        ASSERT_GT(before.size(), 30u);

        p->lock_to_scale = PhraseInstance::kLockNearest;
        p->ConvertToRendered(c.withLocks);
        EXPECT_STREQ(p->definition.name.String(), "Rendered");
        EXPECT_FALSE(p->definition.IsGenerated());
        EXPECT_EQ(p->definition.note_generator, nullptr);
        EXPECT_EQ(p->GetVariationCount(), 0);
        EXPECT_EQ(p->voicing_source, PhraseInstance::kVoicingOwn);
        EXPECT_EQ(p->voicing_kind, 0);
        EXPECT_EQ(p->lock_to_scale, c.withLocks ? PhraseInstance::kLockOff : PhraseInstance::kLockNearest);
        EXPECT_EQ(p->length, 2048);

        p->lock_to_scale = PhraseInstance::kLockOff;
        track->MarkAllDirty(true);
        EXPECT_EQ(Collect(track), before);
        song.DeleteTrack(track->GetID());
    }
}

TEST_F(PhraseConversionsOnTrack, ConvertToAbsoluteNotesFollowsTheHarmonyUnderEachNote)
{
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Phrase", 0, 2048);
    PhraseNoteList& notes = p->definition.notes;
    notes.AddEvent(Relative(0, 256, PhraseNoteEvent::kChordTone, 1));       // E over C
    notes.AddEvent(Relative(1024, 256, PhraseNoteEvent::kChordTone, 1));    // A over F
    notes.AddEvent(Relative(1280, 256, PhraseNoteEvent::kScaleDegree, 3));  // F in C major
    notes.AddEvent(Relative(1536, 256, PhraseNoteEvent::kChordTone, 0, 6)); // beyond 127: removed
    PhraseNoteEvent fixed =
        Relative(1792, 256, PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFixedPitch, 2);
    fixed.note_fixed = 64;
    notes.AddEvent(fixed);

    std::vector<int> expected;
    for (int i = 0; i < 3; ++i)
        expected.push_back(p->CalculateEventPitch(&notes.EventAt(i)));
    ASSERT_EQ(expected, (std::vector<int>{64, 69, 65}));
    ASSERT_GT(p->CalculateEventPitch(&notes.EventAt(3)), 127);
    expected.push_back(64);

    p->ConvertToAbsoluteNotes();
    EXPECT_EQ(::Starts(notes), (std::vector<int>{0, 1024, 1280, 1792}));
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::note_index), expected);
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::flags),
              std::vector<int>(4, PhraseNoteEvent::kAbsoluteNote));
}

TEST_F(PhraseConversionsOnTrack, ChordTonesAreDescribedAgainUnderTheClosedChord)
{
    Track* track = AddTrack();
    PhraseInstance* p = Put(track, "Phrase", 0, 1024);
    struct Case
    {
        const char* label;
        uint32_t flags;
        int16_t rendered;
        int index;
        int steps;
        int octave;
    };
    const Case cases[] = {
        {"the fifth an octave down", PhraseNoteEvent::kChordTone, 55, 2, 0, -1},
        {"the root two octaves up", PhraseNoteEvent::kChordTone, 84, 0, 0, 2},
        // D over C: a ninth, so scale steps above the highest tone of the triad.
        {"a ninth", PhraseNoteEvent::kChordToneSteps, 74, 2, 4, 0},
        {"no tone of the chord keeps its description", PhraseNoteEvent::kChordTone, 61, 5, 0, 1},
    };
    for (const Case& c : cases)
    {
        PhraseNoteEvent note = Relative(0, 256, c.flags, 5, 1);
        note.note_rendered = c.rendered;
        p->rendered_notes = PhraseNoteList(PhraseNoteList::kEmpty);
        p->rendered_notes.length = 1024;
        p->rendered_notes.AddEvent(note);
        p->voicing_source = PhraseInstance::kVoicingOwn;
        p->voicing_kind = 2;
        p->ConvertToRendered(false);
        ASSERT_EQ(p->definition.notes.CountEvents(), 1) << c.label;
        const PhraseNoteEvent& got = p->definition.notes.EventAt(0);
        EXPECT_EQ(got.note_index, c.index) << c.label;
        EXPECT_EQ(got.steps, c.steps) << c.label;
        EXPECT_EQ(got.oct, c.octave) << c.label;
        if (c.index != 5)
        {
            EXPECT_EQ(p->CalculateEventPitch(&got), c.rendered) << c.label;
        }
    }
}
} // namespace
namespace
{
TEST_F(PhraseConversionsOnTrack, ATransposedPhraseWithAbsoluteNotesKeepsSoundingTheSame)
{
    Track* track = AddTrack();
    PhraseInstance* mixed = Put(track, "Mixed", 1024, 1024);
    mixed->definition.notes.AddEvent(Relative(0, 256, PhraseNoteEvent::kChordTone, 0));
    mixed->definition.notes.AddEvent(Relative(256, 256, PhraseNoteEvent::kScaleDegree, 2));
    mixed->definition.notes.AddEvent(PhraseNoteEvent(512, 256, 72, 100));
    mixed->SetTransposeAndInversion(3, PhraseInstance::kTransposeNotes, false);
    track->MarkAllDirty(true);
    const std::vector<Collected> before = Collect(track);
    ASSERT_EQ(before.size(), 6u);

    mixed->ConvertToRendered(false);
    EXPECT_EQ(mixed->transpose_amount, 3);
    track->MarkAllDirty(true);
    EXPECT_EQ(Collect(track), before);
}
} // namespace
