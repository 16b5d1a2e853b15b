// The loaded instances on real modules: ids and numbers, sharing and release, the hub's blocks feeding and
// mixing them, their effect chains, and the instances a composition stores.
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"
#include "standalone/hosting/VST3Roster.h"

#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "library/InstrumentManager.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/os/SystemTime.h"
#include "playback/AudioRenderer.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include <unistd.h>

namespace hosted_instruments_test
{

namespace
{
using namespace hosting_test;

class HostedInstrumentsTest : public ::testing::Test
{
protected:
    HostedInstrumentsTest()
    {
        app.Run();
        app.AddHandler(0x416C7274 /* 'Alrt' */, &HostedInstrumentsTest::OnAlert, this);
    }
    ~HostedInstrumentsTest() override
    {
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        InstrumentManager::Get()->RemoveAvailable(SynthBundle().c_str());
        app.Quit();
    }
    static bool OnAlert(void* data, PMessage* message)
    {
        auto* self = static_cast<HostedInstrumentsTest*>(data);
        std::lock_guard<std::mutex> hold(self->mutex);
        self->alerts.emplace_back(message->GetString("msg") != nullptr ? message->GetString("msg") : "");
        self->changed.notify_all();
        return true;
    }
    instrument_id Load(const std::string& path, int64_t context = 77, instrument_id fixed = 0)
    {
        const instrument_id id = instruments->LoadInstance(path.c_str(), context, fixed);
        if (id != 0) loaded.push_back(id);
        return id;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    std::vector<instrument_id> loaded;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> alerts; // guarded by mutex
};

TEST_F(HostedInstrumentsTest, TwoLoadsOfOneModuleAreNumberedAndReleasedApart)
{
    const instrument_id first = Load(SynthBundle());
    const instrument_id second = Load(SynthBundle());
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    EXPECT_EQ(first & 0x70000000u, HostedInstruments::kVST3Kind);
    EXPECT_EQ(first & HostedInstruments::kEffectBit, 0u);
    EXPECT_EQ((second >> 8) & 0x7FFFF, ((first >> 8) & 0x7FFFF) + 1) << "consecutive numbers";
    EXPECT_EQ(instruments->GetInstanceNumberFor(first, 0), 1);
    EXPECT_EQ(instruments->GetInstanceNumberFor(second, 77), 2);
    EXPECT_EQ(instruments->GetInstanceNumberFor(second, 78), 0) << "counted in its context only";
    EXPECT_EQ(instruments->GetPluginObject(first | 0x5A), instruments->GetPluginObject(first))
        << "low byte ignored";
    EXPECT_TRUE(instruments->GetPluginObject(first)->IsRunning());

    instruments->AddReference(first);
    instruments->ReleaseInstance(first);
    EXPECT_NE(instruments->GetPluginObject(first), nullptr) << "still one reference";
    instruments->ReleaseInstance(first);
    EXPECT_EQ(instruments->GetPluginObject(first), nullptr);
    EXPECT_EQ(instruments->GetInstanceNumberFor(second, 0), 0);

    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE, HostedInstruments::kPreviewContext + 3);
    ASSERT_NE(effect, 0u);
    EXPECT_NE(effect & HostedInstruments::kEffectBit, 0u);
    EXPECT_NE(effect & HostedInstruments::kPreviewBit, 0u);
    EXPECT_EQ(instruments->LoadInstance("/nonexistent.vst3", 0, 0), 0u);
}

// A closed composition's instances all go, whatever their counts, with the effects of their chains; the
// instances of another composition and of the preview slots stay. The editor asks through the registry.
TEST_F(HostedInstrumentsTest, ReleasingAContextLetsGoOfEveryInstanceItOwns)
{
    constexpr int64_t kClosed = 0x1234567890LL;
    constexpr int64_t kOpen = 0x0987654321LL;
    const instrument_id shared = Load(SynthBundle(), kClosed);
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE, kClosed);
    const instrument_id second = Load(VQ_TEST_VST2, kClosed);
    const instrument_id kept = Load(SynthBundle(), kOpen);
    const instrument_id preview = Load(SynthBundle(), HostedInstruments::kPreviewContext + 1);
    for (instrument_id id : {shared, effect, second, kept, preview})
        ASSERT_NE(id, 0u);
    instruments->AddReference(shared); // two tracks and an undo's count
    instruments->AddReference(shared);
    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(shared, chain);
    const int32_t before = instruments->CountLoaded();

    instruments->InstallContextRecords();
    EXPECT_EQ(InstrumentManager::Get()->ReleaseContext(kClosed), 3);
    for (instrument_id id : {shared, effect, second})
        EXPECT_EQ(instruments->GetReferenceCount(id), 0) << std::hex << id;
    EXPECT_EQ(instruments->CountLoaded(), before - 3);
    EXPECT_EQ(instruments->GetReferenceCount(kept), 1);
    EXPECT_EQ(instruments->GetReferenceCount(preview), 1);

    // No composition owns context 0 or a preview slot's context: nothing goes.
    EXPECT_EQ(InstrumentManager::Get()->ReleaseContext(0), 0);
    EXPECT_EQ(instruments->ReleaseContext(HostedInstruments::kPreviewContext + 1), 0);
    EXPECT_EQ(instruments->ReleaseContext(kClosed), 0) << "already gone";
    EXPECT_EQ(instruments->GetReferenceCount(preview), 1);
    InstrumentManager::Get()->SetContextReleaser(nullptr);
    InstrumentManager::Get()->SetContextRecordHandlers(nullptr, nullptr);
    EXPECT_EQ(InstrumentManager::Get()->ReleaseContext(kOpen), 0) << "without a host nothing is released";
    EXPECT_EQ(instruments->GetReferenceCount(kept), 1);
}

// A preview slot's instance: only a plug-in of the available list loads, in the slot's context, with the
// slot's kept state and gain.
TEST_F(HostedInstrumentsTest, APreviewSlotsInstanceTakesItsKeptStateAndGain)
{
    const std::vector<uint8_t> kept{'T', 'V', 'S', 'T', 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
    constexpr int64_t kChordSlot = -61439;
    EXPECT_EQ(instruments->LoadPreviewInstance(VQ_TEST_VST2, kChordSlot, kept.data(), 16, 0.5f), 0u)
        << "not on the list: nothing runs";
    InstrumentManager::Get()->AddAvailable(available_kind::kVST2, true, VQ_TEST_VST2, "VQ Test VST2", "", "",
                                           "");
    struct Unlist
    {
        ~Unlist() { InstrumentManager::Get()->RemoveAvailable(VQ_TEST_VST2); }
    } unlist;
    EXPECT_EQ(instruments->LoadPreviewInstance(VQ_TEST_VST2, 77, kept.data(), 16, 0.5f), 0u)
        << "a composition's context is no preview slot";
    const instrument_id slot =
        instruments->LoadPreviewInstance(VQ_TEST_VST2, kChordSlot, kept.data(), 16, 0.5f);
    ASSERT_NE(slot, 0u);
    loaded.push_back(slot);
    EXPECT_EQ(slot & HostedInstruments::kPreviewBit, HostedInstruments::kPreviewBit);
    EXPECT_EQ(instruments->GetInstanceState(slot), kept);
    EXPECT_FLOAT_EQ(instruments->GetGain(slot), 0.5f);
    instruments->SetGain(slot, -1.0f);
    EXPECT_FLOAT_EQ(instruments->GetGain(slot), 0.5f) << "a negative gain is refused";

    const instrument_id fresh =
        instruments->LoadPreviewInstance(VQ_TEST_VST2, kChordSlot - 1, nullptr, 0, 1.0f);
    ASSERT_NE(fresh, 0u);
    loaded.push_back(fresh);
    EXPECT_EQ(instruments->GetInstanceState(fresh).size(), 16u);
    EXPECT_NE(instruments->GetInstanceState(fresh), kept) << "no kept state: the plug-in's own";
}

TEST_F(HostedInstrumentsTest, TheHubsBlocksFeedTheInstrumentAndMixItThroughItsEffects)
{
    const instrument_id synth = Load(SynthBundle());
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(effect, 0u);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    std::vector<float> left(256), right(256);
    auto block = [&](int64_t)
    {
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
        hub.RenderAudio(false, 256, left.data(), right.data());
    };

    block(0);
    EXPECT_EQ(left[10], 0.0f);
    ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
    block(0);
    EXPECT_FLOAT_EQ(left[10], 0.5f) << "the note from the timed list sounds in the next block";
    EXPECT_FLOAT_EQ(right[255], 0.5f);

    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(synth, chain);
    block(0);
    EXPECT_FLOAT_EQ(left[10], 1.0f) << "doubled by the effect";
    chain->ItemAt(0)->id = static_cast<int32_t>(effect | 0x01);
    block(0);
    EXPECT_FLOAT_EQ(left[10], 0.5f) << "the chain names its effect by the exact id";

    instruments->SetEffectList(synth, nullptr);
    ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0));
    block(0);
    EXPECT_EQ(left[10], 0.0f) << "all notes off";
    EXPECT_EQ(instruments->GetPluginObject(synth)->HeldNotes(0, 60), 0);
    EXPECT_FALSE(instruments->AppendTimedEvent(0x30FFFF00, 0, 0, 0, 60, 127)) << "no such instance";
    instruments->SuspendAll();
    EXPECT_FALSE(instruments->GetPluginObject(synth)->IsRunning());
    EXPECT_TRUE(instruments->GetPluginObject(effect)->IsRunning()) << "effects are left alone";
    instruments->ResumeAll(0, 0);
    hub.AttachHostedInstruments(nullptr);
}

