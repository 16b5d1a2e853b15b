// The song's Standard MIDI File exports: the whole song, one track, each phrase of a track, the selected
// phrases of a track and the master track's chords, and the track writer they all hand to WriteMIDIFile.

#include "fileio/MIDIExport.h"
#include "fileio/MIDIExportNotes.h"
#include "fileio/SMFWriter.h"
#include "framework/PLock.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/ChordTrackFill.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/TimedEventList.h"
#include "model/song/Track.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Far above any tempo a song has; a stored tempo is clamped to it before it becomes an int.
constexpr float kMaxWholeTempo = 1e6f;
constexpr int32_t kSelectedRangeStart = 0x7FFFFF00;
constexpr const char* kChordTrackName = "Chords";
constexpr int32_t kChordTrackChannel = 1;
constexpr size_t kMaxFileNameBytes = 200;

// The song a whole-song export has rendered once for all its tracks: its track writer then renders nothing
// more (rendering the song again for each track made the export's cost grow with the square of the tracks).
thread_local const Song* gRenderedForExport = nullptr;
// Whether a track of that song is soloed, asked once too.
thread_local bool gExportAnySolo = false;

class RenderedForExport
{
public:
    RenderedForExport(const Song& song, bool anySolo)
        : fPrevious(gRenderedForExport), fPreviousSolo(gExportAnySolo)
    {
        gRenderedForExport = &song;
        gExportAnySolo = anySolo;
    }
    ~RenderedForExport()
    {
        gRenderedForExport = fPrevious;
        gExportAnySolo = fPreviousSolo;
    }
    RenderedForExport(const RenderedForExport&) = delete;
    RenderedForExport& operator=(const RenderedForExport&) = delete;

private:
    const Song* fPrevious;
    bool fPreviousSolo;
};

std::mutex gBuilderLock;
Song::ChordTrackBuilder gChordTrackBuilder;

// The installed builder, else the song editor's: the master track's chords as chord phrases, without voice
// leading. A default rather than something each caller installs, so that every export path (menu, drag-out,
// a host's request) writes the same chords, whichever ran first.
Song::ChordTrackBuilder CurrentChordTrackBuilder()
{
    std::lock_guard guard(gBuilderLock);
    if (gChordTrackBuilder) return gChordTrackBuilder;
    return [](Song& song, Track& track, bool addJoin, int32_t option)
    { FillTrackWithMasterChords(song, track, addJoin, false, option); };
}

