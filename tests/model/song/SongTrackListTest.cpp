/*
 * Checks how a song keeps its track list: ids, order, lookup, selection, folders, clipboard, ghost
 * tracks and the links between tracks. The fixture adds tracks to one song, and most tests call a
 * list operation and then compare the order of names or the fields of the tracks involved. Two
 * pieces of shared state matter: a static hook that records the live target, set and cleared
 * around each test, and a track lock that a test can have refused. Tracks outside the list belong
 * to the test, which deletes them itself.
 */
#include "model/song/ForwardingRule.h"
#include "platform/os/OsThread.h"
#include "tests/model/song/TrackCoreTestSupport.h"

#include <string>
#include <vector>

namespace
{
// Adds to the track fixture a record of live target changes and a switch that makes the track lock
// fail.
class SongTrackList : public TrackCoreFixture
{
protected:
    void SetUp() override
    {
        TrackCoreFixture::SetUp();
        // The hook is static and captures this fixture, so it must not outlive it; TearDown clears
        // it.
        Song::SetLiveTargetHook([this](Track* track) { liveTargets.push_back(track); });
    }
    void TearDown() override
    {
        // Cleared before the base class tears down, so nothing done there can call back into this
        // fixture.
        Song::SetLiveTargetHook(nullptr);
        TrackCoreFixture::TearDown();
    }

    Track* Named(const char* name, int32_t type = Track::kTypeMIDI)
    {
        Track* track = Add(type);
        track->SetName(name);
        return track;
    }

    std::vector<std::string> Order() const
    {
        std::vector<std::string> names;
        for (const Track* track : song.tracks)
            names.emplace_back(track->name.String());
        return names;
    }

    // Names a thread other than the current one as the blocking thread, so the song's attempts to
    // lock on this thread are refused without a second thread running. AllowTrackLock must follow
    // before the list can change again.
    void RefuseTrackLock() { song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1); }
    void AllowTrackLock() { song.trackLock.SetBlockingThread(0); }

    // The hook's arguments in call order; nullptr stands for no live target.
    std::vector<Track*> liveTargets;
};
} // namespace

TEST_F(SongTrackList, CreatedTracksGetConsecutiveIdsAndTheirKinds)
{
    Track* audio = song.AddAudioTrack();
    Track* rhythm = song.AddRhythmTrack();
    Track* folder = song.AddFolderTrack();
    Track* instrument = song.AddInstrumentTrack(nullptr, 1);
    ASSERT_EQ(song.GetTrackCount(), 4);
    EXPECT_EQ(audio->id, 1);
    EXPECT_EQ(rhythm->id, 2);
    EXPECT_EQ(folder->id, 3);
    EXPECT_EQ(instrument->id, 4);
    EXPECT_EQ(song.nextTrackId, 5);

    EXPECT_EQ(audio->type, Track::kTypeAudio);
    EXPECT_EQ(audio->name, "Audio");
    EXPECT_EQ(audio->instrument.kind, InstrumentKind::kAudio);
    EXPECT_EQ(rhythm->type, Track::kTypeRhythm);
    EXPECT_EQ(rhythm->name, "Rhythm");
    EXPECT_EQ(rhythm->instrument.kind, -2);
    EXPECT_EQ(folder->type, Track::kTypeFolder);
    EXPECT_EQ(folder->name, "Folder 1");
    EXPECT_EQ(instrument->type, Track::kTypeMIDI);
    EXPECT_EQ(instrument->name, "{preset}");
    EXPECT_EQ(instrument->instrumentShared, 0); // no preset given: the flag does not apply
    for (const Track* track : song.tracks)
        EXPECT_EQ(track->song, &song);
}

TEST_F(SongTrackList, FolderNamesTakeTheSmallestFreeNumber)
{
    // The last two rows tell a search for a gap from a simple count: with only "Folder 2" present
    // the answer is 1, and between 1 and 3 it is 2.
    const struct
    {
        std::vector<const char*> existing;
        const char* expected;
    } cases[] = {
        {{}, "Folder 1"},
        {{"Folder 1", "Folder 2"}, "Folder 3"},
        {{"Folder 2"}, "Folder 1"},
        {{"Folder 1", "Folder 3"}, "Folder 2"},
    };
    for (const auto& c : cases)
    {
        // A song for each row, since folders from an earlier row would take up numbers.
        Song local;
        for (const char* name : c.existing)
            local.AddFolderTrack()->SetName(name);
        // A non-folder track of that name does not count.
        auto* other = new Track(Track::kTypeMIDI, 0, nullptr, &local, false);
        other->SetName(c.expected);
        local.AddTrack(other);
        EXPECT_EQ(local.AddFolderTrack()->name, c.expected);
    }
}

