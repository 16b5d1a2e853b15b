#include "TrackTestSupport.h"

#include "model/controller/PhraseController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <utility>
#include <vector>

namespace track_forwarding_test
{

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace
{
struct Note
{
    int32_t start;
    int16_t pitch;
};

// Notes as rendering leaves them: resolved pitches, one beat long.
PhraseInstance* Rendered(PhraseInstance* p, std::initializer_list<Note> notes)
{
    p->rendered_notes.Clear(p->length);
    for (const Note& n : notes)
        p->rendered_notes.AddEvent(PhraseNoteEvent(n.start, 256, n.pitch, 100));
    return p;
}

std::vector<int> Pitches(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        out.push_back(list.EventAt(i).note_rendered);
    return out;
}

std::vector<int> NoteStarts(const PhraseNoteList& list)
{
    std::vector<int> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        out.push_back(list.EventAt(i).start);
    return out;
}

std::vector<bool> ForwardedMarks(const PhraseNoteList& list)
{
    std::vector<bool> out;
    for (int i = 0; i < list.CountEvents(); ++i)
        out.push_back((list.EventAt(i).flags & Track::kForwardedNote) != 0);
    return out;
}

ForwardingRule Rule(int condition, int32_t value1, const Track* target = nullptr, int32_t value2 = 0)
{
    ForwardingRule rule;
    rule.condition = static_cast<uint8_t>(condition);
    rule.value1 = value1;
    rule.value2 = value2;
    rule.targetId = target != nullptr ? target->id : 0;
    return rule;
}

std::vector<PhraseInstance*> ForwardedPhrases(const Track* track)
{
    std::vector<PhraseInstance*> out;
    for (PhraseInstance* p : track->phrases)
        if ((p->definition.flags & PhraseDef::kForwarded) != 0) out.push_back(p);
    return out;
}

// A source track with one phrase and two targets in a 16-bar 4/4 song.
class Forwarding : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(16);
        source = AddTrack();
        targetA = AddTrack();
        targetB = AddTrack();
        phrase = Put(source, "Source", 1024, 2048);
    }

    // The notes the source forwarded to target, in the order of the forwarded phrase.
    static const PhraseNoteList& Received(Track* target)
    {
        static const PhraseNoteList kNone(PhraseNoteList::kEmpty);
        std::vector<PhraseInstance*> found = ForwardedPhrases(target);
        return found.empty() ? kNone : found.front()->definition.notes;
    }

    Track* source = nullptr;
    Track* targetA = nullptr;
    Track* targetB = nullptr;
    PhraseInstance* phrase = nullptr;
};
} // namespace

// ---- transposition

TEST_F(Forwarding, OctaveTranspositionsReachTheBoundByWholeOctaves)
{
    struct Case
    {
        int condition;
        int16_t before;
        int16_t after;
    };
    const Case cases[] = {
        {ForwardingRule::kTransposeUpBelow, 59, 71},    {ForwardingRule::kTransposeUpBelow, 48, 60},
        {ForwardingRule::kTransposeUpBelow, 47, 71},    {ForwardingRule::kTransposeUpBelow, 60, 60},
        {ForwardingRule::kTransposeUpBelow, 0, 60},     {ForwardingRule::kTransposeUpBelow, 100, 100},
        {ForwardingRule::kTransposeDownAbove, 61, 49},  {ForwardingRule::kTransposeDownAbove, 72, 60},
        {ForwardingRule::kTransposeDownAbove, 73, 49},  {ForwardingRule::kTransposeDownAbove, 60, 60},
        {ForwardingRule::kTransposeDownAbove, 127, 55}, {ForwardingRule::kTransposeDownAbove, 20, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.condition << ": " << c.before);
        Rendered(phrase, {{0, c.before}});
        source->routes.MakeEmpty();
        source->routes.Add(Rule(c.condition, 60)); // a transposition needs no target
        source->ApplyForwarding();
        EXPECT_EQ(phrase->rendered_notes.EventAt(0).note_rendered, c.after);
        EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(false));
    }
    // Neither kind leaves a forwarded phrase anywhere, even with a target id set.
    EXPECT_THAT(ForwardedPhrases(targetA), IsEmpty());
}