bool IsExportNoteValue(int32_t value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

// Tempo and signature at the song's start: the root's own, else the external ones.
struct StartTimes
{
    int32_t tempo = 120;
    int32_t numerator = 4;
    int32_t denominator = 4;
};

StartTimes StartTimesOf(const Song& song)
{
    StartTimes times;
    const SongFragment* root = song.rootFragment;
    if (root != nullptr && root->signature.IsValid())
    {
        times.numerator = root->signature.numerator;
        times.denominator = root->signature.denominator;
    }
    else if (const external_time::HostSignature host = external_time::Signature(); host.numerator > 0)
    {
        times.numerator = host.numerator;
        times.denominator = IsExportNoteValue(host.denominator) ? host.denominator : 4;
    }

    const float tempo = root != nullptr ? root->tempo : 0.0f;
    float bpm;
    if (tempo > 0.0f)
        bpm = tempo;
    else if (tempo == -2.0f)
        bpm = external_time::Tempo();
    else
        bpm = external_time::TempoOrDefault();
    // Toward zero; WriteMIDIFile takes a tempo below 1 as 120. The stored tempo can be any float: clamped
    // first.
    times.tempo = std::isfinite(bpm) ? static_cast<int32_t>(std::clamp(bpm, 0.0f, kMaxWholeTempo)) : 0;
    return times;
}

int32_t SongLength(const Song& song)
{
    return song.rootFragment != nullptr ? song.rootFragment->length : 0;
}

// A range whose start is not below its end stands for the whole song.
void WholeSongUnlessRange(const Song& song, int32_t& start, int32_t& end)
{
    if (start < end) return;
    start = 0;
    end = SongLength(song);
}

// Resets the one-shot parts of the export state whichever way an export leaves.
class ExportState
{
public:
    ExportState(Song& song, int32_t trackId, int32_t start, int32_t end, bool selectedOnly, bool all,
                bool programChanges = false)
        : fSong(song)
    {
        song.exportProgramChanges = programChanges ? 1 : 0;
        song.exportTrackId = trackId;
        song.exportStart = start;
        song.exportEnd = end;
        song.exportSelectedOnly = selectedOnly ? 1 : 0;
        song.exportAll = all ? 1 : 0;
    }
    ~ExportState()
    {
        fSong.exportSelectedOnly = 0;
        fSong.exportAll = 0;
        fSong.exportProgramChanges = 0;
        fSong.exportTrackName = PString();
    }
    ExportState(const ExportState&) = delete;
    ExportState& operator=(const ExportState&) = delete;

private:
    Song& fSong;
};

int32_t WriteSongFile(Song& song, const char* path, int trackCount, const char* name, int selectedCount,
                      const uint8_t* selection)
{
    const StartTimes times = StartTimesOf(song);
    return WriteMIDIFile(
        path, trackCount, times.tempo,
        [&song](int index, const MIDIExportTarget& target) { return song.WriteTrackEvents(index, target); },
        &song, name, times.numerator, times.denominator, selectedCount, selection, song.exportErrorHook);
}

// A phrase name as a file name inside the target folder: no separators or control characters, no leading
// dot (so neither ".." nor a hidden file), never empty, and short enough for the file system.
std::string SafeFileName(const char* name)
{
    std::string safe = name != nullptr ? name : "";
    if (safe.size() > kMaxFileNameBytes) safe.resize(kMaxFileNameBytes);
    for (char& c : safe)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';
    for (char& c : safe)
    {
        if (c != '.') break;
        c = '_';
    }
    return safe.empty() ? "_" : safe;
}

// A bank select (controller 0 or 32) or a program change: written only when the export embeds them.
bool IsProgramOrBank(uint8_t status, uint8_t data1)
{
    const int type = status & 0xF0;
    return status >= 0x80 && (type == 0xC0 || (type == 0xB0 && (data1 == 0 || data1 == 32)));
}

constexpr int32_t kPercussionFontBank = 128;

// The instrument's sound as the file's first events when the track has no program change of its own: the
// bank (when the preset names a MIDI bank) and the program, at the start of the track.
void WriteInstrumentProgram(SMFWriter& writer, const Track& track, int channel, bool hasOwnProgram)
{
    const Instrument& instrument = track.instrument;
    if (hasOwnProgram || instrument.program < 0 || instrument.program > 127) return;
    const bool namesBank = instrument.bankGiven || instrument.kind == InstrumentKind::kSoundFont;
    if (namesBank && instrument.bankMSB >= 0 && instrument.bankMSB < kPercussionFontBank)
    {
        const uint8_t msb[2] = {0, static_cast<uint8_t>(instrument.bankMSB)};
        writer.WriteChannelEvent(0, 0xB0, channel, msb, 2);
        if (instrument.bankLSB >= 0 && instrument.bankLSB <= 127)
        {
            const uint8_t lsb[2] = {32, static_cast<uint8_t>(instrument.bankLSB)};
            writer.WriteChannelEvent(0, 0xB0, channel, lsb, 2);
        }
    }
    const uint8_t program[1] = {static_cast<uint8_t>(instrument.program)};
    writer.WriteChannelEvent(0, 0xC0, channel, program, 1);
}

struct EventKind
{
    bool noteOn = false;
    bool noteOff = false;
    bool system = false;
};

// Buffers hold 0x80 .. 0xE0 without channel; 0 and 1 also stand for a note-on and a note-off.
EventKind KindOf(uint8_t status)
{
    EventKind kind;
    kind.noteOn = midi_export::IsNoteOn(status);
    kind.noteOff = midi_export::IsNoteOff(status);
    kind.system = status >= 0xF0;
    return kind;
}
} // namespace

void Song::SetChordTrackBuilder(ChordTrackBuilder builder)
{
    std::lock_guard guard(gBuilderLock);
    gChordTrackBuilder = std::move(builder);
}