// What the track meters read: the instance's output level, falling on each meter tick; nothing for an id that
// is not loaded, and nothing once the instance is released.
TEST_F(HostedInstrumentsTest, AnInstancesLevelsAreItsOutputAndFallOnEachMeterTick)
{
    const instrument_id synth = Load(SynthBundle());
    ASSERT_NE(synth, 0u);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    std::vector<float> left(256), right(256);
    auto block = [&]
    {
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
        hub.RenderAudio(false, 256, left.data(), right.data());
    };
    float l = -1, r = -1;
    block();
    ASSERT_TRUE(instruments->GetLevels(synth, l, r));
    EXPECT_EQ(l, 0.0f);
    EXPECT_EQ(r, 0.0f);
    ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
    block();
    ASSERT_TRUE(instruments->GetLevels(synth | 0x42, l, r)) << "low byte ignored";
    EXPECT_FLOAT_EQ(l, 0.5f);
    EXPECT_FLOAT_EQ(r, 0.5f);
    instruments->DecayMeters();
    ASSERT_TRUE(instruments->GetLevels(synth, l, r));
    EXPECT_FLOAT_EQ(l, 0.4f);
    EXPECT_FLOAT_EQ(r, 0.4f);
    hub.AttachHostedInstruments(nullptr);

    l = r = 0.3f;
    EXPECT_FALSE(instruments->GetLevels(0x30FFFF00, l, r)) << "no such instance";
    EXPECT_FLOAT_EQ(l, 0.3f) << "left as they were";
    instruments->ReleaseInstance(synth);
    loaded.clear();
    EXPECT_FALSE(instruments->GetLevels(synth, l, r));
}

TEST_F(HostedInstrumentsTest, AStoredInstanceRunsOnlyFromTheAvailableList)
{
    instruments->InstallRestorer();
    const instrument_id original = Load(SynthBundle());
    ASSERT_NE(original, 0u);
    PBuffer record;
    ASSERT_EQ(InstrumentManager::Get()->FlattenContext(original, &record), 0);
    const std::vector<uint8_t> state = instruments->GetInstanceState(original);
    ASSERT_EQ(state.size(), 16u);

    // Not on the list: a silent record that keeps what was stored, and the user told once.
    for (int round = 0; round < 2; ++round)
    {
        PBuffer in = record.ReadingView();
        instrument_id restored = 0;
        ASSERT_EQ(InstrumentManager::Get()->UnflattenContext(&restored, &in), 0);
        ASSERT_NE(restored, 0u) << "the track keeps a record to play on";
        EXPECT_NE(restored, original) << "a stored id already in use gets a number of its own";
        EXPECT_EQ(instruments->GetPluginObject(restored), nullptr);
        loaded.push_back(restored);
        // Saved again, the record is what was read.
        PBuffer again;
        ASSERT_EQ(InstrumentManager::Get()->FlattenContext(restored, &again), 0);
        EXPECT_EQ(again.Length(), record.Length());
        EXPECT_EQ(std::memcmp(again.Data() + 9, record.Data() + 9, static_cast<size_t>(record.Length() - 9)),
                  0);
    }
    EXPECT_EQ(instruments->GetInstanceNumberFor(original, 0), 0);
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20), [&] { return !alerts.empty(); }));
        EXPECT_NE(alerts[0].find(SynthBundle()), std::string::npos);
    }
    EXPECT_EQ(instruments->RefusedPaths(), std::vector<std::string>{SynthBundle()});

    // On the list: it loads and gets its state.
    instruments->ReleaseInstance(original);
    for (instrument_id id : loaded)
        while (instruments->GetReferenceCount(id) > 0)
            instruments->ReleaseInstance(id);
    loaded.clear();
    InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, SynthBundle().c_str(),
                                           "VQ Test Synth", "", "", "");
    PBuffer in = record.ReadingView();
    instrument_id restored = 0;
    ASSERT_EQ(InstrumentManager::Get()->UnflattenContext(&restored, &in), 0);
    ASSERT_NE(restored, 0u);
    loaded.push_back(restored);
    VST3Plugin* plugin = instruments->GetPluginObject(restored);
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->IsRunning());
    EXPECT_EQ(instruments->GetInstanceState(restored), state);
}
} // namespace

namespace
{
TEST_F(HostedInstrumentsTest, AVST2InstrumentPlaysBesideVST3OnesThroughTheSameEffects)
{
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    const instrument_id synth = Load(SynthBundle());
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE);
    ASSERT_NE(vst2, 0u);
    EXPECT_EQ(vst2 & 0x70000000u, HostedInstruments::kVST2Kind);
    ASSERT_NE(instruments->GetVST2Object(vst2), nullptr);
    EXPECT_TRUE(instruments->GetVST2Object(vst2)->IsActive()) << "started on load";
    EXPECT_EQ(instruments->GetInstanceState(vst2).size(), 16u) << "its chunk";

    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(vst2, chain);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    std::vector<float> left(256), right(256);
    ASSERT_TRUE(instruments->AppendTimedEvent(vst2, 0, 0, 0, 60, 127));
    ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
    int32_t count = 0;
    hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
    hub.RenderAudio(false, 256, left.data(), right.data());
    // 0.5 from the VST2 instrument doubled by the effect, plus 0.5 from the VST3 one, clipped at 1.
    EXPECT_FLOAT_EQ(left[100], 1.0f);
    EXPECT_FLOAT_EQ(hub.Peak(0), 1.5f) << "the meter sees the sum before the clip";
    hub.AttachHostedInstruments(nullptr);
}
} // namespace

namespace
{
// Stored instance records as a composition file may carry them, damaged: none may load anything, crash or
// read past its end.
TEST_F(HostedInstrumentsTest, DamagedStoredInstancesLoadNothing)
{
    instruments->InstallRestorer();
    auto record = [](uint32_t tag, uint8_t version, const std::string& path, int32_t stateLength,
                     const std::vector<uint8_t>& tail)
    {
        PBuffer out;
        out.AddUInt32(tag);
        out.AddUInt8(version);
        out.AddUInt32(0x30000100);
        out.AddString(path.c_str());
        out.AddInt32(stateLength);
        out.AddBytes(tail.data(), static_cast<int32_t>(tail.size()));
        return out;
    };
    const std::string path = SynthBundle();
    const struct
    {
        const char* label;
        PBuffer bytes;
    } cases[] = {
        {"wrong tag", record(0x494D6978, 1, path, 0, {0})},
        {"wrong version", record(InstrumentManager::kInstanceTag, 2, path, 0, {0})},
        {"negative state length", record(InstrumentManager::kInstanceTag, 1, path, -5, {0, 0, 0, 0, 0, 0})},
        {"state longer than the record",
         record(InstrumentManager::kInstanceTag, 1, path, 1 << 30, {1, 2, 3})},
        {"no effects byte", record(InstrumentManager::kInstanceTag, 1, path, 0, {})},
        {"effect count past the end", record(InstrumentManager::kInstanceTag, 1, path, 0,
                                             {1, 'u', 'Q', 'X', 'F', 1, 0xFF, 0xFF, 0xFF, 0x7F})},
    };
    InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, path.c_str(), "VQ Test Synth", "", "",
                                           "");
    const int32_t before = instruments->CountLoaded();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        PBuffer in = c.bytes.ReadingView();
        instrument_id id = 1;
        EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), -1);
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(instruments->CountLoaded(), before);
    }
}
} // namespace

