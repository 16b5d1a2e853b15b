#include "model/phrase/GrooveOffsetDescriptors.h"

#include "framework/OptionDescriptor.h"

#include <cstdio>

namespace
{
constexpr uint8_t kBitToggleKind = 70;

PString Owned(const char* text)
{
    PString owned;
    owned.SetTo(text);
    return owned;
}

OptionDescriptor MakeOffsetsDescriptor(const char* label, const char* help)
{
    OptionDescriptor descriptor;
    descriptor.kind = kBitToggleKind;
    descriptor.label = Owned(label);
    descriptor.width = -2.0f;
    descriptor.helpText = Owned(help);
    // Choice k is 2^k: k + 1 thirty-second notes, the last one reading "16/32".
    for (int k = 0; k < 16; ++k)
    {
        char text[8];
        if (k < 15)
            std::snprintf(text, sizeof text, "%d", k + 1);
        else
            std::snprintf(text, sizeof text, "16/32");
        descriptor.choices.push_back(OptionChoice{Owned(text), int32_t{1} << k});
    }
    return descriptor;
}
} // namespace

SharedOptionDescriptor& leftOffsetsSpec()
{
    static SharedOptionDescriptor descriptor(MakeOffsetsDescriptor("Left:", "Possible left offsets"));
    return descriptor;
}

SharedOptionDescriptor& rightOffsetsSpec()
{
    static SharedOptionDescriptor descriptor(MakeOffsetsDescriptor("Right:", "Possible right offsets"));
    return descriptor;
}