int32_t Song::ExportMIDI(const char* path, int32_t start, int32_t end, bool all, bool embedProgramChanges)
{
    PAutoLock lock(trackLock);
    if (!lock) return -1;
    UpdateStructure();
    WholeSongUnlessRange(*this, start, end);
    ExportState state(*this, -1, start, end, false, all, embedProgramChanges);

    const bool anySolo = IsAnyTrackSoloed();
    std::vector<uint8_t> selection(static_cast<size_t>(GetTrackCount()), 0);
    int selected = 0;
    for (int i = 0; i < GetTrackCount(); ++i)
    {
        Track* track = GetTrack(i);
        const int32_t type = track->type;
        const bool midiKind =
            type == Track::kTypeMIDI || type == Track::kTypePercussion || type == Track::kTypeRhythm;
        const bool audible = all || track->solo || (!anySolo && !track->muted);
        if (midiKind && track->id != Track::kPreviewTrackId && audible)
        {
            selection[static_cast<size_t>(i)] = 1;
            ++selected;
            track->MarkDirty(0, Track::kWholeTrackEnd, true);
        }
    }
    // Regenerated once over the whole song, in dependency order, before any track is written.
    RenderPhrases2(false);
    const RenderedForExport rendered(*this, anySolo);
    return WriteSongFile(*this, path, GetTrackCount(), name.String(), selected, selection.data());
}

int32_t Song::ExportTrackMIDI(const char* path, int32_t trackId, int32_t start, int32_t end,
                              bool embedProgramChanges)
{
    PAutoLock lock(trackLock);
    if (!lock) return -1;
    UpdateStructure();
    WholeSongUnlessRange(*this, start, end);
    ExportState state(*this, trackId, start, end, false, false, embedProgramChanges);
    Track* track = GetTrackByID(trackId);
    const PString title = track != nullptr ? track->GetDisplayName() : name;
    return WriteSongFile(*this, path, 1, title.String(), 0, nullptr);
}

int32_t Song::ExportTrackPhrasesAsMIDIFiles(Track* track, const char* folder)
{
    if (track == nullptr) return 0;
    PAutoLock lock(trackLock);
    if (!lock) return -1;
    UpdateStructure();

    // Rendering during an export may touch the phrase list: the spans and names are taken first.
    struct Span
    {
        int32_t start;
        int32_t length;
        PString name;
    };
    std::vector<Span> spans;
    for (PhraseInstance* phrase : track->phrases)
        spans.push_back({phrase->start, phrase->GetLength(), phrase->definition.name});

    const std::string base = folder != nullptr ? folder : "";
    for (const Span& span : spans)
    {
        ExportState state(*this, track->id, span.start, span.start + span.length, false, false);
        exportTrackName = span.name;
        const std::string path = base + "/" + SafeFileName(span.name.String()) + ".mid";
        const int32_t result = WriteSongFile(*this, path.c_str(), 1, span.name.String(), 0, nullptr);
        if (result != 0) return result;
    }
    return 0;
}

int32_t Song::ExportSelectedPhrasesToMIDI(const char* path, Track* track)
{
    if (track == nullptr) return -1;
    PAutoLock lock(trackLock);
    if (!lock) return -1;
    UpdateStructure();

    int32_t start = kSelectedRangeStart;
    int32_t end = 0;
    const PhraseInstance* first = nullptr;
    for (PhraseInstance* phrase : track->phrases)
    {
        if (phrase->selected == 0) continue;
        if (first == nullptr) first = phrase;
        start = std::min(start, phrase->start);
        end = std::max(end, phrase->start + phrase->GetLength());
    }
    ExportState state(*this, track->id, start, end, true, false);
    const PString title = first != nullptr ? first->definition.name : name;
    exportTrackName = first != nullptr ? first->definition.name : PString();
    return WriteSongFile(*this, path, 1, title.String(), 0, nullptr);
}

int32_t Song::ExportChordsToMIDI(const char* path, int32_t start, int32_t end, int32_t option,
                                 bool fullRender)
{
    PAutoLock lock(trackLock);
    if (!lock) return -1;
    const ChordTrackBuilder builder = CurrentChordTrackBuilder();

    auto* track = new Track(Track::kTypeMIDI, 0, nullptr, this, false);
    track->SetName(kChordTrackName);
    track->channel = kChordTrackChannel;
    AddTrack(track);
    const int32_t id = track->id;

    builder(*this, *track, true, option);
    if (fullRender)
        track->RenderPhrases(false);
    else
        track->Update();

    const int32_t result = ExportTrackMIDI(path, id, start, end);
    DeleteTrack(id);
    return result;
}