TEST_F(SongTrackList, RefusedLockCreatesNothing)
{
    RefuseTrackLock();
    EXPECT_EQ(song.AddAudioTrack(), nullptr);
    EXPECT_EQ(song.AddRhythmTrack(), nullptr);
    EXPECT_EQ(song.AddFolderTrack(), nullptr);
    EXPECT_EQ(song.AddInstrumentTrack(nullptr, 0), nullptr);
    EXPECT_EQ(song.AddInstrumentTrackAfter(nullptr, nullptr), nullptr);
    AllowTrackLock();
    EXPECT_EQ(song.GetTrackCount(), 0);
    // An id is used up only when a track really joins the list, so refused calls leave no gap in
    // the numbering.
    EXPECT_EQ(song.nextTrackId, 1);
}

TEST_F(SongTrackList, AddingKeepsGivenIdsAndInsertsAfterTheGivenTrack)
{
    Track* a = Named("A");
    // Id 40 is kept as given, while an id of 0 asks for the next free one. The given id does not
    // push the counter forward: the next track still gets 2.
    auto* withId = new Track(Track::kTypeMIDI, 40, nullptr, nullptr, false);
    withId->SetName("B");
    song.AddTrack(withId);
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(withId->id, 40);
    EXPECT_EQ(withId->song, &song);

    auto* middle = new Track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    middle->SetName("C");
    song.InsertTrackAfter(middle, a);
    auto* stranger = new Track(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    Track outside(Track::kTypeMIDI, 0, nullptr, nullptr, false);
    stranger->SetName("D");
    song.InsertTrackAfter(stranger, &outside); // not in the list: goes first
    // The list grows from A, B to A, C, B, then D, A, C, B, and E lands behind C.
    Track* after = song.AddInstrumentTrackAfter(nullptr, middle);
    after->SetName("E");
    EXPECT_EQ(Order(), (std::vector<std::string>{"D", "A", "C", "E", "B"}));
    EXPECT_EQ(middle->id, 2);
    EXPECT_EQ(stranger->id, 3);
}

TEST_F(SongTrackList, LookupsByIndexIdAndSelection)
{
    Track* a = Named("A");
    Track* b = Named("B");
    Track* c = Named("C");
    EXPECT_EQ(song.GetTrack(1), b);
    EXPECT_EQ(song.GetTrack(-1), nullptr);
    EXPECT_EQ(song.GetTrack(3), nullptr);
    EXPECT_EQ(song.GetTrackByID(c->id), c);
    EXPECT_EQ(song.GetTrackByID(99), nullptr);

    EXPECT_EQ(song.GetTrackByID(Song::kFirstSelectedTrackId), nullptr);
    // The later track is selected first on purpose: the lookups below must follow list order, not
    // the order of selection.
    c->selected = 1;
    a->selected = 1;
    EXPECT_EQ(song.GetTrackByID(-3), a);
    EXPECT_EQ(song.GetSelectedTrack(0), a);
    EXPECT_EQ(song.GetSelectedTrack(1), c);
    EXPECT_EQ(song.GetSelectedTrack(2), nullptr);

    // Reset so that the 1 below can only come from DeselectAllTracks.
    song.selectionChanged = 0;
    song.DeselectAllTracks();
    EXPECT_EQ(song.GetSelectedTrack(0), nullptr);
    EXPECT_EQ(song.selectionChanged, 1);
    // Writing the selected field directly did not reach the hook; the single entry comes from
    // deselecting.
    ASSERT_EQ(liveTargets.size(), 1u);
    EXPECT_EQ(liveTargets.back(), nullptr);
}

TEST_F(SongTrackList, RhythmSourceIsARhythmTrackElseAnyNoteTrack)
{
    Track* audio = Add(Track::kTypeAudio);
    Track* folder = Add(Track::kTypeFolder);
    Track* midi = Add(Track::kTypeMIDI);
    // The argument is the track to leave out. Without a rhythm track the MIDI track serves; with
    // that one excluded the result is null, because audio and folder tracks do not qualify.
    EXPECT_EQ(song.FindRhythmSourceTrack(nullptr), midi);
    EXPECT_EQ(song.FindRhythmSourceTrack(midi), nullptr);
    Track* rhythm = Add(Track::kTypeRhythm);
    Track* rhythm2 = Add(Track::kTypeRhythm);
    // A rhythm track wins although the MIDI track stands earlier in the list.
    EXPECT_EQ(song.FindRhythmSourceTrack(nullptr), rhythm);
    EXPECT_EQ(song.FindRhythmSourceTrack(rhythm), rhythm2);
    (void)audio;
    (void)folder;
}

TEST_F(SongTrackList, SoloAndMIDIOnly)
{
    Track* midi = Add();
    // A folder must not make the song count as more than MIDI.
    Add(Track::kTypeFolder);
    auto* metronome = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, &song, false);
    metronome->instrument.kind = InstrumentKind::kSoundFont; // the metronome never counts
    song.AddTrack(metronome);
    EXPECT_TRUE(song.IsMIDIOnly());
    EXPECT_FALSE(song.IsAnyTrackSoloed());
    midi->solo = 1;
    EXPECT_TRUE(song.IsAnyTrackSoloed());

    Track* fontTrack = Add();
    fontTrack->instrument.kind = InstrumentKind::kSoundFont;
    EXPECT_FALSE(song.IsMIDIOnly());
    // Back to MIDI, so that only the audio track can explain the next result.
    fontTrack->instrument.kind = InstrumentKind::kMIDI;
    song.AddAudioTrack();
    EXPECT_FALSE(song.IsMIDIOnly());
}

