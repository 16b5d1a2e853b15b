#include "plugin/VelquorPluginConfig.h"

#include "framework/FourCC.h"

PlugConfig MakeVelquorPlugConfig()
{
    using namespace velquor_plugin;
    PlugConfig config;
    config.parameters = 0;
    config.presets = 1;
    config.channelIO = "0-2";
    config.pluginName = kPluginName;
    config.productName = kProductName;
    config.manufacturerName = kVendor;
    config.vendorVersion = kVendorVersion;
    config.uniqueId = FourCC("VQ60");
    config.manufacturerId = FourCC("Sorv");
    config.latency = 0;
    config.midiIn = true;
    config.midiOut = true;
    config.mpe = true;
    config.hasEditor = true;
    config.plugType = 1;
    config.hostResize = true;
    config.defaultWidth = kDefaultWidth;
    config.defaultHeight = kDefaultHeight;
    config.minWidth = kMinWidth;
    config.maxWidth = kMaxWidth;
    config.minHeight = kMinHeight;
    config.maxHeight = kMaxHeight;
    config.bundleId = "";
    return config;
}

EditorSize DefaultEditorSizeFor(int32_t fontSizeDelta)
{
    if (fontSizeDelta > 6) return {1890, 900};
    if (fontSizeDelta > 2) return {1512, 720};
    return {velquor_plugin::kDefaultWidth, velquor_plugin::kDefaultHeight};
}
