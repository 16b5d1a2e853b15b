#include "model/song/Song.h"
#include "framework/PEvent.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "platform/os/OsThread.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace
{
// Appends a track of the song with an instrument of kind on channel.
Track* AddTrack(Song& song, int32_t kind, int32_t channel, uint32_t pluginInstance = 0)
{
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    track->instrument.kind = kind;
    track->instrument.pluginInstance = pluginInstance;
    track->channel = channel;
    song.tracks.AddItem(track);
    return track;
}
} // namespace

TEST(Song, NewSongHasItsDefaults)
{
    Song song;
    EXPECT_EQ(song.name, PString("Composition"));
    EXPECT_EQ(song.composer, PString("Composer Name"));
    EXPECT_EQ(song.nextTrackId, 1);
    EXPECT_EQ(song.nextPhraseId, 1);
    EXPECT_EQ(song.noteColouring, 139);
    EXPECT_EQ(song.compositeLaneHeight, 320);
    EXPECT_EQ(song.GetFilePath(), nullptr);
    EXPECT_EQ(song.textList.CountItems(), 1);
    EXPECT_TRUE(song.viewState.IsEmpty());
    EXPECT_TRUE(song.previewSettings.IsEmpty());

    SongFragment* root = song.GetRootFragment();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->name, PString("Composition"));
    EXPECT_EQ(root->song, &song);
    EXPECT_EQ(root->level, 0);
    EXPECT_EQ(root->CountChildren(), 0);
    EXPECT_EQ(song.currentFragment, nullptr);

    const PhraseController& envelope = song.globalEnvelope;
    EXPECT_EQ(envelope.name, PString("Global Phrase Envelope"));
    ASSERT_EQ(envelope.CountParameters(), 1);
    const PhraseParameter* segments = envelope.ParameterAt(0);
    EXPECT_TRUE(segments->key.IsEmpty());
    EXPECT_EQ(segments->label, PString("Envelope Segments"));
    EXPECT_EQ(segments->kind, 0);
    ASSERT_EQ(segments->curve.CountPoints(), 1);
    EXPECT_EQ(segments->curve.PointAt(0).tick, 0);
    EXPECT_EQ(segments->curve.PointAt(0).value, 72.0f);
}

TEST(Song, ConstructingFromAPathLoadsTheFile)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    const std::string path = folder / "Piece.vqCOMP";
    {
        Song original;
        original.composer = "Someone";
        original.generatorSettings.lengthInBars = 12;
        ASSERT_EQ(original.Save(path.c_str()), 0);
    }
    Song loaded(path.c_str());
    EXPECT_STREQ(loaded.GetFilePath(), path.c_str());
    EXPECT_EQ(loaded.composer, PString("Someone"));
    EXPECT_EQ(loaded.generatorSettings.lengthInBars, 12);

    // An unreadable file leaves a new, empty song without a path.
    WriteTextFile(folder / "Broken.vqCOMP", "not a composition");
    Song broken((folder / "Broken.vqCOMP").c_str());
    EXPECT_EQ(broken.GetFilePath(), nullptr);
    EXPECT_EQ(broken.composer, PString("Composer Name"));
    EXPECT_NE(broken.GetRootFragment(), nullptr);
}

TEST(Song, SongIdIsUnixSecondsOverMicroseconds)
{
    // std::time reads the coarse clock, which can still show the last second when the id already has the
    // next.
    const auto unixSeconds = []
    {
        return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(
                                         std::chrono::system_clock::now().time_since_epoch())
                                         .count());
    };
    const uint64_t before = unixSeconds();
    const uint64_t id = Song::MakeSongId();
    const uint64_t after = unixSeconds();
    EXPECT_GE(id >> 32, before);
    EXPECT_LE(id >> 32, after);
    Song song;
    EXPECT_GE(song.songId >> 32, before);
}

TEST(Song, FilePathIsNullWhenEmpty)
{
    Song song;
    std::string path = "/tmp/a.vqCOMP";
    song.SetFilePath(path.c_str());
    path.assign("changed"); // the song keeps its own copy
    EXPECT_STREQ(song.GetFilePath(), "/tmp/a.vqCOMP");
    song.SetFilePath(nullptr);
    EXPECT_EQ(song.GetFilePath(), nullptr);
    song.SetFilePath("");
    EXPECT_EQ(song.GetFilePath(), nullptr);
}