TEST_F(SongTrackList, DetachKeepsTheTrackAndDeleteFreesIt)
{
    Named("A");
    Track* b = Named("B");
    Named("C");
    // Detaching hands the track to the caller. It stays valid, which is why b->id can still be
    // read for the second attempt, until the test deletes it.
    Track* detached = song.DetachTrack(b->id);
    EXPECT_EQ(detached, b);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(song.DetachTrack(b->id), nullptr);
    delete detached;

    song.DeleteTrack(song.GetTrack(0)->id);
    EXPECT_EQ(Order(), (std::vector<std::string>{"C"}));
    song.DeleteTrack(1234);
    EXPECT_EQ(song.GetTrackCount(), 1);

    // With the lock refused, deleting does nothing and detaching returns null, so the track stays
    // in the list.
    RefuseTrackLock();
    song.DeleteTrack(song.GetTrack(0)->id);
    EXPECT_EQ(song.DetachTrack(song.GetTrack(0)->id), nullptr);
    EXPECT_EQ(song.GetTrackCount(), 1);
    AllowTrackLock();

    song.DeleteAllTracks();
    EXPECT_EQ(song.GetTrackCount(), 0);
}

TEST_F(SongTrackList, MovingIntoAFolderMakesTheTrackItsLastMember)
{
    Track* mover = Named("mover");
    Track* folder = Named("folder", Track::kTypeFolder);
    Track* first = Named("first");
    Track* second = Named("second");
    Named("after");
    // Membership is the folderId, but members also stand directly below their folder. The test
    // sets up both by hand, since a move places the track after the last member.
    first->folderId = folder->id;
    second->folderId = folder->id;

    song.MoveTrackIntoFolder(mover, folder);
    EXPECT_EQ(Order(), (std::vector<std::string>{"folder", "first", "second", "mover", "after"}));
    EXPECT_EQ(mover->folderId, folder->id);

    // A folder at the end of the list.
    Track* lastFolder = Named("last folder", Track::kTypeFolder);
    // The last folder has no members yet, so the track goes right behind it, at the very end.
    song.MoveTrackIntoFolder(first, lastFolder);
    EXPECT_EQ(Order(),
              (std::vector<std::string>{"folder", "second", "mover", "after", "last folder", "first"}));

    // A folder that is not in the list changes nothing.
    Track outside(Track::kTypeFolder, 77, nullptr, nullptr, false);
    song.MoveTrackIntoFolder(second, &outside);
    EXPECT_EQ(second->folderId, folder->id);
    EXPECT_EQ(song.GetTrack(1), second);
}

