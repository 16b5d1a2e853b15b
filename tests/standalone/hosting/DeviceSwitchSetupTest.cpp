// A device switch sets the hosted instruments up for the new device: they rest while the devices change,
// take the new rate and block size, and sound from the first block the new device asks for.
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST2Plugin.h"
#include "standalone/hosting/VST3Plugin.h"

#include "framework/PApplication.h"
#include "playback/RTSongRendererHandler.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"
#include "tests/support/plugins/TestVST2Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <unistd.h>

namespace device_switch_setup_test
{

namespace
{
using namespace hosting_test;

TestVST2Log* SwitchVST2Log()
{
    void* handle = ::dlopen(VQ_TEST_VST2, RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<TestVST2Log* (*)()>(::dlsym(handle, "VQTestVST2Log"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

test_synth::Log* SwitchFxLog()
{
    const std::string library = std::string(VQ_TEST_FX_BUNDLE) + "/Contents/x86_64-linux/VQ Test Fx.so";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<test_synth::LogFunction>(::dlsym(handle, "VQTestSynthLog"));
    ::dlclose(handle);
    return function != nullptr ? function() : nullptr;
}

class DeviceSwitchSetupTest : public ::testing::Test
{
protected:
    DeviceSwitchSetupTest() { app.Run(); }
    ~DeviceSwitchSetupTest() override
    {
        for (instrument_id id : loaded)
            while (instruments->GetReferenceCount(id) > 0)
                instruments->ReleaseInstance(id);
        app.Quit();
    }
    instrument_id Load(const char* path)
    {
        const instrument_id id = instruments->LoadInstance(path, 77, 0);
        if (id != 0) loaded.push_back(id);
        return id;
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    std::vector<instrument_id> loaded;
};

TEST_F(DeviceSwitchSetupTest, InstrumentsTakeTheNewRateAndBlockSizeAndSoundAtOnce)
{
    const instrument_id vst2 = Load(VQ_TEST_VST2);
    const instrument_id synth = Load(SynthBundle().c_str());
    ASSERT_NE(vst2, 0u);
    ASSERT_NE(synth, 0u);
    TestVST2Log* vst2Log = SwitchVST2Log();
    test_synth::Log* synthLog = SynthLog();
    ASSERT_NE(vst2Log, nullptr);
    ASSERT_NE(synthLog, nullptr);
    VST2Plugin* vst2Plugin = instruments->GetVST2Object(vst2);
    VST3Plugin* synthPlugin = instruments->GetPluginObject(synth);
    ASSERT_NE(vst2Plugin, nullptr);
    ASSERT_NE(synthPlugin, nullptr);

    struct Device
    {
        int32_t rate;
        int32_t frames;
    };
    for (const Device device :
         {Device{44100, 256}, Device{48000, 256}, Device{48000, 512}, Device{48000, 512}})
    {
        SCOPED_TRACE(device.rate);
        SCOPED_TRACE(device.frames);
        const int32_t setupsBefore = synthLog->setups;
        const bool changes = synthPlugin->SampleRate() != static_cast<float>(device.rate) ||
                             synthPlugin->BlockSize() != device.frames;
        // The old device closes...
        instruments->SuspendAll();
        EXPECT_FALSE(vst2Plugin->IsActive());
        EXPECT_FALSE(synthPlugin->IsRunning());
        EXPECT_EQ(vst2Log->mains, 0);
        // ...and the new one opened at its rate and block size.
        instruments->ResumeAll(device.rate, device.frames);
        EXPECT_TRUE(vst2Plugin->IsActive());
        EXPECT_TRUE(synthPlugin->IsRunning());
        EXPECT_EQ(vst2Log->mains, 1);
        EXPECT_FLOAT_EQ(vst2Log->sampleRate, static_cast<float>(device.rate));
        EXPECT_EQ(vst2Log->blockSize, device.frames);
        EXPECT_EQ(vst2Plugin->BlockSize(), device.frames);
        EXPECT_DOUBLE_EQ(synthLog->setupSampleRate, device.rate);
        EXPECT_EQ(synthPlugin->BlockSize(), device.frames);
        // Set up again only when the device differs.
        EXPECT_EQ(synthLog->setups, setupsBefore + (changes ? 1 : 0));

        // Both sound from the first block the new device asks for.
        RTSongRendererHandler hub(nullptr, device.rate);
        hub.AttachHostedInstruments(instruments);
        std::vector<float> left(static_cast<size_t>(device.frames)), right(left.size());
        ASSERT_TRUE(instruments->AppendTimedEvent(vst2, 0, 0, 0, 60, 127));
        ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        EXPECT_FLOAT_EQ(left[0], 1.0f) << "both instruments from the block's first frame";
        EXPECT_FLOAT_EQ(left[static_cast<size_t>(device.frames) - 1], 1.0f);
        EXPECT_EQ(synthLog->lastFrames, device.frames);
        ASSERT_TRUE(instruments->AppendTimedEvent(vst2, 0, 0xB0, 0, 123, 0));
        ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0));
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        hub.AttachHostedInstruments(nullptr);
    }
}

// Real modules through the same switches: Debian's Kars (a VST2 synthesiser) and our own VST3 bundle are set
// up at each device's rate and block size, and Kars sounds in the first block the new device asks for: no
// more than the switch itself passes without sound.
TEST_F(DeviceSwitchSetupTest, DebiansKarsAndOurBundleTakeEachDeviceAndKarsSoundsInItsFirstBlock)
{
    constexpr const char* kKars = "/usr/lib/vst/Kars-vst.so";
    if (access(kKars, R_OK) != 0) GTEST_SKIP() << "dpf-plugins-vst is not installed";
    const instrument_id kars = Load(kKars);
    const instrument_id bundle = Load(VQ_VST3_BUNDLE);
    ASSERT_NE(kars, 0u);
    ASSERT_NE(bundle, 0u);
    VST2Plugin* karsPlugin = instruments->GetVST2Object(kars);
    VST3Plugin* bundlePlugin = instruments->GetPluginObject(bundle);
    ASSERT_NE(karsPlugin, nullptr);
    ASSERT_NE(bundlePlugin, nullptr);

    struct Device
    {
        int32_t rate;
        int32_t frames;
    };
    for (const Device device : {Device{44100, 256}, Device{48000, 256}, Device{48000, 512}})
    {
        SCOPED_TRACE(device.rate);
        SCOPED_TRACE(device.frames);
        instruments->SuspendAll();
        EXPECT_FALSE(karsPlugin->IsActive());
        EXPECT_FALSE(bundlePlugin->IsRunning());
        instruments->ResumeAll(device.rate, device.frames);
        EXPECT_TRUE(karsPlugin->IsActive());
        EXPECT_TRUE(bundlePlugin->IsRunning());
        EXPECT_FLOAT_EQ(karsPlugin->SampleRate(), static_cast<float>(device.rate));
        EXPECT_EQ(karsPlugin->BlockSize(), device.frames);
        EXPECT_FLOAT_EQ(bundlePlugin->SampleRate(), static_cast<float>(device.rate));
        EXPECT_EQ(bundlePlugin->BlockSize(), device.frames);

        RTSongRendererHandler hub(nullptr, device.rate);
        hub.AttachHostedInstruments(instruments);
        std::vector<float> left(static_cast<size_t>(device.frames)), right(left.size());
        ASSERT_TRUE(instruments->AppendTimedEvent(kars, 0, 0, 0, 48, 127));
        ASSERT_TRUE(instruments->AppendTimedEvent(bundle, 0, 0, 0, 60, 100));
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        float loudest = 0.0f;
        for (float sample : left)
            loudest = std::max(loudest, std::abs(sample));
        EXPECT_GT(loudest, 0.01f) << "Kars is silent in the first block after the switch";
        ASSERT_TRUE(instruments->AppendTimedEvent(kars, 0, 0xB0, 0, 123, 0));
        ASSERT_TRUE(instruments->AppendTimedEvent(bundle, 0, 0xB0, 0, 123, 0));
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        hub.AttachHostedInstruments(nullptr);
    }
}

// An instrument's effect chain follows the device too, for a VST3 and a VST2 effect: each is set up at the
// new rate and block size, processes the first block at them, and is left alone when the device keeps both.
TEST_F(DeviceSwitchSetupTest, EffectsOfAChainTakeTheNewRateAndBlockSize)
{
    struct EffectCase
    {
        const char* name;
        std::string path;
        const char* vst2Mode; // the test VST2 plug-in's mode, or null
    };
    const EffectCase cases[] = {{"VST3", VQ_TEST_FX_BUNDLE, nullptr}, {"VST2", VQ_TEST_VST2, "effect"}};
    for (const EffectCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::optional<ScopedEnv> mode;
        if (c.vst2Mode != nullptr) mode.emplace("VQ_TEST_VST2_MODE", c.vst2Mode);
        const instrument_id synth = Load(SynthBundle().c_str());
        const instrument_id effect = Load(c.path.c_str());
        mode.reset();
        ASSERT_NE(synth, 0u);
        ASSERT_NE(effect, 0u);
        ASSERT_NE(effect & HostedInstruments::kEffectBit, 0u);
        auto* chain = new TObjectList<FXInformation*>();
        chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
        instruments->SetEffectList(synth, chain);
        VST3Plugin* fx3 = instruments->GetPluginObject(effect);
        VST2Plugin* fx2 = instruments->GetVST2Object(effect);
        ASSERT_TRUE(fx3 != nullptr || fx2 != nullptr);
        test_synth::Log* fx3Log = fx3 != nullptr ? SwitchFxLog() : nullptr;
        TestVST2Log* fx2Log = fx2 != nullptr ? SwitchVST2Log() : nullptr;
        ASSERT_TRUE(fx3Log != nullptr || fx2Log != nullptr);
        const auto rate = [&] { return fx3 != nullptr ? fx3->SampleRate() : fx2->SampleRate(); };
        const auto frames = [&] { return fx3 != nullptr ? fx3->BlockSize() : fx2->BlockSize(); };
        const auto running = [&] { return fx3 != nullptr ? fx3->IsRunning() : fx2->IsActive(); };
        // What the plug-in itself was told.
        const auto toldRate = [&]
        { return fx3Log != nullptr ? fx3Log->setupSampleRate : static_cast<double>(fx2Log->sampleRate); };
        const auto setups = [&] { return fx3Log != nullptr ? fx3Log->setups : 0; };

        struct Device
        {
            int32_t rate;
            int32_t frames;
        };
        for (const Device device :
             {Device{44100, 256}, Device{48000, 256}, Device{48000, 512}, Device{48000, 512}})
        {
            SCOPED_TRACE(device.rate);
            SCOPED_TRACE(device.frames);
            const int32_t setupsBefore = setups();
            const bool changes = rate() != static_cast<float>(device.rate) || frames() != device.frames;
            instruments->SuspendAll();
            instruments->ResumeAll(device.rate, device.frames);
            EXPECT_TRUE(running());
            EXPECT_FLOAT_EQ(rate(), static_cast<float>(device.rate));
            EXPECT_EQ(frames(), device.frames);
            EXPECT_DOUBLE_EQ(toldRate(), device.rate);
            if (fx3Log != nullptr)
            {
                EXPECT_EQ(setups(), setupsBefore + (changes ? 1 : 0));
            }
            else
            {
                EXPECT_EQ(fx2Log->blockSize, device.frames);
                EXPECT_EQ(fx2Log->mains, 1) << "running again after its set-up";
            }

            // The first block after the switch goes through the effect at the device's size.
            RTSongRendererHandler hub(nullptr, device.rate);
            hub.AttachHostedInstruments(instruments);
            std::vector<float> left(static_cast<size_t>(device.frames)), right(left.size());
            const int32_t blocksBefore = fx3Log != nullptr ? fx3Log->blocks : 0;
            ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
            int32_t count = 0;
            hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
            hub.RenderAudio(false, device.frames, left.data(), right.data());
            if (fx3Log != nullptr)
            {
                EXPECT_GT(fx3Log->blocks, blocksBefore);
                EXPECT_EQ(fx3Log->lastFrames, device.frames);
            }
            EXPECT_FLOAT_EQ(left[0], 1.0f) << "the instrument's 0.5, doubled by its effect";
            EXPECT_FLOAT_EQ(right[static_cast<size_t>(device.frames) - 1], 1.0f);
            ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0));
            hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
            hub.RenderAudio(false, device.frames, left.data(), right.data());
            hub.AttachHostedInstruments(nullptr);
        }
        // The instrument takes its chain's effect along.
        instruments->ReleaseInstance(synth);
        EXPECT_EQ(instruments->GetReferenceCount(effect), 0);
    }
}
} // namespace
} // namespace device_switch_setup_test
