#include "TrackTestSupport.h"

#include "framework/TList.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <vector>

namespace track_conversions_test
{

namespace
{
struct N
{
    int start;
    int length;
    int pitch;
};

class TrackConversionsTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(8);
        track = AddTrack();
    }

    // A plain phrase of absolute notes, rendered as they are.
    PhraseInstance* PutNotes(const char* name, int32_t start, int32_t length, std::initializer_list<N> notes)
    {
        PhraseInstance* p = Put(track, name, start, length);
        p->definition.notes.Clear(length);
        for (const N& n : notes)
            p->definition.notes.AddEvent(PhraseNoteEvent(n.start, n.length, n.pitch, 100));
        p->rendered_notes = p->definition.notes;
        return p;
    }

    static std::vector<int> Pitches(const PhraseNoteList& list)
    {
        return EventField(list, &PhraseNoteEvent::note_rendered);
    }

    Track* track = nullptr;
};

TEST_F(TrackConversionsTest, SplitPhraseAtCutsTheNotesAtTheTick)
{
    PhraseInstance* p = PutNotes("Riff", 1024, 2048, {{0, 256, 60}, {256, 512, 62}, {1024, 256, 64}});
    PhraseInstance* right = track->SplitPhraseAt(p, 1024 + 512);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(Starts(track), (std::vector<int32_t>{1024, 1536}));
    EXPECT_EQ(Names(track), (std::vector<std::string>{"Riff", "Riff"}));

    // The crossing note is cut on the left and its remainder is not carried over.
    EXPECT_EQ(p->GetLength(), 512);
    EXPECT_EQ(::Starts(p->definition.notes), (std::vector<int>{0, 256}));
    EXPECT_EQ(Lengths(p->definition.notes), (std::vector<int>{256, 256}));
    EXPECT_EQ(right->GetLength(), 1536);
    EXPECT_EQ(right->definition.length, 1536);
    EXPECT_EQ(::Starts(right->definition.notes), std::vector<int>{512});
    EXPECT_EQ(Pitches(right->definition.notes), std::vector<int>{64});
    EXPECT_NE(right->id, p->id);
    EXPECT_EQ(right->track, track);
}

TEST_F(TrackConversionsTest, SplitsThatCannotHappen)
{
    PhraseInstance* p = PutNotes("Riff", 1024, 2048, {{0, 256, 60}, {1024, 256, 64}});
    for (int32_t tick : {1024, 1024 + 2048, 0, 8000})
    {
        EXPECT_EQ(track->SplitPhraseAt(p, tick), nullptr) << tick;
        EXPECT_EQ(p->GetLength(), 2048) << tick;
        EXPECT_EQ(p->definition.notes.CountEvents(), 2) << tick;
    }

    // Nothing after the cut: the left part is still cut, no right part is placed.
    EXPECT_EQ(track->SplitPhraseAt(p, 1024 + 1536), nullptr);
    EXPECT_EQ(track->GetPhraseCount(), 1);
    EXPECT_EQ(p->GetLength(), 1536);

    // A tick outside an empty phrase leaves it on the track.
    PhraseInstance* empty = PutNotes("Empty", 3072, 512, {});
    EXPECT_EQ(track->SplitPhraseAt(empty, 8000), nullptr);
    EXPECT_TRUE(track->ContainsPhrase(empty));

    // A forwarded phrase belongs to its routing rule.
    PhraseInstance* forwarded = PutNotes("Forwarded", 4096, 1024, {{0, 512, 60}});
    forwarded->definition.flags |= PhraseDef::kForwarded;
    EXPECT_EQ(track->SplitPhraseAt(forwarded, 4096 + 256), nullptr);
    EXPECT_EQ(forwarded->GetLength(), 1024);

    // A phrase whose notes all lie after the cut is removed; its right part takes its place.
    PhraseInstance* late = PutNotes("Late", 6144, 1024, {{600, 100, 60}});
    PhraseInstance* right = track->SplitPhraseAt(late, 6144 + 512);
    ASSERT_NE(right, nullptr);
    EXPECT_FALSE(track->ContainsPhrase(late));
    EXPECT_EQ(right->start, 6144 + 512);
    EXPECT_EQ(::Starts(right->definition.notes), std::vector<int>{88});
}

