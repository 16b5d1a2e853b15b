#include "model/phrase/GrooveSettings.h"

#include "framework/OptionDescriptor.h"
#include "model/phrase/GrooveOffsetDescriptors.h"

GrooveSettings::GrooveSettings()
{
    leftOffsetsSpec().SetWidth(-2.0f);
    rightOffsetsSpec().SetWidth(-2.0f);
}