TEST_F(Forwarding, TranspositionLeavesSilentNotesAndSurvivesExtremeBounds)
{
    Rendered(phrase, {{0, 50}, {256, PhraseNoteEvent::kSilentPitch}, {512, 128}});
    source->routes.Add(Rule(ForwardingRule::kTransposeUpBelow, INT_MAX));
    source->ApplyForwarding();
    // Far past the MIDI range: the note no longer sounds, and nothing wrapped around into it.
    EXPECT_EQ(phrase->rendered_notes.EventAt(0).note_rendered, INT16_MAX);
    EXPECT_EQ(phrase->rendered_notes.EventAt(1).note_rendered, PhraseNoteEvent::kSilentPitch);
    EXPECT_EQ(phrase->rendered_notes.EventAt(2).note_rendered, 128);

    Rendered(phrase, {{0, 50}});
    source->routes.MakeEmpty();
    source->routes.Add(Rule(ForwardingRule::kTransposeDownAbove, INT_MIN));
    source->ApplyForwarding();
    EXPECT_EQ(phrase->rendered_notes.EventAt(0).note_rendered, INT16_MIN);
}

// ---- the forwarded phrase

TEST_F(Forwarding, MatchingNotesGoToTheTargetsForwardedPhraseAtTheirSongPosition)
{
    PhraseInstance* second = Rendered(Put(source, "Later", 4096, 1024), {{0, 40}, {128, 70}});
    Rendered(phrase, {{0, 50}, {256, 64}, {512, 55}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->ApplyForwarding();

    std::vector<PhraseInstance*> found = ForwardedPhrases(targetA);
    ASSERT_EQ(found.size(), 1u);
    PhraseInstance* forwarded = found.front();
    EXPECT_STREQ(forwarded->definition.name.String(), "Forwarded");
    EXPECT_EQ(forwarded->forward_source, source->id);
    EXPECT_EQ(forwarded->chord_editor_value, 0);
    EXPECT_EQ(forwarded->start, 0);
    EXPECT_EQ(forwarded->track, targetA);
    const int32_t songLength = song.rootFragment->length;
    EXPECT_EQ(songLength, 16 * 1024);
    EXPECT_EQ(forwarded->length, songLength);
    EXPECT_EQ(forwarded->definition.length, songLength);
    EXPECT_EQ(forwarded->definition.notes.length, songLength);
    EXPECT_EQ(forwarded->edit_notes.length, songLength);

    EXPECT_THAT(Pitches(forwarded->definition.notes), ElementsAre(50, 55, 40));
    EXPECT_THAT(NoteStarts(forwarded->definition.notes), ElementsAre(1024, 1536, 4096));
    // The copies carry no mark; the source notes do, until the next rendering.
    EXPECT_THAT(ForwardedMarks(forwarded->definition.notes), ElementsAre(false, false, false));
    EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(true, false, true));
    EXPECT_THAT(ForwardedMarks(second->rendered_notes), ElementsAre(true, false));
    // The source's pitches stay where they were.
    EXPECT_THAT(Pitches(phrase->rendered_notes), ElementsAre(50, 64, 55));
}

TEST_F(Forwarding, RenderingAgainRefillsInsteadOfAddingAndDropsNotesThatNoLongerMatch)
{
    Rendered(phrase, {{0, 50}, {256, 64}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->ApplyForwarding();
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(50));
    EXPECT_EQ(ForwardedPhrases(targetA).size(), 1u);

    // The rule changes; the rendered notes stay as they were (a phrase outside the dirty range).
    source->routes.ItemAt(0)->value1 = 40;
    source->ApplyForwarding();
    EXPECT_THAT(Received(targetA).CountEvents(), 0);
    EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(false, false));

    // Without any rule left, the marks still go.
    source->routes.ItemAt(0)->value1 = 60;
    source->ApplyForwarding();
    source->routes.MakeEmpty();
    source->ApplyForwarding();
    EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(false, false));
}

TEST_F(Forwarding, DeletedSlotsAndUnsoundedNotesAreNeitherForwardedNorUnmarked)
{
    Rendered(phrase, {{0, 50}, {128, PhraseNoteEvent::kSilentPitch}, {256, 52}});
    phrase->rendered_notes.EventAt(2).flags = PhraseNoteEvent::kDeletedSlot;
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(50));
    EXPECT_TRUE(phrase->rendered_notes.EventAt(2).IsDeleted());
}

