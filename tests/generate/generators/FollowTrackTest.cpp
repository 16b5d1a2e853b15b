/*
 * Checks a rhythm generator that takes its onsets from the notes of another track, named by its id
 * in parameter 0. SetUp puts five notes on a source track and points the shared controller at it.
 * Follow runs that controller directly on a phrase, while PutFollowing places phrases that own
 * such a generator, and these run when a track marked dirty is asked for its rhythm. The last test
 * covers how a rhythm track's repeated pattern is collected and cleaned.
 */
#include "generate/generators/GeneratorSetups.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "tests/model/song/TrackTestSupport.h"
#include "tests/support/NoteListFields.h"

#include <gtest/gtest.h>

namespace
{
using Ticks = std::vector<int>;

class FollowTrackTest : public TrackTest
{
protected:
    void SetUp() override
    {
        TrackTest::SetUp();
        BuildSong(4);
        source = AddTrack();
        follower = AddTrack();
        PhraseInstance* played = Put(source, "Played", 0, 4096);
        AddNote(played, 512, 256, 60, 1.0f);
        AddNote(played, 1024, 128, 64, 0.5f);
        AddNote(played, 1280, 512, 67, 1.0f);
        AddNote(played, 2100, 100, 72, 1.0f);
        AddNote(played, 3000, 100, 72, 1.0f);
        InitializeFollowTrack(controller);
        controller.ParameterAt(0)->int_value = source->id;
    }

    static void AddNote(PhraseInstance* p, int32_t start, int32_t length, int pitch, float expr)
    {
        PhraseNoteEvent note(start, length, pitch, 100);
        note.expr = expr;
        p->rendered_notes.AddEvent(note);
        // Sorting after each note lets callers add notes in any order.
        p->rendered_notes.SortEvents();
        p->UpdateDisplayRange();
    }

    PhraseNoteList Follow(PhraseInstance& instance)
    {
        RenderContext context;
        controller.Run(&instance, context);
        return instance.definition.rhythm;
    }

    // A generated phrase whose rhythm follows the track with the given id.
    PhraseInstance* PutFollowing(Track* track, int32_t followedId)
    {
        PhraseInstance* p = Put(track, "Follows", 0, 2048, PhraseDef::kGenerated);
        p->definition.flags |= PhraseDef::kRhythmGenerated | 0x200;
        p->definition.rhythm_generator = std::make_unique<PhraseController>();
        InitializeFollowTrack(*p->definition.rhythm_generator);
        p->definition.rhythm_generator->ParameterAt(0)->int_value = followedId;
        InitDummy(*p->definition.note_generator);
        return p;
    }

    Track* source = nullptr;
    Track* follower = nullptr;
    PhraseController controller;
};
} // namespace

TEST_F(FollowTrackTest, CopiesTheNotesUnderThePhrase)
{
    PhraseInstance* phrase = Put(follower, "Follows", 1000, 1024);
    const PhraseNoteList rhythm = Follow(*phrase);
    EXPECT_EQ(rhythm.length, 1024);
    // The phrase covers ticks 1000 to 2024 and its starts are relative to 1000, so 1024 becomes 24
    // and 1280 becomes 280. The notes at 512 and 2100 lie outside.
    EXPECT_EQ(::Starts(rhythm), (Ticks{24, 280}));
    EXPECT_EQ(Lengths(rhythm), (Ticks{128, 512}));
    // The level is the note's expr scaled to 127 and cut to a whole number: 0.5 * 127 = 63.5
    // becomes 63.
    EXPECT_EQ(Levels(rhythm), (Ticks{63, 127}));
    for (const PhraseNoteEvent& hit : rhythm.events)
    {
        EXPECT_EQ(hit.flags, 0xC000u);
        // Pitch is not copied: the source notes are 64 and 67, yet both hits carry 60.
        EXPECT_EQ(hit.note_rendered, 60);
    }

    // One bar by the length setting: only the notes of the first bar after the phrase start.
    controller.rhythm_length = -1;
    PhraseInstance* longer = Put(follower, "Longer", 0, 4096);
    const PhraseNoteList bar = Follow(*longer);
    EXPECT_EQ(bar.length, 1024);
    // The end of the bar is exclusive, so the source note at 1024 is not taken.
    EXPECT_EQ(::Starts(bar), (Ticks{512}));
}

