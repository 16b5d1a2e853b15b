/*
 * Replaces the song under a live editor and checks that neither the view nor the synthesiser keeps
 * anything of the old one. Three notes are queued ahead of the roster's current frame, then the
 * editor is given a small new song and told to refresh. The view must point at that song and show
 * its single chord, and a late dispatch into a counting sink must play nothing. SetSong comes
 * before RefreshAfterSongReplaced, and the song is taken from the editor again before the editor
 * is deleted.
 */
#include "SongViewFixture.h"

#include "editor/songview/SongEditorContext.h"
#include "platform/kit/HeadlessPlatform.h"
#include "playback/SF2Roster.h"
#include "ui/window/UIKitWindow.h"

namespace
{
struct PlayedEvents : SynthEventSink
{
    void PlayQueuedEvent(const SynthEvent&) override { ++played; }
    void ResetQueuedChannel(int32_t) override {}
    int played = 0;
};

// The editor in a headless window, its Composition page built, and the internal synthesiser running.
TEST_F(SongViewTest, ReplacingTheSongRepointsTheViewAndDropsTheOldSongsQueuedNotes)
{
    HeadlessPlatform platform;
    auto* window = new UIKitWindow(&platform, PRect(0, 0, 800, 600), "song replaced", "Test");
    auto* owner = new TESKEditor(nullptr, nullptr, nullptr, window);
    owner->SetSong(&song);
    auto* context = new SongEditorContext(owner, owner->GetBusContext(), &host);
    context->SetSong(&song);
    std::unique_ptr<UIElement> page(context->CreatePanel());
    ASSERT_EQ(context->GetSongView()->song, &song);

    SF2Roster* roster = SF2Roster::Get(1.0f, false, false, nullptr, 44100);
    ASSERT_NE(roster, nullptr);
    // The notes lie 44100, 88200 and 132300 frames ahead, so they are still waiting when the song
    // changes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(roster->QueueEvent(roster->Frame() + 44100 * (i + 1), 0x90, 0, 60 + i, 100));
    ASSERT_EQ(roster->Queue().WaitingCount(), 3);

    Song replacement;
    // One part, one line and one slot: the least that gives the master track exactly one phrase.
    SongFragment* part = new SongFragment;
    replacement.rootFragment->AddChild(part);
    SongFragment* line = new SongFragment;
    part->AddChild(line);
    SongFragment* slot = new SongFragment;
    slot->length = 2048;
    line->AddChild(slot);
    replacement.SetStructureChanged(false);
    replacement.UpdateStructure();
    owner->SetSong(&replacement);
    owner->RefreshAfterSongReplaced();
    EXPECT_EQ(context->GetSongView()->song, &replacement);
    const segmentinfo* master = nullptr;
    for (const segmentinfo& band : context->GetSongView()->segments)
        if (band.kind == segment_kind::SEG_MASTER_TRACK) master = &band;
    ASSERT_NE(master, nullptr);
    ASSERT_NE(master->phrases, nullptr);
    EXPECT_EQ(master->phrases->size(), 1u) << "the master track shows the new song's one chord";
    // The synthesiser's next steps, long past the notes' times, play none of them.
    PlayedEvents sink;
    // 441000 frames ahead is past the last note at 132300, so a note left in the queue would be
    // due and counted.
    roster->Queue().DispatchDueEvents(roster->Frame() + 10 * 44100, sink);
    EXPECT_EQ(sink.played, 0) << "nothing of the old song sounds after the switch";
    EXPECT_EQ(roster->Queue().WaitingCount(), 0);

    // The page goes first, while the editor and context it was built from still exist.
    page.reset();
    owner->SetSong(nullptr);
    delete owner;
    SF2Roster::DestroyInstance();
    window->Quit();
}
} // namespace
