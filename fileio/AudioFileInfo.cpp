#include "fileio/AudioFileInfo.h"

#include "fileio/AIFFFile.h"
#include "fileio/WAVFile.h"

#include <array>
#include <string_view>

namespace
{

constexpr std::array<std::string_view, 6> kWavExtensions = {".wav", ".WAV", ".wave", ".WAVE", ".bwf", ".BWF"};
constexpr std::array<std::string_view, 4> kAiffExtensions = {".aif", ".AIF", ".aiff", ".AIFF"};

template <size_t N> bool EndsWithOneOf(std::string_view path, const std::array<std::string_view, N>& endings)
{
    for (std::string_view ending : endings)
        if (path.ends_with(ending)) return true;
    return false;
}

} // namespace

bool WavInfoText(const char* path, PString& text)
{
    return DescribeWAVFile(path, text);
}

bool AiffInfoText(const char* path, PString& text)
{
    return DescribeAIFFFile(path, text);
}

bool AudioFileInfoText(const char* path, PString& text)
{
    text = PString();
    if (path == nullptr) return false;
    const std::string_view name(path);
    PString described;
    if (EndsWithOneOf(name, kWavExtensions) && WavInfoText(path, described))
    {
        text = described;
        return true;
    }
    if (EndsWithOneOf(name, kAiffExtensions) && AiffInfoText(path, described))
    {
        text = described;
        return true;
    }
    return false;
}
