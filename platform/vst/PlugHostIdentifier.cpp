#include "platform/vst/PlugHostIdentifier.h"

#include <array>
#include <string>

namespace
{
struct host_row
{
    std::string_view name; // lower case
    int32_t id;
};
constexpr std::array<host_row, 3> kHostTable = {{
    {"cubase", plug_host::kCubase},
    {"nuendo", plug_host::kNuendo},
    {"sfvstisynth", plug_host::kSfVstiSynth},
}};
} // namespace

int32_t LookUpHostIdentifier(std::string_view hostName)
{
    std::string lower(hostName);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Hosts add versions and editions to their names ("Cubase Pro 12"): the table names a prefix.
    for (const host_row& row : kHostTable)
        if (lower.compare(0, row.name.size(), row.name) == 0) return row.id;
    return plug_host::kUnknown;
}