TEST_F(Forwarding, TheFirstMatchingRuleWins)
{
    Rendered(phrase, {{0, 50}, {256, 65}, {512, 80}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 72, targetB));
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 127, targetA));
    source->ApplyForwarding();
    // Two rules into the same target share its one forwarded phrase, in song order.
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(50, 80));
    EXPECT_THAT(Pitches(Received(targetB)), ElementsAre(65));
    EXPECT_EQ(ForwardedPhrases(targetA).size(), 1u);
}

TEST_F(Forwarding, TranspositionBeforeForwardingReachesTheCopiesAfterItOnlyTheSource)
{
    Rendered(phrase, {{0, 50}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 65, targetA));
    source->routes.Add(Rule(ForwardingRule::kTransposeUpBelow, 60));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(50));
    EXPECT_THAT(Pitches(phrase->rendered_notes), ElementsAre(62));

    Rendered(phrase, {{0, 50}});
    std::swap(*source->routes.ItemAt(0), *source->routes.ItemAt(1));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(62));
    EXPECT_THAT(Pitches(phrase->rendered_notes), ElementsAre(62));
}

TEST_F(Forwarding, MutedRuleNeitherTransposesNorForwardsButLeavesAnEmptyPhraseToDelete)
{
    Rendered(phrase, {{0, 50}});
    ForwardingRule transpose = Rule(ForwardingRule::kTransposeUpBelow, 60);
    transpose.muted = 1;
    ForwardingRule forward = Rule(ForwardingRule::kForwardBelow, 60, targetA);
    forward.muted = 1;
    source->routes.Add(transpose);
    source->routes.Add(forward);
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(phrase->rendered_notes), ElementsAre(50));
    EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(false));
    ASSERT_EQ(ForwardedPhrases(targetA).size(), 1u);
    EXPECT_EQ(Received(targetA).CountEvents(), 0);

    // What the panels do when the rules change: empty, then delete what is left without length.
    PhraseInstance* own = Put(targetA, "Own", 0, 1024);
    targetA->ClearForwardedPhrase(source);
    EXPECT_EQ(ForwardedPhrases(targetA).front()->length, 0);
    targetA->DeleteInvalidRoutingPhrases();
    EXPECT_THAT(ForwardedPhrases(targetA), IsEmpty());
    EXPECT_TRUE(targetA->ContainsPhrase(own));
}

TEST_F(Forwarding, MissingOrDeletedTargetForwardsNothingAndLeavesTheNoteToLaterRules)
{
    Rendered(phrase, {{0, 50}});
    ForwardingRule neverSet = Rule(ForwardingRule::kForwardBelow, 60);
    neverSet.targetId = 999;
    source->routes.Add(neverSet);
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetB));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(50));
    ASSERT_EQ(source->routes.ItemAt(1)->target, targetA);

    // The cached target goes away with its track; the rule must not touch it.
    song.DeleteTrack(targetA->id);
    targetA = nullptr;
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetB)), ElementsAre(50));
    EXPECT_EQ(source->routes.ItemAt(1)->target, nullptr);
}

TEST_F(Forwarding, ARuleNamingItsOwnTrackForwardsNothing)
{
    Rendered(phrase, {{0, 50}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, source));
    source->ApplyForwarding();
    EXPECT_THAT(ForwardedPhrases(source), IsEmpty());
    EXPECT_THAT(ForwardedMarks(phrase->rendered_notes), ElementsAre(false));
}

// ---- conditions

