#pragma once

#include <cstdint>

// What fixes a plug-in's identity and shape; the shell reads it once, at construction.
struct PlugConfig
{
    int32_t parameters = 0;
    int32_t presets = 1;
    // "<inputs>-<outputs>" audio channels: "0-2" is no input and one stereo output.
    const char* channelIO = "0-2";
    const char* pluginName = "";
    const char* productName = "";
    const char* manufacturerName = "";
    int32_t vendorVersion = 0; // 0xMMMMmmbb
    uint32_t uniqueId = 0;     // four-character code
    uint32_t manufacturerId = 0;
    int32_t latency = 0;
    bool midiIn = false;
    bool midiOut = false;
    bool mpe = false;
    bool hasEditor = false;
    int32_t plugType = 0; // 0 effect, 1 instrument, 2 MIDI effect
    bool hostResize = false;
    int32_t defaultWidth = 0;
    int32_t defaultHeight = 0;
    int32_t minWidth = 0;
    int32_t maxWidth = 0;
    int32_t minHeight = 0;
    int32_t maxHeight = 0;
    const char* bundleId = "";
};

// The audio channel counts of a channel I/O text; {0, 0} when it does not read.
struct PlugChannelIO
{
    int32_t inputs = 0;
    int32_t outputs = 0;
};
PlugChannelIO ParseChannelIO(const char* text);
