// A data root whose settings say that an earlier start offered the VST3 scan and showed the welcome notice,
// in this version. The offer is a question over the main window at the first start, the welcome (or the
// update) notice a bubble over it; the tests that drive a first start's window by its pictures and keys start
// past both, and each is tested on its own.
#pragma once

#include "framework/PApplication.h"

#include <filesystem>
#include <string>

namespace scan_offer
{

inline bool MarkAnswered(const std::string& root)
{
    const std::string folder = root + "/VelquorV6";
    std::filesystem::create_directories(folder);
    PApplication writer("", false);
    writer.SetDataFolder(folder.c_str());
    writer.LoadSettings(writer.DefaultSettingsPath().String());
    writer.Settings().SetInt8("vst3_plugin_scanning_offered", 1);
    writer.Settings().SetInt32("firsttimeV2", 0);
    writer.Settings().SetString("lastver", "6.2.0");
    return writer.SaveSettings(true) == 0;
}

} // namespace scan_offer
