#include "model/phrase/FileKinds.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace
{

constexpr std::array<std::string_view, 3> kMIDIExtensions = {"mid", "midi", "smf"};
constexpr std::array<std::string_view, 8> kAudioExtensions = {"wav",  "wave", "bwf", "aif",
                                                              "aiff", "flac", "mp3", "ogg"};

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

template <size_t N> bool HasExtension(const char* path, const std::array<std::string_view, N>& extensions)
{
    if (path == nullptr) return false;
    std::string_view extension(path);
    const size_t dot = extension.rfind('.');
    if (dot != std::string_view::npos) extension.remove_prefix(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](std::string_view candidate)
                       {
                           return candidate.size() == extension.size() &&
                                  std::equal(candidate.begin(), candidate.end(), extension.begin(),
                                             [](char a, char b) { return a == LowerAscii(b); });
                       });
}

} // namespace

bool IsAudioFileName(const char* path)
{
    return HasExtension(path, kAudioExtensions);
}
