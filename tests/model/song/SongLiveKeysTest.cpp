#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/model/song/SongStructureFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace
{

using Entry = std::tuple<int32_t, int32_t, int>; // start, length, key

class LiveKeysTest : public StructureTest
{
protected:
    // Part A: two lines in 4/4 ([1024, 1024] and [1024]); part B in 3/4: one line of 768 + 512 ticks, so
    // its bars end with a short one.
    void BuildSections()
    {
        Build({{{1024, 1024}, {1024}}, {{768, 512}}});
        Part(1)->signature = TimeSignature(3, 4);
        song.SetStructureChanged(true);
    }

    std::vector<Entry> Entries() const
    {
        std::vector<Entry> entries;
        for (const LiveTrigger& trigger : song.liveKeyMap)
            entries.emplace_back(trigger.start, trigger.length, trigger.key);
        return entries;
    }

    std::vector<Entry> Runs() const
    {
        std::vector<Entry> runs;
        for (const LiveTrigger& run : song.livePhraseList)
            runs.emplace_back(run.start, run.length, run.key);
        return runs;
    }

    PhraseInstance* Put(Track* track, int32_t start, int32_t length)
    {
        PhraseDef def;
        def.length = length;
        def.notes.length = length;
        auto* p = new PhraseInstance(&def);
        p->start = start;
        p->length = length;
        p->track = track;
        track->phrases.AddItem(p);
        return p;
    }

    std::string Body() { return SavedSongBody(song); }
};

TEST_F(LiveKeysTest, KeysFollowBarsChordsLinesOrParts)
{
    BuildSections();
    Slot(0, 0, 0)->chord.SetTriad(0, false);
    Slot(0, 0, 1)->chord.SetTriad(7, false);
    Slot(1, 0, 1)->chord.SetTriad(9, true); // Slot(0, 1, 0) and Slot(1, 0, 0) have no chord

    struct Case
    {
        uint8_t mode;
        std::vector<Entry> entries;
    };
    const Case cases[] = {
        {Song::kLiveKeysByBars,
         {{0, 1024, 36}, {1024, 1024, 37}, {2048, 1024, 38}, {3072, 768, 39}, {3840, 512, 40}}},
        {Song::kLiveKeysByChords, {{0, 1024, 36}, {1024, 1024, 37}, {3840, 512, 38}}},
        {Song::kLiveKeysByLines, {{0, 2048, 36}, {2048, 1024, 37}, {3072, 1280, 38}}},
        {Song::kLiveKeysByParts, {{0, 3072, 36}, {3072, 1280, 37}}},
        {7, {}},
    };
    for (const Case& c : cases)
    {
        song.keyAssignmentMode = c.mode;
        song.UpdateLiveTriggers();
        EXPECT_EQ(Entries(), c.entries) << int(c.mode);
    }

    // Each entry names its section: the slot at a bar's start, the line or part itself.
    song.keyAssignmentMode = Song::kLiveKeysByBars;
    song.UpdateLiveTriggers();
    EXPECT_EQ(song.liveKeyMap.ItemAt(3)->fragment, Slot(1, 0, 0));
    EXPECT_EQ(song.liveKeyMap.ItemAt(4)->fragment, Slot(1, 0, 1));
    song.keyAssignmentMode = Song::kLiveKeysByParts;
    song.UpdateLiveTriggers();
    EXPECT_EQ(song.liveKeyMap.ItemAt(1)->fragment, Part(1));
}

TEST_F(LiveKeysTest, TheOctaveSetsTheFirstKeyAndKeysWrapAfter255)
{
    Build({{std::vector<int32_t>(300, 1024)}});
    song.keyAssignmentMode = Song::kLiveKeysByBars;
    song.liveTriggerOctave = static_cast<uint8_t>(-1);
    song.UpdateLiveTriggers();
    ASSERT_EQ(song.liveKeyMap.CountItems(), 300);
    EXPECT_EQ(song.liveKeyMap.ItemAt(0)->key, 0);
    EXPECT_EQ(song.liveKeyMap.ItemAt(255)->key, 255);
    EXPECT_EQ(song.liveKeyMap.ItemAt(256)->key, 0);

    song.liveTriggerOctave = 7;
    song.UpdateLiveTriggers();
    EXPECT_EQ(song.liveKeyMap.ItemAt(0)->key, 96);
}

TEST_F(LiveKeysTest, PhraseRunsChainPhrasesThatCoverTheRunsEnd)
{
    Build({{{4096, 4096}}});
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    song.liveInputTrackId = track->GetID();

    struct Case
    {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> phrases;
        std::vector<Entry> runs;
    };
    const Case cases[] = {
        {"back to back",
         {{0, 1024}, {1024, 1024}, {2048, 1024}},
         {{0, 1024, 0}, {1024, 1024, 0}, {2048, 1024, 0}}},
        {"overlapping", {{0, 1024}, {512, 1024}, {2048, 512}}, {{0, 1536, 0}, {2048, 512, 0}}},
        {"a chain", {{0, 1024}, {768, 1024}, {1536, 1024}, {2560, 256}}, {{0, 2560, 0}, {2560, 256, 0}}},
        // The long phrase covers the inner one's end from before it: the inner run ends where it does.
        {"inside a longer one", {{0, 3000}, {500, 500}}, {{0, 3000, 0}, {500, 500, 0}}},
    };
    for (const Case& c : cases)
    {
        track->phrases.MakeEmpty();
        for (const auto& [start, length] : c.phrases)
            Put(track, start, length);
        song.UpdateLivePhraseRuns();
        EXPECT_EQ(Runs(), c.runs) << c.what;
        for (const LiveTrigger& run : song.livePhraseList)
        {
            EXPECT_EQ(run.fragment, nullptr);
            ASSERT_NE(run.phrase, nullptr);
            EXPECT_EQ(run.phrase->start, run.start);
        }
    }

    song.liveInputTrackId = 999;
    song.UpdateLivePhraseRuns();
    EXPECT_TRUE(song.livePhraseList.IsEmpty());
}

TEST_F(LiveKeysTest, SwitchingToMasterTrackBAndBackLeavesTheSongAsItWas)
{
    BuildSections();
    Root()->scale.SetMajor();
    Slot(0, 0, 0)->chord.SetTriad(0, false);
    Slot(0, 0, 1)->chord.SetTriad(7, false);
    song.UpdateStructure();

    // Selecting the active track changes nothing.
    const std::string untouched = Body();
    song.SelectMasterTrack(0);
    EXPECT_EQ(Body(), untouched);

    // The first switch stores a copy of A as B, so B starts equal to A.
    song.SelectMasterTrack(1);
    EXPECT_EQ(song.activeMasterTrack, 1);
    EXPECT_EQ(SlotLengths(Line(0, 0)), (std::vector<int32_t>{1024, 1024}));
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 7);
    song.SelectMasterTrack(0);
    const std::string stored = Body();

    // From then on a round trip changes no byte, and an edit of B stays in B.
    song.SelectMasterTrack(1);
    song.SelectMasterTrack(0);
    EXPECT_EQ(Body(), stored);
    song.SelectMasterTrack(1);
    Slot(0, 0, 1)->chord.SetTriad(5, false);
    song.SelectMasterTrack(0);
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 7);
    song.SelectMasterTrack(1);
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 5);

    // Copying B onto A makes them equal again.
    song.CopyMasterTrack(1);
    song.SelectMasterTrack(0);
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 5);
    Slot(0, 0, 1)->chord.SetTriad(2, false);
    song.CopyMasterTrack(0);
    song.SelectMasterTrack(1);
    EXPECT_EQ(Slot(0, 0, 1)->chord.root, 2);
}

