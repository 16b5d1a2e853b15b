#include "editor/VersionInfo.h"

#include <cctype>

namespace
{

// Reads decimal digits at text; each byte keeps the low eight bits of the number, as the record stores it.
uint8_t ReadVersionNumber(const char*& text)
{
    uint32_t value = 0;
    while (std::isdigit(static_cast<unsigned char>(*text)))
    {
        value = value * 10 + static_cast<uint32_t>(*text - '0');
        if (value > 0xFFFFFF) value = 0xFFFFFF; // keeps a long run of digits from overflowing
        ++text;
    }
    return static_cast<uint8_t>(value);
}

} // namespace

VersionInfo VersionInfo::Parse(const char* text)
{
    VersionInfo version;
    if (text == nullptr) return version;
    const char* at = text;
    version.major = ReadVersionNumber(at);
    uint8_t* const rest[] = {&version.minor, &version.patch, &version.build};
    for (uint8_t* field : rest)
    {
        if (*at != '.') break;
        ++at;
        *field = ReadVersionNumber(at);
    }
    for (; *at != '\0'; ++at)
    {
        if (*at == 'b')
        {
            ++at;
            version.beta = 1;
            version.betaNumber = ReadVersionNumber(at);
            break;
        }
        if (*at == 'B' && (at[1] == 'E' || at[1] == 'e'))
        {
            version.beta = 1;
            while (*at != '\0' && !std::isdigit(static_cast<unsigned char>(*at)))
                ++at;
            version.betaNumber = ReadVersionNumber(at);
            break;
        }
    }
    return version;
}

PString VersionInfo::GetText() const
{
    PString text = patch == 0 ? PString::Format("%u.%u", major, minor)
                              : PString::Format("%u.%u.%u", major, minor, patch);
    if (beta != 0)
        text += PString::Format("b%u", betaNumber);
    else if (build > 1)
        text += PString::Format(" (build %u)", build);
    return text;
}
