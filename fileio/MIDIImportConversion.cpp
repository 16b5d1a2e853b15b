// An analysed MIDI import becomes a composition: parts and lines per time-signature segment, the detected
// chords, the scale and its chord rules, one track per imported channel with its notes and controller curves,
// the percussion tracks, phrase detection and the chord- or scale-relative conversion.
#include "fileio/MIDITrackImport.h"

#include "fileio/PhraseCuts.h"
#include "fileio/PhraseDetection.h"
#include "framework/PLooper.h"
#include "framework/PMessage.h"
#include "library/DrumMapDB.h"
#include "library/GeneralMIDI.h"
#include "library/Instrument.h"
#include "library/SoundFontRoster.h"
#include "model/curves/MIDICCCurve.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/song/FittedChords.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/SongSideBySideRender.h"
#include "model/song/Track.h"
#include "model/song/TracksSideBySide.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
constexpr float kMinCompositionTempo = 10.0f;
constexpr float kMaxCompositionTempo = 300.0f;
constexpr float kMaxDroppedTempo = 600.0f;
constexpr int32_t kZeroLengthNote = 16;
constexpr uint8_t kPitchBendCurve = 128;
constexpr uint8_t kIndividualEvents = 128;

bool IsConversionNoteValue(int value)
{
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16;
}

TimeSignature SegmentSignature(int numerator, int denominator)
{
    return TimeSignature(static_cast<int8_t>(numerator > 0 && numerator <= 127 ? numerator : 4),
                         static_cast<uint8_t>(IsConversionNoteValue(denominator) ? denominator : 4));
}

int64_t RoundTo64(int64_t ticks)
{
    return (ticks + 32) / 64 * 64;
}

SongFragment* PlaceholderSlot(int32_t length)
{
    auto* slot = new SongFragment;
    slot->length = length;
    slot->chord.SetMajor();
    return slot;
}

MIDICCCurve* CurveFor(Track& track, uint8_t controller, bool& made)
{
    made = false;
    for (int i = 0;; ++i)
    {
        MIDICCCurve* curve = track.GetCCCurveAt(i);
        if (curve == nullptr) break;
        if (curve->Controller() == controller) return curve;
    }
    made = true;
    MIDICCCurve* curve = track.AddCCCurve(controller, 0);
    if (curve != nullptr) curve->SetDensity(kIndividualEvents);
    return curve;
}

PhraseNoteEvent ImportedNote(int64_t start, int64_t length, int key, int velocity)
{
    PhraseNoteEvent event;
    event.start = static_cast<int32_t>(std::clamp<int64_t>(start, 0, INT32_MAX));
    event.length = static_cast<int32_t>(std::clamp<int64_t>(length, 0, INT32_MAX));
    // The file's velocity is the note's level, and what it plays with until a track's expression derives
    // the factor from the level again: without an expression processor a note would play at full velocity.
    event.expr = static_cast<float>(std::clamp(velocity, 0, 127)) / 127.0f;
    event.flags = 0xC000;
    event.note_rendered = static_cast<int16_t>(key);
    event.note_fixed = static_cast<int16_t>(key);
    event.note_index = static_cast<int8_t>(key);
    event.steps = 0;
    event.oct = 0;
    event.level = static_cast<int8_t>(velocity);
    event.note_class = 0;
    return event;
}
// The detected chords as chord slots at their ticks (less the first beat of a trimmed import), in one batch.
void InsertDetectedChords(Song& song, const std::vector<std::unique_ptr<BasicChord>>& chords,
                          int32_t firstBeat)
{
    std::vector<std::pair<int32_t, SongFragment*>> slots;
    slots.reserve(chords.size());
    for (const auto& chord : chords)
    {
        const int32_t at = chord->start - firstBeat;
        if (at < 0) continue;
        auto* slot = new SongFragment;
        slot->level = 3;
        slot->chord = *chord;
        slot->length = chord->length;
        slots.emplace_back(at, slot);
    }
    song.InsertFragmentsAt(slots);
    song.UpdateStructure();
}