TEST_F(LiveKeysTest, TrackPhraseNotesAreSavedAndRestoredExceptOnAudioTracks)
{
    Build({{{4096}}});
    auto* midi = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    auto* audio = new Track(Track::kTypeAudio, 0, nullptr, &song, false);
    song.AddTrack(midi);
    song.AddTrack(audio);
    PhraseInstance* p = Put(midi, 0, 1024);
    PhraseInstance* a = Put(audio, 0, 1024);
    for (PhraseInstance* phrase : {p, a})
    {
        PhraseNoteEvent note;
        note.start = 0;
        note.length = 256;
        phrase->definition.notes.AddEvent(note);
    }

    song.SaveTrackPhraseNotes();
    EXPECT_EQ(p->edit_notes.CountEvents(), 1);
    EXPECT_EQ(a->edit_notes.CountEvents(), 0);
    EXPECT_TRUE(midi->dirty);

    PhraseNoteEvent added;
    added.start = 512;
    added.length = 256;
    p->edit_notes.AddEvent(added);
    a->edit_notes.AddEvent(added);
    song.RestoreTrackPhraseNotes();
    EXPECT_EQ(p->definition.notes.CountEvents(), 2);
    EXPECT_EQ(a->definition.notes.CountEvents(), 1);

    // A refused lock leaves every phrase as it was.
    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    p->edit_notes.Clear();
    song.RestoreTrackPhraseNotes();
    song.trackLock.SetBlockingThread(0);
    EXPECT_EQ(p->definition.notes.CountEvents(), 2);
}

