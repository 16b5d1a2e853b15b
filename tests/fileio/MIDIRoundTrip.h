#pragma once

// The notes of a MIDI file as python3-mido reads them, the notes a song built from it holds, and the four
// ways a file becomes a song (the import page with and without phrase detection, the phrase inspector's file
// import, a dropped file), for tests that hold every path to the same notes.
#include "fileio/MIDIFileImport.h"
#include "fileio/MIDITrackImport.h"
#include "generate/variations/VariationTemplates.h"
#include "model/controller/ControllerTemplates.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace midi_round_trip
{
// One note in model ticks (256 a quarter) or, for an export read back, in the file's ticks.
struct Note
{
    int64_t start = 0;
    int64_t length = 0;
    int pitch = 0;
    int velocity = 0;
    friend bool operator<(const Note& a, const Note& b)
    {
        return std::tie(a.start, a.pitch, a.length, a.velocity) <
               std::tie(b.start, b.pitch, b.length, b.velocity);
    }
    friend bool operator==(const Note& a, const Note& b)
    {
        return std::tie(a.start, a.pitch, a.length, a.velocity) ==
               std::tie(b.start, b.pitch, b.length, b.velocity);
    }
};
using Notes = std::vector<Note>; // sorted: compared as multisets

// A note as mido gives it: file ticks, its channel, and whether a note-off ever ended it.
struct FileNote
{
    int64_t start = 0;
    int64_t length = 0;
    int pitch = 0;
    int velocity = 0;
    int channel = 0;
    bool open = false;
    int track = 0;
    int64_t order = 0; // of the note-ons in its track chunk
};

struct FileNotes
{
    bool read = false;
    std::string refusal; // mido's reason when it does not read the file
    int division = 0;
    std::vector<FileNote> notes;
};

// Pairs each note-off with the oldest sounding note of its key in its track chunk and channel (first in,
// first out), as the Standard MIDI File readers of this program do. A key signature mido cannot name (some
// programs write mode 255) is kept as an unknown meta event: notes do not depend on it, and strict mido
// would refuse the whole file. Prints per file "file <tpb>" (or "unreadable <reason>") then
// "note start length pitch velocity channel open track order" (order: of the note-ons in the track). The
// lines are written at the end in one piece: a print per note took longer than reading the files.
inline constexpr const char* kMidoNotesScript = R"(import sys, mido, collections
import mido.midifiles.meta as meta, mido.midifiles.midifiles as midifiles
strict_meta = midifiles.build_meta_message
def lenient_meta(meta_type, data, delta=0):
    try: return strict_meta(meta_type, data, delta)
    except meta.KeySignatureError: return meta.UnknownMetaMessage(meta_type, data, time=delta)
midifiles.build_meta_message = lenient_meta
out = []
for path in sys.argv[1:]:
    try:
        f = mido.MidiFile(path, clip=True)
    except Exception as e:
        out.append('unreadable ' + repr(e).replace('\n', ' '))
        continue
    out.append('file %d' % f.ticks_per_beat)
    for i, t in enumerate(f.tracks):
        now = 0
        count = 0
        on = collections.defaultdict(collections.deque)
        for m in t:
            now += m.time
            if m.type == 'note_on' and m.velocity > 0:
                on[(m.channel, m.note)].append((now, m.velocity, count))
                count += 1
            elif m.type in ('note_off', 'note_on'):
                q = on[(m.channel, m.note)]
                if q:
                    s, v, k = q.popleft()
                    out.append('note %d %d %d %d %d 0 %d %d' % (s, now - s, m.note, v, m.channel, i, k))
        for (c, n), q in on.items():
            for s, v, k in q: out.append('note %d 0 %d %d %d 1 %d %d' % (s, n, v, c, i, k))
sys.stdout.write('\n'.join(out) + '\n')
)";

// The start of a python3-mido script that writes a test's files into the folder sys.argv[1]: save(name,
// tracks, tpb, kind) writes name.mid, each track a list of (time, message) in file ticks; at one time they
// keep the order they are listed in.
inline constexpr const char* kMidoFileWriter = R"(import sys
from mido import MidiFile, MidiTrack, Message, MetaMessage
out = sys.argv[1]

def save(name, tracks, tpb=480, kind=1):
    f = MidiFile(type=kind, ticks_per_beat=tpb)
    for events in tracks:
        t = MidiTrack()
        f.tracks.append(t)
        now = 0
        for at, msg in sorted(events, key=lambda e: e[0]):
            t.append(msg.copy(time=at - now))
            now = at
    f.save(out + '/' + name + '.mid')
)";