TEST(Song, AdvanceFileNameVersionCountsUpTheTrailingNumber)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/m/Song.vqCOMP", "/m/Song1.vqCOMP"},
        {"/m/Song12.vqCOMP", "/m/Song13.vqCOMP"},
        {"/m/Song9.vqCOMP", "/m/Song10.vqCOMP"},
        {"/m/Song09.vqCOMP", "/m/Song10.vqCOMP"},
        {"/m/Song99.vqCOMP", "/m/Song100.vqCOMP"},
        {"/m/Song099.vqCOMP", "/m/Song100.vqCOMP"},
        {"/m/Song00999.vqCOMP", "/m/Song01000.vqCOMP"},
        {"/m/Song123456.vqCOMP", "/m/Song123457.vqCOMP"},
        {"/m/Song0001.vqCOMP", "/m/Song0002.vqCOMP"},
        {"/m/Song", "/m/Song1.vqCOMP"},
        {"/m/Song7", "/m/Song8.vqCOMP"},
        {"", "1.vqCOMP"},
    };
    for (const auto& [from, to] : cases)
    {
        Song song;
        song.SetFilePath(from);
        song.AdvanceFileNameVersion();
        EXPECT_STREQ(song.GetFilePath(), to) << from;
    }
}

TEST(Song, FindFreeChannelTakesTheFirstChannelNobodyInTheGroupUses)
{
    Song song;
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kMIDI, 0, nullptr), 0); // no tracks
    EXPECT_EQ(song.FindFreeChannel(3, 0, nullptr), 0);

    AddTrack(song, InstrumentKind::kMIDI, 0);
    Track* second = AddTrack(song, InstrumentKind::kMIDI, 1);
    AddTrack(song, InstrumentKind::kMIDI, 3);
    AddTrack(song, InstrumentKind::kSoundFont, 2); // another group
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kMIDI, 0, nullptr), 2);
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kMIDI, 0, second), 1); // the excluded track's channel
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kSoundFont, 0, nullptr), 0);
    EXPECT_EQ(song.FindFreeChannel(3, 0, nullptr), 15); // not a kind with channels

    // Plug-in kinds group tracks by the hosted instance, all but its low 8 bits.
    AddTrack(song, InstrumentKind::kVSTInstrument, 0, 0x10000105);
    AddTrack(song, InstrumentKind::kVSTInstrument, 1, 0x10000100);
    AddTrack(song, InstrumentKind::kVSTInstrument, 2, 0x20000100);
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kVSTInstrument, 0x100001FF, nullptr), 2);
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kVST3Instrument, 0x20000100, nullptr), 0);
}

TEST(Song, FindFreeChannelWhenEveryChannelIsTaken)
{
    Song song;
    for (int channel = 0; channel < 16; ++channel)
    {
        AddTrack(song, InstrumentKind::kMIDI, channel);
        AddTrack(song, InstrumentKind::kSoundFont, channel);
        AddTrack(song, InstrumentKind::kVSTInstrument, channel, 0x300);
    }
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kMIDI, 0, nullptr), 15);
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kSoundFont, 0, nullptr), 15);
    EXPECT_EQ(song.FindFreeChannel(InstrumentKind::kVSTInstrument, 0x300, nullptr), 0);
    EXPECT_EQ(song.FindFreeChannel(5, 0x3FF, nullptr), 0);
}

