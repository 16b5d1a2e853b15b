// Second instances of live hosted instruments for a render, on the test VST3 and VST2 instruments: what they
// take over, how they play apart from the live ones, why one is refused, and that each goes again.
#include "standalone/hosting/HostedRenderInstances.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include "framework/PApplication.h"
#include "framework/TObjectList.h"
#include "library/InstrumentManager.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hosted_render_instances_test
{

namespace
{
using namespace hosting_test;

// Finds the log of the VST2 test module if it is already resident, and returns null otherwise. The
// handle is closed at once, so the returned log is good only while a loaded instance keeps the
// module in place.
TestVST2Log* VST2Log()
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<TestVST2Log* (*)()>(::dlsym(handle, "VQTestVST2Log"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

// Starts the application for each test and releases whatever was loaded through Load when the test
// ends, even after a failed ASSERT, which only leaves the test body.
class HostedRenderInstancesTest : public ::testing::Test
{
protected:
    HostedRenderInstancesTest() { app.Run(); }
    ~HostedRenderInstancesTest() override
    {
        // The inner loop runs until the count is zero, so an id recorded twice does no harm: its
        // second turn finds nothing left. Quit comes after all the releases.
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        app.Quit();
    }
    instrument_id Load(const char* path)
    {
        const instrument_id id = instruments->LoadInstance(path, 77, 0);
        // A zero id means the load failed. It is not recorded, and the tests assert on it
        // themselves.
        if (id != 0) loaded.push_back(id);
        return id;
    }

    // Members are built in this order and destroyed in reverse: the folder must exist before the
    // variable names it, and the variable must be set before the application is built. Run comes
    // last, in the constructor's body.
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    std::vector<instrument_id> loaded;
};

TEST_F(HostedRenderInstancesTest, EachLiveInstanceGetsASecondOneThatPlaysApartAndGoesWithTheSet)
{
    const instrument_id synth = Load(SynthBundle().c_str());
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(vst2, 0u);
    // Gain and chunk are changed on the live instance before the set is made, so the checks below
    // can tell that the second instance takes over the current settings.
    instruments->SetGain(vst2, 2.0f);
    std::vector<uint8_t> chunk = instruments->GetInstanceState(vst2);
    // Also guards the write to chunk[4] below.
    ASSERT_EQ(chunk.size(), 16u);
    chunk[4] = 42;
    instruments->SetInstanceState(vst2, chunk.data(), static_cast<int32_t>(chunk.size()));
    const int32_t count = instruments->CountLoaded();
    // Emptied after the live loads, so the calls logged from here on come from making the set.
    ClearSynthLog();
    TestVST2Log* vst2Log = VST2Log();
    ASSERT_NE(vst2Log, nullptr);
    // Read after SetInstanceState above, which hands over a chunk of its own; the later rise by
    // one then belongs to the second instance alone.
    const int32_t chunksBefore = vst2Log->setChunks;

    std::string why;
    // The same instance named twice (another low byte) gets one second instance.
    auto set = HostedRenderInstances::Make(*instruments, {synth, vst2, synth | 0x05}, 44100, 1024, &why);
    ASSERT_NE(set, nullptr) << why;
    // Three ids were passed, but synth and synth | 0x05 differ only in the low byte and count as
    // one.
    EXPECT_EQ(set->Count(), 2);
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 2);
    EXPECT_EQ(instruments->CountLoaded(), count) << "none of them is a live instance";

    const test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    EXPECT_DOUBLE_EQ(log->setupSampleRate, 44100.0) << "the render's rate";
    EXPECT_EQ(log->stateCalls[0], 'c') << "the live state read first";
    EXPECT_NE(std::string(log->stateCalls).find('s'), std::string::npos) << "and given to the new one";
    EXPECT_EQ(vst2Log->setChunks, chunksBefore + 1) << "the VST2 chunk handed over";
    EXPECT_FLOAT_EQ(vst2Log->sampleRate, 44100.0f);
    EXPECT_EQ(vst2Log->blockSize, 1024);

    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    // Each block goes in the same order: begin it at its start frame, append its events, then
    // render it.
    set->BeginBlock(0);
    EXPECT_TRUE(set->AppendBlockEvent(synth, 0, 0, 0, 60, 127));
    // Events find their instance with the low byte ignored too, so vst2 | 0x07 reaches the same
    // one as vst2.
    EXPECT_TRUE(set->AppendBlockEvent(vst2 | 0x07, 0, 0, 0, 60, 64));
    EXPECT_FALSE(set->AppendBlockEvent(0x30FFFF00, 0, 0, 0, 60, 127)) << "no such instance";
    set->RenderBlock(0, 256, left.data(), right.data());
    // The synth at velocity 127 gives 0.5. The VST2 one gives 64 / 127 * 0.5, about 0.252, doubled
    // by its gain to about 0.504. The sum is about 1.004.
    EXPECT_FLOAT_EQ(left[10], 0.5f + 2.0f * 64.0f / 127.0f * 0.5f) << "both, the VST2 one at its live gain";
    EXPECT_FLOAT_EQ(right[255], left[10]);
    // Both second instances hold note 60 at this point, so a zero here shows that the events did
    // not go to the live ones as well.
    EXPECT_EQ(instruments->GetPluginObject(synth)->HeldNotes(0, 60), 0) << "the live instance heard nothing";
    EXPECT_EQ(instruments->GetVST2Object(vst2)->HeldNotes(0, 60), 0);

    // The timed list serves an all-notes-off, as a stop sends it.
    EXPECT_TRUE(set->AppendTimedEvent(synth, 256, 0xB0, 0, 123, 0));
    // Cleared so that samples left from the first block cannot pass for the second block's. The
    // event appended above is timed at frame 256, the very start of this block.
    std::fill(left.begin(), left.end(), 0.0f);
    set->BeginBlock(256);
    set->RenderBlock(256, 256, left.data(), right.data());
    // The all-notes-off was addressed to the synth only, so its 0.5 disappears and the VST2 note's
    // share of about 0.504 sounds on.
    EXPECT_FLOAT_EQ(left[10], 2.0f * 64.0f / 127.0f * 0.5f) << "the VST3 note released";

    // Destroying the set is what ends its instances. The count of live ones must be the same as
    // before the set was made.
    set.reset();
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0);
    EXPECT_EQ(instruments->CountLoaded(), count);
    EXPECT_NE(instruments->GetPluginObject(synth), nullptr) << "the live instances stay";
}

TEST_F(HostedRenderInstancesTest, AnInstanceThatCannotBeMadeRefusesTheSetWithWhyAndFreesTheOthers)
{
    const instrument_id synth = Load(SynthBundle().c_str());
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE);
    // A VST2 instrument, which loads whatever the VST3 test plug-ins are told, through a VST3 effect.
    const instrument_id chained = Load(VQ_TEST_VST2);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(vst2, 0u);
    ASSERT_NE(effect, 0u);
    ASSERT_NE(chained, 0u);
    instrument_id battery = 0;
    {
        // The variable object lives for this block only, so the mode applies while battery loads
        // and not to the plug-ins loaded before it.
        const ScopedEnv late("VQ_TEST_VST2_MODE", "battery");
        battery = Load(VQ_TEST_VST2);
    }
    ASSERT_NE(battery, 0u);
    auto* chain = new TObjectList<FXInformation*>();
    // The effect has to be enabled: a disabled one gets no second instance, and its failure to
    // start would then never be met.
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(chained, chain);

    struct Case
    {
        const char* what;
        std::vector<instrument_id> ids;
        // Null leaves the variable untouched for that case.
        const char* mode; // of the VST3 test plug-ins' next instances
        const char* why;
    };
    // Each list puts vst2, which can be made, ahead of the id that fails. A refusal therefore has
    // to clean up after a good instance as well as report the bad one.
    const Case cases[] = {
        {"an id nothing is loaded under", {vst2, 0x30FFFF00}, nullptr, "is not loaded"},
        {"an effect of the chain that fails to start again",
         {vst2, chained},
         "throw",
         "does not load a second time"},
        {"a plug-in that fails to start again", {vst2, synth}, "throw", "does not load a second time"},
        {"a plug-in that refuses the live state", {vst2, synth}, "refusestate", "refused the state"},
        {"a VST2 plug-in that takes its state a second late",
         {vst2, battery},
         nullptr,
         "takes its state only"},
    };
    for (const Case& c : cases)
    {
        // The optional sets the variable only for cases with a mode, and ends with each turn so
        // that no mode carries over into the next case.
        std::optional<ScopedEnv> mode;
        if (c.mode != nullptr) mode.emplace("VQ_TEST_SYNTH_MODE", c.mode);
        std::string why;
        EXPECT_EQ(HostedRenderInstances::Make(*instruments, c.ids, 48000, 4800, &why), nullptr) << c.what;
        // Only a part of the message is matched, so the wording around it may change freely.
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        // There is no set to ask after a refusal, so the static count is used to show that nothing
        // was left behind.
        EXPECT_EQ(HostedRenderInstances::CountAlive(), 0) << c.what << ": the instances made first went";
    }

    // The chain is taken off while the effect it names is still loaded; the fixture releases the
    // instances only afterwards.
    instruments->SetEffectList(chained, nullptr);
}

// An instrument's chain plays on second instances of its effects, named by the live effects' ids; a disabled
// effect gets none, as it does nothing live either.
TEST_F(HostedRenderInstancesTest, AnInstrumentsEffectsGetSecondInstancesOfTheirOwn)
{
    const instrument_id synth = Load(SynthBundle().c_str());
    const instrument_id doubler = Load(VQ_TEST_FX_BUNDLE);
    const instrument_id off = Load(VQ_TEST_FX_BUNDLE);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(doubler, 0u);
    ASSERT_NE(off, 0u);
    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(doubler), true});
    chain->AddItem(new FXInformation{static_cast<int32_t>(off), false});
    instruments->SetEffectList(synth, chain);

    std::string why;
    // Only the instrument's id is passed. Its effects are found through the chain set on the live
    // instance.
    auto set = HostedRenderInstances::Make(*instruments, {synth}, 48000, 4800, &why);
    ASSERT_NE(set, nullptr) << why;
    EXPECT_EQ(set->Count(), 2) << "the instrument and its one enabled effect";
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 2);
    std::vector<float> left(256, 0.0f), right(256, 0.0f);
    set->BeginBlock(0);
    ASSERT_TRUE(set->AppendBlockEvent(synth, 0, 0, 0, 60, 127));
    set->RenderBlock(0, 256, left.data(), right.data());
    // The synth gives 0.5 at velocity 127, as in the first test, and the effect makes it 1.0. With
    // the effect left out, 0.5 would remain.
    EXPECT_FLOAT_EQ(left[10], 1.0f) << "doubled by the effect's second instance";
    // The set does hold a second instance under this id, yet note events for it are turned down.
    EXPECT_FALSE(set->AppendBlockEvent(doubler, 0, 0, 0, 60, 127)) << "an effect plays no notes";
    float* in[2] = {left.data(), right.data()};
    std::vector<float> outLeft(256), outRight(256);
    float* out[2] = {outLeft.data(), outRight.data()};
    // Effects are looked up by the whole id, unlike instruments, whose events are accepted
    // whatever the low byte is.
    EXPECT_FALSE(set->ProcessEffect(static_cast<int32_t>(doubler | 0x01), in, out, 256)) << "the exact id";
    EXPECT_FALSE(set->ProcessEffect(static_cast<int32_t>(off), in, out, 256))
        << "no instance of a disabled one";
    // The set goes first, and the live chain is taken off only once no second instance is left.
    set.reset();
    EXPECT_EQ(HostedRenderInstances::CountAlive(), 0);
    instruments->SetEffectList(synth, nullptr);
}
} // namespace
} // namespace hosted_render_instances_test
