#include "SongRenderTestSupport.h"

#include "framework/PLock.h"
#include "platform/os/OsThread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace song_render_pass_test
{

namespace
{

TEST_F(SongRenderTest, NothingDirtyRendersNothing)
{
    Track* track = AddDirtyTrack();
    AddPhrase(track, 0, 1024, {{0, 256, 60}});
    ASSERT_TRUE(song.RenderPhrases());
    ASSERT_EQ(RenderedPitches(track), std::vector<int>{60});
    EXPECT_EQ(track->dirty, 0);

    // A stand-in result: a pass that rendered the track would replace it.
    track->phrases.ItemAt(0)->rendered_notes.Clear();
    updated.clear();
    const uint64_t passes = song.renderPassCount.load();
    EXPECT_FALSE(song.RenderPhrases2(false));
    EXPECT_FALSE(song.RenderPhrases2(true));
    EXPECT_TRUE(RenderedPitches(track).empty());
    EXPECT_TRUE(updated.empty());
    EXPECT_EQ(song.renderPassCount.load(), passes);
}

TEST_F(SongRenderTest, RefusedLockRendersNothing)
{
    Track* track = AddDirtyTrack();
    AddPhrase(track, 0, 1024, {{0, 256, 60}});
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    EXPECT_FALSE(song.RenderPhrases());
    song.trackLock.SetBlockingThread(0);
    EXPECT_TRUE(RenderedPitches(track).empty());
    EXPECT_EQ(track->dirty, 1);
    EXPECT_TRUE(song.RenderPhrases());
    EXPECT_EQ(RenderedPitches(track), std::vector<int>{60});
}

// Which track renders first follows who consumes whom, not the song's order; unrelated tracks keep it.
TEST_F(SongRenderTest, SourcesRenderBeforeTheirConsumers)
{
    enum class Link
    {
        None,
        InputFrom,     // a's processor takes input from b
        SelectedInput, // a's processor takes input from the first selected track, which is b
        ForwardsTo,    // a forwards notes to b
        GhostOf,       // a is a ghost of b
    };
    struct Case
    {
        std::string name;
        Link link;
        std::vector<int> expected; // indexes of a (0) and b (1)
    };
    const std::vector<Case> cases = {
        {"independent tracks keep song order", Link::None, {0, 1}},
        {"input source first", Link::InputFrom, {1, 0}},
        {"first selected track as input source", Link::SelectedInput, {1, 0}},
        {"forwarding source first", Link::ForwardsTo, {0, 1}},
        {"ghost after its source", Link::GhostOf, {1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        song.DeleteAllTracks();
        updated.clear();
        Track* a = AddDirtyTrack();
        Track* b = AddDirtyTrack();
        AddPhrase(a, 0, 1024, {{0, 256, 60}});
        AddPhrase(b, 0, 1024, {{0, 256, 72}});
        switch (c.link)
        {
        case Link::None:
            break;
        case Link::InputFrom:
            AddInputProcessor(a, b->id);
            break;
        case Link::SelectedInput:
            b->selected = 1;
            AddInputProcessor(a, Song::kFirstSelectedTrackId);
            break;
        case Link::ForwardsTo:
            a->routes.Add(Forward(ForwardingRule::kForwardAbove, 100, b));
            break;
        case Link::GhostOf:
            a->ghostOf = b;
            break;
        }
        ASSERT_TRUE(song.RenderPhrases());
        const Track* tracks[] = {a, b};
        std::vector<int32_t> expected;
        for (int i : c.expected)
            expected.push_back(tracks[i]->id);
        EXPECT_EQ(FirstRenders(), expected);
        EXPECT_TRUE(a->renderedInPass && b->renderedInPass);
    }
}

TEST_F(SongRenderTest, GhostBeforeItsSourceMirrorsTheSourceRenderedInThisPass)
{
    Track* ghost = AddDirtyTrack();
    Track* source = AddDirtyTrack();
    ghost->ghostOf = source;
    AddPhrase(source, 0, 1024, {{0, 256, 60}});
    AddPhrase(source, 1024, 1024, {{0, 256, 64}});
    AddPhrase(source, 2048, 1024, {{0, 256, 67}});
    AddPhrase(ghost, 0, 512, {{0, 128, 40}}); // replaced by the mirror

    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(ghost->GetPhraseCount(), source->GetPhraseCount());
    EXPECT_EQ(RenderedPitches(ghost), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(FirstRenders(), (std::vector<int32_t>{source->id, ghost->id}));
}

// Song order C, B, A with A forwarding into B and B into C: the one-pass ordering renders C before B, so
// C only gets B's notes from the forwarding passes.
TEST_F(SongRenderTest, ForwardingChainAgainstSongOrderReachesTheLastTrack)
{
    Track* c = AddDirtyTrack();
    Track* b = AddDirtyTrack();
    Track* a = AddDirtyTrack();
    a->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, b));
    b->routes.Add(Forward(ForwardingRule::kForwardAbove, 70, c));
    AddPhrase(a, 0, 1024, {{0, 256, 50}, {256, 256, 65}, {512, 256, 75}});

    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(RenderedPitches(a), (std::vector<int>{50, 65, 75}));
    EXPECT_EQ(RenderedPitches(b), (std::vector<int>{65, 75}));
    EXPECT_EQ(RenderedPitches(c), std::vector<int>{75});
    EXPECT_FALSE(song.RenderPhrases()) << "nothing is left dirty";
}

// Tracks forwarding into each other would hand notes back and forth for ever; the passes stop and leave
// nothing dirty behind, so the next render has nothing to do.
TEST_F(SongRenderTest, ForwardingCycleStops)
{
    Track* a = AddDirtyTrack();
    Track* b = AddDirtyTrack();
    Track* c = AddDirtyTrack();
    a->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, b));
    b->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, c));
    c->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, a));
    Track* self = AddDirtyTrack();
    self->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, self));
    AddPhrase(a, 0, 1024, {{0, 256, 72}});
    AddPhrase(self, 0, 1024, {{0, 256, 72}});

    ASSERT_TRUE(song.RenderPhrases());
    for (const Track* t : {a, b, c, self})
    {
        EXPECT_TRUE(t->renderedInPass);
        EXPECT_EQ(t->dirty, 0);
        EXPECT_TRUE(t->pendingPhrases.CountItems() == 0);
    }
    EXPECT_FALSE(RenderedPitches(b).empty());
    EXPECT_FALSE(RenderedPitches(c).empty());
    EXPECT_FALSE(song.RenderPhrases());
    EXPECT_FALSE(song.RenderPhrases2(true));
}

