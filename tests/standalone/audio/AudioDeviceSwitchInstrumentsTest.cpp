// Every way of opening a device, and the JACK server's own period change, sets the hosted instruments up at
// the device's rate and block size before they play again.
#include "AudioDeviceRig.h"

#include "framework/PApplication.h"
#include "standalone/hosting/HostedInstruments.h"
#include "standalone/hosting/VST3Plugin.h"

#include "tests/standalone/hosting/HostedPluginTestSupport.h"

#include <gtest/gtest.h>

namespace audio_device_switch_instruments_test
{

namespace
{
using namespace hosting_test;

class AudioDeviceSwitchInstruments : public ::testing::Test
{
protected:
    AudioDeviceSwitchInstruments() { app.Run(); }
    ~AudioDeviceSwitchInstruments() override
    {
        if (synth != 0)
            while (instruments->GetReferenceCount(synth) > 0)
                instruments->ReleaseInstance(synth);
        app.Quit();
    }

    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    PApplication app{"", false};
    HostedInstruments* instruments = HostedInstruments::Get();
    instrument_id synth = 0;
};

TEST_F(AudioDeviceSwitchInstruments, EachOpenSetsTheInstrumentsUpAtTheDevicesRateAndBlockSize)
{
    synth = instruments->LoadInstance(SynthBundle().c_str(), 77, 0);
    ASSERT_NE(synth, 0u);
    VST3Plugin* plugin = instruments->GetPluginObject(synth);
    ASSERT_NE(plugin, nullptr);
    test_synth::Log* log = SynthLog();
    ASSERT_NE(log, nullptr);
    DeviceRig rig;

    struct Case
    {
        const char* api;
        const char* device;
        int32_t rate, frames;
    };
    const Case cases[] = {
        {"ALSA Shared", "default", 44100, 256}, {"ALSA Exclusive", "hw:CARD=Test", 48000, 512},
        {"ALSA", "default", 44100, 1200},       {"JACK", "system", 48000, 256},
        {"ALSA Shared", "default", 44100, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.api);
        rig.stream->rate = c.rate;
        rig.stream->bufferFrames = c.frames;
        rig.blocking->openedRate = c.rate;
        rig.blocking->framesPerBuffer = c.frames;
        rig.jack.rate = static_cast<float>(c.rate);
        rig.jack.bufferSize = c.frames;
        ASSERT_EQ(rig.renderer.SetDevice(c.api, c.device, c.rate, 0, 0, true, nullptr), 0);
        EXPECT_EQ(rig.engine->SampleRate(), c.rate);
        EXPECT_EQ(rig.engine->BlockFrames(), c.frames);
        EXPECT_EQ(plugin->SampleRate(), static_cast<float>(c.rate));
        EXPECT_EQ(plugin->BlockSize(), c.frames);
        EXPECT_DOUBLE_EQ(log->setupSampleRate, c.rate);
        EXPECT_TRUE(plugin->IsRunning());
    }

    // The server's period changes under a running JACK device: the reopen the notification brings sets the
    // instrument up for it as well.
    ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 0, 0, 0, true, nullptr), 0);
    rig.jack.bufferSize = 1024;
    const int32_t setups = log->setups;
    rig.engine->ReopenASIO(0, 0);
    EXPECT_EQ(rig.engine->BlockFrames(), 1024);
    EXPECT_EQ(plugin->BlockSize(), 1024);
    EXPECT_EQ(log->setups, setups + 1);
    EXPECT_TRUE(plugin->IsRunning());

    // Closing the device leaves the instruments resting.
    rig.renderer.SetDevice("None", "", 0, 0, 0, false, nullptr);
    EXPECT_FALSE(plugin->IsRunning());
}
} // namespace
} // namespace audio_device_switch_instruments_test
