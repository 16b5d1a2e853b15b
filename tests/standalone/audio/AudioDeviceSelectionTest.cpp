#include "AudioDeviceRig.h"

#include "framework/PString.h"
#include "platform/os/PlatformAlert.h"
#include "playback/AudioRenderer.h"
#include "standalone/audio/AudioDeviceEngine.h"
#include "standalone/audio/HostAPITable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
using Alerts = std::vector<vq::os::ScopedAlertCapture::Alert>;
} // namespace

TEST(AudioDeviceSelection, ListsHostAPIsByTheOneTable)
{
    DeviceRig withJack(true);
    EXPECT_EQ(withJack.renderer.GetHostAPICount(), 4);
    const char* names[] = {"JACK", "ALSA", "ALSA Shared", "ALSA Exclusive"};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_STREQ(withJack.renderer.GetHostAPIName(i), names[i]);
    EXPECT_EQ(withJack.renderer.GetHostAPIName(4), nullptr);
    EXPECT_EQ(withJack.renderer.GetHostAPIName(-1), nullptr);
    EXPECT_EQ(withJack.renderer.GetDeviceCount(0), 2);
    EXPECT_STREQ(withJack.renderer.GetDeviceName(0, 1), "studio");
    EXPECT_STREQ(withJack.renderer.GetDeviceName(1, 1), "front:CARD=Test");
    EXPECT_STREQ(withJack.renderer.GetDeviceName(3, 1), "hw:CARD=Test");
    EXPECT_TRUE(withJack.renderer.IsDeviceAvailable(3, 99));
    EXPECT_FALSE(withJack.renderer.IsDeviceAvailable(4, 0));

    DeviceRig without(false);
    EXPECT_EQ(without.renderer.GetHostAPICount(), 3);
    EXPECT_STREQ(without.renderer.GetHostAPIName(0), "ALSA");
    EXPECT_EQ(without.renderer.GetHostAPIName(3), nullptr);
    EXPECT_EQ(without.renderer.GetDeviceCount(3), 0);
    EXPECT_EQ(without.renderer.GetDeviceName(3, 0), nullptr);
    EXPECT_FALSE(without.renderer.IsDeviceAvailable(3, 0));

    EXPECT_EQ(host_api::CodeOf(host_api::NameOf(host_api::kDefaultCode)), device_code::kAlsa);
    EXPECT_STREQ(host_api::kDefaultDevice, "default");
}

TEST(AudioDeviceSelection, RefusedRequestsChangeNothing)
{
    DeviceRig rig;
    ASSERT_EQ(rig.renderer.SetDevice("ALSA", "default", 44100, 20, 0, true, nullptr), 0);
    const auto before = rig.Current();
    const int32_t rate = rig.engine->SampleRate();
    const int32_t frames = rig.engine->BlockFrames();
    rig.waits.clear();

    struct Case
    {
        const char* api;
        const char* device;
        const char* alert; // null: none
    };
    const Case cases[] = {
        {nullptr, "default", "SetDevice: host api is NULL"},
        {"ALSA", nullptr, "SetDevice: device name is NULL"},
        {"Windows MME", "default", nullptr}, // the Linux build knows its host APIs by their own names
        {"alsa", "default", nullptr},
        {"JACK", "no such driver", nullptr},
        {"Default API", "Default Device", nullptr},
    };
    for (const Case& c : cases)
    {
        vq::os::ScopedAlertCapture capture;
        PString result("untouched");
        EXPECT_EQ(rig.renderer.SetDevice(c.api, c.device, 96000, 10, 0, true, &result), -1)
            << (c.api ? c.api : "null");
        const Alerts alerts = capture.Alerts();
        if (c.alert != nullptr)
        {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0].caption, "Audio Error");
            EXPECT_EQ(alerts[0].text, c.alert);
            EXPECT_EQ(alerts[0].kind, vq::os::AlertKind::Warning);
        }
        else
            EXPECT_TRUE(alerts.empty());
        EXPECT_STREQ(result.String(), "untouched");
        EXPECT_EQ(rig.Current(), before);
        EXPECT_EQ(rig.renderer.DeviceId(), device_code::kAlsa);
        EXPECT_EQ(rig.engine->SampleRate(), rate);
        EXPECT_EQ(rig.engine->BlockFrames(), frames);
        EXPECT_TRUE(rig.engine->IsRunning());
    }
    EXPECT_EQ(rig.blocking->closes, 0);
    EXPECT_TRUE(rig.waits.empty());

    // Without drivers the callback host API is not there to choose.
    DeviceRig withoutJack(false);
    EXPECT_EQ(withoutJack.renderer.SetDevice("JACK", "", 0, 0, 0, true, nullptr), -1);
    EXPECT_EQ(withoutJack.renderer.DeviceId(), device_code::kDefault);
}