TEST_F(SongTrackList, MovingOutOfAFolderLandsBelowItsMembers)
{
    Track* folder = Named("folder", Track::kTypeFolder);
    Track* first = Named("first");
    Track* last = Named("last");
    Named("after");
    first->folderId = folder->id;
    last->folderId = folder->id;

    // The track cannot stay where it is: it would stand between the folder and the remaining
    // member, so it moves below "last".
    song.MoveTrackOutOfFolder(first);
    EXPECT_EQ(Order(), (std::vector<std::string>{"folder", "last", "first", "after"}));
    EXPECT_EQ(first->folderId, -1);

    // Now the only member, and already directly above the tracks outside the folder: the order
    // stays and only the folderId changes.
    song.MoveTrackOutOfFolder(last);
    EXPECT_EQ(Order(), (std::vector<std::string>{"folder", "last", "first", "after"}));
    EXPECT_EQ(last->folderId, -1);

    // Not in a folder: nothing happens. Folder gone: the track goes to the front.
    song.MoveTrackOutOfFolder(first);
    EXPECT_EQ(song.GetTrack(2), first);
    Track* orphan = song.GetTrack(3);
    orphan->folderId = 555;
    song.MoveTrackOutOfFolder(orphan);
    EXPECT_EQ(song.GetTrack(0), orphan);
    EXPECT_EQ(orphan->folderId, -1);
}

TEST_F(SongTrackList, GlobalEnvelopeModeCopiesTheEnvelopeToTracksWithoutTheirOwn)
{
    Track* plain = Add();
    Track* own = Add();
    // Marks the track as having an envelope of its own, which the global one must not overwrite.
    own->hasPhraseEnvelope = 1;
    song.globalEnvelope.name = "Global Test Envelope";

    song.SetGlobalEnvelopeMode(0);
    EXPECT_EQ(song.globalEnvelopeMode, 0);
    EXPECT_EQ(plain->phraseEnvelope.name, "Track Phrase Envelope");

    song.SetGlobalEnvelopeMode(1);
    EXPECT_EQ(song.globalEnvelopeMode, 1);
    EXPECT_EQ(plain->phraseEnvelope.name, "Global Test Envelope");
    EXPECT_EQ(own->phraseEnvelope.name, "Track Phrase Envelope");
}

TEST_F(SongTrackList, PastedTracksAlwaysGetNewIds)
{
    EXPECT_EQ(song.PasteTrack(nullptr), nullptr); // empty clipboard

    Track* source = Named("Lead");
    song.CopyTrack(source);
    // Pasting does not empty the clipboard. Both pastes go directly behind the source, so the
    // second one pushes the first down to index 2.
    Track* first = song.PasteTrack(source);
    Track* second = song.PasteTrack(source);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first->id, source->id);
    EXPECT_NE(second->id, source->id);
    EXPECT_NE(first->id, second->id);
    EXPECT_EQ(first->name, "Lead");
    // Each paste lands right after the given track and becomes the one selected track.
    EXPECT_EQ(song.GetTrack(1), second);
    EXPECT_EQ(song.GetTrack(2), first);
    EXPECT_EQ(song.GetSelectedTrack(0), second);
    EXPECT_EQ(song.GetSelectedTrack(1), nullptr);
    EXPECT_EQ(liveTargets.back(), second);
}

TEST_F(SongTrackList, ClipboardThatDoesNotReadPastesNothing)
{
    // Puts bytes in the clipboard that are not a copied track. The paste must fail as a whole and
    // leave no half-read track in the list.
    song.trackClipboard.AddInt32(0x12345678);
    song.trackClipboard.AddUInt8(1);
    EXPECT_EQ(song.PasteTrack(nullptr), nullptr);
    EXPECT_EQ(song.GetTrackCount(), 0);
}

TEST_F(SongTrackList, CutTrackRemovesItAndPastesItBack)
{
    Named("A");
    Track* b = Named("B");
    song.CutTrack(b);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A"}));
    Track* pasted = song.PasteTrack(nullptr);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B"}));
    // B had id 2. The id is not used again after the cut, so the pasted track gets 3.
    EXPECT_EQ(pasted->id, 3);
}

