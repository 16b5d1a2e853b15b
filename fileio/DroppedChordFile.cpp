#include "fileio/DroppedChordFile.h"

#include "fileio/MIDIDropContext.h"
#include "fileio/MusicXMLHarmony.h"
#include "framework/TList.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kNoChordsText = "The file holds no chords: nothing was changed.";
constexpr const char* kUnknownText = "The file is neither a MIDI nor a MusicXML file.";
constexpr const char* kMIDIText = "The MIDI file could not be read.";
constexpr const char* kMusicXMLText = "The MusicXML file could not be read.";
// The root element of a score lies near the start of its file.
constexpr size_t kHeadBytes = 4096;

bool ReadMIDIChords(const char* path, ChordProgression& found, PString& error)
{
    // The import is this read's alone: nothing of the file stays once its chords are taken.
    PString importError;
    MIDIDropContext import(
        [&importError](const PString& text, uint32_t colour)
        {
            if (colour == MIDIDropContext::kErrorColour) importError = text;
        });
    Song* song = import.LoadSong(path, true);
    if (song == nullptr)
    {
        error = importError.IsEmpty() ? PString(kMIDIText) : importError;
        return false;
    }
    if (!HoldsPitchedNotes(*song)) return true;
    TList<BasicChord*> chords;
    song->CollectChords(chords);
    for (const BasicChord* chord : chords)
    {
        if (chord == nullptr || !SongFragment::IsChordSet(*chord)) continue;
        // A degree means something only in the imported song's scale: the chord leaves it by its letters.
        BasicChord copy(*chord);
        if (copy.degreeMode != 0)
            if (const Scale* scale = song->GetScaleAt(copy.start)) copy.ResolveScaleDegree(scale);
        found.InsertChord(copy, -1);
    }
    return true;
}
} // namespace

dropped_chord_file DroppedChordFileKind(const char* path, PString& error)
{
    // Only a regular file is read: it is opened without blocking, so that a pipe put in the file's place is
    // never waited on.
    const int fd = path != nullptr ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    if (fd < 0)
    {
        error = PString::Format("The file could not be opened: %s",
                                std::strerror(path != nullptr ? errno : ENOENT));
        return dropped_chord_file::refused;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxMusicXMLFileSize)
    {
        ::close(fd);
        error = "Not a file that can be dropped here.";
        return dropped_chord_file::refused;
    }
    std::array<char, kHeadBytes> head{};
    size_t got = 0;
    while (got < head.size())
    {
        const ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    if (got == 0)
    {
        error = "The file is empty.";
        return dropped_chord_file::refused;
    }
    std::string_view text(head.data(), got);
    if (text.starts_with("MThd")) return dropped_chord_file::midi;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || text[start] != '<') return dropped_chord_file::other;
    const bool score = text.find("<score-partwise") != std::string_view::npos ||
                       text.find("<score-timewise") != std::string_view::npos;
    return score ? dropped_chord_file::musicxml : dropped_chord_file::other;
}

bool ReadDroppedChordFile(const char* path, ChordProgression* chords, PString& error)
{
    if (chords == nullptr) return false;
    ChordProgression found;
    switch (DroppedChordFileKind(path, error))
    {
    case dropped_chord_file::refused:
        return false;
    case dropped_chord_file::other:
        error = kUnknownText;
        return false;
    case dropped_chord_file::midi:
        if (!ReadMIDIChords(path, found, error)) return false;
        break;
    case dropped_chord_file::musicxml:
    {
        std::string refusal;
        if (!ReadMusicXMLHarmony(path, &found, &refusal))
        {
            error = kMusicXMLText;
            if (!refusal.empty()) error += ("\n" + refusal).c_str();
            return false;
        }
        break;
    }
    }
    if (found.CountChords() == 0)
    {
        error = kNoChordsText;
        return false;
    }
    for (int i = 0; i < found.CountChords(); ++i)
        chords->InsertChord(*found.GetChord(i), -1);
    return true;
}

bool HoldsPitchedNotes(Song& song)
{
    for (int t = 0; t < song.GetTrackCount(); ++t)
    {
        Track* track = song.GetTrack(t);
        if (track == nullptr || track->type == Track::kTypePercussion) continue;
        for (PhraseInstance* phrase : track->phrases)
            if (phrase != nullptr && phrase->definition.notes.CountEvents() > 0) return true;
    }
    return false;
}
