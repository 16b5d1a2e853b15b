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
#include <vector>

#include <dlfcn.h>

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

// An instrument's effect chain follows the device too: the effect is set up at the new rate and block size,
// processes the first block at them, and is left alone when the device keeps both.
TEST_F(DeviceSwitchSetupTest, EffectsOfAChainTakeTheNewRateAndBlockSize)
{
    const instrument_id synth = Load(SynthBundle().c_str());
    const instrument_id effect = Load(VQ_TEST_FX_BUNDLE);
    ASSERT_NE(synth, 0u);
    ASSERT_NE(effect, 0u);
    ASSERT_NE(effect & HostedInstruments::kEffectBit, 0u);
    auto* chain = new TObjectList<FXInformation*>();
    chain->AddItem(new FXInformation{static_cast<int32_t>(effect), true});
    instruments->SetEffectList(synth, chain);
    test_synth::Log* fxLog = SwitchFxLog();
    ASSERT_NE(fxLog, nullptr);
    VST3Plugin* fx = instruments->GetPluginObject(effect);
    ASSERT_NE(fx, nullptr);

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
        const int32_t setupsBefore = fxLog->setups;
        const bool changes =
            fx->SampleRate() != static_cast<float>(device.rate) || fx->BlockSize() != device.frames;
        instruments->SuspendAll();
        instruments->ResumeAll(device.rate, device.frames);
        EXPECT_TRUE(fx->IsRunning());
        EXPECT_FLOAT_EQ(fx->SampleRate(), static_cast<float>(device.rate));
        EXPECT_EQ(fx->BlockSize(), device.frames);
        EXPECT_DOUBLE_EQ(fxLog->setupSampleRate, device.rate);
        EXPECT_EQ(fxLog->setups, setupsBefore + (changes ? 1 : 0));

        // The first block after the switch goes through the effect at the device's size and rate.
        RTSongRendererHandler hub(nullptr, device.rate);
        hub.AttachHostedInstruments(instruments);
        std::vector<float> left(static_cast<size_t>(device.frames)), right(left.size());
        const int32_t blocksBefore = fxLog->blocks;
        ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0, 0, 60, 127));
        int32_t count = 0;
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        EXPECT_GT(fxLog->blocks, blocksBefore);
        EXPECT_EQ(fxLog->lastFrames, device.frames);
        EXPECT_FLOAT_EQ(left[0], 1.0f) << "the instrument's 0.5, doubled by its effect";
        EXPECT_FLOAT_EQ(right[static_cast<size_t>(device.frames) - 1], 1.0f);
        ASSERT_TRUE(instruments->AppendTimedEvent(synth, 0, 0xB0, 0, 123, 0));
        hub.RenderMIDI(false, 0, 0, device.frames, &count, nullptr, 0);
        hub.RenderAudio(false, device.frames, left.data(), right.data());
        hub.AttachHostedInstruments(nullptr);
    }
}
} // namespace
} // namespace device_switch_setup_test
