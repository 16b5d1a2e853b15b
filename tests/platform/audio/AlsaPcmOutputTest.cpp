#include "platform/audio/AlsaPcmOutput.h"
#include "tests/support/AlsaTestConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

using vq::alsa::AlsaPcmDevices;
using vq::alsa::PcmAccess;

namespace
{
std::vector<std::string> ListedNames(AlsaPcmDevices& devices)
{
    std::vector<std::string> names;
    for (const vq::alsa::PcmDeviceName& device : devices.List())
        names.push_back(device.name);
    return names;
}
} // namespace

// The user is offered "default" first and never a PCM that only discards or records.
TEST(AlsaPcmDevices, ListsDefaultFirstAndNoSinks)
{
    AlsaTestConfig alsa;
    AlsaPcmDevices devices;
    const std::vector<std::string> names = ListedNames(devices);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "default");
    EXPECT_EQ(std::count(names.begin(), names.end(), "default"), 1);
    for (const char* sink : {"null", "vqrecord", "vqplain"})
        EXPECT_EQ(std::find(names.begin(), names.end(), sink), names.end()) << sink;
    EXPECT_TRUE(AlsaPcmDevices::IsSinkOnly("vqrecord"));
    EXPECT_TRUE(AlsaPcmDevices::IsSinkOnly("null"));
    EXPECT_FALSE(AlsaPcmDevices::IsSinkOnly("default"));
}

TEST(AlsaPcmOutput, RecordsWhatIsWrittenAndReportsErrors)
{
    AlsaTestConfig alsa;
    AlsaPcmDevices devices;
    int32_t error = 0;
    EXPECT_EQ(devices.Open("nosuchpcm", PcmAccess::Converted, &error), nullptr);
    EXPECT_LT(error, 0);

    std::vector<int16_t> written;
    {
        auto pcm = devices.Open("vqrecord", PcmAccess::Direct, &error);
        ASSERT_NE(pcm, nullptr) << error;
        EXPECT_TRUE(pcm->SupportsFormat(44100, 2, 16));
        EXPECT_FALSE(pcm->SupportsFormat(44100, 2, 20));
        EXPECT_GT(pcm->Limits().preferredRate, 0);
        vq::alsa::PcmRequest request;
        request.rate = 44100;
        request.periodFrames = 256;
        request.bufferFrames = 1024;
        request.exactPeriod = true;
        vq::alsa::PcmGranted granted;
        ASSERT_EQ(pcm->Configure(request, &granted), 0);
        EXPECT_EQ(granted.rate, 44100);
        EXPECT_EQ(granted.periodFrames, 256);
        EXPECT_GE(granted.bufferFrames, 1024);

        // An interrupt ends a wait at once, as the closing thread needs.
        pcm->Interrupt();
        EXPECT_EQ(pcm->Wait(5000), vq::alsa::pcm_wait::kWoken);
        for (int block = 0; block < 8; ++block)
        {
            ASSERT_NE(pcm->Wait(1000), vq::alsa::pcm_wait::kTimeout);
            std::vector<int16_t> samples(2 * 256);
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<int16_t>((block * 512 + static_cast<int>(i)) * (i % 2 ? -1 : 1));
            ASSERT_EQ(pcm->Write(samples.data(), 256), 256);
            written.insert(written.end(), samples.begin(), samples.end());
        }
        EXPECT_EQ(pcm->Pause(true), 0);
        EXPECT_EQ(pcm->Pause(false), 0);
    }
    EXPECT_EQ(alsa.Recorded(), written);
}