// The record's notes as imported notes: a note without length gets 16 ticks; with an imprecision above 0, a
// note played a little early keeps its sound but belongs to the beat it leads into.
void AddMelodicNotes(const MIDITrackInfo& record, int32_t division, int32_t firstBeat, int32_t imprecision,
                     PhraseNoteList& notes)
{
    // Room for the notes at once (a long track would otherwise be moved over at each doubling). The notes
    // stand in start order as read, so the kept ones are found by halving and only they are looked at; were
    // they not, the room is only less fitting and every note is looked at.
    const std::vector<MIDIImportNote>& read = record.notes.Notes();
    const bool inOrder = NotesInStartOrder(read);
    const auto modelStart = [&](const MIDIImportNote& note)
    { return MIDIFileTicksToTicks(note.start, division) - firstBeat; };
    const auto first = std::partition_point(read.begin(), read.end(),
                                            [&](const MIDIImportNote& note) { return modelStart(note) < 0; });
    const auto past = std::partition_point(
        first, read.end(), [&](const MIDIImportNote& note) { return modelStart(note) < kMaxImportTicks; });
    const int64_t room = int64_t{notes.events.CountItems()} + (past - first);
    if (room <= INT32_MAX) notes.events.SetCapacity(static_cast<int>(room));
    const auto to = inOrder ? past : read.end();
    for (auto at = inOrder ? first : read.begin(); at != to; ++at)
    {
        const MIDIImportNote& note = *at;
        const int64_t start = modelStart(note);
        if (start < 0 || start >= kMaxImportTicks) continue;
        int64_t noteLength = MIDIFileTicksToTicks(note.length, division);
        if (noteLength == 0) noteLength = kZeroLengthNote;
        noteLength = std::min(noteLength, kMaxImportTicks - start);
        PhraseNoteEvent event = ImportedNote(start, noteLength, note.key, note.velocity);
        const int32_t position = static_cast<int32_t>(start % 256);
        if (imprecision > 0 && position > 256 - imprecision) event.start_offset = position - 256;
        notes.events.Add(std::move(event));
    }
}

// A "perc" phrase of the notes as they are (no least length, no early-note offset).
std::unique_ptr<PhraseInstance> PercussionPhrase(const std::vector<const MIDIImportNote*>& notes,
                                                 int32_t division, int32_t firstBeat)
{
    auto phrase = std::make_unique<PhraseInstance>();
    phrase->definition.name = "perc";
    for (const MIDIImportNote* note : notes)
    {
        const int64_t start = MIDIFileTicksToTicks(note->start, division) - firstBeat;
        if (start < 0 || start >= kMaxImportTicks) continue;
        phrase->definition.notes.AddEvent() = ImportedNote(
            start, std::min(MIDIFileTicksToTicks(note->length, division), kMaxImportTicks - start), note->key,
            note->velocity);
    }
    return phrase;
}

// Percussion tracks of an import start on the drum map database's General MIDI map.
void GiveGeneralMIDIDrumMap(Track& track)
{
    DrumMapDB* maps = GetDrumMapDB();
    if (maps == nullptr) return;
    PAutoLock lock(maps->GetLock());
    if (const drummap* generalMIDI = maps->FindDrumMap(kGeneralMIDIDrumMap))
        track.SetDrumMap(*generalMIDI).UpdateVisibleNotes();
}