TEST(Song, InvalidateTracksWidensDirtyRangesAndResetsEventBuffers)
{
    Song song;
    Track* clean = AddTrack(song, InstrumentKind::kMIDI, 0);
    Track* dirty = AddTrack(song, InstrumentKind::kMIDI, 1);
    Track* covered = AddTrack(song, InstrumentKind::kMIDI, 2);
    clean->dirty = 0;
    dirty->dirty = 1;
    dirty->dirtyStart = 500;
    dirty->dirtyEnd = 600;
    dirty->dirtyForce = 0;
    covered->dirty = 1;
    covered->dirtyStart = 0;
    covered->dirtyEnd = 5000;
    covered->dirtyForce = 0;
    clean->status.Set("clean", 1);
    covered->status.Set("covered", 1);
    song.status.Set("song", 1);
    song.eventBufferIndex = 1;
    song.eventBufferStart[1] = 100;
    song.eventBufferEnd[1] = 200;

    song.InvalidateTracks(100, 1000, true);
    EXPECT_TRUE(clean->dirty);
    EXPECT_EQ(clean->dirtyStart, 100);
    EXPECT_EQ(clean->dirtyEnd, 1000);
    EXPECT_TRUE(clean->dirtyForce);
    EXPECT_TRUE(clean->status.text.IsEmpty());
    EXPECT_EQ(dirty->dirtyStart, 100);
    EXPECT_EQ(dirty->dirtyEnd, 1000);
    EXPECT_TRUE(dirty->dirtyForce);
    // A range that already covers the new one stays as it is, force and message included.
    EXPECT_EQ(covered->dirtyEnd, 5000);
    EXPECT_FALSE(covered->dirtyForce);
    EXPECT_EQ(covered->status.text, PString("covered"));
    EXPECT_TRUE(song.status.text.IsEmpty());
    EXPECT_EQ(song.eventBufferIndex, 0);
    EXPECT_EQ(song.eventBufferStart[1], 0);
    EXPECT_EQ(song.eventBufferEnd[1], 0);
}

TEST(Song, InvalidateAllMarksStructureAndEveryTrack)
{
    Song song;
    Track* track = AddTrack(song, InstrumentKind::kMIDI, 0);
    track->dirty = 0;
    song.mergePending = 0;
    song.positionsStale = 0;
    song.currentFragment = song.GetRootFragment();
    song.InvalidateAll();
    EXPECT_EQ(song.mergePending, 1);
    EXPECT_EQ(song.positionsStale, 1);
    EXPECT_EQ(song.currentFragment, nullptr);
    EXPECT_TRUE(track->dirty);
    EXPECT_EQ(track->dirtyStart, 0);
    EXPECT_EQ(track->dirtyEnd, Song::kWholeSongEnd);
    EXPECT_TRUE(track->dirtyForce);
}

TEST(Song, SetStructureChangedDropsTheCurrentFragment)
{
    Song song;
    song.positionsStale = 0;
    song.currentFragment = song.GetRootFragment();
    song.SetStructureChanged(false);
    EXPECT_EQ(song.positionsStale, 1);
    EXPECT_EQ(song.currentFragment, nullptr);
}

TEST(Song, ContainsPhraseSearchesEveryTrackEvenWhenTheLockIsRefused)
{
    Song song;
    AddTrack(song, InstrumentKind::kMIDI, 0);
    Track* track = AddTrack(song, InstrumentKind::kMIDI, 1);
    auto* placed = new PhraseInstance();
    track->phrases.AddItem(placed);
    PhraseInstance loose;
    EXPECT_TRUE(song.ContainsPhrase(placed));
    EXPECT_FALSE(song.ContainsPhrase(&loose));

    song.trackLock.SetBlockingThread(vq::os::OsThread::CurrentThreadId() + 1);
    EXPECT_TRUE(song.ContainsPhrase(placed));
    song.trackLock.SetBlockingThread(0);
}

TEST(Song, DestructionWaitsForAThreadInsideTheTrackLock)
{
    auto* song = new Song();
    AddTrack(*song, InstrumentKind::kMIDI, 0);
    PEvent inside, release;
    std::atomic<uint32_t> destroyerId{0};
    std::atomic<bool> destroyed{false};
    std::atomic<bool> destroyedBeforeRelease{false};
    std::thread holder(
        [&]
        {
            song->trackLock.Lock();
            inside.Signal();
            release.Wait();
            // Still valid: the destructor has not run past the lock.
            if (destroyed) return; // nothing left to unlock: the test fails below
            song->tracks.ItemAt(0)->channel = 5;
            song->trackLock.Unlock();
        });
    inside.Wait();
    std::thread destroyer(
        [&]
        {
            destroyerId = vq::os::OsThread::CurrentThreadId();
            delete song;
            destroyed = true;
        });
    while (destroyerId == 0)
        std::this_thread::yield();
    // The destructor must go to sleep on the lock the holder keeps; one that does not wait finishes instead.
    const bool waited = WaitUntilAsleep(destroyerId, [&] { return destroyed.load(); });
    destroyedBeforeRelease = destroyed.load();
    release.Signal();
    destroyer.join();
    holder.join();
    EXPECT_TRUE(waited);
    EXPECT_FALSE(destroyedBeforeRelease) << "the song was destroyed while a thread was inside its track lock";
}

