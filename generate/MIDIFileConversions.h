#pragma once

#include <functional>

#include <cstdint>
#include <string>
#include <vector>

class ChordProgression;

// MIDI files (and MusicXML files, for progressions) into entries of the user's libraries: each track of a
// file a phrase or a rhythm, the chords of a file a chord progression; for one file or a whole folder tree,
// whose sub-folders become groups of the same names. A missing or empty group is "Converted".

// One phrase per track with notes (only the listed track ids when a list is given), fitted by fitMode and
// trimmed as the file import's conversion with chords does, cut after barLimit bars when above 0. The
// number of phrases added. notice (when given) receives the text for the user when chords were detected in
// only the first part of a very long file (every note is still converted), else it is emptied.
int32_t ConvertMIDIToPhrases(const char* path, const char* group, int fitMode, bool trim, int32_t barLimit,
                             const std::vector<int32_t>* trackIds = nullptr, std::string* notice = nullptr);
// One rhythm per track with notes: its chords merged into single hits. The number of rhythms added.
int32_t ConvertMIDIToRhythms(const char* path, const char* group, bool trim, int32_t barLimit);
// 1 when chords were read into progression, 0 when the file has none, -1 when it cannot be read. Files named
// ".musicXML", ".musicxml", ".xml" or ".XML" are read as MusicXML, anything else as MIDI. Without keepTiming
// the chords lose their starts and lengths; the progression is named after the file (nameFromFile) or its
// chords.
int32_t ReadProgressionFromFile(const char* path, bool keepTiming, bool nameFromFile,
                                ChordProgression* progression);
// As ReadProgressionFromFile, into a new progression of the library's group when chords were read.
int32_t ConvertFileToProgression(const char* path, const char* group, bool keepTiming, bool nameFromFile);

// Called after each file of a folder conversion, converted or not.
using FolderConversionProgress = std::function<void(const char* path)>;
// The files a folder conversion visits: every regular file of the tree down to its depth limit.
int32_t CountFolderConversionFiles(const char* folder);
// notices (when given) receives a line per very long file, its name and the single file's notice.
int32_t ConvertFolderToPhrases(const char* folder, const char* group, int fitMode, bool trim,
                               int32_t barLimit, const FolderConversionProgress& progress = {},
                               std::vector<std::string>* notices = nullptr);
int32_t ConvertFolderToRhythms(const char* folder, const char* group, bool trim, int32_t barLimit,
                               const FolderConversionProgress& progress = {});
void ConvertFolderToProgressions(const char* folder, const char* group, bool keepTiming, bool nameFromFile,
                                 const FolderConversionProgress& progress = {});

// The file's name without its folder and its last extension ("a/b/song.mid" → "song").
std::string ConversionBaseName(const char* path);