// A track of the import, appended to the song, with the chosen preset; without an instrument database, a
// General MIDI preset of its program.
Track* MakeImportedTrack(Song& song, int32_t type, const char* name, int channel, int program,
                         const Instrument* chosen)
{
    Instrument preset;
    preset.kind = InstrumentKind::kMIDI;
    preset.program = program >= 0 && program <= 127 ? program : -1;
    preset.name = GetGMProgramName(program >= 0 ? program : 255);
    // The file's channel is given at once: the automatic choice would look through every track made so far.
    auto* track = new Track(type, 0, chosen != nullptr ? chosen : &preset, &song, false, channel);
    song.AddTrack(track);
    track->SetName(name != nullptr && *name != 0 ? name : "{preset}");
    track->channel = channel;
    // A sound-font track's synthesiser channel gets its preset now, so that it sounds before the song plays.
    const Instrument& instrument = track->GetInstrument();
    if (instrument.kind == InstrumentKind::kSoundFont && instrument.fontId >= 0 && channel >= 0)
        if (SoundFontRoster* roster = GetSoundFontRoster())
            roster->SetChannelProgram(instrument.fontId, instrument.program, instrument.bankMSB, channel);
    if (type == Track::kTypePercussion) GiveGeneralMIDIDrumMap(*track);
    return track;
}

// The record's controller and pitch-bend events as points of the track's curves, one curve per controller
// (128 for pitch bend); ticks above 0 lose the first beat of a trimmed import.
void ImportControllerCurves(const MIDITrackInfo& record, Track& track, int32_t division, int32_t firstBeat,
                            bool throwAwayRedundant)
{
    // Each controller's curve, once found or made: a track's events would otherwise look through its
    // curves one by one for every point.
    std::array<MIDICCCurve*, 256> curves{};
    for (const MidiControllerEvent& event : record.controllers)
    {
        int64_t tick = MIDIFileTicksToTicks(event.tick, division);
        if (tick > 0) tick -= firstBeat;
        if (tick < 0 || tick >= kMaxImportTicks) continue;
        const bool bend = event.status == 0xE0;
        const uint8_t controller = bend ? kPitchBendCurve : event.data1;
        bool made = false;
        MIDICCCurve*& curve = curves[controller];
        if (curve == nullptr) curve = CurveFor(track, controller, made);
        if (curve == nullptr) continue;
        if (tick != 0)
            curve->SetFlags(2);
        else if (made)
            curve->SetFlags(1);
        const float value = bend ? static_cast<float>(event.data2 * 128 + event.data1) / 16383.0f
                                 : static_cast<float>(event.data1 == 0 ? 0 : event.data2) / 127.0f;
        if (!bend && throwAwayRedundant && curve->CountPoints() > 0 &&
            curve->PointAt(curve->CountPoints() - 1).value == value)
            continue;
        curve->AddNotePoint(static_cast<int32_t>(std::min<int64_t>(tick, INT32_MAX)), value, false, nullptr,
                            nullptr, 0);
    }
}

} // namespace

void MidiImportContext::BuildStructureForSegment(Song& song, const MidiSignatureChange& change, size_t index,
                                                 int32_t length)
{
    const int32_t division = std::max(data.division, 1);
    const TimeSignature signature = SegmentSignature(change.numerator, change.denominator);
    // The structure ends where the notes do, at the import's limit: a signature change after a long gap
    // would otherwise ask for a line per few bars up to it, gigabytes for a file of a few bytes.
    const int64_t from = RoundTo64(MIDIFileTicksToTicks(change.tick, division));
    if (index > 0 && from >= kMaxImportTicks) return;
    const int64_t to =
        std::min(index + 1 < data.signatures.size()
                     ? RoundTo64(MIDIFileTicksToTicks(data.signatures[index + 1].tick, division))
                     : RoundTo64(length),
                 kMaxImportTicks);
    auto* part = new SongFragment;
    part->signature = signature;
    song.rootFragment->AddChild(part);
    fLineLength = signature.TicksPerBar() * std::max(barsPerLine, 1);
    int64_t remaining = to - from;
    int lines = 0;
    while (remaining > 0)
    {
        auto* line = new SongFragment;
        line->AddChild(PlaceholderSlot(static_cast<int32_t>(std::min<int64_t>(remaining, fLineLength))));
        part->AddChild(line);
        remaining -= fLineLength;
        if (++lines % std::max(linesPerPart, 1) == 0 && remaining > 0)
        {
            part = new SongFragment;
            song.rootFragment->AddChild(part);
        }
    }
}