int32_t Song::WriteTrackEvents(int trackIndex, const MIDIExportTarget& target)
{
    Track* track = nullptr;
    if (exportTrackId != -1)
    {
        track = GetTrackByID(exportTrackId);
        if (track == nullptr) return 0;
    }
    else
    {
        track = GetTrack(trackIndex);
        if (track == nullptr || track->id == Track::kPreviewTrackId) return 0;
        const bool anySolo = gRenderedForExport == this ? gExportAnySolo : IsAnyTrackSoloed();
        const bool silenced = track->muted != 0 || (track->type != Track::kTypeFolder && anySolo);
        if (exportAll == 0 && track->solo == 0 && silenced) return 0;
    }

    // Regenerated over the whole track, in dependency order with the tracks it takes notes from (a whole-song
    // export has done so for all its tracks at once).
    if (gRenderedForExport != this)
    {
        track->MarkDirty(0, Track::kWholeTrackEnd, true);
        RenderPhrases2(false);
    }

    // A list of its own: the track's event buffers keep the window the player asked for last.
    TimedEventList events;
    if (exportSelectedOnly)
        track->CollectSelectedMIDIEvents(&events);
    else
        track->CollectMIDIEvents(0, Track::kWholeTrackEnd, &events, false);

    SMFWriter& writer = target.writer;
    const PString title = !exportTrackName.IsEmpty() ? exportTrackName : track->GetDisplayName();
    exportTrackName = PString();
    writer.WriteMetaEvent(0, midi_export::kMetaTrackName, reinterpret_cast<const uint8_t*>(title.String()),
                          static_cast<int>(title.Length()));

    if (track->channel > 15) target.ReportError("error: MIDI channel greater than 16");
    const int channel = track->channel & 0x0F;

    // Every note exports its own note-on and note-off. The note-off is written at the note's end, and at one
    // tick note-offs come before note-ons, so that a note ending where the next of its pitch begins ends
    // first. A note still sounding at the range's end (its note-off is at or after it) is closed on the
    // range's last tick, so that the file never reaches past the range. Notes of one pitch that overlap
    // (across phrases, or starting on one tick) keep both (midi_export::ExportNoteOffs).
    midi_export::ExportNoteOffs offs(events);
    int32_t previous = 0;
    const int64_t start = exportStart;
    const int64_t end = exportEnd;
    const auto fileTime = [start](int64_t tick) { return static_cast<int32_t>(((tick - start) * 3) >> 3); };
    const midi_export::ExportNoteOffs::Write writeOff =
        [&](int64_t tick, int offChannel, uint8_t pitch, uint8_t velocity)
    {
        const uint8_t data[2] = {pitch, velocity};
        const int32_t time = fileTime(tick < end ? tick : end - 1);
        writer.WriteChannelEvent(std::max(time - previous, 0), 0x80, offChannel, data, 2);
        previous = std::max(previous, time);
    };
    // The track's own program change comes with its events at tick 0; without one the instrument's sound is
    // named at the start of the file.
    const bool programChanges = exportProgramChanges != 0;
    if (programChanges)
        WriteInstrumentProgram(writer, *track, channel,
                               start <= 0 && track->program >= 1 && track->program <= 128);
    for (const TimedEvent* written : midi_export::NoteWritingOrder(events))
    {
        const TimedEvent& event = *written;
        if (event.tick < start || event.tick >= end) continue;
        const EventKind kind = KindOf(event.status);
        if (kind.system) continue;  // the song's clock and other system events are no track events
        if (kind.noteOff) continue; // written from the note-on's length, see above
        if (!programChanges && !kind.noteOn && IsProgramOrBank(event.status, event.data1)) continue;
        offs.EndUntil(event.tick, writeOff);
        const int32_t time = fileTime(event.tick);
        const uint8_t data[2] = {event.data1, event.data2};
        const int eventChannel = event.status >= 0x80 ? (event.status & 0x0F) | channel : channel;
        if (kind.noteOn)
        {
            writer.WriteChannelEvent(time - previous, 0x90, eventChannel, data, 2);
            offs.Add(event, eventChannel,
                     std::min<int64_t>(int64_t{event.tick} + std::max(event.length, 0), end));
        }
        else
        {
            const int type = event.status & 0xF0;
            const int count = type == 0xC0 || type == 0xD0 ? 1 : 2;
            writer.WriteChannelEvent(time - previous, type, eventChannel, data, count);
        }
        previous = time;
    }
    offs.EndUntil(end, writeOff);
    return 0;
}