TEST_F(SongTrackList, DuplicateIsInsertedAfterItsSourceAndSelected)
{
    Track* a = Named("A");
    a->selected = 1;
    Track* b = Named("B");
    b->channel = 5;
    Named("C");
    Track* copy = song.DuplicateTrack(b, false);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(Order(), (std::vector<std::string>{"A", "B", "B", "C"}));
    EXPECT_EQ(song.GetTrack(2), copy);
    EXPECT_EQ(copy->id, 4);
    EXPECT_EQ(copy->song, &song);
    EXPECT_EQ(a->selected, 0);
    EXPECT_EQ(copy->selected, 1);
    EXPECT_EQ(liveTargets.back(), copy);
    // A MIDI copy takes its preset again and so a channel of its own.
    EXPECT_NE(copy->channel, b->channel);

    // With the lock refused the copy exists but is not in the list.
    RefuseTrackLock();
    // Duplicating still returns a track, but it never joined the list: its id stays 0 and the test
    // has to delete it.
    Track* loose = song.DuplicateTrack(b, false);
    AllowTrackLock();
    ASSERT_NE(loose, nullptr);
    EXPECT_FALSE(song.tracks.HasItem(loose));
    EXPECT_EQ(loose->id, 0);
    delete loose;
}

TEST_F(SongTrackList, GhostTrackHasNoPhrasesUntilMaterialised)
{
    Track* source = Named("Source");
    auto* root = new PhraseInstance;
    root->start = 0;
    root->track = source;
    // Linked to root, to check later that the copy points to the copied root and not back into the
    // source track.
    auto* linked = new PhraseInstance;
    linked->start = 1024;
    linked->source = root;
    linked->track = source;
    source->phrases.AddItem(root);
    source->phrases.AddItem(linked);
    // An ordinary variation is muted on the ghost; the dynamics processor stays.
    controller_templates::Register(TemplateKind::Variation, "Tremolo",
                                   []
                                   {
                                       auto controller = std::make_unique<PhraseController>();
                                       controller->name = "Tremolo";
                                       return controller;
                                   });
    source->processors.AddItem(controller_templates::Create(TemplateKind::Variation, "Tremolo").release());
    // Cleared so that the check below proves that creating the ghost marks the source as changed
    // too.
    source->dirty = 0;

    Track* ghost = song.CreateGhostTrack(source, false);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->ghostOf, source);
    EXPECT_EQ(ghost->phrases.CountItems(), 0);
    EXPECT_EQ(song.GetTrack(1), ghost);
    EXPECT_EQ(ghost->GetDisplayName(), "['ghst'] Source");
    ASSERT_EQ(ghost->processors.CountItems(), 2);
    EXPECT_EQ(ghost->processors.ItemAt(0)->flags & PhraseControllerFlags::kDisabled, 0u);
    EXPECT_NE(ghost->processors.ItemAt(1)->flags & PhraseControllerFlags::kDisabled, 0u);
    // The ghost has processors of its own: muting its copy must not mute the source's.
    EXPECT_EQ(source->processors.ItemAt(1)->flags & PhraseControllerFlags::kDisabled, 0u);
    // The template was registered outside the song and would otherwise stay for later tests.
    controller_templates::Unregister(TemplateKind::Variation, "Tremolo");
    for (const Track* track : {source, ghost})
    {
        EXPECT_EQ(track->dirty, 1);
        EXPECT_EQ(track->dirtyForce, 1);
        EXPECT_EQ(track->dirtyStart, 0);
        EXPECT_EQ(track->dirtyEnd, 0x7FFFFF);
    }

    // Copies the source's phrases into the ghost and cuts the tie. With ghostOf null the second
    // call further down finds nothing to do, so the phrases are not copied twice.
    song.MaterialiseGhostTrack(ghost);
    EXPECT_EQ(ghost->ghostOf, nullptr);
    ASSERT_EQ(ghost->phrases.CountItems(), 2);
    PhraseInstance* copyRoot = ghost->phrases.ItemAt(0);
    PhraseInstance* copyLinked = ghost->phrases.ItemAt(1);
    EXPECT_EQ(copyRoot->start, 0);
    EXPECT_EQ(copyLinked->start, 1024);
    EXPECT_EQ(copyRoot->track, ghost);
    EXPECT_EQ(copyLinked->source, copyRoot); // links follow into the copies
    EXPECT_EQ(source->phrases.CountItems(), 2);

    // An ordinary track is left alone.
    song.MaterialiseGhostTrack(ghost);
    EXPECT_EQ(ghost->phrases.CountItems(), 2);
}

