// MIDI files written by real notation programs from our own sources in tests/data/midiimport: abc2midi
// (abcmidi), lilypond and MuseScore 3 (musescore3, headless on Qt's offscreen platform).
#pragma once

#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace notation_programs
{

inline std::filesystem::path SourceFolder()
{
    if (const char* source = std::getenv("VQ_SOURCE_DIR"); source != nullptr && *source != 0)
        return std::filesystem::path(source) / "tests/data/midiimport";
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "data/midiimport";
}

inline bool Installed(const char* program)
{
    return test_support::RunProgram(
               {"sh", "-c", std::string("command -v ") + program + " >/dev/null 2>&1"}) == 0;
}

// The MIDI file that program writes from source (a name in tests/data/midiimport) into folder; empty when the
// program is missing or fails, with why in *why.
inline std::string Generate(const std::string& program, const std::string& source,
                            const ScratchFolder& folder, std::string* why)
{
    const std::string input = (SourceFolder() / source).string();
    const std::string stem = std::filesystem::path(source).stem().string();
    std::string output;
    int status = -1;
    std::string log;
    const std::string logFile = folder / (stem + "." + program + ".log");
    const auto run = [&](const std::vector<std::string>& args)
    { return test_support::RunProgramCapturing(args, logFile, &log); };
    if (!Installed(program.c_str()))
    {
        *why = program + " is not installed";
        return {};
    }
    if (program == "abc2midi")
    {
        output = folder / (stem + ".mid");
        status = run({"abc2midi", input, "-silent", "-o", output});
    }
    else if (program == "lilypond")
    {
        status = run({"lilypond", "-s", "-o", folder / stem, input});
        output = folder / (stem + ".midi");
    }
    else if (program == "mscore3")
    {
        output = folder / (stem + ".mid");
        status = run({"env", "QT_QPA_PLATFORM=offscreen", "timeout", "120", "mscore3", "-o", output, input});
    }
    if (status != 0 || !std::filesystem::exists(output))
    {
        *why = program + " could not write a MIDI file here";
        return {};
    }
    return output;
}

} // namespace notation_programs
