#pragma once

#include "framework/Object.h"

#include <cstdint>

// The editor's persisted keys that only the standalone has, bound like the editor's own and kept in the
// application's settings message.
class StandaloneEditorKeys : public Object
{
public:
    // Whether the first start has offered the VST3 scan ('V31s'); it is offered once, whatever the answer.
    int8_t vst3_plugin_scanning_offered = 0;
    [[no_unique_address]] Binding fScanOfferedBinding{this, &vst3_plugin_scanning_offered,
                                                      "vst3_plugin_scanning_offered", 0};
};