TEST_F(TrackConversionsTest, SplittingAGeneratedPhraseFreezesBothParts)
{
    PhraseInstance* p = PutNotes("Generated", 0, 1024, {{0, 256, 60}, {512, 256, 67}});
    p->definition.flags |= PhraseDef::kGenerated;
    p->definition.note_generator = std::make_unique<PhraseController>();
    p->PushHistory();
    PhraseInstance* right = track->SplitPhraseAt(p, 512);
    ASSERT_NE(right, nullptr);
    for (PhraseInstance* part : {p, right})
    {
        EXPECT_FALSE(part->definition.IsGenerated());
        EXPECT_EQ(part->definition.note_generator, nullptr);
        EXPECT_STREQ(part->definition.name.String(), "Rendered");
        EXPECT_EQ(part->CountHistory(), 0);
    }
    EXPECT_EQ(Pitches(p->definition.notes), std::vector<int>{60});
    EXPECT_EQ(Pitches(right->definition.notes), std::vector<int>{67});
}

TEST_F(TrackConversionsTest, SplittingALinkedCopyMakesItAPhraseOfItsOwn)
{
    PhraseInstance* source = PutNotes("Source", 0, 1024, {{0, 256, 60}, {512, 256, 67}});
    source->definition.flags |= PhraseDef::kGenerated;
    source->definition.note_generator = std::make_unique<PhraseController>();
    PhraseInstance* copy = PutNotes("Copy", 2048, 1024, {});
    copy->source = source;
    copy->rendered_notes = source->rendered_notes;

    PhraseInstance* right = track->SplitPhraseAt(copy, 2048 + 512);
    ASSERT_NE(right, nullptr);
    EXPECT_EQ(copy->source, nullptr);
    EXPECT_FALSE(copy->definition.IsGenerated());
    EXPECT_EQ(copy->start, 2048);
    EXPECT_EQ(Pitches(copy->definition.notes), std::vector<int>{60});
    EXPECT_EQ(Pitches(right->definition.notes), std::vector<int>{67});
    // The source keeps its generator.
    EXPECT_TRUE(source->definition.IsGenerated());
}

TEST_F(TrackConversionsTest, SplitAtPitch)
{
    PhraseInstance* p = PutNotes("Chords", 0, 1024, {{0, 256, 48}, {0, 256, 60}, {0, 256, 72}});
    for (int16_t pitch : {48, 72, 30})
        EXPECT_EQ(p->SplitAtPitch(pitch), nullptr) << pitch;
    EXPECT_EQ(p->definition.notes.CountEvents(), 3);

    std::unique_ptr<PhraseInstance> upper = p->SplitAtPitch(60);
    ASSERT_NE(upper, nullptr);
    // A note on the split pitch stays in both parts.
    EXPECT_EQ(Pitches(p->definition.notes), (std::vector<int>{48, 60}));
    EXPECT_EQ(Pitches(p->rendered_notes), (std::vector<int>{48, 60}));
    EXPECT_EQ(Pitches(upper->definition.notes), (std::vector<int>{60, 72}));
    EXPECT_STREQ(upper->definition.name.String(), "Chords");
}

TEST_F(TrackConversionsTest, GluePhrasesJoinsTheirNotesOverTheirWholeSpan)
{
    PhraseInstance* a = PutNotes("A", 1024, 1024, {{0, 256, 60}, {512, 256, 62}});
    PhraseInstance* b = PutNotes("B", 3072, 512, {{0, 256, 64}});
    PutNotes("Other", 5120, 1024, {{0, 256, 50}});
    PhraseInstance* c = Put(track, "Relative", 2048, 1024);
    PhraseNoteEvent third(256, 256, 0, 100);
    third.flags = PhraseNoteEvent::kChordTone;
    third.note_index = 1; // E over the default C major
    c->definition.notes.AddEvent(third);

    TList<PhraseInstance*> single;
    single.AddItem(a);
    EXPECT_EQ(track->GluePhrases(single), nullptr);

    TList<PhraseInstance*> list;
    for (PhraseInstance* p : {b, a, c, a})
        list.AddItem(p);
    PhraseInstance* glued = track->GluePhrases(list);
    ASSERT_NE(glued, nullptr);
    EXPECT_EQ(Names(track), (std::vector<std::string>{"Glued", "Other"}));
    EXPECT_EQ(glued->start, 1024);
    EXPECT_EQ(glued->GetLength(), 2560);
    EXPECT_EQ(glued->definition.notes.length, 2560);
    EXPECT_EQ(::Starts(glued->definition.notes), (std::vector<int>{0, 512, 1280, 2048}));
    // Absolute notes stay absolute; the chord tone is a chord tone again (E, the third of C), at its pitch.
    EXPECT_EQ(EventField(glued->definition.notes, &PhraseNoteEvent::note_index),
              (std::vector<int>{60, 62, 1, 64}));
    constexpr int kAbsolute = PhraseNoteEvent::kAbsoluteNote;
    EXPECT_EQ(EventField(glued->definition.notes, &PhraseNoteEvent::flags),
              (std::vector<int>{kAbsolute, kAbsolute,
                                PhraseNoteEvent::kChordToneSemi | PhraseNoteEvent::kFixedPitch, kAbsolute}));
    EXPECT_EQ(glued->definition.notes.EventAt(2).note_fixed, 64);
}

