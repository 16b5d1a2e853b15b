#include "fileio/MIDIFileImport.h"

#include "fileio/SMFReader.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "framework/PLock.h"
#include "framework/TList.h"
#include "library/GeneralMIDI.h"
#include "library/Instrument.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/ChordDetection.h"
#include "theory/Scale.h"
#include "theory/ScaleDB.h"
#include "theory/Signature.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace
{
constexpr float kMinFileImportTempo = 10.0f;
constexpr float kMaxFileImportTempo = 600.0f;
// "midi_analysis_allowed_imprecision" at its default; the file import has no settings of its own.
constexpr int64_t kFileImportImprecision = 24;
// Every scale of seven degrees.
constexpr uint8_t kFileImportScaleFilter = 128;

bool IsImportNoteValue(int value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

} // namespace

MIDIFileImport::MIDIFileImport(const char* path)
{
    Clear();
    if (path != nullptr) Load(path);
}

MIDIFileImport::~MIDIFileImport() = default;

void MIDIFileImport::Clear()
{
    tracks.clear();
    markers.clear();
    tempo = 120.0f;
    numerator = 4;
    denominator = 4;
    end = 0;
    errors = "";
    fDamaged = false;
}

void MIDIFileImport::Load(const char* path)
{
    if (path == nullptr)
    {
        Clear();
        return;
    }
    std::vector<uint8_t> bytes;
    if (const int32_t read = ReadSMFFile(path, bytes); read != 0)
    {
        Clear();
        errors = PString::Format("\"%s\" %s\n", path, FileReadErrorText(read));
        return;
    }
    if (!bytes.empty()) LoadBytes(bytes.data(), bytes.size());
}

PMIDITrackInfo* MIDIFileImport::FindTrackInfo(int channel)
{
    const auto named = [&](const PMIDITrackInfo& info)
    {
        return info.channel == channel &&
               (info.name.View() == fTrackName || info.name.View() == fInstrumentName);
    };
    if (fCurrentTrack >= 0)
    {
        PMIDITrackInfo& current = *tracks[static_cast<size_t>(fCurrentTrack)];
        if (current.channel == channel) return &current;
        // A file track that goes back to a channel it used before gets that channel's track info again,
        // named or not: one track info per file track and channel.
        for (size_t i = fTrackStartInfo; i < tracks.size(); ++i)
            if (tracks[i]->channel == channel) return tracks[i].get();
        for (auto& info : tracks)
            if (format == 0 ? info->channel == channel : named(*info)) return info.get();
    }
    else
    {
        for (auto& info : tracks)
            if (named(*info)) return info.get();
    }
    auto info = std::make_unique<PMIDITrackInfo>();
    info->channel = static_cast<uint8_t>(channel);
    info->name = !fTrackName.empty()        ? fTrackName.c_str()
                 : !fInstrumentName.empty() ? fInstrumentName.c_str()
                                            : "Track";
    tracks.push_back(std::move(info));
    fCurrentTrack = static_cast<int32_t>(tracks.size() - 1);
    return tracks.back().get();
}

void MIDIFileImport::LoadBytes(const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size == 0) return;
    size_t position = 0;
    SMFHooks hooks;
    SMFReader reader(hooks);
    hooks.Mf_getc = [&] { return position < size ? bytes[position++] : -1; };
    hooks.InputSize = [&] { return static_cast<int>(std::min<size_t>(size, INT32_MAX)); };
    hooks.OnError = [this](const char* text)
    {
        errors += text;
        errors += "\n";
        fDamaged = true;
    };
    // The import page warns of missing tracks and goes on; this reader has no warnings to show: a file that
    // lost tracks is refused as damaged.
    hooks.OnWarning = hooks.OnError;
    hooks.OnHeader = [this](int f, int t, int d)
    {
        format = static_cast<uint8_t>(f);
        trackCount = static_cast<uint8_t>(t);
        std::string note;
        division = ResolveMIDIDivision(d, note);
        fSmpte = !note.empty();
        errors += note.c_str();
        // A division of 0 cannot place a note in time: the file is refused as unreadable.
        if (division == 0) errors += "The requested MIDI file could not be opened.\n";
    };
    hooks.OnTrackStart = [this]
    {
        fTrackName.clear();
        fInstrumentName.clear();
        fCurrentTrack = -1;
        fTrackStartInfo = tracks.size();
    };
    hooks.OnNoteOn = [&](int channel, int key, int velocity)
    {
        if (velocity <= 0)
        {
            hooks.OnNoteOff(channel, key, 0);
            return;
        }
        FindTrackInfo(channel)->notes.NoteOn(reader.CurrentTime(), key, velocity);
    };
    hooks.OnNoteOff = [&](int channel, int key, int)
    {
        // A note always lasts at least one model tick.
        const int32_t minimum = static_cast<int32_t>((static_cast<int64_t>(division) + 255) / 256);
        FindTrackInfo(channel)->notes.NoteOff(reader.CurrentTime(), key, minimum);
    };
    hooks.OnProgramChange = [this](int channel, int program)
    {
        PMIDITrackInfo& info = *FindTrackInfo(channel);
        if (info.program == 255)
            info.program = static_cast<uint8_t>(program);
        else if (info.program != program)
        {
            info.multiplePrograms = 1;
            if (info.multipleProgramsReported == 0)
            {
                info.multipleProgramsReported = 1;
                char text[64];
                std::snprintf(text, sizeof text, "Multiple program changes in channel #%d!\n", channel);
                errors += text;
            }
        }
    };
    hooks.OnText = [&](int type, int length, const uint8_t* text)
    {
        if (type == 6)
        {
            // Constructed from a bare C text a PString borrows it: the marker takes a copy of its own.
            const std::string marker = BoundedMIDIText(text, length, 1024);
            markers.push_back(
                {reader.CurrentTime(), 0, PString(marker.c_str(), static_cast<int>(marker.size()))});
        }
        else if (type == 3)
            fTrackName = BoundedMIDIText(text, length);
        else if (type == 4)
        {
            fInstrumentName = BoundedMIDIText(text, length);
            if (!tracks.empty() &&
                (tracks.back()->name.View() == "" || tracks.back()->name.View() == "Track"))
                tracks.back()->name = fInstrumentName.c_str();
        }
    };
    hooks.OnTimeSignature = [this](int nn, int dd, int, int)
    {
        numerator = static_cast<uint8_t>(nn);
        // Powers of 8 and above do not fit the 8-bit note value: 0, with no shift past the width of int.
        denominator = dd >= 0 && dd < 8 ? static_cast<uint8_t>(1 << dd) : 0;
    };
    hooks.OnTempo = [this](int32_t microseconds)
    {
        // A file timed in SMPTE frames was placed at 120 BPM; a tempo of 0 has no meaning.
        if (!fSmpte && microseconds > 0) tempo = 60'000'000.0f / static_cast<float>(microseconds);
    };
    reader.mfread();
    for (auto& info : tracks)
        info->notes.CloseBookkeeping();
}

