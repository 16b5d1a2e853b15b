#include "platform/audio/LoopbackCapture.h"

#include <gtest/gtest.h>

namespace loopback_capture_test
{

TEST(LoopbackCapture, EachDeviceOfTheCardIsHeardOnTheOtherDevicesSameSubstream)
{
    const vq::alsa::LoopbackCard card{"Loopback", 2};
    struct Case
    {
        const char* playback;
        const char* heard; // "" when ALSA cannot hear it back
    };
    const Case cases[] = {
        {"hw:CARD=Loopback,DEV=0", "hw:CARD=Loopback,DEV=1"},
        {"hw:CARD=Loopback,DEV=1", "hw:CARD=Loopback,DEV=0"},
        {"hw:CARD=Loopback,DEV=0,SUBDEV=5", "hw:CARD=Loopback,DEV=1,SUBDEV=5"},
        {"plughw:CARD=Loopback,DEV=1", "plughw:CARD=Loopback,DEV=0"},
        // By number and by position, as users type them.
        {"hw:2,1", "hw:CARD=Loopback,DEV=0"},
        {"hw:Loopback,0,7", "hw:CARD=Loopback,DEV=1,SUBDEV=7"},
        {"hw:CARD=2", "hw:CARD=Loopback,DEV=1"},
        // The card's other names play into its device 0 (or the one named) through ALSA's layers.
        {"sysdefault:CARD=Loopback", "plughw:CARD=Loopback,DEV=1"},
        {"front:CARD=Loopback,DEV=0", "plughw:CARD=Loopback,DEV=1"},
        {"dmix:CARD=Loopback,DEV=1", "plughw:CARD=Loopback,DEV=0"},
        // Other cards, and PCMs that are no card's device.
        {"hw:CARD=PCH,DEV=0", ""},
        {"hw:1,0", ""},
        {"hw:CARD=Loopbacks,DEV=0", ""},
        {"default", ""},
        {"pulse", ""},
        {"null", ""},
        {"", ""},
        // The card has two devices only; a name that is not a number is no device.
        {"hw:CARD=Loopback,DEV=2", ""},
        {"hw:CARD=Loopback,DEV=x", ""},
        {"hw:CARD=Loopback,DEV=-1", ""},
        {"hw:CARD=Loopback,DEV=0,SUBDEV=", ""},
        {"hw:CARD=Loopback,DEV=0,SUBDEV=a", ""},
        {"plug:SLAVE=hw", ""},
        {"hw:CARD=Loopback,DEV=0,SUBDEV=1,9", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vq::alsa::LoopbackCaptureOf(c.playback, card), c.heard) << c.playback;
}

TEST(LoopbackCapture, WithoutTheCardNothingIsHeardBack)
{
    EXPECT_EQ(vq::alsa::LoopbackCaptureOf("hw:CARD=Loopback,DEV=0", {}), "");
    EXPECT_EQ(vq::alsa::LoopbackCaptureOf("hw:0,0", {}), "");
}

} // namespace loopback_capture_test