TEST_F(LiveKeysTest, TransposeProcessorsAreFlaggedOrAdded)
{
    controller_templates::Register(TemplateKind::Variation, "Transpose",
                                   []
                                   {
                                       auto controller = std::make_unique<PhraseController>();
                                       controller->name = "Transpose";
                                       for (int i = 0; i < 4; ++i)
                                           controller->AddParameter();
                                       return controller;
                                   });
    Build({{{4096}}});
    auto* plain = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    auto* own = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    auto* rhythm = new Track(Track::kTypeRhythm, 0, nullptr, &song, false);
    for (Track* track : {plain, own, rhythm})
        song.AddTrack(track);
    // A processor of two parameters: the second stands in for the missing third.
    auto* two = new PhraseController;
    two->name = "Transpose";
    two->AddParameter();
    two->AddParameter();
    own->processors.AddItem(two);
    const int plainBefore = plain->processors.CountItems();
    const int ownBefore = own->processors.CountItems();
    const int rhythmBefore = rhythm->processors.CountItems();

    song.PrepareTransposeProcessors();
    controller_templates::Unregister(TemplateKind::Variation, "Transpose");

    ASSERT_EQ(plain->processors.CountItems(), plainBefore + 1);
    PhraseController* added = plain->processors.LastItem();
    EXPECT_EQ(added->name, "Transpose");
    std::vector<bool> flagged;
    for (int i = 0; i < 4; ++i)
        flagged.push_back((added->ParameterAt(i)->flags & Song::kLiveTransposeFlag) != 0);
    EXPECT_EQ(flagged, (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(plain->processorsChanged);

    EXPECT_EQ(own->processors.CountItems(), ownBefore);
    EXPECT_TRUE(two->ParameterAt(0)->flags & Song::kLiveTransposeFlag);
    EXPECT_TRUE(two->ParameterAt(1)->flags & Song::kLiveTransposeFlag);
    EXPECT_EQ(rhythm->processors.CountItems(), rhythmBefore);
}

// The marks belong to LIVE mode, not to the composition: a save while the mode lasts writes the tracks as
// leaving it would, the song itself keeps its marks, and a body read back into it while the mode lasts (an
// undo step) is marked again. The processors here have no template, so the reader keeps every stored flag:
// a mark written would come back.
TEST_F(LiveKeysTest, ASaveInLiveModeWritesTheTracksAsLeavingTheModeWould)
{
    Build({{{4096}}});
    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, &song, false);
    song.AddTrack(track);
    auto* transpose = new PhraseController;
    transpose->name = "Transpose";
    for (const char* key : {"semitones", "octaves", "steps", "other"})
        transpose->AddParameter().key.SetTo(key);
    // A shown envelope on a parameter the live keys do not drive is the composition's own.
    transpose->ParameterAt(3)->flags |= Song::kLiveTransposeFlag;
    track->processors.AddItem(transpose);
    auto marks = [](Song& from)
    {
        std::vector<bool> flagged;
        for (Track* t : from.tracks)
            for (PhraseController* processor : t->processors)
                if (processor->name == "Transpose")
                    for (int i = 0; i < processor->CountParameters(); ++i)
                        flagged.push_back((processor->ParameterAt(i)->flags & Song::kLiveTransposeFlag) != 0);
        return flagged;
    };
    auto reload = [](const PBuffer& body)
    {
        auto loaded = std::make_unique<Song>();
        PBuffer view = body.ReadingView();
        EXPECT_EQ(loaded->Unflatten(&view), 0) << loaded->fileError.String();
        return loaded;
    };
    const std::vector<bool> modeMarks{true, true, true, true};
    const std::vector<bool> ownMarks{false, false, false, true};

    song.PrepareTransposeProcessors();
    EXPECT_EQ(song.liveTransposeMarked, 1);
    ASSERT_EQ(marks(song), modeMarks);
    PBuffer saved;
    ASSERT_EQ(song.FlattenBinary(&saved), 0);
    EXPECT_EQ(marks(*reload(saved)), ownMarks);
    EXPECT_EQ(marks(song), modeMarks) << "the save took the marks off the song in the mode";
    // The body written in the mode is the one leaving the mode writes.
    const std::string inMode = SavedSongBody(song);

    // An undo step while the mode lasts reads a body into the song: its tracks are marked again.
    PBuffer view = saved.ReadingView();
    ASSERT_EQ(song.Unflatten(&view), 0) << song.fileError.String();
    EXPECT_EQ(marks(song), modeMarks);

    song.ClearLiveTransposeMarks();
    EXPECT_EQ(song.liveTransposeMarked, 0);
    EXPECT_EQ(marks(song), ownMarks);
    EXPECT_EQ(SavedSongBody(song), inMode);
    // Out of the mode a body read back keeps what it holds.
    PBuffer after;
    ASSERT_EQ(song.FlattenBinary(&after), 0);
    view = after.ReadingView();
    ASSERT_EQ(song.Unflatten(&view), 0);
    EXPECT_EQ(marks(song), ownMarks);
}

} // namespace