void MIDIFileImport::AnalyseTracks()
{
    end = 0;
    int64_t latest = 0;
    int32_t smallest = INT32_MAX, largest = 0;
    for (auto& info : tracks)
    {
        info->classification = ClassifyMIDINotes(info->notes.Notes(), division, info->channel);
        info->kind = info->classification.kind;
        for (const MIDIImportNote& note : info->notes.Notes())
            latest = std::max(latest, note.start + note.length);
        smallest = std::min(smallest, info->classification.start);
        largest = std::max(largest, info->classification.end);
    }
    end = static_cast<int32_t>(std::min<int64_t>(latest, INT32_MAX));
    firstStart = tracks.empty() || largest == 0 ? 0 : smallest;
    lastEnd = largest;
}

int64_t MIDIFileImport::LatestNoteEnd() const
{
    int64_t latest = 0;
    for (const auto& info : tracks)
        for (const MIDIImportNote& note : info->notes.Notes())
            latest = std::max(latest, note.start + note.length);
    return latest;
}

Song* MIDIFileImport::Convert()
{
    return Build(nullptr, nullptr, 0, false);
}

Song* MIDIFileImport::ConvertWithChords(int fitMode, bool trim)
{
    if (division < 1) return nullptr;
    // Note spans for chord detection, in model ticks; a note played a little early counts from its beat.
    TArray<noteinfo> spans;
    std::array<int64_t, 12> weights{};
    int64_t past = 0;
    for (const auto& info : tracks)
    {
        if (info->channel == 9) continue;
        for (const MIDIImportNote& note : info->notes.Notes())
        {
            int64_t s = MIDIFileTicksToTicks(note.start, division);
            int64_t e = MIDIFileTicksToTicks(note.start + note.length, division);
            if (trim)
            {
                s -= firstStart;
                e -= firstStart;
                if (s < 0) continue;
            }
            if (s >= kMaxImportTicks)
            {
                ++past;
                continue;
            }
            e = std::min(e, kMaxImportTicks);
            const int64_t m = s % 256;
            if (m > 256 - kFileImportImprecision) s = s - m + 256;
            spans.Add({static_cast<int32_t>(s), static_cast<int32_t>(e - 1), note.key});
            weights[note.key % 12] += e - s;
        }
    }
    chordNotice = ChordNoticeFor(past);
    std::vector<noteinfo> sorted(spans.begin(), spans.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const noteinfo& a, const noteinfo& b) { return a.start < b.start; });
    TArray<noteinfo> ordered;
    for (const noteinfo& span : sorted)
        ordered.Add(span);
    Signature signature;
    signature.numerator = static_cast<int8_t>(numerator >= 1 && numerator <= 127 ? numerator : 4);
    signature.denominator = static_cast<int8_t>(IsImportNoteValue(denominator) ? denominator : 4);
    TList<BasicChord*> found;
    if (!sorted.empty()) BasicChord::DetectChords(ordered, 0, 0, found, signature, 5, weights.data());
    std::vector<std::unique_ptr<BasicChord>> chords;
    std::array<int, 12> roots{};
    for (int i = 0; i < found.CountItems(); ++i)
    {
        chords.emplace_back(found.ItemAt(i));
        if (chords.back()->name.Length() > 0)
            ++roots[static_cast<size_t>(((chords.back()->root % 12) + 12) % 12)];
    }
    Scale scale;
    if (ScaleDB* db = GetScaleDB(); db != nullptr && !sorted.empty())
        db->FindBestScaleForNoteWeights(weights, &scale, kFileImportScaleFilter, &roots);
    return Build(&chords, &scale, fitMode, trim);
}