TEST_F(FollowTrackTest, NothingToFollowLeavesAnEmptyRhythmOfTheLength)
{
    struct Case
    {
        const char* label;
        int32_t id;
        bool onTrack;
    };
    const Case cases[] = {
        {"its own track", -1, true},
        {"no such track", 999, true},
        {"a phrase on no track", 0, false},
    };
    for (const Case& c : cases)
    {
        // Track ids are known only after SetUp, so the table uses codes: -1 becomes the follower's
        // id, 0 the source's, and 999 is passed as it is.
        controller.ParameterAt(0)->int_value = c.id == -1 ? follower->id : (c.id == 0 ? source->id : c.id);
        PhraseInstance* phrase = Put(follower, "Follows", 0, 2048);
        PhraseInstance loose;
        loose.length = 2048;
        const PhraseNoteList rhythm = Follow(c.onTrack ? *phrase : loose);
        EXPECT_EQ(rhythm.CountEvents(), 0) << c.label;
        EXPECT_EQ(rhythm.length, 2048) << c.label;
    }
}

TEST_F(FollowTrackTest, TracksThatFollowEachOtherDoNotRegenerateForEver)
{
    Track* a = AddTrack();
    Track* b = AddTrack();
    PutFollowing(a, b->id);
    PutFollowing(b, a->id);
    // Marking both tracks dirty makes the request generate: a needs the rhythm of b, which needs
    // that of a. The loop has to end with an empty rhythm that still has the requested length.
    a->MarkAllDirty(true);
    b->MarkAllDirty(true);
    PhraseNoteList out(PhraseNoteList::kEmpty);
    a->GetRhythmInRange(0, 2048, out);
    EXPECT_EQ(out.CountEvents(), 0);
    EXPECT_EQ(out.length, 2048);

    // A chain without a loop still passes the rhythm along: c follows d, which follows the played track.
    Track* c = AddTrack();
    Track* d = AddTrack();
    PhraseInstance* following = PutFollowing(c, d->id);
    PutFollowing(d, source->id);
    c->MarkAllDirty(true);
    d->MarkAllDirty(true);
    c->GetRhythmInRange(0, 2048, out);
    EXPECT_EQ(::Starts(out), (Ticks{512, 1024, 1280}));
    // The rhythm must also have arrived in the phrase on c, not only in the list handed back.
    EXPECT_EQ(::Starts(following->definition.rhythm), (Ticks{512, 1024, 1280}));
}

TEST_F(FollowTrackTest, RhythmTrackRepetitionsAreCleaned)
{
    // A rhythm track's pattern repeats every phrase length; a hit longer than the pattern overlaps the next.
    Track* rhythmTrack = AddTrack(Track::kTypeRhythm);
    PhraseInstance* pattern = Put(rhythmTrack, "Pattern", 0, 256);
    AddNote(pattern, 0, 400, 60, 1.0f);
    PhraseNoteList collected(PhraseNoteList::kEmpty);
    rhythmTrack->CollectRhythm(0, 1024, collected);
    PhraseNoteList cleaned(PhraseNoteList::kEmpty);
    rhythmTrack->GetRhythmInRange(0, 1024, cleaned);
    EXPECT_EQ(::Starts(cleaned), (Ticks{0, 256, 512, 768}));
    // Collecting leaves each hit its 400 ticks although the next begins after 256; only the last
    // is cut, by the end of the range, 1024 - 768 = 256. GetRhythmInRange goes further and ends
    // each hit where the next one starts.
    EXPECT_EQ(Lengths(collected), (Ticks{400, 400, 400, 256}));
    EXPECT_EQ(Lengths(cleaned), (Ticks{256, 256, 256, 256}));
}
