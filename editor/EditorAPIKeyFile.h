#pragma once

#include <cstdint>
#include <string>

class PString;

// The language-model service key is a secret: it lives in a file of its own in the user's configuration
// folder, readable by the user alone, and never in the settings message, a log or an error text.

// "$XDG_CONFIG_HOME/velquor" (an absolute XDG_CONFIG_HOME only), else "$HOME/.config/velquor"; empty when
// neither names a folder.
std::string APIKeyFolder();
// Makes every missing folder of the path, each private to the user (0700). True when the folder exists.
bool MakePrivateFolders(const std::string& folder);
// The key's file in that folder; empty when there is no folder.
std::string APIKeyFilePath();

// The stored key (its trailing line breaks dropped) into *key; an absent file gives the empty key. False,
// with *key emptied, when a file exists but cannot be read or is implausibly large.
bool ReadAPIKey(PString* key);
// Replaces the stored key: a private folder (0700) is made when missing, the file (0600) is written beside
// itself and renamed into place, so a failed write leaves the old key. An empty key removes the file.
// 0, or -1 when nothing could be written or removed.
int32_t WriteAPIKey(const PString& key);