inline std::string RunPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::string command = "/usr/bin/python3 '" + script + "'";
    for (const std::string& argument : arguments)
        command += " '" + argument + "'";
    command += " 2>&1";
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return output;
    std::array<char, 65536> buffer{};
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    ::pclose(pipe);
    return output;
}

// The notes of every file, read by mido in one run (in the order of paths).
inline std::vector<FileNotes> ReadWithMido(const std::vector<std::string>& paths, const std::string& scratch)
{
    const std::string script = scratch + "/notes.py";
    std::ofstream(script) << kMidoNotesScript;
    std::vector<FileNotes> files;
    std::istringstream in(RunPython(script, paths));
    for (std::string line; std::getline(in, line);)
    {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        if (kind == "unreadable")
        {
            files.emplace_back();
            std::getline(words >> std::ws, files.back().refusal);
        }
        else if (kind == "file")
        {
            files.emplace_back();
            files.back().read = true;
            words >> files.back().division;
        }
        else if (kind == "note" && !files.empty())
        {
            FileNote note;
            int open = 0;
            words >> note.start >> note.length >> note.pitch >> note.velocity >> note.channel >> open >>
                note.track >> note.order;
            note.open = open != 0;
            files.back().notes.push_back(note);
        }
    }
    files.resize(paths.size());
    return files;
}

// Notes of one pitch on one track as the song keeps them: notes that start together all stay (equal lengths
// too: the file holds the note twice); a note still sounding when a later one of its pitch starts ends there
// (a retrigger). Each note comes with its place among the track's note-ons.
inline Notes PlayAsRetriggers(std::vector<std::pair<Note, int64_t>> notes)
{
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b)
                     {
                         return std::tie(a.first.pitch, a.first.start, a.first.length, b.second) <
                                std::tie(b.first.pitch, b.first.start, b.first.length, a.second);
                     });
    Notes played;
    size_t group = 0; // the first kept note of the pitch's latest start
    for (const auto& [note, order] : notes)
    {
        const bool samePitch = !played.empty() && played.back().pitch == note.pitch;
        if (samePitch && played.back().start == note.start)
        {
            played.push_back(note);
            continue;
        }
        if (samePitch)
            for (size_t k = group; k < played.size(); ++k)
                played[k].length = std::min(played[k].length, note.start - played[k].start);
        group = played.size();
        played.push_back(note);
    }
    std::sort(played.begin(), played.end());
    return played;
}