TEST(AudioDeviceSelection, NoneAndAudioDisabledCloseTheDeviceAndTurnAudioOff)
{
    for (const char* off : {"None", "Audio Disabled"})
    {
        DeviceRig rig;
        EXPECT_EQ(rig.Current(), (std::pair<std::string, std::string>{"Default API", "Default Device"}));
        ASSERT_EQ(rig.renderer.SetDevice("ALSA", "front:CARD=Test", 44100, 20, 0, true, nullptr), 0);
        rig.blocking->framesPerBuffer = 999;
        rig.waits.clear();
        EXPECT_EQ(rig.renderer.SetDevice(off, "", 96000, 10, 0, true, nullptr), 0) << off;
        EXPECT_EQ(rig.renderer.DeviceId(), device_code::kDisabled);
        EXPECT_FALSE(rig.engine->IsRunning());
        EXPECT_EQ(rig.blocking->resets, 1);
        EXPECT_EQ(rig.blocking->closes, 1);
        EXPECT_EQ(rig.waits, std::vector<int32_t>{200}); // before the close
        EXPECT_EQ(rig.engine->SampleRate(), 48000);
        EXPECT_EQ(rig.renderer.SampleRate(), 48000);
        EXPECT_EQ(rig.engine->BlockFrames(), 480);
        EXPECT_EQ(rig.Current(), (std::pair<std::string, std::string>{"Audio Disabled", "Audio Disabled"}));
        EXPECT_EQ(rig.renderer.Start(), -1);
    }
}

TEST(AudioDeviceSelection, JackOpensTheNamedOrFirstDriver)
{
    DeviceRig rig;
    PString result;
    EXPECT_EQ(rig.renderer.SetDevice("JACK", "", 0, 0, 1, false, &result), 0);
    EXPECT_STREQ(result.String(), "system");
    EXPECT_EQ(rig.renderer.DeviceId(), device_code::kJack);
    EXPECT_TRUE(rig.jack.open);
    EXPECT_FALSE(rig.jack.running); // started later by Start
    EXPECT_TRUE(rig.engine->IsASIOStopping());
    EXPECT_EQ(rig.jack.outputMask, 3 << 2); // the second stereo pair
    EXPECT_EQ(rig.engine->BlockFrames(), 256);
    EXPECT_EQ(rig.Current(), (std::pair<std::string, std::string>{"JACK", "system"}));
    EXPECT_FALSE(rig.renderer.IsNotASIODevice());
    ASSERT_EQ(rig.renderer.Start(), 0);
    EXPECT_TRUE(rig.jack.running);
    EXPECT_FALSE(rig.engine->IsASIOStopping());

    // A second driver by name: the first is stopped and closed first, and the new one starts at once.
    rig.waits.clear();
    EXPECT_EQ(rig.renderer.SetDevice("JACK", "studio", 0, 0, 0, true, nullptr), 0);
    EXPECT_EQ(rig.Current(), (std::pair<std::string, std::string>{"JACK", "studio"}));
    EXPECT_TRUE(rig.jack.running);
    EXPECT_EQ(rig.waits, (std::vector<int32_t>{200, 200}));

    rig.renderer.Stop();
    EXPECT_FALSE(rig.jack.running);
    EXPECT_FALSE(rig.jack.open);
    EXPECT_TRUE(rig.engine->IsASIOStopping());
    EXPECT_FALSE(rig.engine->IsStarted());
    EXPECT_EQ(rig.renderer.DeviceId(), device_code::kJack);
}