PString MIDIFileImport::ChordNoticeFor(int64_t notesPast)
{
    if (notesPast <= 0) return PString();
    // Worded as the import page's notice of what it leaves out, which that page cuts where this one keeps.
    return PString::Format(
        "The file is longer than %lld bars of 4/4: chords are detected only in its first %lld quarter notes, "
        "%lld note%s after them %s imported without chord detection!",
        static_cast<long long>(kMaxImportTicks / (4 * 256)), static_cast<long long>(kMaxImportTicks / 256),
        static_cast<long long>(notesPast), notesPast == 1 ? "" : "s", notesPast == 1 ? "is" : "are");
}

Song* MIDIFileImport::Build(const std::vector<std::unique_ptr<BasicChord>>* chords, const Scale* scale,
                            int fitMode, bool trim)
{
    if (division < 1) return nullptr;
    const int64_t latest = LatestNoteEnd();
    end = static_cast<int32_t>(std::min<int64_t>(latest, INT32_MAX));
    const int64_t wholeQuarters = (latest + division - 1) / division;
    // A song longer than the tick range cannot be built; such a file is cut at the range's end.
    const int32_t length = static_cast<int32_t>(std::clamp<int64_t>(wholeQuarters * 256, 256, INT32_MAX / 2));

    auto* song = new Song;
    song->name = "Imported";
    song->composer = "";
    SongFragment* root = song->rootFragment;
    root->name = "Imported";
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    if (chords == nullptr || chords->empty())
    {
        auto* slot = new SongFragment;
        slot->length = length;
        slot->chord.SetMajor();
        slot->tempo = -1.0f;
        line->AddChild(slot);
    }
    else
        for (size_t i = 0; i < chords->size(); ++i)
        {
            const BasicChord& chord = *(*chords)[i];
            auto* slot = new SongFragment;
            slot->chord = chord;
            // The last chord runs to a whole quarter.
            slot->length = i + 1 < chords->size() ? chord.length : (chord.length + 255) / 256 * 256;
            if (slot->length <= 0) slot->length = 256;
            slot->tempo = -1.0f;
            line->AddChild(slot);
        }
    // The song reaches the last note's end even where the detected chords end earlier: a song ends with its
    // structure, and notes past it would neither play nor export.
    if (chords != nullptr && !chords->empty())
    {
        int64_t total = 0;
        for (int i = 0; i < line->CountChildren(); ++i)
            total += line->ChildAt(i)->length;
        SongFragment* last = line->ChildAt(line->CountChildren() - 1);
        if (total < length) last->length = static_cast<int32_t>(last->length + (length - total));
    }

    root->tempo = tempo >= kMinFileImportTempo && tempo <= kMaxFileImportTempo ? tempo : 120.0f;
    const bool plainSignature = numerator >= 1 && numerator <= 16 && IsImportNoteValue(denominator);
    if (plainSignature || (numerator == 0 && denominator == 0))
        root->signature = TimeSignature(static_cast<int8_t>(numerator), denominator);
    if (root->signature.numerator < 1) root->signature = TimeSignature::FourFour();
    if (scale != nullptr && scale->name.Length() > 0 && scale->intervals.Count() > 0)
        root->scale = *scale;
    else
        root->scale.SetMajor();
    song->InvalidateAll();
    song->UpdateStructure();

    InstrumentDB* instruments = GetInstrumentDB();
    for (auto& info : tracks)
    {
        Instrument preset;
        preset.kind = InstrumentKind::kMIDI;
        preset.program = info->program == 255 ? -1 : info->program;
        preset.name = GetGMProgramName(info->program);
        // The library's General MIDI preset of the program; else the plug-in host's; else the library's
        // default. Without a library, a General MIDI preset of the program.
        PAutoLock lock(instruments != nullptr ? instruments->GetLock() : nullptr);
        const Instrument* chosen = nullptr;
        if (instruments != nullptr)
        {
            for (int32_t n = 0; chosen == nullptr; ++n)
            {
                const Instrument* candidate = instruments->FindInstrumentNext(kGeneralMIDIFile, n);
                if (candidate == nullptr) break;
                if (info->program != 255 && candidate->program == info->program) chosen = candidate;
            }
            if (chosen == nullptr) chosen = instruments->FindInstrumentNext(InstrumentDB::kHostSourceFile, 0);
            if (chosen == nullptr) chosen = GetGMInstrument(info->program == 255 ? 0 : info->program);
        }
        // Id 0: the song gives the next id as it adds the track under its track lock.
        auto* track = new Track(Track::kTypeMIDI, 0, chosen != nullptr ? chosen : &preset, song, false);
        song->AddTrack(track);
        track->SetName(info->name.Length() > 0 ? info->name.String() : "{preset}");
        track->channel = info->channel;
        info->track = track;

        PhraseDef def;
        def.name = "midi";
        def.length = length;
        def.notes.length = length;
        for (const MIDIImportNote& note : info->notes.Notes())
        {
            PhraseNoteEvent& event = def.notes.AddEvent();
            event.start = static_cast<int32_t>(
                std::min<int64_t>(MIDIFileTicksToTicks(note.start, division), INT32_MAX));
            event.length = static_cast<int32_t>(
                std::min<int64_t>(MIDIFileTicksToTicks(note.length, division), INT32_MAX));
            // The velocity plays even on a track without an expression processor to derive it from the level.
            event.expr = static_cast<float>(note.velocity) / 127.0f;
            event.flags = 0xC000;
            event.note_index = static_cast<int8_t>(note.key);
            event.note_rendered = note.key;
            event.note_fixed = note.key;
            event.level = static_cast<int8_t>(note.velocity);
            event.colour = 0xFFFFFF;
        }
        // Appending and sorting once keeps a large file linear-logarithmic.
        def.notes.SortEvents();
        int32_t at = 0;
        if (trim)
        {
            at = std::max(TrimToContent(def.notes), 0);
            def.length = std::max(def.notes.length, 256);
        }
        auto phrase = std::make_unique<PhraseInstance>(&def);
        phrase->start = at;
        phrase->track = track;
        phrase->id = song->nextPhraseId++;
        track->phrases.AddItem(phrase.release());
        // Put in the list directly, the phrase still needs its track rendered before it sounds.
        track->MarkAllDirty(true);
    }
    if (fitMode != 0)
        for (auto& info : tracks)
            if (info->channel != 9 && info->track != nullptr)
                for (int i = 0; i < info->track->phrases.CountItems(); ++i)
                    info->track->FitPhraseToChords(fitMode == 1 ? 3 : 0, info->track->phrases.ItemAt(i));
    return song;
}