TEST(Song, ViewStateGoesUnderItsKeys)
{
    Song song;
    SongViewState state;
    state.loopMode = 1;
    state.rangeStart = 256;
    state.rangeStop = 4096;
    state.pixelsPerBeat = 31.5f;
    state.dataRectBottom = -4.0f;
    state.masterTrackHeight = 90;
    state.activeViewPath = "/Song/Editor";
    song.SetViewState(state);

    EXPECT_EQ(song.viewState.CountEntries(), 18);
    const KeyedValue* loop = song.viewState.Find(KeyedValueTable::KeyOf("loop_mode"));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(std::get<int32_t>(*loop), 1);
    EXPECT_EQ(std::get<float>(*song.viewState.Find("songview_pixels_per_beat")), 31.5f);
    EXPECT_EQ(std::get<PString>(*song.viewState.Find("active_view_path")), PString("/Song/Editor"));
    EXPECT_EQ(std::get<int32_t>(*song.viewState.Find("enable_loop_regeneration")), 0);

    const SongViewState back = song.GetViewState();
    EXPECT_EQ(back.loopMode, 1);
    EXPECT_EQ(back.rangeStop, 4096);
    EXPECT_EQ(back.dataRectBottom, -4.0f);
    EXPECT_EQ(back.masterTrackHeight, 90);
    EXPECT_EQ(back.activeViewPath, PString("/Song/Editor"));

    // The editor's own keys stay beside them.
    song.viewState.Set("kb_open", KeyedValue(true));
    song.SetViewState(state);
    EXPECT_EQ(song.viewState.CountEntries(), 19);
}

TEST(Song, PreviewSettingsGoUnderTheirTwentyFourKeys)
{
    Song song;
    std::array<PreviewSetting, kPreviewKinds> settings;
    settings[0] = {"GM", "Piano", 3};
    settings[7] = {"Guitars", "Nylon", 9};
    song.SetPreviewSettings(settings);

    EXPECT_EQ(song.previewSettings.CountEntries(), 24);
    EXPECT_EQ(std::get<PString>(*song.previewSettings.Find("chord_preview_group")), PString("GM"));
    EXPECT_EQ(std::get<PString>(*song.previewSettings.Find("chord_preview_name")), PString("Piano"));
    EXPECT_EQ(std::get<int32_t>(*song.previewSettings.Find("chord_preview_ch")), 3);
    EXPECT_EQ(std::get<PString>(*song.previewSettings.Find("metronome_me_preview_group")), PString(""));
    EXPECT_EQ(std::get<int32_t>(*song.previewSettings.Find("guitar_preview_ch")), 9);

    const auto back = song.GetPreviewSettings();
    EXPECT_EQ(back[7].name, PString("Nylon"));
    EXPECT_EQ(back[0].channel, 3);
    EXPECT_TRUE(back[4].group.IsEmpty());
}

TEST(StatusMessage, SetStampsTheTimeAndANullTextClearsIt)
{
    StatusMessage message;
    message.Set("Regenerated", 2);
    EXPECT_EQ(message.text, PString("Regenerated"));
    EXPECT_EQ(message.kind, 2);
    EXPECT_GT(message.time, 0);
    message.Set(nullptr, 3);
    EXPECT_TRUE(message.text.IsEmpty());
    EXPECT_EQ(message.kind, 3);
    EXPECT_EQ(message.time, 0);
    message.Clear();
    EXPECT_EQ(message.kind, 0);
}
