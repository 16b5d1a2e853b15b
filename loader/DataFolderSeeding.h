#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What filling a data folder from the bundled default data did.
struct SeedReport
{
    bool folderReady = false;          // the data folder exists (made now or before)
    int32_t copied = 0;                // files copied in
    int32_t kept = 0;                  // bundled files the data folder already had, left as they were
    int32_t retired = 0;               // files of a former bundled name renamed or, as shipped, removed
    std::vector<std::string> failures; // "<path>: <reason>", one per file or folder that could not be made
};

// Creates dataFolder (with its parents) and copies into it, at the same place below it, every regular file
// below bundledFolder that it lacks. A file that exists there is never replaced or changed, whatever it
// holds: the user may have edited it. Each copy is written beside its target and renamed into place only
// when complete, so an interrupted start leaves no half-written library file. Hidden entries and links of
// the bundle are left out. A bundle that does not exist copies nothing.
//
// Files the bundle once shipped under another name are first brought to the current name, so that a folder
// seeded by an earlier version does not hold one record twice: a former file still as shipped is removed
// when the current one exists, and a former file the user edited replaces a current one still as shipped.
SeedReport SeedDataFolder(const std::string& bundledFolder, const std::string& dataFolder);

// The bundled default data: $VELQUOR_BUNDLED_DATA when set; inside the plug-in, the folder
// "Contents/Resources/data" of its own bundle; else the folder "data" beside the running program, else
// "../share/velquor/data" from it (an installed program). Empty when none of them exists.
std::string BundledDataFolder();

// Seeds the program's data folder (vq::os::DataFolder()) from BundledDataFolder().
SeedReport SeedDefaultDataFolder();
