#include <gtest/gtest.h>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstevents.h"

#include <cstring>

#if !defined(RELEASE) && !defined(DEVELOPMENT)
#error "the VST3 SDK needs RELEASE or DEVELOPMENT defined"
#endif

using namespace Steinberg;

TEST(Vst3SdkDependency, InterfaceIdsHaveTheSdkValues)
{
    const FUID processor = FUID::fromTUID(Vst::IAudioProcessor_iid);
    EXPECT_EQ(processor.getLong1(), 0x42043F99u);
    EXPECT_EQ(processor.getLong2(), 0xB7DA453Cu);
    EXPECT_EQ(processor.getLong3(), 0xA569E79Du);
    EXPECT_EQ(processor.getLong4(), 0x9AAEC33Du);
    EXPECT_NE(FUID::fromTUID(Vst::IComponent_iid), processor);
    EXPECT_TRUE(FUID::fromTUID(IPlugView_iid).isValid());

    // FUnknown::iid is defined in the compiled pluginterfaces sources. On Linux the SDK is not
    // COM-compatible: the text is the four longs in order.
    char8 text[33] = {};
    FUnknown::iid.toString(text);
    EXPECT_STREQ(text, "0000000000000000C000000000000046");
    FUID parsed;
    ASSERT_TRUE(parsed.fromString(text));
    EXPECT_EQ(parsed, FUnknown::iid);
    EXPECT_FALSE(parsed.fromString("123"));
}

TEST(Vst3SdkDependency, ProcessStructuresHaveTheirAbiSizes)
{
    // falignpush.h packs only on Windows and macOS: on Linux the structures keep natural
    // alignment, which is what hosts built with the SDK expect.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000.0};
    EXPECT_EQ(setup.maxSamplesPerBlock, 256);
    EXPECT_EQ(sizeof(Vst::ProcessSetup), 24u);
    Vst::Event event{};
    event.type = Vst::Event::kNoteOnEvent;
    event.noteOn.pitch = 60;
    EXPECT_EQ(event.noteOn.pitch, 60);
}