TEST_F(TrackConversionsTest, GlueTakesOnlyThePhrasesOfItsTrack)
{
    PhraseInstance* a = PutNotes("A", 0, 1024, {{0, 256, 60}});
    Track* other = AddTrack();
    PhraseInstance* foreign = Put(other, "Foreign", 1024, 1024);
    foreign->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 67, 100));
    TList<PhraseInstance*> list;
    list.AddItem(a);
    list.AddItem(foreign);
    EXPECT_EQ(track->GluePhrases(list), nullptr);
    EXPECT_TRUE(other->ContainsPhrase(foreign));
    EXPECT_EQ(foreign->definition.notes.CountEvents(), 1);
    EXPECT_TRUE(track->ContainsPhrase(a));
}

TEST_F(TrackConversionsTest, GluingALinkedCopyUsesItsSourcesNotes)
{
    PhraseInstance* source = PutNotes("Source", 0, 1024, {{0, 256, 60}});
    PhraseInstance* copy = Put(track, "Copy", 1024, 1024);
    copy->source = source;
    TList<PhraseInstance*> list;
    list.AddItem(source);
    list.AddItem(copy);
    PhraseInstance* glued = track->GluePhrases(list);
    ASSERT_NE(glued, nullptr);
    EXPECT_EQ(::Starts(glued->definition.notes), (std::vector<int>{0, 1024}));
    EXPECT_EQ(track->GetPhraseCount(), 1);
}

TEST_F(TrackConversionsTest, ConvertToRhythmTrack)
{
    PhraseInstance* p = PutNotes("Chords", 0, 1024, {{0, 256, 60}, {0, 200, 64}, {512, 256, 67}});
    p->definition.flags = PhraseDef::kAutoScale;
    auto* processor = new PhraseController;
    processor->name = "Humanize";
    track->processors.AddItem(processor);
    track->ccCurves = std::make_unique<MIDICCCurveList>();
    track->ccCurves->AddCurve(7, 1);
    track->MarkAllDirty(true);

    track->ConvertToRhythmTrack();
    EXPECT_EQ(track->GetType(), Track::kTypeRhythm);
    EXPECT_EQ(track->processors.CountItems(), 0);
    EXPECT_TRUE(track->processorsChanged);
    EXPECT_EQ(track->ccCurves->CountCurves(), 0);
    EXPECT_GT(track->GetLaneHeight(), 0);
    // One hit on middle C per onset.
    EXPECT_EQ(::Starts(p->definition.notes), (std::vector<int>{0, 512}));
    EXPECT_EQ(EventField(p->definition.notes, &PhraseNoteEvent::note_index), (std::vector<int>{60, 60}));
    EXPECT_EQ(p->definition.flags, 0u);
    EXPECT_TRUE(track->dirty);
}

TEST_F(TrackConversionsTest, ConvertToRenderedKeepsOnlyTheExpressionProcessor)
{
    PhraseInstance* p = PutNotes("Generated", 0, 1024, {{0, 256, 60}});
    p->definition.flags |= PhraseDef::kGenerated;
    p->definition.note_generator = std::make_unique<PhraseController>();
    for (const char* name : {"Humanize", "Expression", "Arpeggiator"})
    {
        auto* processor = new PhraseController;
        processor->name = name;
        track->processors.AddItem(processor);
    }
    track->ConvertToRendered();
    EXPECT_FALSE(p->definition.IsGenerated());
    EXPECT_STREQ(p->definition.name.String(), "Rendered");
    ASSERT_EQ(track->processors.CountItems(), 1);
    EXPECT_STREQ(track->processors.ItemAt(0)->name.String(), "Expression");
    EXPECT_TRUE(track->processorsChanged);

    // Audio and folder tracks have nothing to render.
    for (int32_t type : {Track::kTypeAudio, Track::kTypeFolder})
    {
        Track* other = AddTrack(type);
        PhraseInstance* q = Put(other, "Audio", 0, 1024, PhraseDef::kGenerated);
        other->ConvertToRendered();
        EXPECT_TRUE(q->definition.IsGenerated()) << type;
    }
}
} // namespace
} // namespace track_conversions_test
