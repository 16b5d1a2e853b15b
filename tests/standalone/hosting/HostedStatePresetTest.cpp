// A hosted instrument's state saved as an instrument preset: the preset's record and state file in the
// instruments folder, and the state given back to the instance when the preset is chosen again.
#include "standalone/hosting/HostedStatePreset.h"

#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3InstrumentFile.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/song/CompositionHistory.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace hosted_state_preset_test
{

namespace
{
using namespace hosting_test;
using namespace hosted_state_preset;

std::vector<uint8_t> SynthState(int32_t component, int32_t controller)
{
    PBuffer out;
    out.AddInt32(0x54535954); // 'TSYT'
    out.AddInt32(component);
    out.AddInt32(0x54535945); // 'TSYE'
    out.AddInt32(controller);
    return {out.Data(), out.Data() + out.Length()};
}

std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class HostedStatePresetTest : public ::testing::Test
{
protected:
    HostedStatePresetTest()
    {
        app.Run();
        instruments->InstallRestorer();
        // Plug-ins load on the running application's main thread.
        synth = instruments->LoadInstance(SynthBundle().c_str(), 5, 0);
    }
    ~HostedStatePresetTest() override
    {
        InstrumentManager::Get()->SetStateApplier(nullptr);
        InstrumentManager::Get()->SetInstanceRestorer(nullptr);
        if (synth != 0)
            while (instruments->GetReferenceCount(synth) > 0)
                instruments->ReleaseInstance(synth);
        app.Quit();
    }
    void SetState(const std::vector<uint8_t>& state)
    {
        instruments->SetInstanceState(synth, state.data(), static_cast<int32_t>(state.size()));
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    std::string folder = scratch / "Instruments";
    std::unique_ptr<InstrumentDB> database = std::make_unique<InstrumentDB>(folder.c_str());
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id synth = 0;
};

// Saved twice under one name, then chosen: each preset plays the state it was saved with, on the instance
// the track already has for that plug-in.
TEST_F(HostedStatePresetTest, ASavedStateComesBackWhenItsPresetIsChosen)
{
    ASSERT_NE(synth, 0u);
    const std::vector<uint8_t> first = SynthState(11, 12);
    const std::vector<uint8_t> second = SynthState(21, 22);
    SetState(first);
    Instrument* one = nullptr;
    ASSERT_EQ(SaveStateAsInstrument(synth, 3, "Warm", &one), Result::Saved);
    ASSERT_NE(one, nullptr);
    SetState(second);
    Instrument* two = nullptr;
    ASSERT_EQ(SaveStateAsInstrument(synth, 4, "Warm", &two), Result::Saved);
    ASSERT_NE(two, nullptr);

    EXPECT_STREQ(one->name.String(), "Warm (VST3)");
    EXPECT_STREQ(two->name.String(), "Warm 2 (VST3)") << "the first free number from 2";
    EXPECT_EQ(one->kind, InstrumentKind::kVST3Instrument);
    EXPECT_STREQ(one->file.String(), SynthBundle().c_str());
    EXPECT_EQ(one->stateChannel, 3);
    EXPECT_EQ(two->stateChannel, 4);
    EXPECT_NE(one->stateFile, two->stateFile);
    EXPECT_EQ(FileBytes(folder + "/" + one->stateFile.String()), first);
    EXPECT_EQ(FileBytes(folder + "/" + two->stateFile.String()), second);
    EXPECT_NE(database->FindRecord("Warm 2 (VST3)"), nullptr) << "listed in the database";
    EXPECT_EQ(database->FindInstrument(nullptr, "Warm (VST3)"), one);

    // The track's instrument plays the plug-in on its instance; choosing the first preset gives its state.
    Instrument track;
    track.kind = InstrumentKind::kVST3Instrument;
    track.file = SynthBundle().c_str();
    track.pluginInstance = synth;
    track.CopyFrom(one, 0);
    EXPECT_EQ(track.pluginInstance, synth) << "still on its instance";
    EXPECT_STREQ(track.name.String(), "Warm (VST3)");
    EXPECT_EQ(instruments->GetInstanceState(synth), first);
    track.CopyFrom(two, 0);
    EXPECT_EQ(instruments->GetInstanceState(synth), second);

    // An instrument of another plug-in has no instance for it: nothing is given to anyone.
    SetState(first);
    Instrument other;
    other.kind = InstrumentKind::kVST3Instrument;
    other.file = "/elsewhere/Other.vst3";
    other.pluginInstance = synth;
    other.CopyFrom(two, 0);
    EXPECT_EQ(other.pluginInstance, 0u);
    EXPECT_EQ(instruments->GetInstanceState(synth), first);
}

TEST_F(HostedStatePresetTest, NothingIsSavedWithoutANameOrAnInstanceAndAFailureIsReported)
{
    ASSERT_NE(synth, 0u);
    const int32_t records = database->CountRecords();
    EXPECT_EQ(SaveStateAsInstrument(synth, 0, ""), Result::NothingToSave);
    EXPECT_EQ(SaveStateAsInstrument(synth, 0, nullptr), Result::NothingToSave);
    EXPECT_EQ(SaveStateAsInstrument(0x30FFFF00, 0, "Lost"), Result::NothingToSave);
    EXPECT_EQ(database->CountRecords(), records);

    // A folder that cannot be written: the database makes no preset, and the caller says so.
    const std::string blocked = scratch / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    InstrumentDB unwritable{blocked.c_str()};
    EXPECT_EQ(SaveStateAsInstrument(synth, 0, "Warm"), Result::Failed);
    EXPECT_EQ(unwritable.CountRecords(), 1) << "only the built-in preset";
}

// A state file name comes from a definition file too: one that leaves the instruments folder is not read.
TEST_F(HostedStatePresetTest, AStateFileOutsideTheInstrumentsFolderIsNeverRead)
{
    ASSERT_NE(synth, 0u);
    const std::vector<uint8_t> kept = SynthState(31, 32);
    SetState(kept);
    const std::vector<uint8_t> stray = SynthState(99, 99);
    std::ofstream(scratch / "stray.vqSTATE", std::ios::binary)
        .write(reinterpret_cast<const char*>(stray.data()), static_cast<std::streamsize>(stray.size()));
    for (const char* name : {"../stray.vqSTATE", "/etc/passwd", "..", "sub\\..\\x"})
    {
        Instrument preset;
        preset.kind = InstrumentKind::kVST3Instrument;
        preset.file = SynthBundle().c_str();
        preset.stateFile.SetTo(name);
        std::vector<uint8_t> read{1};
        EXPECT_FALSE(database->ReadPresetState(preset, &read)) << name;
        EXPECT_TRUE(read.empty()) << name;
        Instrument track;
        track.kind = InstrumentKind::kVST3Instrument;
        track.file = SynthBundle().c_str();
        track.pluginInstance = synth;
        track.CopyFrom(&preset, 0);
        EXPECT_EQ(instruments->GetInstanceState(synth), kept) << name;
    }
}

// Across a restart: the database writes the presets when it goes, the next start's database reads the
// plug-ins' instrument files again, and choosing a preset gives its state to the track's instance as in the
// run that saved it. The synth's file is the scan's (a "vstiplugin" line and its "Default"), which a rescan
// rewrites; the VST2 plug-in has none, so its preset names the plug-in itself.
TEST_F(HostedStatePresetTest, ASavedStateComesBackAfterARestart)
{
    ASSERT_NE(synth, 0u);
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteVST3InstrumentFile(SynthBundle(), true, true));
    ASSERT_TRUE(LoadInstrumentFileFor(SynthBundle().c_str(), false));
    const instrument_id vst2 = instruments->LoadInstance(VQ_TEST_VST2, 5, 0);
    ASSERT_NE(vst2, 0u);
    struct Release
    {
        HostedInstruments* instruments;
        instrument_id id;
        ~Release() { instruments->ReleaseInstance(id); }
    } release{instruments, vst2};

    const std::vector<uint8_t> synthState = SynthState(41, 42);
    const std::vector<uint8_t> vst2State{'T', 'V', 'S', 'T', 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    SetState(synthState);
    instruments->SetInstanceState(vst2, vst2State.data(), static_cast<int32_t>(vst2State.size()));
    ASSERT_EQ(instruments->GetInstanceState(vst2), vst2State);
    ASSERT_EQ(SaveStateAsInstrument(synth, 3, "Warm"), Result::Saved);
    ASSERT_EQ(SaveStateAsInstrument(vst2, 6, "Bright"), Result::Saved);

    database.reset();
    database = std::make_unique<InstrumentDB>(folder.c_str());
    // A rescan rewrites the synth's definition file: the saved preset stays in it.
    ASSERT_TRUE(WriteVST3InstrumentFile(SynthBundle(), true, true));
    ASSERT_TRUE(LoadInstrumentFileFor(SynthBundle().c_str(), false));
    ASSERT_TRUE(LoadInstrumentFileFor(VQ_TEST_VST2, false));

    const Instrument* scanned = database->FindInstrument(nullptr, "Default");
    ASSERT_NE(scanned, nullptr) << "the scan's preset is still in its file";
    EXPECT_EQ(scanned->kind, InstrumentKind::kVST3Instrument);
    EXPECT_STREQ(scanned->file.String(), SynthBundle().c_str());
    const Instrument* warm = database->FindInstrument(nullptr, "Warm (VST3)");
    const Instrument* bright = database->FindInstrument(nullptr, "Bright (VSTi)");
    ASSERT_NE(warm, nullptr);
    ASSERT_NE(bright, nullptr);
    EXPECT_EQ(warm->kind, InstrumentKind::kVST3Instrument);
    EXPECT_EQ(warm->stateChannel, 3);
    EXPECT_EQ(bright->kind, InstrumentKind::kVSTInstrument);
    EXPECT_STREQ(bright->file.String(), VQ_TEST_VST2);
    EXPECT_EQ(bright->stateChannel, 6);

    // The instances play something else meanwhile; choosing the presets gives their states back.
    SetState(SynthState(1, 1));
    const std::vector<uint8_t> other{'T', 'V', 'S', 'T', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    instruments->SetInstanceState(vst2, other.data(), static_cast<int32_t>(other.size()));
    Instrument track3;
    track3.kind = InstrumentKind::kVST3Instrument;
    track3.file = SynthBundle().c_str();
    track3.pluginInstance = synth;
    track3.CopyFrom(warm, 0);
    EXPECT_EQ(track3.pluginInstance, synth);
    EXPECT_EQ(instruments->GetInstanceState(synth), synthState);
    Instrument track2;
    track2.kind = InstrumentKind::kVSTInstrument;
    track2.file = VQ_TEST_VST2;
    track2.pluginInstance = vst2;
    track2.CopyFrom(bright, 0);
    EXPECT_EQ(track2.pluginInstance, vst2);
    EXPECT_EQ(instruments->GetInstanceState(vst2), vst2State);
}

// Choosing a preset gives its state; reading a track back that plays it does not: the instance keeps the
// state its composition's record gives, or its own when the record carries none (an undo over a state
// without plug-in states), not the preset's.
TEST_F(HostedStatePresetTest, AnUndoOfATrackOnAStatePresetKeepsTheInstancesState)
{
    ASSERT_NE(synth, 0u);
    instruments->InstallContextRecords();
    struct Uninstall
    {
        ~Uninstall()
        {
            InstrumentManager::Get()->SetContextRecordHandlers(nullptr, nullptr);
            InstrumentManager::Get()->SetContextReleaser(nullptr);
        }
    } uninstall;
    const std::vector<uint8_t> saved = SynthState(51, 52);
    const std::vector<uint8_t> tweaked = SynthState(53, 54);
    SetState(saved);
    Instrument* warm = nullptr;
    ASSERT_EQ(SaveStateAsInstrument(synth, 0, "Warm", &warm), Result::Saved);

    Song song;
    instruments->SetContext(synth, song.ContextKey());
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    track->instrument.kind = InstrumentKind::kVST3Instrument;
    track->instrument.file = SynthBundle().c_str();
    track->instrument.pluginInstance = synth;
    song.tracks.AddItem(track);
    // Chosen as the instrument selector chooses: a copy into the track's instrument.
    SetState(tweaked);
    track->instrument.CopyFrom(warm, static_cast<int64_t>(song.songId));
    ASSERT_EQ(instruments->GetInstanceState(synth), saved);
    ASSERT_EQ(track->instrument.pluginInstance, synth);
    ASSERT_STREQ(track->instrument.name.String(), "Warm (VST3)");

    CompositionHistory history;
    history.Open(nullptr, true);
    song.includePluginStates = 0;
    history.AddSong("Instrument 'Warm (VST3)' selected", song);
    song.includePluginStates = 0;
    history.AddSong("Notes added", song);
    SetState(tweaked); // the user turns the plug-in's knobs after choosing the preset

    Song undone;
    ASSERT_EQ(history.Undo(undone), 0) << undone.fileError.String();
    ASSERT_EQ(undone.tracks.CountItems(), 1);
    EXPECT_EQ(undone.tracks.ItemAt(0)->instrument.pluginInstance, synth);
    EXPECT_STREQ(undone.tracks.ItemAt(0)->instrument.name.String(), "Warm (VST3)");
    EXPECT_EQ(undone.tracks.ItemAt(0)->instrument.stateFile, warm->stateFile) << "still the preset's record";
    EXPECT_EQ(instruments->GetInstanceState(synth), tweaked) << "no preset state given by reading";
}
} // namespace
} // namespace hosted_state_preset_test
