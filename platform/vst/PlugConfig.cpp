#include "platform/vst/PlugConfig.h"

#include <charconv>
#include <cstring>

PlugChannelIO ParseChannelIO(const char* text)
{
    if (text == nullptr) return {};
    const char* end = text + std::strlen(text);
    PlugChannelIO io;
    auto [afterInputs, inputsError] = std::from_chars(text, end, io.inputs);
    if (inputsError != std::errc() || afterInputs == end || *afterInputs != '-') return {};
    auto [afterOutputs, outputsError] = std::from_chars(afterInputs + 1, end, io.outputs);
    if (outputsError != std::errc() || afterOutputs != end || io.inputs < 0 || io.outputs < 0) return {};
    return io;
}
