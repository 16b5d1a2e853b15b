#include "ui/toolkit/UIBuiltinThemes.h"

#include "ui/toolkit/UIEmbeddedData.h"

#include <cstring>

namespace
{

struct theme_file
{
    const char* name;
    const char* file;
};

constexpr theme_file kThemeFiles[] = {
    {"Dark V5", "Dark V5.vqTHEME"},
    {"Dark", "Dark.vqTHEME"},
    {"Dark V4", "Dark.vqTHEME"},
    {"Dark With Orange", "Dark With Orange.vqTHEME"},
    {"Tavrel.Default", "Tavrel.Default.vqTHEME"},
    {"Lirra.Default", "Lirra.Default.vqTHEME"},
    {"Desert", "Desert.vqTHEME"},
    {"Ondrel Dark", "Ondrel Dark.vqTHEME"},
    {"Windy 10", "Windy 10.vqTHEME"},
    {"OS Y Light", "OS Y Light.vqTHEME"},
};

} // namespace

std::span<const uint8_t> GetBuiltinThemeData(const char* name)
{
    if (name == nullptr) return {};
    for (const theme_file& theme : kThemeFiles)
        if (std::strcmp(theme.name, name) == 0) return GetEmbeddedThemeFile(theme.file);
    return {};
}
