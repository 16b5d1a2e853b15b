#include "editor/PreviewFontGuess.h"

#include "framework/PFile.h"
#include "playback/SF2Roster.h"

#include <algorithm>
#include <strings.h>

namespace
{

std::string FontFileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::string> GuessPreviewFonts(const SF2Roster& roster, const std::vector<std::string>& slotFonts,
                                           const std::string& soundFontFolder)
{
    const std::vector<std::string> listed = roster.Paths();
    std::vector<std::string> fonts;
    bool standIn = false;
    for (const std::string& name : slotFonts)
    {
        // An SFZ instrument, a plug-in or a MIDI device is left to the preview step.
        if (name.size() < 4 || strcasecmp(name.c_str() + name.size() - 4, ".sf2") != 0) continue;
        std::string found;
        for (const std::string& path : listed)
            if (FontFileName(path) == name && PFile::FileExists(path.c_str())) found = path;
        if (found.empty() && !soundFontFolder.empty())
            if (const std::string path = soundFontFolder + "/" + name; PFile::FileExists(path.c_str()))
                found = path;
        if (found.empty() && name == FontFileName(SF2Roster::kSystemGMFont) &&
            PFile::FileExists(SF2Roster::kSystemGMFont))
            found = SF2Roster::kSystemGMFont;
        if (found.empty())
            standIn = true;
        else if (std::find(fonts.begin(), fonts.end(), found) == fonts.end())
            fonts.push_back(found);
    }
    const std::string generalMIDI = SF2Roster::kSystemGMFont;
    if (standIn && std::find(fonts.begin(), fonts.end(), generalMIDI) == fonts.end() &&
        PFile::FileExists(generalMIDI.c_str()))
        fonts.push_back(generalMIDI);
    return fonts;
}
