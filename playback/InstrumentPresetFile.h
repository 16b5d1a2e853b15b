#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The instrument preset file written for every sound font that is added: one instrument of the instrument
// library per preset of the font (".vqINST" text, CR LF line ends), each with the category, function and
// chord value its name suggests.
namespace preset_file
{
inline constexpr const char* kSuffix = ".vqINST";
inline constexpr const char* kSoundFontFolderName = "Soundfonts";

struct FontPreset
{
    std::string name;
    int32_t bank = 0;
    int32_t program = 0;
};

// The whole text for a font at fontPath: an SFZ instrument gets one line named after its file, an SF2 font
// one line per preset in the order given.
std::string BuildText(const std::string& fontPath, bool sfz, const std::vector<FontPreset>& presets);

// Where the text goes: beside a font that lies directly in a folder named "Soundfonts", else in the
// instrument library folder (empty when there is no such folder to write into).
std::string PathFor(const std::string& fontPath, const std::string& instrumentFolder);
// Whether a preset file for the font exists already in either place.
bool Exists(const std::string& fontPath, const std::string& instrumentFolder);

// The sound-font folder: the instrument library folder with its last component replaced by "Soundfonts".
std::string SoundFontFolder(const std::string& instrumentFolder);
} // namespace preset_file