TEST(AudioDeviceSelection, JackRatesAndBufferSizesOutsideTheirRangesFallBack)
{
    struct Case
    {
        float rateAfterOpen;
        int32_t sizeAfterOpen;
        int32_t rate;
        int32_t frames;
    };
    const Case cases[] = {
        {44100.0f, 256, 44100, 256},
        {0.0f, 256, 48000, 256},       // "0" from the fake means: keep what was set before the open
        {-1.0f, 12000, 48000, 12000},  // a rate that is not above 0 is set to 48000
        {192001.0f, 24, 48000, 24},    // above 192000 too
        {96000.0f, 12001, 96000, 480}, // a size above 12000 is asked for 480
        {48000.0f, 23, 48000, 480},
    };
    for (const Case& c : cases)
    {
        DeviceRig rig;
        rig.jack.rateAfterOpen = c.rateAfterOpen;
        rig.jack.bufferSizeAfterOpen = c.sizeAfterOpen;
        ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 0, 0, 0, false, nullptr), 0);
        EXPECT_EQ(rig.engine->SampleRate(), c.rate) << c.rateAfterOpen;
        EXPECT_EQ(rig.renderer.SampleRate(), c.rate);
        EXPECT_EQ(rig.engine->BlockFrames(), c.frames) << c.sizeAfterOpen;
        EXPECT_EQ(rig.engine->ASIOBufferFrames(), c.frames);
    }
}

TEST(AudioDeviceSelection, AFailedJackOpenLeavesTheDeviceClosed)
{
    DeviceRig rig;
    rig.jack.openResult = -1;
    EXPECT_EQ(rig.renderer.SetDevice("JACK", "studio", 48000, 0, 0, true, nullptr), -1);
    EXPECT_EQ(rig.renderer.DeviceId(), device_code::kJack);
    EXPECT_FALSE(rig.engine->IsRunning());
    EXPECT_EQ(rig.renderer.Start(), -1);
    // Nothing runs: the control panel is not asked for.
    rig.jack.operations.clear();
    EXPECT_EQ(rig.renderer.OpenASIOControlPanel(), 0);
    EXPECT_TRUE(rig.jack.operations.empty());
}

TEST(AudioDeviceSelection, ReopenFitsTheBufferToTheDriversLimits)
{
    struct Case
    {
        int32_t milliseconds;
        int32_t granularity, minimum, maximum;
        int32_t frames;
    };
    const Case cases[] = {
        {10, 0, 0, 0, 480},      // 48000 × 10 / 1000
        {10, 64, 0, 0, 448},     // down to the granularity
        {1, 0, 128, 0, 128},     // up to the minimum
        {100, 0, 0, 2048, 2048}, // down to the maximum
        {300, 0, 0, 0, 480},     // 14400 is outside 24..12000
    };
    for (const Case& c : cases)
    {
        DeviceRig rig;
        ASSERT_EQ(rig.renderer.SetDevice("JACK", "system", 48000, 0, 2, true, nullptr), 0);
        rig.jack.granularity = c.granularity;
        rig.jack.minimum = c.minimum;
        rig.jack.maximum = c.maximum;
        rig.renderer.ReopenASIO(0, c.milliseconds);
        EXPECT_EQ(rig.jack.sizeRequests.back(), c.frames) << c.milliseconds;
        EXPECT_EQ(rig.engine->BlockFrames(), c.frames);
        EXPECT_EQ(rig.jack.outputMask, 3 << 4); // the pair SetDevice was given
        EXPECT_TRUE(rig.jack.running);
    }
    // Not a JACK device: nothing happens.
    DeviceRig alsa;
    ASSERT_EQ(alsa.renderer.SetDevice("ALSA", "default", 48000, 0, 0, true, nullptr), 0);
    alsa.jack.operations.clear();
    alsa.renderer.ReopenASIO(44100, 10);
    EXPECT_TRUE(alsa.jack.operations.empty());
}

