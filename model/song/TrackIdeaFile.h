#pragma once

#include "model/song/TrackIdeaSettings.h"

#include <cstdint>
#include <string>
#include <vector>

class PBuffer;
class Track;

// Track idea files (".vqIDEA": exactly one "trki" chunk) and the idea clipboard.
namespace track_idea
{
inline constexpr const char* kExtension = ".vqIDEA";
// No idea file comes near this; a larger one is refused before it is read.
inline constexpr int64_t kMaxFileSize = int64_t{64} << 20;

inline constexpr const char* kNotAnIdeaFile = "Not a track idea file";
inline constexpr const char* kNothingToPaste = "Nothing to paste";

// path with ".vqIDEA" appended unless it ends with exactly that (letter case counts).
std::string WithExtension(const std::string& path);

// Writes the track's settings to path (with the extension rule) through a temporary file renamed over it.
// The path written, or empty with error set.
std::string Save(const Track& track, const std::string& path, std::string* error);

// The bytes of an idea file: only a regular file up to kMaxFileSize. false with error set.
bool ReadFile(const std::string& path, PBuffer& out, std::string* error);

// What applying a buffer gives: the error (empty when the settings were taken), the names of variations the
// library lacks (left out), and the entries the track lost, to be freed once no panel shows them.
struct ApplyResult
{
    std::string error;
    std::vector<std::string> skippedVariations;
    DroppedIdeaEntries dropped;

    bool Ok() const { return error.empty(); }
    // The error, or the line naming the left-out variations; empty when there is nothing to say.
    std::string Message() const;
};

// Reads the chunk at the start of the size bytes at data into the track: all or nothing ("Not a track idea
// file"). A buffer filled by ReadFile holds Capacity() bytes from Data().
ApplyResult Apply(Track& track, const uint8_t* data, int32_t size);

// The clipboard: one chunk for the whole process. Copy replaces it; Paste applies it (it stays for further
// pastes), or says "Nothing to paste" before any copy.
void Copy(const Track& track);
ApplyResult Paste(Track& track);
// Empties the clipboard (tests start from nothing copied).
void ClearClipboard();
} // namespace track_idea