TEST_F(Forwarding, ConditionBoundsAndMasks)
{
    struct Case
    {
        const char* what;
        ForwardingRule rule;
        PhraseNoteEvent note;
        bool forwarded;
    };
    auto note = [](int pitch, int length = 256, float expr = 1.0f)
    {
        PhraseNoteEvent e(0, length, pitch, 100);
        e.expr = expr;
        return e;
    };
    auto chordTone = [](int index)
    {
        PhraseNoteEvent e(0, 256, 60, 100);
        e.flags = PhraseNoteEvent::kChordTone;
        e.note_index = static_cast<int8_t>(index);
        return e;
    };
    auto renderedAs = [](int8_t noteClass, int degree)
    {
        PhraseNoteEvent e(0, 256, 64, 100);
        e.note_class = noteClass;
        e.label_number = static_cast<int8_t>(degree);
        return e;
    };
    using R = ForwardingRule;
    const std::vector<Case> cases = {
        {"above excludes the bound", Rule(R::kForwardAbove, 60), note(60), false},
        {"above", Rule(R::kForwardAbove, 60), note(61), true},
        {"below excludes the bound", Rule(R::kForwardBelow, 60), note(60), false},
        {"range includes low", Rule(R::kForwardRange, 60, nullptr, 64), note(60), true},
        {"range includes high", Rule(R::kForwardRange, 60, nullptr, 64), note(64), true},
        {"range above", Rule(R::kForwardRange, 60, nullptr, 64), note(65), false},
        {"chord note index bit", Rule(R::kForwardOriginalChordNotes, 0b100), chordTone(2), true},
        {"other chord note index", Rule(R::kForwardOriginalChordNotes, 0b100), chordTone(1), false},
        {"index past the mask", Rule(R::kForwardOriginalChordNotes, -1), chordTone(40), false},
        {"not a chord note", Rule(R::kForwardOriginalChordNotes, -1), note(60), false},
        {"rendered root", Rule(R::kForwardRenderedChordNotes, 1), renderedAs(PhraseNoteEvent::kChordNote, 1),
         true},
        {"rendered ninth", Rule(R::kForwardRenderedChordNotes, 256),
         renderedAs(PhraseNoteEvent::kChordNote, 9), true},
        {"rendered third, fifth asked", Rule(R::kForwardRenderedChordNotes, 16),
         renderedAs(PhraseNoteEvent::kChordNote, 3), false},
        {"scale note of degree 1", Rule(R::kForwardRenderedChordNotes, 1),
         renderedAs(PhraseNoteEvent::kScaleNote, 1), false},
        {"shorter excludes", Rule(R::kForwardShorter, 256), note(60, 256), false},
        {"shorter", Rule(R::kForwardShorter, 256), note(60, 255), true},
        {"longer", Rule(R::kForwardLonger, 256), note(60, 257), true},
        {"length range inclusive", Rule(R::kForwardLengthBetween, 128, nullptr, 256), note(60, 256), true},
        {"length range outside", Rule(R::kForwardLengthBetween, 128, nullptr, 256), note(60, 127), false},
        // 0.5 × 127 = 63.5, truncated to 63.
        {"velocity truncated", Rule(R::kForwardVelocityBelow, 64), note(60, 256, 0.5f), true},
        {"velocity at bound", Rule(R::kForwardVelocityAbove, 63), note(60, 256, 0.5f), false},
        {"velocity range", Rule(R::kForwardVelocityBetween, 63, nullptr, 63), note(60, 256, 0.5f), true},
        {"full velocity", Rule(R::kForwardVelocityAbove, 126), note(60), true},
        {"pitch class C#", Rule(R::kForwardPitchClasses, 2), note(61), true},
        {"pitch class B", Rule(R::kForwardPitchClasses, 2048), note(71), true},
        {"pitch class not asked", Rule(R::kForwardPitchClasses, 2048), note(60), false},
        {"code 8 is no condition", Rule(8, 127), note(60), false},
        {"unknown code", Rule(200, 127), note(60), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        phrase->rendered_notes.Clear(2048);
        phrase->rendered_notes.AddEvent(c.note);
        ForwardingRule rule = c.rule;
        rule.targetId = targetA->id;
        source->routes.MakeEmpty();
        source->routes.Add(rule);
        source->ApplyForwarding();
        EXPECT_EQ(Received(targetA).CountEvents(), c.forwarded ? 1 : 0);
    }
}

TEST_F(Forwarding, PolyphonicMeansTwoStartsWithinSixteenTicks)
{
    // A chord spread over 16 ticks, a note with its neighbour 17 ticks later, a pair exactly 16 apart.
    Rendered(phrase, {{0, 60}, {8, 64}, {16, 67}, {512, 70}, {529, 72}, {1024, 74}, {1040, 76}});
    source->routes.Add(Rule(ForwardingRule::kForwardPolyphonic, 0, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardMonophonic, 0, targetB));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(60, 64, 67, 74, 76));
    EXPECT_THAT(Pitches(Received(targetB)), ElementsAre(70, 72));
}