TEST(AudioDeviceSelection, BlockingWritesTakeTheDevicesRateAndBuffer)
{
    struct Case
    {
        int32_t openedRate;
        int32_t framesPerBuffer;
        int32_t rate;
        int32_t frames;
    };
    const Case cases[] = {
        {44100, 441, 44100, 441},    {0, 1200, 48000, 1200},  {384001, 1200, 48000, 1200},
        {48000, 30000, 48000, 1200}, {48000, 0, 48000, 1200},
    };
    for (const Case& c : cases)
    {
        DeviceRig rig;
        rig.blocking->openedRate = c.openedRate;
        rig.blocking->framesPerBuffer = c.framesPerBuffer;
        PString result;
        ASSERT_EQ(rig.renderer.SetDevice("ALSA", "default", 0, 25, 0, false, &result), 0);
        EXPECT_STREQ(result.String(), "default");
        EXPECT_EQ(rig.engine->SampleRate(), c.rate);
        EXPECT_EQ(rig.engine->BlockFrames(), c.frames);
        EXPECT_EQ(rig.blocking->fill, &StreamFillCallback);
        EXPECT_EQ(rig.Current(), (std::pair<std::string, std::string>{"ALSA", "default"}));
        EXPECT_TRUE(rig.renderer.IsNotASIODevice());
    }
}

TEST(AudioDeviceSelection, AFailedBlockingOpenSaysSoAndKeepsTheRequestedRate)
{
    DeviceRig rig;
    rig.blocking->openResult = -1;
    vq::os::ScopedAlertCapture capture;
    PString result("x");
    EXPECT_EQ(rig.renderer.SetDevice("ALSA", "front:CARD=Gone", 44100, 20, 0, true, &result), -1);
    const Alerts alerts = capture.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].caption, "ALSA Error");
    EXPECT_EQ(alerts[0].text, "Failed to initialize audio device 'front:CARD=Gone'");
    EXPECT_STREQ(result.String(), ""); // the back-end holds no device
    EXPECT_FALSE(rig.engine->IsRunning());
    EXPECT_EQ(rig.engine->SampleRate(), 44100);
    EXPECT_EQ(rig.engine->BlockFrames(), 0);
    EXPECT_TRUE(rig.waits.empty());
}

