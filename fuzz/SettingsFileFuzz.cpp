// Any bytes as the settings file ('Sett' block or the older bare flat message), read by the application as at
// start-up. Settings it read must write back and read again to the same message.
#include "fuzz/FuzzFiles.h"

#include "framework/PApplication.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PApplication* application = new PApplication("", false); // never ends, so never saves at exit
    if (size > (1u << 20)) return 0;
    fuzz_files::ClearScratchFolder();
    // A new name each time: the application reads a path only when it is not the one it read last.
    static int round = 0;
    const std::string path = fuzz_files::PathOf("Settings/" + std::to_string(++round % 2) + "/settings");
    fuzz_files::WriteMaybePacked(path, data, size, kSettingsBlockMarker);

    application->Settings().MakeEmpty();
    if (application->LoadSettings(path.c_str()) != 0) return 0;
    const std::vector<uint8_t> flat = application->Settings().Flattened();

    if (application->SaveSettings(false) != 0) std::abort();
    const std::string other = fuzz_files::PathOf("Settings/" + std::to_string(++round % 2) + "/settings");
    std::error_code error;
    std::filesystem::copy_file(path, other, std::filesystem::copy_options::overwrite_existing, error);
    if (error) std::abort();
    application->Settings().MakeEmpty();
    if (application->LoadSettings(other.c_str()) != 0 || application->Settings().Flattened() != flat)
        std::abort();
    return 0;
}
