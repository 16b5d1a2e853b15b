// The update server's reply is outside input: any bytes, counted or ending at a zero, must read as a version
// or as none, never past their end, and a version read must lie within its bounds and compare consistently.
#include "editor/UpdateCheck.h"
#include "editor/VersionInfo.h"
#include "framework/PString.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The counted form reads only what it was given: a copy without a terminating zero shows an overread.
    std::vector<char> counted(data, data + size);
    VersionInfo version;
    if (ParseVersion(counted.data(), counted.size(), &version))
    {
        if (CompareVersions(version, version) != 0) std::abort();
        if (version.beta == 0 && version.betaNumber != 0) std::abort();
    }
    // The whole reply, as the check reads it.
    const std::string reply(reinterpret_cast<const char*>(data), size);
    PString out;
    const int32_t result = ParseLatestVersion(reply.c_str(), &out);
    if (result < -1 || result > 1) std::abort();
    if (result == 1)
    {
        VersionInfo named;
        if (!ParseVersion(out.String(), static_cast<size_t>(out.Length()), &named)) std::abort();
    }
    return 0;
}