// What an import must give for the file's notes, in model ticks: the start and length rescaled as the
// readers do. On purpose: a note ended on its own tick lasts one file tick per 256th of a quarter (so that it
// lasts at least one model tick); a note never ended gets 16 ticks on a melodic track and none on a drum
// track (channel 10); overlapping notes of one pitch on one track and channel that start apart play as
// retriggers, and notes that start together all stay (PlayAsRetriggers).
inline Notes ExpectedNotes(const FileNotes& file)
{
    std::map<std::pair<int, int>, std::vector<std::pair<Note, int64_t>>> byTrack;
    const int64_t division = std::max(file.division, 1);
    const int64_t shortest = (division + 255) / 256;
    for (const FileNote& note : file.notes)
    {
        Note expected;
        expected.start = note.start * 256 / division;
        if (note.open)
            expected.length = note.channel == 9 ? 0 : 16;
        else
            expected.length = std::max(note.length, shortest) * 256 / division;
        expected.pitch = note.pitch;
        expected.velocity = note.velocity;
        byTrack[{note.track, note.channel}].emplace_back(expected, note.order);
    }
    Notes notes;
    for (auto& [track, ofTrack] : byTrack)
    {
        const Notes played = PlayAsRetriggers(ofTrack);
        notes.insert(notes.end(), played.begin(), played.end());
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The notes of an exported file as they stand in it (its own ticks).
inline Notes NotesAsWritten(const FileNotes& file)
{
    Notes notes;
    for (const FileNote& note : file.notes)
        notes.push_back({note.start, note.length, note.pitch, note.velocity});
    std::sort(notes.begin(), notes.end());
    return notes;
}

// The notes the song plays, from every track's event collection: each note-on with its length and velocity.
inline Notes SongNotes(Song& song)
{
    Notes notes;
    for (int t = 0; t < song.GetTrackCount(); ++t)
    {
        Track* track = song.GetTrack(t);
        TimedEventList events;
        track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &events, false);
        for (const TimedEvent& event : events.events)
            if ((event.status == 0 || (event.status & 0xF0) == 0x90) && event.data2 > 0)
                notes.push_back({event.tick, event.length, event.data1, event.data2});
    }
    std::sort(notes.begin(), notes.end());
    return notes;
}

// Where a whole-song export ends: the song's length.
inline int64_t SongEnd(const Song& song)
{
    return song.rootFragment != nullptr ? song.rootFragment->length : 0;
}

// The song's notes as the export of a song of songEnd ticks writes them: 96 ticks a quarter, start and end
// each rounded down, and a note that ends at the song's end or later closed on its last tick.
inline Notes AtExportResolution(const Notes& notes, int64_t songEnd)
{
    Notes out;
    for (const Note& note : notes)
    {
        const int64_t start = (note.start * 3) >> 3;
        const int64_t end = (std::min(note.start + note.length, songEnd - 1) * 3) >> 3;
        out.push_back({start, end - start, note.pitch, note.velocity});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The notes of want that got lacks (as a multiset).
inline Notes Missing(const Notes& want, const Notes& got)
{
    Notes missing;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(missing));
    return missing;
}

// "n missing, m extra" and the first few of each, for a failure message.
inline std::string Difference(const Notes& want, const Notes& got)
{
    const Notes missing = Missing(want, got);
    const Notes extra = Missing(got, want);
    std::ostringstream text;
    text << want.size() << " wanted, " << got.size() << " got: " << missing.size() << " missing, "
         << extra.size() << " extra";
    const auto list = [&](const char* title, const Notes& notes)
    {
        if (notes.empty()) return;
        text << "\n  " << title << ":";
        for (size_t i = 0; i < std::min<size_t>(notes.size(), 6); ++i)
            text << " (" << notes[i].start << " +" << notes[i].length << " p" << notes[i].pitch << " v"
                 << notes[i].velocity << ")";
    };
    list("missing", missing);
    list("extra", extra);
    return text.str();
}

// The expression variation every track of the program keeps, which derives each note's velocity from its
// level, for the tracks made while this lives.
class TrackExpression
{
public:
    TrackExpression()
    {
        controller_templates::Register(TemplateKind::Variation, kName,
                                       [] { return BuildVariation(std::string_view(kName)); });
    }
    ~TrackExpression() { controller_templates::Unregister(TemplateKind::Variation, kName); }
    TrackExpression(const TrackExpression&) = delete;
    TrackExpression& operator=(const TrackExpression&) = delete;

private:
    static constexpr const char* kName = "Expression";
};

enum class ImportPath
{
    kPage,                 // the import page with its defaults ("Auto detect phrases" on)
    kPageWithoutDetection, // the import page, "Auto detect phrases" off
    kInspector,            // the phrase inspector's file import, converted with chords
    kDropped,              // a file dropped on a view: the song built by the fixed rules
};

inline constexpr std::array kImportPaths{ImportPath::kPage, ImportPath::kPageWithoutDetection,
                                         ImportPath::kInspector, ImportPath::kDropped};

inline const char* PathName(ImportPath path)
{
    switch (path)
    {
    case ImportPath::kPage:
        return "page";
    case ImportPath::kPageWithoutDetection:
        return "page, no detection";
    case ImportPath::kInspector:
        return "inspector";
    case ImportPath::kDropped:
        return "dropped";
    }
    return "";
}

// The file as a song by one path; null with error set when the path refuses it.
inline std::unique_ptr<Song> ImportBy(ImportPath path, const std::string& file, std::string& error)
{
    if (path == ImportPath::kInspector)
    {
        MIDIFileImport import(file.c_str());
        if (!import.IsValid())
        {
            error = import.errors.IsEmpty() ? "not valid" : import.errors.String();
            return nullptr;
        }
        import.AnalyseTracks();
        return std::unique_ptr<Song>(import.ConvertWithChords(1, false));
    }
    MidiImportContext context;
    PString result, warnings;
    context.LoadMIDIFile(result, file.c_str(), warnings);
    if (!result.IsEmpty())
    {
        error = result.String();
        return nullptr;
    }
    if (path == ImportPath::kDropped) return std::unique_ptr<Song>(context.CreateSongFromImport(false));
    context.data.Finish();
    context.RunScaleAndChordDetection();
    context.autoDetectPhrases = path == ImportPath::kPage ? 1 : 0;
    Song* song = nullptr;
    context.ConvertToComposition(false, &song);
    return std::unique_ptr<Song>(song);
}
} // namespace midi_round_trip
