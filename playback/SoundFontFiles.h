#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Collecting sound fonts below a folder. Every caller starts with depth kSoundFontSearchDepth: the folder
// and three levels of sub-folders. Extensions match without regard to case. Sub-folders that are symbolic
// links are not entered (a link back up would make the walk endless); entries come in name order.
inline constexpr int32_t kSoundFontSearchDepth = 3;

// Appends the full paths of the ".sf2" files that begin with "RIFF".
void FindSF2Files(std::vector<std::string>& list, const std::string& folder, int32_t depth);
// Appends the full paths of the ".sfz" files; folders whose name contains "include" hold the parts that
// instruments include, not instruments, and are passed over.
void FindSFZFiles(std::vector<std::string>& list, const std::string& folder, int32_t depth);
