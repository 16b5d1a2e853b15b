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

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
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

// Whether an imported song has notes outside its drum tracks: drums alone have no harmony, whatever chords
// the import's analysis names for them.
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

bool ReadMIDIChords(const char* path, MIDIDropContext* given, dropped_chords& read, PString& error)
{
    // Without the caller's import, one of this read's alone: nothing of the file stays once its chords are
    // taken.
    PString importError;
    std::optional<MIDIDropContext> own;
    if (given == nullptr)
        own.emplace(
            [&importError](const PString& text, uint32_t colour)
            {
                if (colour == MIDIDropContext::kErrorColour) importError = text;
            });
    Song* song = (given != nullptr ? given : &*own)->LoadSong(path, true);
    if (song == nullptr)
    {
        error = importError.IsEmpty() ? PString(kMIDIText) : importError;
        return false;
    }
    if (!HoldsPitchedNotes(*song)) return true;
    TList<BasicChord*> slots;
    song->CollectChords(slots);
    if (std::none_of(slots.begin(), slots.end(),
                     [](const BasicChord* chord)
                     { return chord != nullptr && SongFragment::IsChordSet(*chord); }))
        return true;
    for (const BasicChord* chord : slots)
    {
        if (chord == nullptr) continue;
        // A degree means something only in the imported song's scale: the chord leaves it by its letters.
        BasicChord copy(*chord);
        if (copy.degreeMode != 0 && SongFragment::IsChordSet(copy))
            if (const Scale* scale = song->GetScaleAt(copy.start)) copy.ResolveScaleDegree(scale);
        read.chords.InsertChord(copy, -1);
    }
    if (SongFragment* root = song->GetRootFragment())
        if (const Scale* key = root->GetScale(0)) read.scale = *key;
    return true;
}
} // namespace

dropped_chord_file DroppedChordFileKind(const char* path, PString& error, const char* notAFileText)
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
        error = notAFileText;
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

bool ReadDroppedChords(const char* path, dropped_chords& read, PString& error, const char* notAFileText,
                       MIDIDropContext* import)
{
    read.chords.chords.MakeEmpty();
    read.scale.reset();
    read.kind = DroppedChordFileKind(path, error, notAFileText);
    bool done = false;
    switch (read.kind)
    {
    case dropped_chord_file::refused:
        break;
    case dropped_chord_file::other:
        error = kUnknownText;
        break;
    case dropped_chord_file::midi:
        done = ReadMIDIChords(path, import, read, error);
        break;
    case dropped_chord_file::musicxml:
    {
        std::string refusal;
        done = ReadMusicXMLHarmony(path, &read.chords, &refusal);
        if (!done)
        {
            error = kMusicXMLText;
            if (!refusal.empty()) error += ("\n" + refusal).c_str();
        }
        break;
    }
    }
    if (done && read.chords.CountChords() == 0)
    {
        error = kNoChordsText;
        done = false;
    }
    return done;
}

bool ReadDroppedChordFile(const char* path, ChordProgression* chords, PString& error)
{
    if (chords == nullptr) return false;
    dropped_chords read;
    if (!ReadDroppedChords(path, read, error)) return false;
    // Where a chord is taken, an import's slot without one has nothing to give.
    for (const BasicChord* chord : read.chords.chords)
        if (read.kind != dropped_chord_file::midi || SongFragment::IsChordSet(*chord))
            chords->InsertChord(*chord, -1);
    return true;
}