TEST(AudioDeviceSelection, StreamErrorsAreShownAndTheDeviceStillCounts)
{
    struct Case
    {
        const char* api;
        int32_t error;
        const char* text; // null: no alert
        int32_t code;
    };
    const Case cases[] = {
        {"ALSA Shared", 0, nullptr, device_code::kAlsaShared},
        {"ALSA Exclusive", -10,
         "Exclusive mode not allowed. The system refuses direct access to this device: your user needs the "
         "right to open it (on most systems, membership of the \"audio\" group), or use \"ALSA Shared\".\n",
         device_code::kAlsaExclusive},
        {"ALSA Exclusive", -11, "Exclusive mode not allowed. Device is already in use.\n",
         device_code::kAlsaExclusive},
        {"ALSA Exclusive", -12, "Audio buffer size is not aligned.\n", device_code::kAlsaExclusive},
        {"ALSA Shared", -13, "ALSA buffer error.\n", device_code::kAlsaShared},
        {"ALSA Shared", -14, "ALSA buffer too large error.\n", device_code::kAlsaShared},
        {"ALSA Shared", -15, "ALSA buffer size error.\n", device_code::kAlsaShared},
        {"ALSA Exclusive", -1, "ALSA device initialization failed.\n", device_code::kAlsaExclusive},
        {"ALSA Shared", -99, nullptr, device_code::kAlsaShared},
    };
    for (const Case& c : cases)
    {
        DeviceRig rig;
        rig.stream->errorCode = c.error;
        vq::os::ScopedAlertCapture capture;
        PString result("kept");
        EXPECT_EQ(rig.renderer.SetDevice(c.api, "hw:CARD=Test", 0, 10, 0, true, &result), 0) << c.error;
        EXPECT_EQ(rig.renderer.DeviceId(), c.code);
        EXPECT_TRUE(rig.engine->IsRunning());
        EXPECT_EQ(rig.stream->lastShared, c.code == device_code::kAlsaShared);
        // Only the shared mode reports the name it was given.
        EXPECT_STREQ(result.String(), c.code == device_code::kAlsaShared ? "hw:CARD=Test" : "kept");
        EXPECT_EQ(rig.engine->SampleRate(), 44100);
        EXPECT_EQ(rig.engine->BlockFrames(), 441);
        const Alerts alerts = capture.Alerts();
        if (c.text == nullptr)
            EXPECT_TRUE(alerts.empty());
        else
        {
            ASSERT_EQ(alerts.size(), 1u);
            // Named after the mode the user chose, never after another system's audio layer.
            EXPECT_EQ(alerts[0].caption,
                      c.code == device_code::kAlsaShared ? "ALSA Shared Error" : "ALSA Exclusive Error");
            EXPECT_EQ(alerts[0].text, c.text);
        }
        rig.renderer.Stop();
        EXPECT_EQ(rig.stream->stops, 1);
    }
}

TEST(AudioDeviceSelection, AStreamDeviceNotFoundFails)
{
    DeviceRig rig;
    vq::os::ScopedAlertCapture capture;
    EXPECT_EQ(rig.renderer.SetDevice("ALSA Exclusive", "hw:CARD=Gone", 0, 10, 0, true, nullptr), -1);
    ASSERT_EQ(capture.Alerts().size(), 1u);
    EXPECT_EQ(capture.Alerts()[0].text, "ALSA device initialization failed.\n");
    EXPECT_EQ(rig.renderer.DeviceId(), device_code::kAlsaExclusive);
    EXPECT_FALSE(rig.engine->IsRunning());
    EXPECT_EQ(rig.engine->BlockFrames(), 0);
    EXPECT_EQ(rig.engine->SampleRate(), 48000);
}

TEST(AudioDeviceSelection, MasterGainStaysWithinItsRange)
{
    AudioRenderer renderer;
    const std::pair<float, float> cases[] = {
        {5.0f, 2.0f},     {2.0f, 2.0f},   {0.5f, 0.5f},     {0.0f, 0.0001f},
        {-1.0f, 0.0001f}, {NAN, 0.0001f}, {INFINITY, 2.0f},
    };
    for (const auto& [gain, stored] : cases)
    {
        renderer.SetMasterGain(gain);
        EXPECT_EQ(renderer.MasterGain(), stored) << gain;
    }
}

TEST(AudioDeviceSelection, WithoutADeviceSideThereIsNothingToChoose)
{
    AudioRenderer renderer;
    EXPECT_EQ(renderer.GetHostAPICount(), 0);
    EXPECT_EQ(renderer.GetHostAPIName(0), nullptr);
    EXPECT_EQ(renderer.SetDevice("ALSA", "default", 0, 0, 0, true, nullptr), -1);
    EXPECT_EQ(renderer.Start(), -1);
    EXPECT_EQ(renderer.DeviceId(), device_code::kDefault);
    PString api;
    PString device;
    renderer.GetCurrentDevice(&api, &device);
    EXPECT_STREQ(api.String(), "Default API");
    EXPECT_STREQ(device.String(), "Default Device");
}