namespace
{
// Stored ids keep bits 0 to 7 clear. A record with another id is damaged: as a track template's instance
// record or inside a context record it loads nothing (an instance made from id 5 would be numbered 0, never
// found to be released, and written back as an id the next read renumbers); the file's check agrees. A record
// that reads writes back to bytes that read and write the same.
TEST_F(HostedInstrumentsTest, StoredIdsWithLowBitsAreDamagedAndReadRecordsWriteBackTheSame)
{
    instruments->InstallRestorer();
    struct Restorer
    {
        ~Restorer() { InstrumentManager::Get()->SetInstanceRestorer(nullptr); }
    } restorer;
    auto instance = [](PBuffer& out, uint32_t id, const char* path, uint8_t chainTo)
    {
        out.AddUInt32(InstrumentManager::kInstanceTag);
        out.AddUInt8(InstrumentManager::kVersion);
        out.AddUInt32(id);
        out.AddString(path);
        out.AddInt32(2);
        out.AddBytes("st", 2);
        out.AddUInt8(chainTo != 0 ? 1 : 0);
        if (chainTo == 0) return;
        out.AddUInt32(InstrumentManager::kEffectListTag);
        out.AddUInt8(InstrumentManager::kVersion);
        out.AddInt32(1);
        out.AddUInt32(0xB0000000u | static_cast<uint32_t>(chainTo) << 8);
        out.AddUInt8(0);
    };
    constexpr int64_t kSong = 0x5566;
    auto context = [&](std::initializer_list<uint32_t> ids)
    {
        PBuffer out;
        out.AddUInt32(InstrumentManager::kContextTag);
        out.AddUInt8(1);
        out.AddInt32(static_cast<int32_t>(ids.size()));
        for (uint32_t id : ids)
        {
            out.AddUInt64(static_cast<uint64_t>(kSong));
            out.AddInt32(1);
            // The instrument plays through the effect numbered 0x7F1.
            const bool effect = (id & 0x80000000u) != 0;
            instance(out, id, effect ? "/nowhere/Fx.so" : "/nowhere/Synth.so", effect ? 0 : 0xF1);
        }
        return out;
    };
    auto bytes = [](const PBuffer& buffer)
    { return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length()); };
    auto releaseSong = [&]
    {
        for (instrument_id id : {0x300ABC00u, 0xB000F100u, 0x30000000u})
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
    };
    const int32_t before = instruments->CountLoaded();

    PBuffer single;
    instance(single, 0x30000105u, "/nowhere/Synth.so", 0xF1);
    // The 15 bytes of a track template's record with the id 5, no path, no state and no chain.
    PBuffer template15;
    template15.AddUInt32(InstrumentManager::kInstanceTag);
    template15.AddUInt8(InstrumentManager::kVersion);
    template15.AddUInt32(5);
    template15.AddString("");
    template15.AddInt32(0);
    template15.AddUInt8(0);
    ASSERT_EQ(template15.Length(), 15);
    for (const PBuffer* record : {&single, &template15})
    {
        PBuffer in = record->ReadingView();
        instrument_id id = 1;
        EXPECT_EQ(InstrumentManager::Get()->UnflattenContext(&id, &in), -1) << record->Length();
        EXPECT_EQ(id, 0u);
        EXPECT_EQ(instruments->CountLoaded(), before) << record->Length();
    }
    for (const PBuffer& damaged : {context({5}), context({0x300ABC00u, 0xB000F1FFu})})
    {
        PBuffer check = damaged.ReadingView();
        EXPECT_EQ(InstrumentManager::SkipContextRecord(&check), -1);
        PBuffer in = damaged.ReadingView();
        EXPECT_EQ(instruments->ReadContext(&in), -1);
        releaseSong(); // the instances before the damaged one stay, as documented
        EXPECT_EQ(instruments->CountLoaded(), before);
    }

    const PBuffer good = context({0x300ABC00u, 0xB000F100u});
    PBuffer check = good.ReadingView();
    ASSERT_EQ(InstrumentManager::SkipContextRecord(&check), 0);
    PBuffer in = good.ReadingView();
    ASSERT_EQ(instruments->ReadContext(&in), 0);
    PBuffer written;
    instruments->FlattenContext(kSong, &written);
    EXPECT_EQ(bytes(written), bytes(good));
    releaseSong();
    PBuffer again = written.ReadingView();
    ASSERT_EQ(instruments->ReadContext(&again), 0);
    PBuffer rewritten;
    instruments->FlattenContext(kSong, &rewritten);
    EXPECT_EQ(bytes(rewritten), bytes(written));
    releaseSong();
    EXPECT_EQ(instruments->CountLoaded(), before);
}

TEST_F(HostedInstrumentsTest, PreviewsOfAHostedInstrumentReachItsTimedList)
{
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    ASSERT_NE(vst2, 0u);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    AudioRenderer renderer;
    renderer.LinkToHub(&hub);
    Instrument setting;
    setting.kind = InstrumentKind::kVSTInstrument;
    setting.pluginInstance = vst2;
    renderer.PlayInstrumentNote(120.0f, &setting, 2, 0, 256, 62, 127, AudioRenderer::kNoArticulation);
    VQMIDIEventList& timed = instruments->GetVST2Object(vst2)->TimedEvents();
    ASSERT_EQ(timed.Count(), 2);
    EXPECT_EQ(timed.At(0).kind, 0);
    EXPECT_EQ(timed.At(0).channel, 2);
    EXPECT_EQ(timed.At(0).data1, 62);
    EXPECT_EQ(timed.At(1).kind, 1);
    EXPECT_EQ(timed.At(1).time - timed.At(0).time, AudioRenderer::FramesForTicks(256, 120.0f, 48000));

    renderer.PlayPreviewEvent(&setting, 2, 64, 0, AudioRenderer::kNoArticulation);
    EXPECT_EQ(timed.Count(), 3) << "a single note-off";
    setting.pluginInstance = 0;
    renderer.PlayPreviewEvent(&setting, 2, 64, 100, AudioRenderer::kNoArticulation);
    EXPECT_EQ(timed.Count(), 3) << "no instance, nothing sent";

    // Live input: note-on, a note-on of velocity 0 (a note-off), a controller; a system message is dropped.
    for (uint32_t message : {0x644090u, 0x004090u, 0x1401B0u, 0x0000F8u})
        renderer.LiveHostedThru(vst2, message, 3);
    ASSERT_EQ(timed.Count(), 6);
    // The list keeps time order: the live events (channel 3) stand before the preview's later note-off.
    std::vector<VQMIDIEvent> live;
    for (int i = 0; i < timed.Count(); ++i)
        if (timed.At(i).channel == 3) live.push_back(timed.At(i));
    ASSERT_EQ(live.size(), 3u);
    const uint8_t kinds[] = {0, 1, 0xB0};
    for (size_t i = 0; i < live.size(); ++i)
        EXPECT_EQ(live[i].kind, kinds[i]) << i;
    EXPECT_EQ(live[0].data1, 64);
    EXPECT_EQ(live[0].data2, 100);
    EXPECT_EQ(live[2].data2, 20);
    renderer.LiveHostedThru(0, 0x644090u, 3);
    EXPECT_EQ(timed.Count(), 6) << "no instance, nothing sent";
    hub.AttachHostedInstruments(nullptr);
}

