#include "playback/InstrumentPresetFile.h"

#include "framework/PFile.h"
#include "playback/InstrumentCategoryGuess.h"

#include <string_view>

namespace
{
std::string_view FileNameOfPath(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view FolderOfPath(std::string_view path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// A quoted value of a record line: the reader ends it at the next double quote and a line at a line
// break, so those cannot stand inside it.
std::string QuotedValue(std::string_view text)
{
    std::string value;
    value.reserve(text.size());
    for (char c : text)
    {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
        value.push_back(c == '"' ? '\'' : c);
    }
    return value;
}

std::string Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

void AppendPresetLine(std::string& text, const std::string& name, const std::string& file, int32_t program,
                      int32_t bank, const InstrumentGuess& guess)
{
    text += "name=\"" + QuotedValue(name) + "\"; _file=\"" + QuotedValue(file) +
            "\"; kind=SF2; _program=" + std::to_string(program) + "; _bank=" + std::to_string(bank) +
            "; category=\"" + QuotedValue(guess.category) + "\"; function=" + std::to_string(guess.function) +
            "; ";
    if (guess.chord != 0)
    {
        // The line without a chord value keeps the blank after its last item; this one has none.
        text.pop_back();
        text += " _chord=" + std::to_string(guess.chord);
    }
    text += "\r\n";
}
} // namespace

namespace preset_file
{
std::string BuildText(const std::string& fontPath, bool sfz, const std::vector<FontPreset>& presets)
{
    const std::string fileName(FileNameOfPath(fontPath));
    std::string text;
    text += sfz ? "#Instruments generated from SFZ \"" : "#Instruments generated from Soundfont \"";
    text += QuotedValue(fileName) + "\" programs:\r\n";
    text += "#format: name=<name>; kind=<MIDI|VSTI|SF2>; program=<prg>; category=<cat>; function=<fn>;\r\n";
    if (sfz)
    {
        const size_t dot = fileName.find_last_of('.');
        AppendPresetLine(text, fileName.substr(0, dot), fontPath, 0, 0, InstrumentGuess{});
        return text;
    }
    for (const FontPreset& preset : presets)
    {
        const std::string name = Trimmed(preset.name);
        if (name.empty())
            AppendPresetLine(text, "Preset #" + std::to_string(preset.program), fontPath, preset.program,
                             preset.bank, InstrumentGuess{});
        else
            AppendPresetLine(text, name, fontPath, preset.program, preset.bank,
                             GuessInstrumentCategory(name));
    }
    return text;
}

std::string PathFor(const std::string& fontPath, const std::string& instrumentFolder)
{
    if (FileNameOfPath(FolderOfPath(fontPath)) == kSoundFontFolderName) return fontPath + kSuffix;
    if (instrumentFolder.empty()) return {};
    return instrumentFolder + "/" + std::string(FileNameOfPath(fontPath)) + kSuffix;
}

bool Exists(const std::string& fontPath, const std::string& instrumentFolder)
{
    if (PFile::FileExists((fontPath + kSuffix).c_str())) return true;
    if (instrumentFolder.empty()) return false;
    const std::string inLibrary = instrumentFolder + "/" + std::string(FileNameOfPath(fontPath)) + kSuffix;
    return PFile::FileExists(inLibrary.c_str());
}

std::string SoundFontFolder(const std::string& instrumentFolder)
{
    if (instrumentFolder.empty()) return {};
    size_t separator = instrumentFolder.find_last_of('\\');
    if (separator == std::string::npos) separator = instrumentFolder.find_last_of('/');
    if (separator == std::string::npos) return kSoundFontFolderName;
    return instrumentFolder.substr(0, separator + 1) + kSoundFontFolderName;
}
} // namespace preset_file
