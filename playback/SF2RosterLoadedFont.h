#pragma once

#include "playback/KeptFontFile.h"
#include "playback/SF2Roster.h"
#include "playback/SfzInstrument.h"

#include <fluidsynth.h>

#include <memory>
#include <string>
#include <vector>

// A font the roster holds, as its changing threads (SF2Roster.cpp, SF2RosterFolders.cpp) see it.
struct SF2Roster::LoadedFont
{
    int32_t id = 0;
    std::string path;
    int32_t references = 0;
    // One copy per part (empty for an SFZ instrument); the first is the one the changing threads read.
    std::vector<fluid_sfont_t*> sfonts;
    std::unique_ptr<SfzInstrument> sfz;
    // Read while the font is still the loader's own, so that nothing walks it once the render thread has it.
    std::string name;
    std::vector<preset_file::FontPreset> presets;
    // The SF2 file as it was loaded, for the copies of parts made later.
    KeptFontFile file;
};