// The input hub playing into the hosted instruments through the output, on a hub with its own synthesiser,
// whose live clock the tests publish as the audio thread would.
struct LiveHostedRig
{
    static constexpr int32_t kRate = 48000;
    static constexpr int32_t kLatency = 512;

    explicit LiveHostedRig(HostedInstrumentSink* hosted)
    {
        hub.AttachHostedInstruments(hosted);
        renderer.LinkToHub(&hub);
    }
    ~LiveHostedRig() { hub.AttachHostedInstruments(nullptr); }
    void SetOutput(int64_t position) { renderer.Values().outputPosition.store(position); }
    // The device began playing the synthesiser's next frame, shifted by frames, at arrival.
    void PublishClock(int64_t arrival, int64_t frames = 0)
    {
        roster.LiveClock().Publish(arrival, roster.Frame() + frames, kRate, kLatency);
    }
    void Play(uint32_t message, int64_t arrival)
    {
        input.ProcessMIDIInput(message, input.ClockMillis(), arrival);
    }
    // One block of the hub; between its events and its sound, delivered.
    void Block(const std::function<void()>& delivered = nullptr)
    {
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, 256, &count, nullptr, 0);
        if (delivered) delivered();
        hub.RenderAudio(false, 256, left.data(), right.data());
    }

    SF2Roster roster{0.5f, false, false, nullptr, kRate};
    RTSongRendererHandler hub{&roster, kRate};
    AudioRenderer renderer;
    RTMidiEventHandler input{nullptr, &renderer, &roster};
    std::vector<float> left = std::vector<float>(256);
    std::vector<float> right = std::vector<float>(256);
};

void ClearTimed(VQMIDIEventList& timed)
{
    ASSERT_TRUE(timed.Lock());
    timed.RemoveAll();
    timed.Unlock();
}

