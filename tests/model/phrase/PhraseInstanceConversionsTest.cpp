#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/ArticulationRecords.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace phrase_instance_conversions_test
{

namespace
{
struct N
{
    int start;
    int length;
    int pitch = 60;
};

PhraseNoteList Notes(std::initializer_list<N> notes, int length = 1024)
{
    PhraseNoteList list(PhraseNoteList::kEmpty);
    list.length = length;
    for (const N& n : notes)
        list.AddEvent(PhraseNoteEvent(n.start, n.length, n.pitch, 100));
    return list;
}

// A plain phrase of absolute notes at start.
std::unique_ptr<PhraseInstance> Plain(std::initializer_list<N> notes, int length = 1024, int start = 0)
{
    PhraseDef def;
    def.name = "Plain";
    def.length = length;
    def.notes = Notes(notes, length);
    auto p = std::make_unique<PhraseInstance>(&def);
    p->start = start;
    return p;
}

std::vector<int> Pitches(const PhraseNoteList& list)
{
    return EventField(list, &PhraseNoteEvent::note_rendered);
}

TEST(PhraseInstanceConversions, ConvertToRenderedRunsTheFirstTransposeVariationOnce)
{
    auto p = Plain({{0, 100, 60}, {200, 100, 130}});
    p->rendered_notes = p->definition.notes;
    p->definition.flags = PhraseDef::kGenerated | PhraseDef::kRhythmGenerated | PhraseDef::kAutoScale;
    p->definition.note_generator = std::make_unique<PhraseController>();
    PhraseController transpose;
    transpose.name = "Transpose";
    transpose.callback = [](PhraseController&, const RunTarget& target, RenderContext&)
    { target.instance->transpose_amount += 2; };
    PhraseController other;
    other.name = "Other";
    other.callback = [](PhraseController&, const RunTarget& target, RenderContext&)
    { target.instance->transpose_amount += 100; };
    p->AddVariation(other, 0);
    p->AddVariation(transpose, 1);
    p->AddVariation(transpose, 2);

    p->ConvertToRendered(false);
    EXPECT_EQ(p->transpose_amount, 2);
    EXPECT_EQ(p->GetVariationCount(), 0);
    EXPECT_EQ(p->definition.flags, static_cast<uint32_t>(PhraseDef::kAutoScale));
    // The note above the MIDI range is gone.
    EXPECT_EQ(Pitches(p->definition.notes), std::vector<int>{60});
}

TEST(PhraseInstanceConversions, FitLengthToNotes)
{
    struct Case
    {
        const char* label;
        std::vector<N> notes;
        bool keepLength;
        std::vector<int> starts;
        int length;
        int start;
    };
    const Case cases[] = {
        {"notes from 300 to 900 move back a quarter", {{300, 100}, {800, 100}}, false, {44, 544}, 768, 1256},
        {"a note before the phrase moves everything a quarter later",
         {{-10, 100}, {500, 100}},
         false,
         {246, 756},
         1024,
         744},
        {"keepLength takes the list's length", {{300, 100}}, true, {300}, 1500, 1000},
        {"no notes: nothing changes", {}, false, {}, 1024, 1000},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        auto p = Plain({}, 1024, 1000);
        p->edit_notes = Notes({}, 1500);
        for (const N& n : c.notes)
            p->edit_notes.AddEvent(PhraseNoteEvent(n.start, n.length, n.pitch, 100));
        if (c.notes.empty()) p->edit_notes.length = 1024;
        p->FitLengthToNotes(c.keepLength);
        EXPECT_EQ(Starts(p->edit_notes), c.starts);
        EXPECT_EQ(p->length, c.length);
        EXPECT_EQ(p->definition.length, c.length);
        EXPECT_EQ(p->start, c.start);
    }
}

TEST(PhraseInstanceConversions, AlignToBeatMovesNotesOntoTheBeatsAndKeepsTheirPlace)
{
    // Played ten ticks late, a quarter into the phrase.
    auto p = Plain({{266, 100}, {522, 100}, {778, 100}}, 1024, 1024);
    p->AlignToBeat();
    EXPECT_EQ(Starts(p->definition.notes), (std::vector<int>{0, 256, 512}));
    EXPECT_EQ(p->start, 1024 + 256);
}

TEST(PhraseInstanceConversions, RescaleAndTrimKeepsTheNotesInPlace)
{
    // Onsets every 200 ticks, starting on the second beat of the phrase.
    auto p = Plain({{256, 100}, {456, 100}, {656, 100}, {856, 100}}, 2048, 4096);
    p->edit_notes.length = 2048;
    p->RescaleAndTrim();
    // Rescaled into quarters from the first onset, then moved back the whole quarter before it.
    EXPECT_EQ(Starts(p->definition.notes), (std::vector<int>{0, 256, 512, 768}));
    EXPECT_EQ(p->start, 4096 + 256);
    EXPECT_EQ(p->definition.length, 1024);
    EXPECT_EQ(p->length, 1024);
    EXPECT_EQ(p->edit_notes.length, 1024);
}

TEST(PhraseInstanceConversions, MarkEarlyNotesPutsThemOnTheNextBeat)
{
    struct Case
    {
        int instanceStart;
        int noteStart;
        int offset;
    };
    // With the default imprecision of 24 ticks.
    const Case cases[] = {
        {0, 233, -23},   {0, 232, 0},
        {0, 256, 0},     {100, 133, -23}, // the instance's own place within the beat counts
        {-10, 243, -23},
    };
    for (const Case& c : cases)
    {
        auto p = Plain({{c.noteStart, 100}}, 1024, c.instanceStart);
        p->MarkEarlyNotes();
        EXPECT_EQ(p->definition.notes.EventAt(0).start_offset, c.offset)
            << c.instanceStart << "+" << c.noteStart;
    }
}

TEST(PhraseInstanceConversions, ConvertToAbsoluteNotesWithoutHarmony)
{
    auto p = Plain({{0, 100, 60}, {100, 100, 72}});
    PhraseNoteEvent fixed(200, 100, 0, 100);
    fixed.flags = PhraseNoteEvent::kChordTone | PhraseNoteEvent::kFixedPitch | PhraseNoteEvent::kSelected;
    fixed.note_fixed = 64;
    fixed.note_rendered = 64;
    p->definition.notes.AddEvent(fixed);
    PhraseNoteEvent unplayable = fixed;
    unplayable.start = 300;
    unplayable.note_fixed = -2; // beyond 0..127 as an unsigned number
    p->definition.notes.AddEvent(unplayable);
    p->transpose_amount = 5;

    p->ConvertToAbsoluteNotes();
    // Absolute notes take the transposition into their pitch; the fixed one keeps its recorded pitch.
    EXPECT_EQ(EventField(p->definition.notes, &PhraseNoteEvent::note_index), (std::vector<int>{65, 77, 64}));
    EXPECT_EQ(EventField(p->definition.notes, &PhraseNoteEvent::flags),
              (std::vector<int>(3, PhraseNoteEvent::kAbsoluteNote)));
    EXPECT_EQ(p->transpose_amount, 0);

    // A chord tone needs a song's harmony: without one nothing is converted.
    auto relative = Plain({{0, 100, 60}});
    relative->definition.notes.EventAt(0).flags = PhraseNoteEvent::kChordTone;
    relative->transpose_amount = 3;
    relative->ConvertToAbsoluteNotes();
    EXPECT_EQ(relative->definition.notes.EventAt(0).flags, PhraseNoteEvent::kChordTone);
    EXPECT_EQ(relative->transpose_amount, 3);
}

class KeySwitchConversion : public ::testing::Test
{
protected:
    static constexpr int32_t kControllerSet = 7;
    static constexpr int32_t kArticulationSet = 3;

    static int32_t Word(int keyPitch) { return keyPitch << 24 | 100 << 16 | 0xFF << 8; }

    void SetUp() override
    {
        SetArticulationRecordSource(
            []
            {
                return std::vector<ArticulationRecord>{
                    {kControllerSet, kArticulationSet, Word(36), PString("Staccato")},
                    {kControllerSet, kArticulationSet, Word(37), PString("Legato")},
                    {kControllerSet, kArticulationSet, Word(38), PString("Pizzicato")},
                    {kControllerSet, 4, Word(39), PString("Other set")},
                    {kControllerSet, kArticulationSet, Word(0x80), PString("No key switch")},
                    // A later record of the same key wins.
                    {kControllerSet, kArticulationSet, Word(36) | 1, PString("Staccato 2")},
                };
            });
        track.articulationSet = kControllerSet;
        track.articulationGroup = kArticulationSet;
    }
    void TearDown() override { SetArticulationRecordSource(nullptr); }

    std::unique_ptr<PhraseInstance> Phrase()
    {
        auto p = Plain({{0, 512, 36},
                        {0, 512, 37},
                        {0, 100, 60},
                        {0, 100, 39},
                        {256, 256, 38},
                        {300, 100, 64},
                        {512, 100, 67}});
        p->track = &track;
        return p;
    }

    Track track{Track::kTypeMIDI, 1, nullptr, nullptr, false};
};

TEST_F(KeySwitchConversion, KeySwitchesBecomeArticulationsOfTheNotesTheyCover)
{
    auto p = Phrase();
    p->ConvertKeyswitchesToArticulations();
    const PhraseNoteList& notes = p->definition.notes;
    // The key switches are gone; a note on a key of another set is an ordinary note.
    EXPECT_EQ(Pitches(notes), (std::vector<int>{60, 39, 64, 67}));
    const int32_t none = PhraseNoteEvent::kNoArticulation;
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::articulation),
              (std::vector<int>{Word(36) | 1, Word(36) | 1, Word(36) | 1, none}));
    // Both key switches at 0 apply; the third one finds both slots taken.
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::articulation2),
              (std::vector<int>{Word(37), Word(37), Word(37), none}));
    const int staccato = HashString("Staccato 2");
    const int legato = HashString("Legato");
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::articulation_hash),
              (std::vector<int>{staccato, staccato, staccato, 0}));
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::articulation2_hash),
              (std::vector<int>{legato, legato, legato, 0}));
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::controller_set),
              (std::vector<int>{kControllerSet, kControllerSet, kControllerSet, 0}));
    EXPECT_EQ(EventField(notes, &PhraseNoteEvent::articulation_set),
              (std::vector<int>{kArticulationSet, kArticulationSet, kArticulationSet, 0}));
}

TEST_F(KeySwitchConversion, NothingHappensWithoutTheTracksSets)
{
    struct Case
    {
        const char* label;
        void (*prepare)(PhraseInstance&, Track&);
    };
    const Case cases[] = {
        {"no track", [](PhraseInstance& p, Track&) { p.track = nullptr; }},
        {"generated", [](PhraseInstance& p, Track&) { p.definition.flags |= PhraseDef::kGenerated; }},
        {"no controller set", [](PhraseInstance&, Track& t) { t.articulationSet = 0; }},
        {"no articulation set", [](PhraseInstance&, Track& t) { t.articulationGroup = 0; }},
    };
    for (const Case& c : cases)
    {
        SetUp();
        auto p = Phrase();
        c.prepare(*p, track);
        p->ConvertKeyswitchesToArticulations();
        EXPECT_EQ(p->definition.notes.CountEvents(), 7) << c.label;
        EXPECT_EQ(p->definition.notes.EventAt(2).articulation, PhraseNoteEvent::kNoArticulation) << c.label;
    }
}
} // namespace
} // namespace phrase_instance_conversions_test