unsigned MidiImportContext::ConversionThreads() const
{
    // The conversion's work is mostly making and filling note lists. Side by side the threads wait on the
    // memory they all take at once (the system's page faults, the allocators' locks): the 2-million-event
    // file converts in 102 ms on one thread, 125 ms on two and 167 ms on eight, and a file of 20,000 small
    // tracks in 272 ms against 353 and 378 ms. One track after the other, unless the caller names threads.
    return conversionThreads != 0 ? conversionThreads : 1;
}

void MidiImportContext::ConvertToComposition(bool add, Song** out)
{
    if (out != nullptr) *out = nullptr;
    const int32_t division = std::max(data.division, 1);
    int64_t length = (static_cast<int64_t>(data.fileLength) + division - 1) / division * 256;
    if (trimSilence != 0) length = data.end - data.firstBeat;
    length = std::clamp<int64_t>(length, 256, kMaxImportTicks);
    int numerator = 4, denominator = 4;
    data.GetMainTimeSignature(numerator, denominator);
    const TimeSignature mainSignature = SegmentSignature(numerator, denominator);
    const int32_t firstBeat = trimSilence != 0 ? data.firstBeat : 0;

    auto song = std::make_unique<Song>();
    const std::string fileName = std::filesystem::path(midipath.String()).filename().string();
    song->name = fileName.c_str();
    song->rootFragment->name = fileName.c_str();
    song->composer = "";
    SongFragment* root = song->rootFragment;
    const float tempo =
        data.tempo >= kMinCompositionTempo && data.tempo <= kMaxCompositionTempo ? data.tempo : 120.0f;
    if (add)
    {
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* line = new SongFragment;
        part->AddChild(line);
        line->AddChild(PlaceholderSlot(static_cast<int32_t>(length)));
        fLineLength = mainSignature.numerator * std::max(barsPerLine, 1) * 256;
    }
    else
    {
        if (data.signatures.empty()) data.signatures.push_back({0, 0, 4, 4});
        for (size_t i = 0; i < data.signatures.size(); ++i)
            BuildStructureForSegment(*song, data.signatures[i], i, static_cast<int32_t>(length));
    }
    root->tempo = tempo;
    root->signature = mainSignature;

    const bool usable = selectedScale >= 0 && static_cast<size_t>(selectedScale) < candidateScales.size() &&
                        candidateScales[static_cast<size_t>(selectedScale)]->name.Length() > 0 &&
                        candidateScales[static_cast<size_t>(selectedScale)]->intervals.Count() > 0;
    if (usable)
        root->scale = *candidateScales[static_cast<size_t>(selectedScale)];
    else
        root->scale.SetMajor();
    if (!add)
    {
        if (root->scale.name.Contains(PString("Major"), true))
            root->ruleSetName = "Default Major Scale Rules";
        else if (root->scale.name.Contains(PString("Minor"), true))
            root->ruleSetName = "Default Minor Scale Rules";
    }
    song->InvalidateAll();
    song->UpdateStructure();

    InsertDetectedChords(*song, detectedChords, firstBeat);

    const int32_t imprecision = std::clamp(settings.allowedImprecision, 0, 64);
    const auto finishPhrase = [&](Track& track, std::unique_ptr<PhraseInstance> phrase)
    {
        phrase->definition.notes.SortEvents();
        const int shift = TrimToContent(phrase->definition.notes);
        phrase->length = phrase->definition.length = std::max(phrase->definition.notes.length, 256);
        PhraseInstance* placed = track.AddNewPhrase(std::move(phrase), std::max(shift, 0));
        if (placed != nullptr && autoDetectPhrases == 0)
        {
            std::vector<int64_t> cuts;
            for (int64_t cut = fLineLength; cut < length; cut += fLineLength)
                cuts.push_back(cut);
            CutPhrasesKeepingNotes(track, cuts);
        }
    };
    const unsigned threads = ConversionThreads();
    ImportInstrumentRules rules;
    rules.useInstrument = useInstrument;
    rules.soundFontGroup = soundFontGroup;
    rules.standalone = standaloneInstruments;
    const auto makeTrack = [&](int32_t type, const char* name, int channel, int program)
    {
        const bool percussion = type == Track::kTypePercussion;
        Track* track = MakeImportedTrack(*song, type, name, channel, program,
                                         ChooseImportInstrument(rules, program, percussion));
        if (newTrackDefaults) newTrackDefaults(*track);
        if (!percussion) track->program = program >= 0 && program <= 127 ? program + 1 : 0;
        return track;
    };

    // The melodic tracks, made in the file's order, get their notes and curves side by side: no other thread
    // sees the new song yet.
    std::unordered_map<const Track*, const MIDITrackInfo*> melodicRecord;
    for (const auto& record : data.records)
    {
        if (record->import == 0 || record->channel == 9) continue;
        Track* track = makeTrack(Track::kTypeMIDI, record->name.String(), record->channel, record->program);
        record->createdTrack = track;
        melodicRecord.emplace(track, record.get());
    }
    TracksSideBySide(*song, threads)
        .Run(
            [&](Track& track, unsigned)
            {
                const auto found = melodicRecord.find(&track);
                if (found == melodicRecord.end()) return;
                const MIDITrackInfo& record = *found->second;
                auto phrase = std::make_unique<PhraseInstance>();
                phrase->definition.name = "midi";
                AddMelodicNotes(record, division, firstBeat, imprecision, phrase->definition.notes);
                finishPhrase(track, std::move(phrase));
                ImportControllerCurves(record, track, division, firstBeat, throwAwayRedundantCC != 0);
            });

    // Percussion.
    const auto percussionPhrase = [&](const std::vector<const MIDIImportNote*>& notes)
    { return PercussionPhrase(notes, division, firstBeat); };
    std::vector<const MIDIImportNote*> joined;
    for (const auto& record : data.records)
    {
        if (record->import == 0 || record->channel != 9) continue;
        const std::vector<MIDIImportNote>& notes = record->notes.Notes();
        if (channel10Option == 0)
        {
            Track* track = makeTrack(Track::kTypePercussion, record->name.String(), record->channel, -1);
            record->createdTrack = track;
            std::vector<const MIDIImportNote*> all;
            for (const MIDIImportNote& note : notes)
                all.push_back(&note);
            finishPhrase(*track, percussionPhrase(all));
        }
        else if (channel10Option == 1)
        {
            // One track per pitch, in the order of each pitch's first note.
            std::vector<int> pitches;
            for (const MIDIImportNote& note : notes)
                if (std::find(pitches.begin(), pitches.end(), note.key) == pitches.end())
                    pitches.push_back(note.key);
            for (int pitch : pitches)
            {
                Track* track = makeTrack(Track::kTypePercussion, record->name.String(), record->channel, -1);
                record->createdTrack = track;
                std::vector<const MIDIImportNote*> ofPitch;
                for (const MIDIImportNote& note : notes)
                    if (note.key == pitch) ofPitch.push_back(&note);
                finishPhrase(*track, percussionPhrase(ofPitch));
            }
        }
        else
            for (const MIDIImportNote& note : notes)
                joined.push_back(&note);
    }
    if (channel10Option == 2)
    {
        Track* track = makeTrack(Track::kTypePercussion, "GM Drums", 9, -1);
        std::stable_sort(joined.begin(), joined.end(),
                         [](const MIDIImportNote* a, const MIDIImportNote* b)
                         { return a->start < b->start; });
        finishPhrase(*track, percussionPhrase(joined));
        for (const auto& record : data.records)
            if (record->import != 0 && record->channel == 9) record->createdTrack = track;
    }
    // The map chosen in the panel replaces the General MIDI one.
    if (!drumMap.entries.empty())
        for (const auto& record : data.records)
            if (record->import != 0 && record->channel == 9 && record->createdTrack != nullptr)
                record->createdTrack->SetDrumMap(drumMap).UpdateVisibleNotes();

    // The tracks fit their notes to the same chords: each fragment's is worked out once for all of them.
    FittedChords fittedChords;
    for (const auto& record : data.records)
    {
        if (record->import == 0 || record->channel == 9 || record->createdTrack == nullptr) continue;
        Track* track = record->createdTrack;
        for (int i = 0; i < track->phrases.CountItems(); ++i)
        {
            PhraseInstance* phrase = track->phrases.ItemAt(i);
            // Absolute notes stay as played, but those a little early still belong to the beat they lead
            // into.
            if (record->convert == 0)
                phrase->MarkEarlyNotes(imprecision);
            else
                FitPhraseToChords(*track, record->convert == 1 ? 3 : 0, phrase, fittedChords);
        }
    }

    if (autoDetectPhrases != 0)
    {
        song->UpdateStructure();
        std::vector<std::pair<int32_t, int32_t>> parts;
        if (root->children)
            for (int i = 0; i < root->children->CountItems(); ++i)
            {
                const SongFragment* part = root->children->ItemAt(i);
                parts.emplace_back(part->start, part->length);
            }
        std::vector<PhraseDetectionRange> ranges;
        ranges.reserve(parts.size());
        for (const auto& [start, partLength] : parts)
        {
            const TimeSignature at = song->GetTimeSignatureAt(start);
            ranges.push_back(
                {Signature{at.numerator, static_cast<int8_t>(at.denominator)}, start, start + partLength});
        }
        // Each part's notes are detected where the track's phrase holds them, without cutting it first; no
        // other thread sees the new song yet, so its tracks are detected side by side.
        TracksSideBySide(*song, threads)
            .Run([&](Track& track, unsigned) { AnalysePhrasesInParts(&track, ranges); });
    }
    // No other thread sees the new song yet: its tracks render side by side.
    RenderSongTracksSideBySide(*song, threads);

    if (add && current != nullptr)
    {
        while (song->tracks.CountItems() > 0)
        {
            Track* track = song->DetachTrack(song->GetTrack(0)->id);
            if (track == nullptr) break;
            track->id = 0; // the current composition gives the next id of its own
            track->song = current;
            current->AddTrack(track);
        }
        song.reset();
    }
    if (out != nullptr)
        *out = add ? nullptr : song.release();
    else
    {
        PMessage announcement(kImportedSongMessage);
        const int32_t ticket = !add && song != nullptr && handOff ? handOff(std::move(song)) : 0;
        announcement.AddInt32("song", ticket);
        announcement.AddInt32("reimport", lastImportedName == fileName.c_str() ? 1 : 0);
        announcement.AddInt32("addtocomp", add ? 1 : 0);
        if (announceTo != nullptr) announceTo->PostMessage(announcement);
    }
    lastImportedName = fileName.c_str();
}

