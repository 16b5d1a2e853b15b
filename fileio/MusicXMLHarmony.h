#pragma once

#include <cstdint>
#include <string>

class ChordProgression;

// A score far longer than any song holds stays under this; a larger file is refused unread.
inline constexpr int64_t kMaxMusicXMLFileSize = int64_t(1) << 26;

// The chord symbols ("harmony" elements) of a partwise MusicXML file as chords with starts and lengths in
// ticks (256 per quarter note), in document order. A symbol starts where the part's time cursor stands (the
// notes, backups and forwards before it in its measure, after the measures before it at the length of their
// signature); a later symbol at the same time replaces an earlier one. Each chord lasts until the next one
// starts, the last one for the note that follows it. True when the file was read; the progression
// then holds exactly the symbols found (none for a file without any). False, with the progression as it was,
// for a file that cannot be opened or parsed, one whose divisions are missing or not positive, or one whose
// positions do not fit in ticks. Only a regular file of at most kMaxMusicXMLFileSize bytes is read (a pipe is
// never waited on); a file refused so gets its path and the reason in error.
bool ReadMusicXMLHarmony(const char* path, ChordProgression* progression, std::string* error = nullptr);