// Live input reaches a hosted instrument through the input hub where the synthesiser would play it: stamped
// input a constant delay after its arrival, from the output's position, so that notes a few ms apart keep
// their distance; unstamped input and input without a live clock at once; and never before what came ahead of
// it on the same instance, whatever another instance was played in between.
TEST_F(HostedInstrumentsTest, LiveInputLandsOnTheTimedListWhereTheSynthesiserWouldPlayIt)
{
    constexpr int64_t kOutput = 96'000; // the output's position; the synthesiser is at its frame 0
    constexpr int64_t kLatency = LiveHostedRig::kLatency;
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    const instrument_id vst3 = Load(SynthBundle());
    ASSERT_NE(vst2, 0u);
    ASSERT_NE(vst3, 0u);
    LiveHostedRig rig(instruments);

    struct instance_case
    {
        const char* name;
        int32_t kind;
        instrument_id id;
        VQMIDIEventList& timed;
    };
    const instance_case cases[] = {
        {"VST2", InstrumentKind::kVSTInstrument, vst2, instruments->GetVST2Object(vst2)->TimedEvents()},
        {"VST3", InstrumentKind::kVST3Instrument, vst3, instruments->GetPluginObject(vst3)->TimedEvents()},
    };
    Instrument settings[2];
    for (size_t i = 0; i < 2; ++i)
    {
        settings[i].kind = cases[i].kind;
        settings[i].pluginInstance = cases[i].id;
    }
    // Every instance is in the registry: a loaded VST2 one too is played.
    EXPECT_NE(settings[0].GetLoadedPlugin(), nullptr);
    for (size_t i = 0; i < 2; ++i)
    {
        const instance_case& c = cases[i];
        SCOPED_TRACE(c.name);
        rig.input.SetLiveTarget(nullptr, &settings[i]);
        rig.SetOutput(kOutput);
        rig.roster.LiveClock().Clear();
        const int64_t arrival = vq::os::MonotonicMicros();

        rig.Play(0x644090u, arrival);          // no live clock
        rig.input.ProcessMIDIInput(0x644190u); // not stamped
        rig.PublishClock(arrival);
        rig.Play(0x644290u, arrival + 1'000); // 48 frames on
        rig.Play(0x644390u, arrival + 3'000);
        // The clock now puts the device 300 frames further on: the release would come before its note.
        rig.PublishClock(arrival, -300);
        rig.Play(0x004390u, arrival + 2'000);
        ASSERT_EQ(c.timed.Count(), 5);
        const struct
        {
            uint8_t kind;
            uint8_t note;
            int64_t time;
        } expected[] = {{0, 0x40, kOutput},
                        {0, 0x41, kOutput},
                        {0, 0x42, kOutput + 48 + kLatency},
                        {0, 0x43, kOutput + 144 + kLatency},
                        {1, 0x43, kOutput + 144 + kLatency}};
        for (int e = 0; e < c.timed.Count(); ++e)
        {
            EXPECT_EQ(c.timed.At(e).kind, expected[e].kind) << e;
            EXPECT_EQ(c.timed.At(e).data1, expected[e].note) << e;
            EXPECT_EQ(c.timed.At(e).time, expected[e].time) << e;
        }
        // The output's position went back (another device): what came before is no longer ahead.
        rig.SetOutput(kOutput - 1'000);
        rig.input.ProcessMIDIInput(0x004280u);
        ASSERT_EQ(c.timed.Count(), 6);
        EXPECT_EQ(c.timed.At(0).time, kOutput - 1'000);
        EXPECT_EQ(c.timed.At(0).data1, 0x42);
        ClearTimed(c.timed);
    }

    // Played in turns (two buses' targets), each instance keeps its own order.
    rig.SetOutput(2 * kOutput);
    const int64_t arrival = vq::os::MonotonicMicros();
    rig.PublishClock(arrival);
    rig.input.SetLiveTarget(nullptr, &settings[0]);
    rig.Play(0x644890u, arrival + 2'000);
    rig.input.SetLiveTarget(nullptr, &settings[1]);
    rig.Play(0x644890u, arrival);
    rig.PublishClock(arrival, -300);
    rig.input.SetLiveTarget(nullptr, &settings[0]);
    rig.Play(0x004880u, arrival + 2'500);
    const VQMIDIEventList& timed = cases[0].timed;
    ASSERT_EQ(timed.Count(), 2);
    EXPECT_EQ(timed.At(1).kind, 1);
    EXPECT_EQ(timed.At(1).time, timed.At(0).time) << "the release keeps to its note";
    EXPECT_EQ(timed.At(0).time, 2 * kOutput + 96 + kLatency);
    // The key struck last on the other instance is let go there too, after its note.
    const VQMIDIEventList& other = cases[1].timed;
    ASSERT_EQ(other.Count(), 2);
    EXPECT_EQ(other.At(1).kind, 1);
    EXPECT_GE(other.At(1).time, other.At(0).time);
}

// Rendered through the hub's blocks, the plug-in gets live input at its frame in its block, also input
// delivered between a block's events and its sound, when the output's position is already at the next block
// and the synthesiser's frame not yet.
TEST_F(HostedInstrumentsTest, TheHubsBlocksGiveLiveInputToThePluginAtItsFrameInItsBlock)
{
    const instrument_id vst3 = Load(SynthBundle());
    ASSERT_NE(vst3, 0u);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    LiveHostedRig rig(instruments);
    Instrument setting;
    setting.kind = InstrumentKind::kVST3Instrument;
    setting.pluginInstance = vst3;
    rig.input.SetLiveTarget(nullptr, &setting);
    rig.SetOutput(96'000); // not the synthesiser's frame 0
    const int64_t arrival = vq::os::MonotonicMicros();
    for (const bool duringTheBlock : {false, true})
    {
        SCOPED_TRACE(duringTheBlock ? "delivered during a block" : "delivered between blocks");
        ClearSynthLog();
        rig.PublishClock(arrival);
        const auto play = [&rig, arrival] { rig.Play(0x644890u, arrival + 1'000); }; // 560 frames on
        if (!duringTheBlock) play();
        for (int block = 0; block < 4; ++block)
        {
            rig.Block(block == 0 && duringTheBlock ? play : std::function<void()>());
            EXPECT_EQ(log->eventCount, block < 2 ? 0 : 1) << block;
        }
        ASSERT_EQ(log->eventCount, 1);
        EXPECT_EQ(log->events[0].offset, 560 - 512);
    }
}

// A live target set anew releases the notes live input holds on a hosted instrument, where they went: each
// with a note-off of its own on its channel, after its note-on (also one stamped to play ahead), the notes
// the song plays on the instance untouched; the target cleared in between (a click on another track clears
// the selection first) releases nothing of itself; keys let go after a new target took over go to it, and a
// key let go while no track is the target ends its note where it sounds. A track whose instrument changed
// releases on the instance it played before.
TEST_F(HostedInstrumentsTest, ANewLiveTargetReleasesTheLiveNotesHeldOnAHostedInstrument)
{
    constexpr int64_t kOutput = 96'000;
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    const instrument_id vst3 = Load(SynthBundle());
    ASSERT_NE(vst2, 0u);
    ASSERT_NE(vst3, 0u);
    VQMIDIEventList& timed2 = instruments->GetVST2Object(vst2)->TimedEvents();
    VQMIDIEventList& timed3 = instruments->GetPluginObject(vst3)->TimedEvents();
    const struct
    {
        const char* name;
        int32_t fromKind;
        instrument_id from;
        VQMIDIEventList& fromTimed;
        int32_t toKind;
        instrument_id to;
        VQMIDIEventList& toTimed;
    } cases[] = {
        {"from VST2 to VST3", InstrumentKind::kVSTInstrument, vst2, timed2, InstrumentKind::kVST3Instrument,
         vst3, timed3},
        {"from VST3 to VST2", InstrumentKind::kVST3Instrument, vst3, timed3, InstrumentKind::kVSTInstrument,
         vst2, timed2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LiveHostedRig rig(instruments);
        // An octave up for key 62, as live mode's transposition rewrites a note before it plays.
        rig.input.AddMIDIInputCallback(
            [](void*, uint32_t& message, int32_t, const signed char*)
            {
                if (((message >> 8) & 0x7F) == 62) message += 12u << 8;
                return false;
            },
            nullptr, 0);
        Track from(Track::kTypeMIDI, 1, nullptr, nullptr, false);
        from.instrument.kind = c.fromKind;
        from.instrument.pluginInstance = c.from;
        from.channel = 3;
        Track to(Track::kTypeMIDI, 2, nullptr, nullptr, false);
        to.instrument.kind = c.toKind;
        to.instrument.pluginInstance = c.to;
        to.channel = 5;
        rig.SetOutput(kOutput);
        rig.input.SetLiveTarget(&from, nullptr);
        // The song's note on the same instance and channel, its note-off a second ahead.
        instruments->AppendTimedNote(c.from, kOutput, 3, 64, 100, 48'000);
        instruments->AppendTimedEvent(c.from, kOutput + 48'000, 1, 3, 64, 0);
        ASSERT_EQ(c.fromTimed.Count(), 2);
        const int64_t arrival = vq::os::MonotonicMicros();
        rig.input.ProcessMIDIInput(0x643C90u); // 60, at once
        rig.PublishClock(arrival);
        rig.Play(0x643E90u, arrival + 1'000); // 62 as 74, stamped to play 560 frames on
        ASSERT_EQ(c.fromTimed.Count(), 4);

        rig.input.SetLiveTarget(nullptr, nullptr);
        EXPECT_EQ(c.fromTimed.Count(), 4) << "clearing the target releases nothing";
        rig.input.SetLiveTarget(&to, nullptr);
        ASSERT_EQ(c.fromTimed.Count(), 6);
        int64_t noteOnAt[128] = {};
        std::vector<std::pair<int, int64_t>> releases;
        for (int e = 0; e < c.fromTimed.Count(); ++e)
        {
            const VQMIDIEvent& event = c.fromTimed.At(e);
            EXPECT_NE(event.kind, 0xB0) << "no all-notes-off";
            EXPECT_EQ(event.channel, 3);
            if (event.kind == 0) noteOnAt[event.data1] = event.time;
            if (event.kind == 1 && event.data1 != 64) releases.emplace_back(event.data1, event.time);
        }
        ASSERT_EQ(releases.size(), 2u);
        // At once, but not before the live note queued last there.
        std::sort(releases.begin(), releases.end());
        EXPECT_EQ(noteOnAt[74], kOutput + 48 + LiveHostedRig::kLatency);
        EXPECT_EQ(releases[0], std::make_pair(60, noteOnAt[74]));
        EXPECT_EQ(releases[1], std::make_pair(74, noteOnAt[74]));
        EXPECT_EQ(c.fromTimed.At(c.fromTimed.Count() - 1).data1, 64) << "the song's note-off, a second on";
        EXPECT_EQ(c.fromTimed.At(c.fromTimed.Count() - 1).kind, 1);

        // The keys let go reach the new target only; what the new target holds goes where it sounds.
        rig.input.ProcessMIDIInput(0x003C80u);
        rig.input.ProcessMIDIInput(0x003E80u);
        EXPECT_EQ(c.fromTimed.Count(), 6);
        ASSERT_EQ(c.toTimed.Count(), 2);
        rig.input.ProcessMIDIInput(0x644190u);
        ASSERT_EQ(c.toTimed.Count(), 3);
        to.instrument.kind = c.fromKind;
        to.instrument.pluginInstance = c.from;
        rig.input.SetLiveTarget(&to, nullptr);
        ASSERT_EQ(c.toTimed.Count(), 4);
        EXPECT_EQ(c.toTimed.At(3).kind, 1);
        EXPECT_EQ(c.toTimed.At(3).data1, 0x41);
        EXPECT_EQ(c.toTimed.At(3).channel, 5);
        EXPECT_EQ(c.fromTimed.Count(), 6) << "nothing on the instance the track plays now";

        // With the target cleared, a key let go ends its note where it sounds.
        rig.input.ProcessMIDIInput(0x644590u);
        rig.input.SetLiveTarget(nullptr, nullptr);
        ASSERT_EQ(c.fromTimed.Count(), 7);
        rig.input.ProcessMIDIInput(0x004580u);
        ASSERT_EQ(c.fromTimed.Count(), 8);
        int released = 0;
        for (int e = 0; e < c.fromTimed.Count(); ++e)
            if (c.fromTimed.At(e).kind == 1 && c.fromTimed.At(e).data1 == 0x45 &&
                c.fromTimed.At(e).channel == 5)
                ++released;
        EXPECT_EQ(released, 1);
        ClearTimed(c.fromTimed);
        ClearTimed(c.toTimed);
    }
}

// Through the hub's blocks the plug-in hears the release: a note held live goes off when another track
// takes the live input.
TEST_F(HostedInstrumentsTest, AHeldLiveNoteEndsInThePluginWhenAnotherTrackTakesTheInput)
{
    const instrument_id vst3 = Load(SynthBundle());
    ASSERT_NE(vst3, 0u);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    LiveHostedRig rig(instruments);
    Track synth(Track::kTypeMIDI, 1, nullptr, nullptr, false);
    synth.instrument.kind = InstrumentKind::kVST3Instrument;
    synth.instrument.pluginInstance = vst3;
    synth.channel = 2;
    Track other(Track::kTypeMIDI, 2, nullptr, nullptr, false);
    other.instrument.kind = InstrumentKind::kSoundFont;
    ClearSynthLog();
    rig.input.SetLiveTarget(&synth, nullptr);
    rig.input.ProcessMIDIInput(0x644890u);
    rig.Block();
    ASSERT_EQ(log->eventCount, 1);
    rig.input.SetLiveTarget(&other, nullptr);
    rig.Block();
    rig.Block();
    ASSERT_EQ(log->eventCount, 2);
    EXPECT_NE(log->events[1].type, log->events[0].type);
    EXPECT_EQ(log->events[1].pitch, 0x48);
    EXPECT_EQ(log->events[1].channel, 2);
}

// Silencing a hosted instrument: its notes are released at once and nothing queued for later plays.
TEST_F(HostedInstrumentsTest, AnAllNotesOffReachesTheInstanceAndDropsItsLaterEvents)
{
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    ASSERT_NE(vst2, 0u);
    RTSongRendererHandler hub(nullptr, 48000);
    hub.AttachHostedInstruments(instruments);
    AudioRenderer renderer;
    renderer.LinkToHub(&hub);
    Instrument setting;
    setting.kind = InstrumentKind::kVSTInstrument;
    setting.pluginInstance = vst2;
    VQMIDIEventList& timed = instruments->GetVST2Object(vst2)->TimedEvents();
    // A preview note whose note-off lies ahead.
    renderer.PlayInstrumentNote(120.0f, &setting, 2, 0, 1024, 60, 100, AudioRenderer::kNoArticulation);
    ASSERT_EQ(timed.Count(), 2);

    renderer.InstrumentAllNotesOff(&setting, 2);
    ASSERT_EQ(timed.Count(), 2) << "the note-on and the control change; the later note-off is gone";
    EXPECT_EQ(timed.At(1).kind, 0xB0);
    EXPECT_EQ(timed.At(1).data1, 123);
    EXPECT_EQ(timed.At(1).channel, 2);

    Track track(Track::kTypeMIDI, 1, &setting, nullptr, false);
    track.channel = 5;
    renderer.TrackAllNotesOff(&track);
    ASSERT_EQ(timed.Count(), 3);
    EXPECT_EQ(timed.At(2).kind, 0xB0);
    EXPECT_EQ(timed.At(2).data1, 123);
    hub.AttachHostedInstruments(nullptr);
}
} // namespace

namespace
{
std::vector<std::string> gLoadProgress;

int64_t RecordLoadProgress(int32_t code, void*, int64_t handle, const char* text, float)
{
    gLoadProgress.push_back(std::to_string(code) + " " + std::to_string(handle) + " " + text);
    return code == 0 ? 42 : 0;
}

// A composition's context record on real modules: what it holds per instance, and a read that brings back
// the instances with their contexts, counts, states and effect chains; only available plug-ins run.
TEST_F(HostedInstrumentsTest, AContextRecordBringsBackItsInstances)
{
    InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, SynthBundle().c_str(),
                                           "VQ Test Synth", "", "", "");
    InstrumentManager::Get()->AddAvailable(available_kind::kVST3, false, VQ_TEST_FX_BUNDLE, "VQ Test Fx", "",
                                           "", "");
    constexpr int64_t kSong = 0x1122334455667788;
    const instrument_id synth = Load(SynthBundle(), kSong);
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE, kSong);
    const instrument_id elsewhere = Load(SynthBundle(), 5);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(effect, 0u);
    ASSERT_NE(elsewhere, 0u);
    instruments->AddReference(synth); // two tracks play on it
    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(synth, chain);
    const std::vector<uint8_t> state = instruments->GetInstanceState(synth);

    PBuffer record;
    instruments->FlattenContext(kSong, &record);
    PBuffer in = record.ReadingView();
    uint32_t tag = 0;
    uint8_t version = 0;
    int32_t count = 0;
    uint64_t key = 0;
    int32_t references = 0;
    ASSERT_TRUE(in.ReadUInt32(&tag) && in.ReadUInt8(&version) && in.ReadInt32(&count));
    EXPECT_EQ(std::memcmp(record.Data(), "xcMI", 4), 0);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(count, 2) << "the instance of the other context stays out";
    ASSERT_TRUE(in.ReadUInt64(&key) && in.ReadInt32(&references));
    EXPECT_EQ(static_cast<int64_t>(key), kSong);
    EXPECT_EQ(references, 2) << "as counted before the record was written";
    EXPECT_EQ(std::memcmp(record.Data() + 21, "niMI", 4), 0);
    EXPECT_EQ(instruments->GetReferenceCount(synth), 2) << "writing leaves the counts as they were";

    // Read back once the originals are gone: the same ids, contexts, counts, state and chain.
    for (instrument_id id : {synth, effect})
        while (instruments->GetReferenceCount(id) > 0)
            instruments->ReleaseInstance(id);
    PBuffer first = record.ReadingView();
    ASSERT_EQ(instruments->ReadContext(&first), 0);
    loaded.push_back(synth);
    loaded.push_back(effect);
    ASSERT_NE(instruments->GetPluginObject(synth), nullptr);
    EXPECT_EQ(instruments->GetReferenceCount(synth), 2);
    EXPECT_EQ(instruments->GetReferenceCount(effect), 1);
    EXPECT_EQ(instruments->GetInstanceState(synth), state);
    EXPECT_FALSE(instruments->IsContextModified(kSong)) << "just read: what the record holds";
    PBuffer again;
    instruments->FlattenContext(kSong, &again);
    EXPECT_EQ(again.Length(), record.Length()) << "the chain came back with the instance";

    // Read again while they are loaded: the counts add up instead of loading twice.
    PBuffer second = record.ReadingView();
    ASSERT_EQ(instruments->ReadContext(&second), 0);
    EXPECT_EQ(instruments->GetReferenceCount(synth), 4);
    EXPECT_EQ(instruments->CountLoaded(), 3);

    // Damaged records: a wrong tag, a wrong version, an instance cut short.
    for (size_t cut : {size_t(0), size_t(4)})
    {
        std::vector<uint8_t> bytes(record.Data(), record.Data() + record.Length());
        bytes[cut] ^= 0xFF;
        PBuffer damaged;
        damaged.AddBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
        PBuffer reading = damaged.ReadingView();
        EXPECT_EQ(instruments->ReadContext(&reading), -1) << cut;
    }
    PBuffer cutShort;
    cutShort.AddBytes(record.Data(), 30);
    PBuffer reading = cutShort.ReadingView();
    EXPECT_EQ(instruments->ReadContext(&reading), -1);
    EXPECT_EQ(instruments->CountLoaded(), 3);
}

TEST_F(HostedInstrumentsTest, NamesContextsAndLoadProgress)
{
    gLoadProgress.clear();
    instruments->SetLoadProgressCallback(&RecordLoadProgress, nullptr);
    const instrument_id synth = Load(SynthBundle(), 9);
    instruments->SetLoadProgressCallback(nullptr, nullptr);
    ASSERT_NE(synth, 0u);
    EXPECT_EQ(gLoadProgress, (std::vector<std::string>{"0 0 ['wait'] Loading [m]VQ Test Synth.vst3",
                                                       "1 42 ['chck'] Loaded [m]VQ Test Synth.vst3"}));
    EXPECT_EQ(instruments->GetDisplayName(synth), instruments->GetPluginObject(synth)->GetName());
    EXPECT_FALSE(instruments->GetDisplayName(synth).empty());
    EXPECT_EQ(instruments->GetDisplayName(0x30FFFF00), "") << "not loaded";
    const instrument_id vst2 = Load(VQ_TEST_VST2, 9);
    ASSERT_NE(vst2, 0u);
    EXPECT_EQ(instruments->GetDisplayName(vst2), "VQ Test VST2");

    EXPECT_TRUE(instruments->IsContextModified(9));
    EXPECT_FALSE(instruments->IsContextModified(10));
    instruments->SetContext(synth, 10);
    EXPECT_TRUE(instruments->IsContextModified(10));
    PBuffer record;
    instruments->FlattenContext(10, &record);
    PBuffer in = record.ReadingView();
    uint32_t tag = 0;
    uint8_t version = 0;
    int32_t count = 0;
    ASSERT_TRUE(in.ReadUInt32(&tag) && in.ReadUInt8(&version) && in.ReadInt32(&count));
    EXPECT_EQ(count, 1) << "the instance moved to its new context";
}
} // namespace

namespace
{
constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
constexpr const char* kMVerb = "/usr/lib/vst/MVerb-vst.so";

std::vector<std::string> gSongFeedback;

void* RecordSongFeedback(int kind, void*, void* entry, const char* text, float)
{
    gSongFeedback.push_back(std::to_string(kind) + " " + (text != nullptr ? text : ""));
    return kind == 0 ? reinterpret_cast<void*>(static_cast<intptr_t>(gSongFeedback.size())) : entry;
}

// Composition files on real modules: Debian's Kars (VST2) with MVerb after it, and our own Velquor bundle.
class CompositionInstancesTest : public HostedInstrumentsTest
{
protected:
    CompositionInstancesTest()
    {
        instruments->InstallContextRecords();
        auto* manager = InstrumentManager::Get();
        manager->AddAvailable(available_kind::kVST3, true, VQ_VST3_BUNDLE, "Velquor 6", "", "", "");
        manager->AddAvailable(available_kind::kVST2, true, kKars, "Kars", "", "", "");
        manager->AddAvailable(available_kind::kVST2, false, kMVerb, "MVerb", "", "", "");
    }
    ~CompositionInstancesTest() override
    {
        InstrumentManager::Get()->SetContextRecordHandlers(nullptr, nullptr);
        for (const char* path : {VQ_VST3_BUNDLE, kKars, kMVerb})
            InstrumentManager::Get()->RemoveAvailable(path);
        ReleaseAll();
    }
    void ReleaseAll()
    {
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        loaded.clear();
    }
    // The song's instances: Velquor, Kars on two tracks with MVerb in its chain.
    void LoadInstances(int64_t context)
    {
        velquor = Load(VQ_VST3_BUNDLE, context);
        kars = Load(kKars, context);
        mverb = Load(kMVerb, context);
        ASSERT_NE(velquor, 0u);
        ASSERT_NE(kars, 0u);
        ASSERT_NE(mverb, 0u);
        instruments->AddReference(kars);
        auto* chain = new TObjectList<FXInformation*>();
        chain->AddItem(new FXInformation{static_cast<int32_t>(mverb), true});
        instruments->SetEffectList(kars, chain);
    }
    int32_t CountIn(int64_t context)
    {
        PBuffer record;
        instruments->FlattenContext(context, &record, true);
        PBuffer in = record.ReadingView();
        uint32_t tag = 0;
        uint8_t version = 0;
        int32_t count = -1;
        in.ReadUInt32(&tag);
        in.ReadUInt8(&version);
        in.ReadInt32(&count);
        return count;
    }
    // Waits until the alerts hold count entries; false when they never do.
    bool AlertsReach(size_t count)
    {
        std::unique_lock<std::mutex> hold(mutex);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return alerts.size() >= count; });
    }

    instrument_id velquor = 0;
    instrument_id kars = 0;
    instrument_id mverb = 0;
};

TEST_F(CompositionInstancesTest, ASavedCompositionBringsBackItsInstancesStatesAndChains)
{
    if (access(kKars, R_OK) != 0 || access(kMVerb, R_OK) != 0)
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    Song song;
    LoadInstances(song.ContextKey());
    const std::vector<uint8_t> velquorState = instruments->GetInstanceState(velquor);
    const std::vector<uint8_t> karsState = instruments->GetInstanceState(kars);
    ASSERT_FALSE(velquorState.empty());
    ASSERT_FALSE(karsState.empty());
    EXPECT_TRUE(instruments->IsContextModified(song.ContextKey())) << "new instances";

    const std::string path = scratch / "Hosted.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0) << song.fileError.String();
    EXPECT_FALSE(instruments->IsContextModified(song.ContextKey())) << "saved: unchanged since";
    EXPECT_EQ(instruments->GetReferenceCount(kars), 2) << "saving leaves the counts";

    // Read back once the originals are gone, with the song's load progress shown.
    ReleaseAll();
    gSongFeedback.clear();
    Song loaded;
    loaded.SetFeedbackCallback(&RecordSongFeedback, nullptr);
    ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
    this->loaded = {velquor, kars, mverb};
    EXPECT_EQ(loaded.ContextKey(), song.ContextKey());
    EXPECT_EQ(CountIn(loaded.ContextKey()), 3);
    ASSERT_NE(instruments->GetPluginObject(velquor), nullptr) << "the stored ids came back";
    ASSERT_NE(instruments->GetVST2Object(kars), nullptr);
    ASSERT_NE(instruments->GetVST2Object(mverb), nullptr);
    EXPECT_EQ(instruments->GetReferenceCount(kars), 2);
    EXPECT_EQ(instruments->GetInstanceState(velquor), velquorState);
    EXPECT_EQ(instruments->GetInstanceState(kars), karsState);
    EXPECT_FALSE(instruments->IsContextModified(loaded.ContextKey())) << "just read";
    // The chain came back: the instrument renders through the effect.
    PBuffer record;
    instruments->FlattenContext(loaded.ContextKey(), &record, true);
    const std::string_view tag = "uQXF";
    EXPECT_NE(std::search(record.Data(), record.Data() + record.Length(), tag.begin(), tag.end()),
              record.Data() + record.Length());
    // Three loads, each opened, finished and closed in the song's progress.
    ASSERT_EQ(gSongFeedback.size(), 9u);
    EXPECT_EQ(gSongFeedback[0], "0 ['wait'] Loading [m]Velquor 6.vst3");
    EXPECT_EQ(gSongFeedback[1], "1 ['chck'] Loaded [m]Velquor 6.vst3");
    EXPECT_EQ(std::count_if(gSongFeedback.begin(), gSongFeedback.end(),
                            [](const std::string& line) { return line[0] == '2'; }),
              3);
}

// A record written under another run's key: the instances move into the reading song's context.
TEST_F(CompositionInstancesTest, ReadInstancesMoveIntoTheSongsContext)
{
    constexpr int64_t kOtherRun = 0x0102030405060708;
    LoadInstances(kOtherRun);
    Song song;
    PBuffer flat;
    ASSERT_EQ(song.FlattenBinary(&flat), 0);
    flat.AddInt32(-1);
    instruments->FlattenContext(kOtherRun, &flat);
    const std::string path = scratch / "OtherRun.vqCOMP";
    ASSERT_EQ(flat.WriteFile(path.c_str()), 0);
    ReleaseAll();

    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
    this->loaded = {velquor, kars, mverb};
    EXPECT_EQ(CountIn(kOtherRun), 0);
    EXPECT_EQ(CountIn(loaded.ContextKey()), 3);
}

// Real modules on tracks: a library preset of Kars (VST2) or of our own bundle (VST3) given to a track loads
// its instance in the song's context, and the track's copy with a new instance gets a second one in the
// state of the first.
TEST_F(CompositionInstancesTest, ATrackCopiedWithANewInstanceGetsASecondOneInTheSameState)
{
    if (access(kKars, R_OK) != 0) GTEST_SKIP() << "dpf-plugins-vst is not installed";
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
    // The presets come from the library, as the scans' definition files give them: a copied track finds its
    // preset there again.
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());
    const std::string definitions = folder + "/Hosted.vqINST";
    {
        std::ofstream out(definitions, std::ios::binary);
        out << "name=\"Kars Bass\"; _file=\"" << kKars << "\"; kind=VSTI; _program=0; \r\n"
            << "name=\"Velquor Default\"; _file=\"" << VQ_VST3_BUNDLE << "\"; kind=VST3; \r\n";
    }
    ASSERT_EQ(database.LoadListFile(folder.c_str(), definitions.c_str(), 0), 0);
    const struct
    {
        const char* preset;
        const char* path;
        int32_t kind;
    } cases[] = {{"Kars Bass", kKars, InstrumentKind::kVSTInstrument},
                 {"Velquor Default", VQ_VST3_BUNDLE, InstrumentKind::kVST3Instrument}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        Song song;
        const Instrument* preset = database.FindInstrument(nullptr, c.preset);
        ASSERT_NE(preset, nullptr);
        ASSERT_EQ(preset->kind, c.kind);
        auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
        song.tracks.AddItem(track);
        track->AssignInstrument(preset, -1);
        const instrument_id first = track->instrument.pluginInstance;
        ASSERT_NE(first, 0u);
        loaded.push_back(first);
        EXPECT_EQ(instruments->GetPath(first), c.path);
        const std::vector<uint8_t> state = instruments->GetInstanceState(first);
        ASSERT_FALSE(state.empty());

        Track* copy = song.DuplicateTrack(track, true);
        ASSERT_NE(copy, nullptr);
        const instrument_id second = copy->instrument.pluginInstance;
        ASSERT_NE(second, 0u);
        loaded.push_back(second);
        EXPECT_NE(second, first);
        EXPECT_EQ(copy->instrument.kind, c.kind);
        EXPECT_EQ(instruments->GetPath(second), c.path);
        EXPECT_EQ(instruments->GetInstanceState(second), state);
        EXPECT_EQ(instruments->GetInstanceNumberFor(second, song.ContextKey()), 2);
        EXPECT_EQ(instruments->ReleaseContext(song.ContextKey()), 2) << "both belong to the composition";
        loaded.clear();
    }
    EXPECT_TRUE(alerts.empty());
}

// A plug-in the user's list does not hold never runs from a composition: its track stays silent, its record
// is kept for the next save, and the user is told once.
TEST_F(CompositionInstancesTest, APluginMissingFromTheListIsNotRunAndTheUserIsToldOnce)
{
    if (access(kKars, R_OK) != 0 || access(kMVerb, R_OK) != 0)
        GTEST_SKIP() << "dpf-plugins-vst is not installed";
    Song song;
    LoadInstances(song.ContextKey());
    const std::vector<uint8_t> karsState = instruments->GetInstanceState(kars);
    const std::string path = scratch / "Refused.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0);
    ReleaseAll();
    InstrumentManager::Get()->RemoveAvailable(kKars);

    Song loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 0) << loaded.fileError.String();
    this->loaded = {velquor, kars, mverb};
    EXPECT_EQ(instruments->GetVST2Object(kars), nullptr) << "not run";
    EXPECT_EQ(instruments->GetPath(kars), kKars) << "its record stays";
    EXPECT_EQ(instruments->GetInstanceState(kars), karsState);
    EXPECT_NE(instruments->GetPluginObject(velquor), nullptr) << "the listed one runs";
    PBuffer again;
    instruments->FlattenContext(loaded.ContextKey(), &again);
    EXPECT_NE(std::search(again.Data(), again.Data() + again.Length(), kKars, kKars + std::strlen(kKars)),
              again.Data() + again.Length())
        << "saved again with the composition";
    Song second;
    ASSERT_EQ(second.Load(path.c_str()), 0);
    ASSERT_TRUE(AlertsReach(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                            [](const std::string& text) { return text.find(kKars) != std::string::npos; }),
              1);
}

// A listed bundle that holds no plug-in: a composition's track on it loads as a silent record, the user is
// told once that its tracks stay silent (not that it is unlisted), and its record is saved again as it was.
TEST_F(CompositionInstancesTest, AListedPluginThatFailsToLoadLeavesItsTracksSilentAndSaysSo)
{
    const std::string broken = scratch / "Hollow.vst3";
    std::filesystem::create_directories(broken + "/Contents/x86_64-linux");
    std::ofstream(broken + "/Contents/x86_64-linux/Hollow.so") << "not a plug-in\n";
    InstrumentManager::Get()->AddAvailable(available_kind::kVST3, true, broken.c_str(), "Hollow", "", "", "");
    // The track's preset is the library's, as the scan's definition file gives it.
    InstrumentDB::SetReadsHostedPresets(true);
    struct Reset
    {
        ~Reset() { InstrumentDB::SetReadsHostedPresets(false); }
    } reset;
    const std::string folder = scratch / "Instruments";
    std::filesystem::create_directories(folder);
    InstrumentDB database(folder.c_str());
    const std::string definitions = folder + "/Hollow.vqINST";
    std::ofstream(definitions, std::ios::binary)
        << "name=\"Hollow\"; _file=\"" << broken << "\"; kind=VST3; \r\n";
    ASSERT_EQ(database.LoadListFile(folder.c_str(), definitions.c_str(), 0), 0);
    const Instrument* preset = database.FindInstrument(nullptr, "Hollow");
    ASSERT_NE(preset, nullptr);
    Song song;
    const std::vector<uint8_t> state = {1, 2, 3, 4};
    const instrument_id silent =
        instruments->RestoreInstance(0, broken.c_str(), state.data(), 4, nullptr, song.ContextKey());
    loaded.push_back(silent);
    ASSERT_NE(silent, 0u) << "the track keeps a record to play on";
    EXPECT_EQ(instruments->GetPluginObject(silent), nullptr);
    auto* track = new Track(Track::kTypeMIDI, song.nextTrackId++, nullptr, &song, false);
    track->instrument.CopyFrom(preset);
    track->instrument.pluginInstance = silent;
    song.tracks.AddItem(track);
    const std::string path = scratch / "Hollow.vqCOMP";
    ASSERT_EQ(song.Save(path.c_str()), 0) << song.fileError.String();

    Song read;
    ASSERT_EQ(read.Load(path.c_str()), 0) << read.fileError.String();
    ASSERT_EQ(read.tracks.CountItems(), 1);
    const instrument_id now = read.tracks.ItemAt(0)->instrument.pluginInstance;
    loaded.push_back(now);
    ASSERT_NE(now, 0u);
    float left = 1.0f, right = 1.0f;
    EXPECT_FALSE(instruments->GetLevels(now, left, right)) << "silent";
    EXPECT_EQ(instruments->GetInstanceState(now), state);
    auto tellsOfTracks = [&broken](const std::string& text)
    {
        return text.find(broken) != std::string::npos &&
               text.find("its tracks stay silent") != std::string::npos;
    };
    {
        std::unique_lock<std::mutex> hold(mutex);
        ASSERT_TRUE(changed.wait_for(hold, std::chrono::seconds(20),
                                     [&]
                                     { return std::any_of(alerts.begin(), alerts.end(), tellsOfTracks); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::lock_guard<std::mutex> hold(mutex);
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(), tellsOfTracks), 1) << "once per path";
    EXPECT_EQ(std::count_if(alerts.begin(), alerts.end(),
                            [](const std::string& text)
                            { return text.find("is not in the plug-in list") != std::string::npos; }),
              0);
    InstrumentManager::Get()->RemoveAvailable(broken.c_str());
}

// Damaged instance tables after a body: the file is refused and nothing is loaded or run.
TEST_F(CompositionInstancesTest, ADamagedInstanceTableRefusesTheFileAndLoadsNothing)
{
    Song song;
    velquor = Load(VQ_VST3_BUNDLE, song.ContextKey());
    ASSERT_NE(velquor, 0u);
    PBuffer body;
    ASSERT_EQ(song.FlattenBinary(&body), 0);
    PBuffer table;
    instruments->FlattenContext(song.ContextKey(), &table);
    ReleaseAll();
    const int32_t before = instruments->CountLoaded();
    const std::vector<uint8_t> whole(table.Data(), table.Data() + table.Length());
    auto with = [&](size_t at, uint8_t value)
    {
        std::vector<uint8_t> bytes = whole;
        bytes[at] = value;
        return bytes;
    };
    // Offsets: tag 0, version 4, count 5, key 9, references 17, 'IMin' 21, its version 25, id 26, path 30.
    struct Case
    {
        const char* name;
        std::vector<uint8_t> table;
    };
    const Case cases[] = {
        {"cut inside the instance", std::vector<uint8_t>(whole.begin(), whole.begin() + 40)},
        {"cut before the effects byte", std::vector<uint8_t>(whole.begin(), whole.end() - 1)},
        {"a count of two", with(5, 2)},
        {"a wrong instance tag", with(21, 'X')},
        {"a wrong instance version", with(25, 9)},
        {"a wrong table version", with(4, 0)},
        {"a negative count", with(8, 0x80)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file(body.Data(), body.Data() + body.Length());
        const uint8_t marker[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        file.insert(file.end(), marker, marker + 4);
        file.insert(file.end(), c.table.begin(), c.table.end());
        const std::string path = scratch / "Damaged.vqCOMP";
        PBuffer out;
        out.AddBytes(file.data(), static_cast<int32_t>(file.size()));
        ASSERT_EQ(out.WriteFile(path.c_str()), 0);
        Song loaded;
        EXPECT_EQ(loaded.Load(path.c_str()), -1);
        EXPECT_NE(std::string(loaded.fileError.String()).find("damaged"), std::string::npos)
            << loaded.fileError.String();
        EXPECT_EQ(instruments->CountLoaded(), before);
    }
}
} // namespace
} // namespace hosted_instruments_test
