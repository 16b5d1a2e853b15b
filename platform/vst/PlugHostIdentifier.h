#pragma once

#include <cstdint>
#include <string_view>

// The hosts the plug-in tells apart, by the name the host gives itself; every other host is 0.
namespace plug_host
{
constexpr int32_t kUnknown = 0;
constexpr int32_t kCubase = 3;
constexpr int32_t kNuendo = 4;
constexpr int32_t kSfVstiSynth = 5;
} // namespace plug_host

// The identifier of a host name, compared without regard to ASCII case; plug_host::kUnknown when the table
// does not hold it.
int32_t LookUpHostIdentifier(std::string_view hostName);
