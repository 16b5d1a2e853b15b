// Tracks and the hosted instances they play on, across a composition file and the history: a track read
// back plays through the instance its composition stored (under the number that instance has now), an undo
// finds the instances again and takes back a state the history kept, and states are left out when asked.
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3Plugin.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/os/PlatformAlert.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace track_instances_test
{

namespace
{
using namespace hosting_test;

// The test instrument's state: its component half ('TSYT', value) and its controller half ('TSYE', value).
std::vector<uint8_t> SynthState(int32_t component, int32_t controller)
{
    PBuffer out;
    out.AddInt32(0x54535954);
    out.AddInt32(component);
    out.AddInt32(0x54535945);
    out.AddInt32(controller);
    return {out.Data(), out.Data() + out.Length()};
}

class TrackInstancesTest : public ::testing::Test
{
protected:
    TrackInstancesTest()
    {
        app.Run();
        instruments->InstallContextRecords();
        InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, SynthBundle().c_str(),
                                               "VQ Test Synth", "", "", "");
        // The library's preset the tracks play: a VST3 instrument, so the tracks go to their instances.
        host = database.FindInstrument(nullptr, nullptr);
        if (host != nullptr)
        {
            host->kind = InstrumentKind::kVST3Instrument;
            host->file = SynthBundle().c_str();
        }
    }
    ~TrackInstancesTest() override
    {
        InstrumentManager::Get()->SetContextRecordHandlers(nullptr, nullptr);
        InstrumentManager::Get()->SetSkipStates(false);
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        InstrumentManager::Get()->RemoveAvailable(SynthBundle().c_str());
        app.Quit();
    }
    instrument_id Load(int64_t context, instrument_id fixed = 0)
    {
        const instrument_id id = instruments->LoadInstance(SynthBundle().c_str(), context, fixed);
        if (id != 0) loaded.push_back(id);
        return id;
    }
    void ReleaseAll()
    {
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        loaded.clear();
    }
    // A track of the song playing the library's preset, on instance (0: a plain MIDI track).
    Track* AddTrack(Song& song, instrument_id instance)
    {
        auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
        if (instance != 0)
        {
            track->instrument.CopyFrom(host);
            track->instrument.pluginInstance = instance;
        }
        song.tracks.AddItem(track);
        return track;
    }
    // The level the hosted instruments play in one block after a note for the track: the note is handed to
    // the hub's hosted sink under the track's instrument id, as the song renderer and the previews hand it.
    float LevelOfTrackNote(Track* track)
    {
        RTSongRendererHandler hub(nullptr, 48000);
        hub.AttachHostedInstruments(instruments);
        hub.HostedInstruments()->AppendTimedEvent(track->instrument.pluginInstance, 0, 0, 0, 60, 127);
        std::vector<float> left(256), right(256);
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
        hub.RenderAudio(false, 256, left.data(), right.data());
        const float level = left[200];
        // Released again, so the next note is the only one.
        hub.HostedInstruments()->AppendTimedEvent(track->instrument.pluginInstance, 0, 0xB0, 0, 123, 0);
        hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
        hub.RenderAudio(false, 256, left.data(), right.data());
        hub.AttachHostedInstruments(nullptr);
        return level;
    }
    // The length of each instance's state in a context record.
    static std::vector<int32_t> StateLengths(const PBuffer& record)
    {
        std::vector<int32_t> lengths;
        PBuffer in = record.ReadingView();
        uint32_t tag = 0;
        uint8_t version = 0;
        int32_t count = 0;
        in.ReadUInt32(&tag);
        in.ReadUInt8(&version);
        in.ReadInt32(&count);
        for (int32_t i = 0; i < count; ++i)
        {
            uint64_t key = 0;
            int32_t references = 0;
            uint32_t stored = 0;
            PString path;
            int32_t length = 0;
            uint8_t effects = 0;
            in.ReadUInt64(&key);
            in.ReadInt32(&references);
            in.ReadUInt32(&tag);
            in.ReadUInt8(&version);
            in.ReadUInt32(&stored);
            in.ReadString(path);
            in.ReadInt32(&length);
            in.Skip(length);
            in.ReadUInt8(&effects);
            lengths.push_back(length);
        }
        return lengths;
    }
    // The record that follows the body in a history state or an unpacked composition.
    static PBuffer RecordAfterBody(const PBuffer& state)
    {
        Song scratch;
        PBuffer in = state.ReadingView();
        if (scratch.Unflatten(&in) != 0 || in.Remaining() < 4) return {};
        in.Skip(4);
        PBuffer record;
        record.AddBytes(in.Data() + in.Length(), in.Remaining());
        return record;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    InstrumentDB database;
    Instrument* host = nullptr;
    HostedInstruments* instruments = HostedInstruments::Get();
    std::vector<instrument_id> loaded;
};

// Save, read back in a run where the stored number is taken by another composition's instance: the two
// tracks that shared the instance share the restored one under its new number, the plain track stays plain,
// and a note of the track sounds through the instance.
TEST_F(TrackInstancesTest, ATrackReadBackPlaysThroughTheInstanceItsCompositionStored)
{
    ASSERT_NE(host, nullptr);
    Song song;
    const instrument_id synth = Load(song.ContextKey());
    ASSERT_NE(synth, 0u);
    instruments->AddReference(synth); // two tracks play on it
    Track* first = AddTrack(song, synth);
    AddTrack(song, synth);
    AddTrack(song, 0);
    EXPECT_FLOAT_EQ(LevelOfTrackNote(first), 0.5f) << "the track plays on its instance before the save";
    const std::vector<uint8_t> state = SynthState(41, 42);
    instruments->SetInstanceState(synth, state.data(), static_cast<int32_t>(state.size()));
    const std::string path = scratch / "Tracks.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0) << song.fileError.String();
    ReleaseAll();
    // Another composition of this run now has the stored number.
    const instrument_id occupant = Load(0x5151, synth);
    ASSERT_EQ(occupant, synth);

    Song read;
    ASSERT_EQ(read.Load(path.c_str()), 0) << read.fileError.String();
    ASSERT_EQ(read.tracks.CountItems(), 3);
    const instrument_id now = read.tracks.ItemAt(0)->instrument.pluginInstance;
    loaded.push_back(now);
    ASSERT_NE(now, 0u);
    EXPECT_NE(now, occupant) << "not the other composition's instance";
    EXPECT_EQ(read.tracks.ItemAt(1)->instrument.pluginInstance, now) << "still shared";
    EXPECT_EQ(read.tracks.ItemAt(0)->instrument.kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(read.tracks.ItemAt(2)->instrument.pluginInstance, 0u);
    EXPECT_EQ(instruments->GetReferenceCount(now), 2);
    EXPECT_EQ(instruments->GetInstanceState(now), state);
    EXPECT_FLOAT_EQ(LevelOfTrackNote(read.tracks.ItemAt(0)), 0.5f) << "the note reaches the instance";
    EXPECT_EQ(instruments->GetPluginObject(occupant)->HeldNotes(0, 60), 0) << "and no other";

    // Saved again, the tracks name the number they play on now.
    const std::string again = scratch / "Again.vqCOMP";
    ASSERT_EQ(read.Save(again.c_str()), 0);
    Song third;
    ASSERT_EQ(third.Load(again.c_str()), 0);
    EXPECT_EQ(third.tracks.ItemAt(0)->instrument.pluginInstance, now) << "the same song: the same instance";
}

// A track chunk's number alone plays nothing: without the record of its composition (a body written by
// another program, or a record that names other instances), the track plays on no instance, even when the
// number is one that is loaded.
TEST_F(TrackInstancesTest, ANumberWithoutItsCompositionsRecordPlaysNothing)
{
    ASSERT_NE(host, nullptr);
    Song song;
    const instrument_id synth = Load(song.ContextKey());
    ASSERT_NE(synth, 0u);
    AddTrack(song, synth);
    PBuffer body;
    ASSERT_EQ(song.FlattenBinary(&body), 0);
    const std::string path = scratch / "BodyOnly.vqCOMP";
    ASSERT_EQ(body.WriteFile(path.c_str()), 0);

    Song read;
    ASSERT_EQ(read.Load(path.c_str()), 0) << read.fileError.String();
    EXPECT_EQ(read.tracks.ItemAt(0)->instrument.pluginInstance, 0u);
    EXPECT_EQ(instruments->GetReferenceCount(synth), 1);
}

// The history keeps the instances with each state: an undo plays on the same instances. A state taken with
// the song's include flag clear has empty plug-in states (and sets the flag again); an undo to a state that
// kept them gives the instance that state back, one that did not leaves the instance as it is.
TEST_F(TrackInstancesTest, AnUndoFindsTheInstancesAndTakesBackOnlyTheStatesTheHistoryKept)
{
    ASSERT_NE(host, nullptr);
    Song song;
    const instrument_id synth = Load(song.ContextKey());
    ASSERT_NE(synth, 0u);
    AddTrack(song, synth);
    const std::vector<uint8_t> opened = SynthState(1, 2);
    const std::vector<uint8_t> edited = SynthState(3, 4);
    instruments->SetInstanceState(synth, opened.data(), static_cast<int32_t>(opened.size()));

    CompositionHistory history;
    history.Open(nullptr, true);
    ASSERT_TRUE(instruments->IsContextModified(song.ContextKey())) << "a new instance";
    history.AddSong("Composition opened", song);
    EXPECT_TRUE(instruments->IsContextModified(song.ContextKey())) << "a history state is no save";
    instruments->SetInstanceState(synth, edited.data(), static_cast<int32_t>(edited.size()));
    song.includePluginStates = 0;
    history.AddSong("Notes added", song);
    EXPECT_EQ(song.includePluginStates, 1) << "one state only";
    EXPECT_EQ(StateLengths(RecordAfterBody(history.GetStateData(1))),
              std::vector<int32_t>{static_cast<int32_t>(opened.size())});
    EXPECT_EQ(StateLengths(RecordAfterBody(history.GetStateData(2))), std::vector<int32_t>{0});

    Song undone;
    ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
    EXPECT_EQ(undone.ContextKey(), song.ContextKey());
    EXPECT_EQ(undone.tracks.ItemAt(0)->instrument.pluginInstance, synth) << "the same instance plays on";
    EXPECT_EQ(instruments->CountLoaded(), 1) << "nothing loaded again";
    EXPECT_EQ(instruments->GetInstanceState(synth), opened) << "the state the opened composition had";
    EXPECT_FLOAT_EQ(LevelOfTrackNote(undone.tracks.ItemAt(0)), 0.5f);

    instruments->SetInstanceState(synth, edited.data(), static_cast<int32_t>(edited.size()));
    Song redone;
    ASSERT_EQ(history.Redo(redone), 0) << redone.fileError.String();
    EXPECT_EQ(redone.tracks.ItemAt(0)->instrument.pluginInstance, synth);
    EXPECT_EQ(instruments->GetInstanceState(synth), edited) << "a state without plug-in states changes none";
}

// The registry's skip-states flag empties every state written while it is set, in composition files and in
// the instance records of track templates; a save always writes them otherwise, whatever the last history
// state left out.
TEST_F(TrackInstancesTest, TheSkipStatesFlagEmptiesTheWrittenStates)
{
    ASSERT_NE(host, nullptr);
    Song song;
    const instrument_id synth = Load(song.ContextKey());
    ASSERT_NE(synth, 0u);
    AddTrack(song, synth);
    auto recordOf = [&]
    {
        PBuffer out;
        song.AppendHostedInstances(&out, false);
        PBuffer record;
        if (out.Length() > 4) record.AddBytes(out.Data() + 4, out.Length() - 4);
        return record;
    };
    const int32_t full = StateLengths(recordOf()).at(0);
    EXPECT_GT(full, 0);
    InstrumentManager::Get()->SetSkipStates(true);
    EXPECT_EQ(StateLengths(recordOf()), std::vector<int32_t>{0});
    PBuffer instance;
    ASSERT_EQ(InstrumentManager::Get()->FlattenContext(synth, &instance), 0);
    EXPECT_EQ(instance.Length(), 4 + 1 + 4 + static_cast<int32_t>(SynthBundle().size()) + 1 + 4 + 1)
        << "an instance record with an empty state";
    InstrumentManager::Get()->SetSkipStates(false);
    song.includePluginStates = 0;
    const std::string path = scratch / "Saved.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);
    PBuffer file;
    ASSERT_EQ(file.ReadFile(path.c_str()), 0);
    PBuffer unpacked;
    file.SetLength(0);
    ASSERT_EQ(unpacked.Decompress(file), 0);
    PBuffer whole;
    whole.AddBytes(unpacked.Data(), unpacked.Capacity());
    EXPECT_EQ(StateLengths(RecordAfterBody(whole)), std::vector<int32_t>{full}) << "a save keeps the states";
}
} // namespace

namespace
{
// The library's plug-in preset given to a composition's track: the track gets an instance of its own in the
// song's context; a copy that wants its own instance gets a second one with the first one's state, a copy
// that shares plays on the same one; a preset whose plug-in cannot be loaded is told and replaced by the
// library's default preset.
TEST_F(TrackInstancesTest, APluginPresetGivenToATrackLoadsItsInstanceAndACopyGetsItsOwnWithTheSameState)
{
    ASSERT_NE(host, nullptr);
    instruments->InstallInstanceLoader();
    struct Uninstall
    {
        ~Uninstall()
        {
            InstrumentManager::Get()->SetInstanceLoader(nullptr);
            InstrumentManager::Get()->SetUseCounter(nullptr);
            InstrumentManager::Get()->SetUseReleaser(nullptr);
        }
    } uninstall;
    vq::os::ScopedAlertCapture alerts;
    Song song;
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(track);
    track->AssignInstrument(host, -1);
    const instrument_id first = track->instrument.pluginInstance;
    ASSERT_NE(first, 0u);
    loaded.push_back(first);
    EXPECT_EQ(track->instrument.kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(instruments->GetReferenceCount(first), 1);
    EXPECT_EQ(instruments->GetPath(first), SynthBundle());
    EXPECT_FLOAT_EQ(LevelOfTrackNote(track), 0.5f);
    // Given again, the preset stays on the instance the track has.
    track->AssignInstrument(host, -1);
    EXPECT_EQ(track->instrument.pluginInstance, first);
    EXPECT_EQ(instruments->CountLoaded(), 1);

    const std::vector<uint8_t> state = SynthState(51, 52);
    instruments->SetInstanceState(first, state.data(), static_cast<int32_t>(state.size()));
    Track* own = song.DuplicateTrack(track, true);
    ASSERT_NE(own, nullptr);
    const instrument_id second = own->instrument.pluginInstance;
    loaded.push_back(second);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    EXPECT_EQ(instruments->GetInstanceState(second), state) << "the copy sounds as its source";
    EXPECT_EQ(instruments->GetReferenceCount(second), 1);
    // In the song's context: it is saved and released with the composition.
    PBuffer record;
    instruments->FlattenContext(song.ContextKey(), &record, true);
    EXPECT_EQ(StateLengths(record).size(), 2u);
    Track* shared = song.DuplicateTrack(track, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->instrument.pluginInstance, first);
    EXPECT_EQ(instruments->GetReferenceCount(first), 2);
    EXPECT_TRUE(alerts.Alerts().empty());

    // A plug-in that is not on the plug-in list is not run: the user is told, the track plays the default.
    Instrument stranger = *host;
    stranger.file = "/nowhere/Stranger.vst3";
    stranger.name = "Stranger";
    Track* other = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(other);
    other->AssignInstrument(&stranger, -1);
    EXPECT_EQ(other->instrument.pluginInstance, 0u);
    EXPECT_EQ(other->instrument.kind, InstrumentDB::GetInstrumentOfRecord(nullptr)->kind);
    EXPECT_TRUE(other->instrument.file.IsEmpty());
    const auto told = alerts.Alerts();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].caption, "Plug-in could not be loaded");
    EXPECT_NE(told[0].text.find("/nowhere/Stranger.vst3"), std::string::npos) << told[0].text;
    EXPECT_EQ(instruments->CountLoaded(), 2);
}

// A track given another instrument lets go of its instance: one it shares with copies loses its reference and
// is deleted when the copies let go too. An undo to the earlier composition loads the instance again from the
// record its history state keeps.
TEST_F(TrackInstancesTest, ATrackGivenAnotherInstrumentReleasesTheInstanceItLeft)
{
    ASSERT_NE(host, nullptr);
    instruments->InstallInstanceLoader();
    struct Uninstall
    {
        ~Uninstall()
        {
            InstrumentManager::Get()->SetInstanceLoader(nullptr);
            InstrumentManager::Get()->SetUseCounter(nullptr);
            InstrumentManager::Get()->SetUseReleaser(nullptr);
        }
    } uninstall;
    vq::os::ScopedAlertCapture alerts;
    const int32_t before = instruments->CountLoaded();
    Song song;
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(track);
    track->AssignInstrument(host, -1);
    const instrument_id first = track->instrument.pluginInstance;
    ASSERT_NE(first, 0u);
    loaded.push_back(first);
    Track* shared = song.DuplicateTrack(track, false);
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(instruments->GetReferenceCount(first), 2);
    // A track given another track's instrument plays on its instance and holds a use of its own.
    auto* taker = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(taker);
    taker->AssignInstrument(&track->instrument, -1);
    EXPECT_EQ(taker->instrument.pluginInstance, first);
    EXPECT_EQ(instruments->GetReferenceCount(first), 3);
    // What a history state of the composition keeps of its instances.
    PBuffer kept;
    instruments->FlattenContext(song.ContextKey(), &kept, false, true);
    ASSERT_GT(kept.Length(), 0);

    Instrument plain;
    plain.kind = InstrumentKind::kMIDI;
    plain.name = "Plain";
    track->AssignInstrument(&plain, -1);
    EXPECT_EQ(track->instrument.pluginInstance, 0u);
    EXPECT_EQ(instruments->GetReferenceCount(first), 2) << "the copies still play on it";
    EXPECT_FLOAT_EQ(LevelOfTrackNote(shared), 0.5f);
    shared->AssignInstrument(&plain, -1);
    EXPECT_EQ(instruments->GetReferenceCount(first), 1);
    taker->AssignInstrument(&plain, -1);
    EXPECT_EQ(instruments->GetReferenceCount(first), 0);
    EXPECT_EQ(instruments->GetPluginObject(first), nullptr) << "deleted";
    EXPECT_EQ(instruments->CountLoaded(), before);

    // The history's record of the earlier composition brings the instance back.
    PBuffer in = kept.ReadingView();
    ASSERT_EQ(instruments->ReadContext(&in), 0);
    EXPECT_NE(instruments->GetPluginObject(first), nullptr);
    EXPECT_EQ(instruments->GetReferenceCount(first), 3);
}
// Tracks on two instances of one plug-in are told apart by the instances' numbers in their labels; tracks
// sharing one instance show the same label, and a lone instance, or one of another composition, shows none.
TEST_F(TrackInstancesTest, TwoInstancesOfOnePluginGiveTheirTracksNumberedLabels)
{
    ASSERT_NE(host, nullptr);
    instruments->InstallInstanceLoader();
    struct Uninstall
    {
        ~Uninstall()
        {
            InstrumentManager::Get()->SetInstanceLoader(nullptr);
            InstrumentManager::Get()->SetUseCounter(nullptr);
            InstrumentManager::Get()->SetUseReleaser(nullptr);
            InstrumentManager::Get()->SetInstanceNumberer(nullptr);
        }
    } uninstall;
    vq::os::ScopedAlertCapture alerts;
    const auto label = [](Track* t) { return std::string(t->GetLabel().String()); };
    const auto shown = [](Track* t) { return std::string(t->GetDisplayName().String()); };
    Song song;
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(track);
    track->SetName("Lead");
    track->AssignInstrument(host, -1);
    const instrument_id first = track->instrument.pluginInstance;
    ASSERT_NE(first, 0u);
    loaded.push_back(first);
    EXPECT_EQ(label(track), "Lead") << "one instance needs no number";
    // An instance of the plug-in in another composition does not number this one.
    Load(song.ContextKey() + 1);
    EXPECT_EQ(label(track), "Lead");

    Track* own = song.DuplicateTrack(track, true);
    ASSERT_NE(own, nullptr);
    loaded.push_back(own->instrument.pluginInstance);
    Track* shared = song.DuplicateTrack(track, false);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(label(track), "Lead #1");
    EXPECT_EQ(label(own), shown(own) + " #2");
    EXPECT_EQ(label(shared), shown(shared) + " #1") << "same instance";
    auto* plain = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    song.tracks.AddItem(plain);
    plain->SetName("Drums");
    EXPECT_EQ(label(plain), "Drums");

    // With the second instance gone the first is alone again.
    Instrument other;
    other.kind = InstrumentKind::kMIDI;
    other.name = "Plain";
    own->AssignInstrument(&other, -1);
    EXPECT_EQ(label(track), "Lead");
    EXPECT_TRUE(alerts.Alerts().empty());
}
} // namespace
} // namespace track_instances_test
