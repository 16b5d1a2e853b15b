#pragma once

#include "platform/vst/PlugConfig.h"

#include <array>
#include <cstdint>

// The plug-in's identity, as hosts see it.
namespace velquor_plugin
{
constexpr const char* kPluginName = "Velquor 6";
constexpr const char* kProductName = "Velquor";
constexpr const char* kVendor = "Sorvanel";
constexpr const char* kVendorUrl = "https://sorvanel.example";
constexpr const char* kVendorEmail = "support@sorvanel.example";
constexpr const char* kVersionText = "6.2.0";
constexpr const char* kSdkVersionText = "VST 3.7.8";
constexpr const char* kCategory = "Audio Module Class";
constexpr const char* kSubCategories = "Instrument|Synth";
constexpr int32_t kVendorVersion = 0x00060200;
constexpr int32_t kFactoryFlags = 0x10;
constexpr int32_t kClassFlags = 2;
constexpr int32_t kCardinality = 0x7FFFFFFF;
// The framework's fixed class-identifier prefix, then 'Sorv' and 'VQ60' as ASCII.
constexpr std::array<uint8_t, 16> kClassId = {0x0D, 0xE7, 0xAE, 0xF2, 0xDE, 0x00, 0x4E, 0x4F,
                                              'S',  'o',  'r',  'v',  'V',  'Q',  '6',  '0'};
constexpr int32_t kDefaultWidth = 1260;
constexpr int32_t kDefaultHeight = 600;
constexpr int32_t kMinWidth = 630;
constexpr int32_t kMaxWidth = 10000;
constexpr int32_t kMinHeight = 300;
constexpr int32_t kMaxHeight = 10000;
} // namespace velquor_plugin

PlugConfig MakeVelquorPlugConfig();

// The default editor size for a "font_size_delta": bigger fonts, a bigger window.
struct EditorSize
{
    int32_t width;
    int32_t height;
};
EditorSize DefaultEditorSizeFor(int32_t fontSizeDelta);