Song* MidiImportContext::CreateSongFromImport(bool analysed)
{
    data.Finish();
    const int32_t division = std::max(data.division, 1);
    int numerator = 4, denominator = 4;
    data.GetMainTimeSignature(numerator, denominator);
    const TimeSignature signature = SegmentSignature(numerator, denominator);
    int32_t firstBeat = trimSilence != 0 ? data.firstBeat : 0;
    // With one signature for the whole file, a trimmed import starts on a bar line.
    if (data.signatures.size() <= 1 && firstBeat > 0)
    {
        const int32_t bar = signature.TicksPerBar();
        if (bar > 0) firstBeat = firstBeat / bar * bar;
    }
    if (analysed) RunScaleAndChordDetection();

    // As long as the file's last note end, in whole quarters: a phrase as long as only the first record
    // would cut off the notes of a longer record, or of a long note before a record's last one.
    int32_t phraseLength = 0;
    for (const auto& record : data.records)
        if (record->import != 0) phraseLength = std::max(phraseLength, record->end);
    const int64_t fileEnd = (static_cast<int64_t>(data.fileLength) + division - 1) / division * 256;
    phraseLength = static_cast<int32_t>(std::min(std::max<int64_t>(fileEnd, phraseLength), kMaxImportTicks));
    auto song = std::make_unique<Song>();
    const std::string fileName = std::filesystem::path(midipath.String()).filename().string();
    song->name = fileName.c_str();
    song->composer = "";
    SongFragment* root = song->rootFragment;
    root->name = fileName.c_str();
    auto* part = new SongFragment;
    root->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    // A file without notes would give a slot of no length, which nothing can edit or play.
    line->AddChild(PlaceholderSlot(std::max(phraseLength, 256)));
    // A dropped file keeps its own tempo up to 600 (the import panel's conversion stops at 300).
    root->tempo = data.tempo >= kMinCompositionTempo && data.tempo <= kMaxDroppedTempo ? data.tempo : 120.0f;
    root->signature = signature;
    if (!candidateScales.empty() && candidateScales.front() != nullptr)
        root->scale = *candidateScales.front();
    else
        root->scale.SetMajor();
    root->scale.GetTonicChord(&root->chord);
    song->InvalidateAll();
    song->UpdateStructure();

    if (analysed) InsertDetectedChords(*song, detectedChords, firstBeat);

    // The melodic phrases are named after the file, as the drop targets show them.
    const std::string path = midipath.String();
    const size_t separator = path.find_last_of('/');
    const std::string phraseName = separator == std::string::npos ? "midi" : path.substr(separator + 1);
    ImportInstrumentRules rules;
    rules.useInstrument = useInstrument;
    rules.soundFontGroup = soundFontGroup;
    rules.dropped = true;
    for (const auto& record : data.records)
    {
        if (record->import == 0 || record->channel == 9) continue;
        Track* track =
            MakeImportedTrack(*song, Track::kTypeMIDI, record->name.String(), record->channel,
                              record->program, ChooseImportInstrument(rules, record->program, false));
        if (newTrackDefaults) newTrackDefaults(*track);
        record->createdTrack = track;
        auto phrase = std::make_unique<PhraseInstance>();
        phrase->definition.name = phraseName.c_str();
        AddMelodicNotes(*record, division, firstBeat, 0, phrase->definition.notes);
        phrase->definition.notes.SortEvents();
        // The note list's own length too: rendering plays no note past it.
        phrase->length = phrase->definition.length = phrase->definition.notes.length =
            std::max(phraseLength, 256);
        track->AddNewPhrase(std::move(phrase), 0);
        ImportControllerCurves(*record, *track, division, firstBeat, throwAwayRedundantCC != 0);
    }

    for (const auto& record : data.records)
    {
        if (record->import == 0 || record->channel != 9) continue;
        Track* track = MakeImportedTrack(*song, Track::kTypePercussion, record->name.String(),
                                         record->channel, -1, ChooseImportInstrument(rules, -1, true));
        if (newTrackDefaults) newTrackDefaults(*track);
        record->createdTrack = track;
        std::vector<const MIDIImportNote*> all;
        for (const MIDIImportNote& note : record->notes.Notes())
            all.push_back(&note);
        std::unique_ptr<PhraseInstance> phrase = PercussionPhrase(all, division, firstBeat);
        phrase->definition.notes.SortEvents();
        const int shift = TrimToContent(phrase->definition.notes);
        phrase->length = phrase->definition.length = std::max(phrase->definition.notes.length, 256);
        track->AddNewPhrase(std::move(phrase), std::max(shift, 0));
    }

    if (analysed)
        for (const auto& record : data.records)
        {
            if (record->import == 0 || record->channel == 9 || record->createdTrack == nullptr) continue;
            Track* track = record->createdTrack;
            for (int i = 0; i < track->phrases.CountItems(); ++i)
                track->FitPhraseToChords(3, track->phrases.ItemAt(i));
        }
    return song.release();
}