TEST_F(Forwarding, PolyphonyCountsOnlyNotesOfTheSamePhrase)
{
    Rendered(phrase, {{0, 60}});
    Rendered(Put(source, "Alongside", 1024, 1024), {{0, 64}});
    source->routes.Add(Rule(ForwardingRule::kForwardMonophonic, 0, targetA));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(60, 64));
}

namespace
{
// A song of signature sections: 2 bars of 4/4, 2 bars of 3/4, 2 bars of 6/8.
class StrongBeats : public Forwarding
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        SongFragment* root = song.rootFragment;
        root->signature = TimeSignature::FourFour();
        for (TimeSignature signature : {TimeSignature(4, 4), TimeSignature(3, 4), TimeSignature(6, 8)})
        {
            auto* part = new SongFragment;
            part->signature = signature;
            root->AddChild(part);
            auto* line = new SongFragment;
            part->AddChild(line);
            for (int bar = 0; bar < 2; ++bar)
            {
                auto* slot = new SongFragment;
                slot->length = signature.TicksPerBar();
                line->AddChild(slot);
            }
        }
        song.SetStructureChanged(false);
        song.UpdateStructure();
        song.UpdateTempoMap();
        source = AddTrack();
        targetA = AddTrack();
        targetB = AddTrack();
    }
};
} // namespace

TEST_F(StrongBeats, StrongBeatsFollowTheSignatureSectionOfTheNote)
{
    ASSERT_EQ(song.GetSignatureSectionStart(2048 + 768), 2048);
    ASSERT_EQ(song.GetSignatureSectionStart(3584 + 768), 3584);
    // Phrase starts count: the second phrase's notes sit 256 ticks later on the song's time line.
    phrase = Rendered(Put(source, "Whole", 0, 5120), {{0, 1},
                                                      {256, 2},
                                                      {512, 3},
                                                      {768, 4},
                                                      {1536, 5}, // 4/4: beats 1 and 3
                                                      {2048, 6},
                                                      {2048 + 512, 7},
                                                      {2048 + 768, 8}, // 3/4: bars of 768
                                                      {3584, 9},
                                                      {3584 + 384, 10},
                                                      {3584 + 768, 11}}); // 6/8: bars of 768
    Rendered(Put(source, "Offset", 256, 1024), {{0, 12}, {256, 13}});
    source->routes.Add(Rule(ForwardingRule::kForwardStrongBeats, 0, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardWeakBeats, 0, targetB));
    source->ApplyForwarding();
    EXPECT_THAT(Pitches(Received(targetA)), ElementsAre(1, 3, 13, 5, 6, 8, 9, 11));
    EXPECT_THAT(Pitches(Received(targetB)), ElementsAre(2, 12, 4, 7, 10));
}

// ---- the operations around forwarded phrases

TEST_F(Forwarding, GetForwardedPhraseReusesTheSourcesPhraseAndStretchesItToTheSong)
{
    PhraseInstance* first = targetA->GetForwardedPhrase(source);
    ASSERT_NE(first, nullptr);
    first->SetLengthOnly(512);
    first->definition.notes.length = 512;
    EXPECT_EQ(targetA->GetForwardedPhrase(source), first);
    EXPECT_EQ(first->length, 16 * 1024);
    EXPECT_EQ(first->definition.notes.length, 16 * 1024);
    EXPECT_EQ(first->GetLinkedLength(), 16 * 1024);

    // Another source gets a phrase of its own.
    PhraseInstance* other = targetA->GetForwardedPhrase(targetB);
    EXPECT_NE(other, first);
    EXPECT_EQ(other->forward_source, targetB->id);
    EXPECT_EQ(ForwardedPhrases(targetA).size(), 2u);
    EXPECT_EQ(targetA->GetForwardedPhrase(nullptr), nullptr);
}

