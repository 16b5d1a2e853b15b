#pragma once

#include "framework/PString.h"

// The folder of the user's own phrases (or rhythms) next to a library folder: a folder whose path ends in
// "DB" gives its sibling with that ending replaced by suffix ("…/PhrasesDB" → "…/CustomPhrases"); any
// other folder is used as it is. A non-empty setting wins over both.
PString CustomFolderFor(const PString& libraryFolder, const char* suffix, const char* setting);