// Ghost tracks that name each other (or themselves) never see a rendered source: they are rendered as
// they are instead of waiting for ever.
TEST_F(SongRenderTest, GhostCycleStops)
{
    Track* g1 = AddDirtyTrack();
    Track* g2 = AddDirtyTrack();
    Track* self = AddDirtyTrack();
    Track* plain = AddDirtyTrack();
    g1->ghostOf = g2;
    g2->ghostOf = g1;
    self->ghostOf = self;
    AddPhrase(g1, 0, 1024, {{0, 256, 61}});
    AddPhrase(g2, 0, 1024, {{0, 256, 62}});
    AddPhrase(self, 0, 1024, {{0, 256, 63}});
    AddPhrase(plain, 0, 1024, {{0, 256, 64}});

    for (bool full : {false, true})
    {
        SCOPED_TRACE(full ? "full" : "incremental");
        for (Track* t : {g1, g2, self, plain})
            t->MarkAllDirty(true);
        ASSERT_TRUE(song.RenderPhrases2(full));
        for (const Track* t : {g1, g2, self, plain})
            EXPECT_TRUE(t->renderedInPass);
    }
    EXPECT_EQ(RenderedPitches(g1), std::vector<int>{61});
    EXPECT_EQ(RenderedPitches(g2), std::vector<int>{62});
    EXPECT_EQ(RenderedPitches(self), std::vector<int>{63});
    EXPECT_EQ(RenderedPitches(plain), std::vector<int>{64});
}

// A phrase linked to one on a track rendered later waits, and is rendered again once its source is.
TEST_F(SongRenderTest, LinkedPhraseWaitsForItsSourceTrack)
{
    Track* copyTrack = AddDirtyTrack();
    Track* sourceTrack = AddDirtyTrack();
    PhraseInstance* copy = AddPhrase(copyTrack, 0, 1024, {});
    PhraseInstance* original = AddPhrase(sourceTrack, 0, 1024, {{0, 256, 67}, {512, 256, 69}});
    copy->source = original;

    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(RenderedPitches(copyTrack), (std::vector<int>{67, 69}));
    EXPECT_EQ(copyTrack->pendingPhrases.CountItems(), 0);
    EXPECT_EQ(song.renderPassActive, 0);

    // Outside a pass nothing waits: the source's notes are as current as they get.
    copy->rendered_notes.Clear();
    copyTrack->MarkAllDirty(false);
    copyTrack->Update();
    EXPECT_EQ(RenderedPitches(copyTrack), (std::vector<int>{67, 69}));
}