TEST_F(Forwarding, ClearingTouchesOnlyTheSourcesPhrasesAndDeletionOnlyEmptyOnes)
{
    PhraseInstance* fromSource = targetA->GetForwardedPhrase(source);
    PhraseInstance* fromB = targetA->GetForwardedPhrase(targetB);
    fromSource->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    fromSource->rendered_notes.AddEvent(PhraseNoteEvent(0, 256, 60, 100));
    fromB->definition.notes.AddEvent(PhraseNoteEvent(0, 256, 62, 100));

    targetA->ClearForwardedPhrase(source);
    EXPECT_EQ(fromSource->length, 0);
    EXPECT_EQ(fromSource->definition.length, 0);
    EXPECT_EQ(fromSource->edit_notes.length, 0);
    EXPECT_EQ(fromSource->definition.notes.CountEvents(), 0);
    EXPECT_EQ(fromSource->rendered_notes.CountEvents(), 0);
    EXPECT_TRUE(targetA->ContainsPhrase(fromSource));
    EXPECT_EQ(fromB->definition.notes.CountEvents(), 1);

    targetA->DeleteInvalidRoutingPhrases();
    EXPECT_FALSE(targetA->ContainsPhrase(fromSource));
    EXPECT_TRUE(targetA->ContainsPhrase(fromB));
}

TEST_F(Forwarding, ForwardingTargetsListExistingTargetsOncePerRule)
{
    TList<Track*> targets;
    targets.AddItem(source); // emptied first
    source->routes.Add(Rule(ForwardingRule::kTransposeUpBelow, 60, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetB));
    ForwardingRule missing = Rule(ForwardingRule::kForwardAbove, 60);
    missing.targetId = 999;
    source->routes.Add(missing);
    ForwardingRule muted = Rule(ForwardingRule::kForwardAbove, 60, targetA);
    muted.muted = 1;
    source->routes.Add(muted);
    source->routes.Add(Rule(ForwardingRule::kForwardRange, 60, targetB, 70));
    source->GetForwardingTargets(targets);
    ASSERT_EQ(targets.CountItems(), 3);
    EXPECT_EQ(targets.ItemAt(0), targetB);
    EXPECT_EQ(targets.ItemAt(1), targetA);
    EXPECT_EQ(targets.ItemAt(2), targetB);
}

TEST_F(Forwarding, ASongWidePassCollectsTheForwardedPhraseOnce)
{
    Rendered(phrase, {{0, 50}, {256, 52}});
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 51, targetA));
    source->routes.Add(Rule(ForwardingRule::kForwardBelow, 60, targetA));
    source->ApplyForwarding();
    EXPECT_EQ(targetA->pendingPhrases.CountItems(), 0);

    targetA->collectingForwarded = true;
    source->ApplyForwarding();
    ASSERT_EQ(targetA->pendingPhrases.CountItems(), 1);
    EXPECT_EQ(targetA->pendingPhrases.ItemAt(0), ForwardedPhrases(targetA).front());
}

TEST_F(Forwarding, DependentProcessorsOfTheSourceAreFlaggedAndTheTrackMarkedWhole)
{
    auto follower = [](float sourceId)
    {
        auto controller = std::make_unique<PhraseController>();
        controller->flags = PhraseControllerFlags::kFollowsTrack;
        controller->AddParameter().value = sourceId;
        return controller;
    };
    PhraseInstance* p = Put(targetA, "Dependent", 0, 1024);
    p->definition.rhythm_generator = follower(static_cast<float>(source->id));

    targetA->dirty = 0;
    targetA->InvalidateDependentProcessors(targetB->id, p);
    EXPECT_EQ(p->definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
    EXPECT_FALSE(targetA->dirty);

    targetA->InvalidateDependentProcessors(source->id, p);
    EXPECT_NE(p->definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
    EXPECT_TRUE(targetA->dirty);
    EXPECT_EQ(targetA->dirtyStart, 0);
    EXPECT_EQ(targetA->dirtyEnd, Track::kWholeTrackEnd);

    // A variation only marks the track; the generator (following no track now) gets no flag.
    p->definition.rhythm_generator->flags = 0;
    p->variations.push_back(follower(static_cast<float>(Song::kFirstSelectedTrackId)));
    for (Track* track : song.tracks)
        track->selected = track == source ? 1 : 0;
    targetA->dirty = 0;
    targetA->InvalidateDependentProcessors(source->id, p);
    EXPECT_TRUE(targetA->dirty);
    EXPECT_EQ(p->definition.rhythm_generator->flags, 0u);
}
} // namespace track_forwarding_test