TEST_F(SongTrackList, GhostChainsAreRefreshedOnceEvenWhenTheyLoop)
{
    Track* a = Add();
    Track* b = Add();
    Track* c = Add();
    b->ghostOf = a;
    c->ghostOf = b;
    // Closes the ring: b follows a, c follows b and a follows c. A walk that did not stop at
    // tracks it has already met would never end.
    a->ghostOf = c; // a broken file could make this loop
    for (Track* track : {a, b, c})
    {
        track->phrasesChanged = 0;
        track->status.Set("stale", 1);
    }
    song.RefreshGhostTracks(a);
    for (Track* track : {b, c})
    {
        EXPECT_TRUE(track->status.text.IsEmpty());
        EXPECT_EQ(track->phrasesChanged, 1);
    }
    EXPECT_EQ(a->status.text, "stale"); // the source itself is not refreshed
    // Opens the ring again before the fixture is torn down.
    a->ghostOf = nullptr;
}

TEST_F(SongTrackList, ResolveTrackLinksTurnsStoredIdsIntoTracks)
{
    Track* a = Add();
    Track* b = Add();
    Track* self = Add();
    // Only ids are set here, no pointers. ResolveTrackLinks looks each one up; an id without a
    // track, such as 999, gives a null target instead of failing.
    b->ghostOfId = a->id;
    self->ghostOfId = self->id;
    ForwardingRule rule;
    rule.condition = ForwardingRule::kForwardBelow;
    rule.targetId = b->id;
    a->routes.Add(rule);
    ForwardingRule dangling;
    dangling.targetId = 999;
    a->routes.Add(dangling);

    song.ResolveTrackLinks();
    EXPECT_EQ(b->ghostOf, a);
    EXPECT_EQ(self->ghostOf, nullptr); // a track is never its own ghost
    EXPECT_EQ(a->ghostOf, nullptr);
    EXPECT_EQ(a->routes.ItemAt(0)->target, b);
    EXPECT_EQ(a->routes.ItemAt(1)->target, nullptr);
}

TEST_F(SongTrackList, DeletingATrackLeavesNothingPointingIntoIt)
{
    Track* doomed = Named("Doomed");
    Track* linker = Named("Linker");
    Track* target = Named("Target");
    // The linked phrase on the other track holds no name of its own here. It must take over the
    // original's content before the original goes away with its track.
    auto* original = new PhraseInstance;
    original->definition.name = "Riff";
    original->track = doomed;
    doomed->phrases.AddItem(original);
    auto* linked = new PhraseInstance;
    linked->source = original;
    linked->start = 2048;
    linked->track = linker;
    linker->phrases.AddItem(linked);

    // What the doomed track's forwarding rule put on the target, next to a phrase of the target's own.
    ForwardingRule rule;
    rule.condition = ForwardingRule::kForwardAbove;
    rule.targetId = target->id;
    doomed->routes.Add(rule);
    auto* forwarded = new PhraseInstance;
    // The flag and the source id together mark this phrase as put there by the doomed track. The
    // target's own phrase has neither and must survive.
    forwarded->definition.flags |= PhraseDef::kForwarded;
    forwarded->forward_source = doomed->id;
    forwarded->track = target;
    target->phrases.AddItem(forwarded);
    auto* own = new PhraseInstance;
    own->track = target;
    target->phrases.AddItem(own);

    Track* ghost = song.CreateGhostTrack(doomed, false);
    ASSERT_NE(ghost, nullptr);

    // The links have to be settled while the doomed track's phrases still exist: the linked phrase
    // becomes independent, forwarded phrases disappear, and the ghost is turned into an ordinary
    // track with a copy of the riff. From here on the test looks only at the surviving tracks.
    song.DeleteTrack(doomed->id);
    EXPECT_EQ(linked->source, nullptr);
    EXPECT_EQ(linked->definition.name, "Riff");
    ASSERT_EQ(target->phrases.CountItems(), 1);
    EXPECT_EQ(target->phrases.ItemAt(0), own);
    EXPECT_EQ(ghost->ghostOf, nullptr);
    ASSERT_EQ(ghost->phrases.CountItems(), 1);
    EXPECT_EQ(ghost->phrases.ItemAt(0)->definition.name, "Riff");
}