TEST_F(SongRenderTest, ForwardedPhraseThatReceivesNothingLosesItsLength)
{
    Track* source = AddDirtyTrack();
    Track* target = AddDirtyTrack();
    source->routes.Add(Forward(ForwardingRule::kForwardAbove, 60, target));
    AddPhrase(source, 0, 1024, {{0, 256, 72}});
    ASSERT_TRUE(song.RenderPhrases());
    ASSERT_EQ(target->GetPhraseCount(), 1);
    PhraseInstance* forwarded = target->GetPhrase(0);
    EXPECT_GT(forwarded->GetLength(), 0);

    // The note drops below the rule's bound: the forwarded phrase empties and keeps no length.
    source->GetPhrase(0)->definition.notes.EventAt(0).note_rendered = 50;
    source->GetPhrase(0)->definition.notes.EventAt(0).note_fixed = 50;
    source->GetPhrase(0)->definition.notes.EventAt(0).note_index = 50;
    source->MarkAllDirty(false);
    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(forwarded->length, 0);
    EXPECT_EQ(forwarded->definition.length, 0);
    EXPECT_TRUE(RenderedPitches(target).empty());
}

// A track whose processor takes input from a changed track is rendered again, though nothing of its own
// changed; one that takes nothing from it is left alone.
TEST_F(SongRenderTest, ChangeSpreadsOnlyToConsumers)
{
    Track* source = AddTrack();
    Track* consumer = AddTrack();
    Track* bystander = AddTrack();
    AddPhrase(source, 0, 1024, {{0, 256, 60}});
    AddPhrase(consumer, 0, 1024, {{0, 256, 62}});
    AddPhrase(bystander, 0, 1024, {{0, 256, 64}});
    AddInputProcessor(consumer, source->id);
    ASSERT_TRUE(song.RenderPhrases());

    updated.clear();
    source->MarkAllDirty(true);
    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_EQ(FirstRenders(), (std::vector<int32_t>{source->id, consumer->id}));
    EXPECT_EQ(bystander->dirty, 0);
}

// A phrase whose rhythm generator follows a track whose processors changed runs that generator again.
TEST_F(SongRenderTest, ChangedProcessorsRerunFollowingRhythmGenerators)
{
    Track* source = AddDirtyTrack();
    Track* follower = AddTrack();
    AddPhrase(source, 0, 1024, {{0, 256, 60}});
    PhraseInstance* p = AddPhrase(follower, 0, 1024, {{0, 256, 62}});
    ASSERT_TRUE(song.RenderPhrases());

    p->definition.rhythm_generator = std::make_unique<PhraseController>();
    p->definition.rhythm_generator->flags = PhraseControllerFlags::kFollowsTrack;
    p->definition.rhythm_generator->AddParameter();
    p->definition.rhythm_generator->SetParamValue(0, static_cast<float>(source->id));
    source->processorsChanged = 1;
    source->MarkAllDirty(false);
    updated.clear();
    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_NE(p->definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
    EXPECT_EQ(source->processorsChanged, 0);
    EXPECT_EQ(FirstRenders(), std::vector<int32_t>{follower->id}) << "the follower is forced, the source not";
}

// A track menu keeps the followed track's id in its integer field; its value plays no part.
TEST_F(SongRenderTest, ATrackMenuNamesTheFollowedTrackByItsIntegerField)
{
    Track* source = AddDirtyTrack();
    Track* follower = AddTrack();
    AddPhrase(source, 0, 1024, {{0, 256, 60}});
    PhraseInstance* p = AddPhrase(follower, 0, 1024, {{0, 256, 62}});
    ASSERT_TRUE(song.RenderPhrases());

    p->definition.rhythm_generator = std::make_unique<PhraseController>();
    p->definition.rhythm_generator->flags = PhraseControllerFlags::kFollowsTrack;
    PhraseParameter& track = p->definition.rhythm_generator->AddParameter();
    track.kind = parameter_kind::kTrackMenu;
    track.int_value = source->id;
    track.value = static_cast<float>(follower->id); // not the followed track
    source->processorsChanged = 1;
    source->MarkAllDirty(false);
    updated.clear();
    ASSERT_TRUE(song.RenderPhrases());
    EXPECT_NE(p->definition.rhythm_generator->flags & PhraseControllerFlags::kNeedsRun, 0u);
    EXPECT_TRUE(source->dependentTracks.HasItem(follower));
    EXPECT_FALSE(follower->dependentTracks.HasItem(follower));
}

} // namespace
} // namespace song_render_pass_test
