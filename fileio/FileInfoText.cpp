#include "fileio/FileInfoText.h"

#include "fileio/AudioFileInfo.h"
#include "fileio/MIDIFileImport.h"

#include <array>
#include <string_view>

namespace
{

constexpr std::array<std::string_view, 6> kMIDIInfoExtensions = {".mid",  ".MID", ".midi",
                                                                 ".MIDI", ".smf", ".SMF"};

bool HasMIDIInfoExtension(std::string_view path)
{
    for (std::string_view ending : kMIDIInfoExtensions)
        if (path.ends_with(ending)) return true;
    return false;
}

} // namespace

bool MIDIInfoText(const char* path, PString& text)
{
    text = PString();
    if (path == nullptr) return false;
    // The browser asks for one line only; classifying the tracks would cost more than the line shows.
    MIDIFileImport file(path);
    if (!file.IsValid()) return false;
    text = PString::Format("MIDI %.2f BPM, %d/%d, %d tracks", static_cast<double>(file.tempo), file.numerator,
                           file.denominator, file.trackCount);
    return true;
}

bool FileInfoText(const char* path, PString& text)
{
    text = PString();
    if (path == nullptr) return false;
    if (HasMIDIInfoExtension(path) && MIDIInfoText(path, text)) return true;
    return AudioFileInfoText(path, text);
}
