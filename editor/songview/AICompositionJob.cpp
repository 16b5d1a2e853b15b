/*
 * Turns the editor's generator settings and the open song into the input of the neural MIDI
 * generator. One path fills the request: instruments by the chosen source, then key, signature and
 * tempo, the last two found by walking the song's fragments depth first with external_time as the
 * fallback. The other path builds the prompt of a continuation, a time-sorted list of program
 * changes and earlier notes. Both test song tracks with IsAICompositionTrack, so they agree on
 * which ones take part. The prompt path also changes the song: it numbers the tracks through
 * generatorChannel and, on request, cuts and deletes phrases after copying their notes.
 */
#include "editor/songview/AICompositionJob.h"

#include "ai/midigen/MIDIGenParameters.h"
#include "editor/TESKEditor.h"
#include "fileio/MIDIExport.h"
#include "framework/PLock.h"
#include "library/Instrument.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int32_t kPreviewTrackId = -100;
constexpr uint8_t kDrumChannel = 9;

// The denominators the generator takes; its code for one is the power of two (midi_export::DenominatorPower).
bool GeneratorDenominator(int denominator)
{
    // 32 is left out although it is a power of two, so a 4/32 fragment does not qualify and the
    // signature search goes on past it.
    return denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
}

// Depth first from node, each node before its children; stops when visit returns true.
template <typename Visit> bool WalkFragments(SongFragment* node, Visit& visit)
{
    if (node == nullptr) return false;
    if (visit(node)) return true;
    for (int i = 0; i < node->CountChildren(); ++i)
        if (WalkFragments(node->ChildAt(i), visit)) return true;
    return false;
}

void DefaultSignature(MIDIGenParameters& parameters)
{
    const auto [numerator, denominator] = external_time::Signature();
    if (numerator < 1)
    {
        // denominator_exp holds a power of two, so 2 means quarters and an unusable default
        // numerator gives 4/4.
        parameters.numerator = 4;
        parameters.denominator_exp = 2;
        return;
    }
    parameters.numerator = static_cast<uint8_t>(std::min(numerator, 255));
    // Any other default denominator is taken as a quarter, as DenominatorPower gives it.
    parameters.denominator_exp = static_cast<uint8_t>(midi_export::DenominatorPower(denominator));
}

void FillSignatureAndTempo(Song& song, MIDIGenParameters& parameters)
{
    // The walk's own result cannot tell success from failure here: it also stops at an external
    // marker, where nothing has been stored and DefaultSignature has to supply the values.
    bool signatureFound = false;
    auto signature = [&](SongFragment* node)
    {
        const TimeSignature& s = node->signature;
        if (s.numerator >= 1 && s.numerator <= 16 && GeneratorDenominator(s.denominator))
        {
            parameters.numerator = static_cast<uint8_t>(s.numerator);
            parameters.denominator_exp = static_cast<uint8_t>(midi_export::DenominatorPower(s.denominator));
            signatureFound = true;
            return true;
        }
        return s.IsExternalMarker();
    };
    WalkFragments(song.GetRootFragment(), signature);
    if (!signatureFound) DefaultSignature(parameters);

    float tempo = 0.0f;
    // A tempo of -2 refers to external_time. If that yields nothing positive, the walk goes on to
    // the next fragment instead of ending there.
    auto firstTempo = [&](SongFragment* node)
    {
        if (node->tempo > 0.0f)
            tempo = node->tempo;
        else if (node->tempo == -2.0f)
            tempo = external_time::Tempo();
        return tempo > 0.0f;
    };
    if (!WalkFragments(song.GetRootFragment(), firstTempo) || !(tempo > 0.0f))
        tempo = external_time::TempoOrDefault();
    // Rounded to whole beats, halves away from zero, then limited: 120.5 becomes 121, and 0.3
    // rounds to 0 and is raised to 1.
    parameters.tempo = static_cast<int16_t>(std::clamp(std::lround(tempo), 1L, 999L));
}

// The General MIDI program of the track's sound: a MIDI preset's or a whole General MIDI font's own program,
// else the one the preset's and the track's names stand for; drums (255) count as no program.
uint8_t TrackProgram(Track& track)
{
    return track.GetInstrument().GuessGMProgram(track.GetDisplayName().String());
}

// A velocity above 127 is one of the accents.
uint8_t PromptVelocity(const PhraseNoteEvent& note)
{
    return static_cast<uint8_t>(DefaultLevelVelocity(note.level));
}

void AddPromptNotes(const Track& track, int32_t position, uint8_t number, uint8_t channel,
                    TArray<AIMIDIEvent>& prompt)
{
    for (int p = 0; p < track.phrases.CountItems(); ++p)
    {
        const PhraseInstance* phrase = track.phrases.ItemAt(p);
        // The phrases are sorted by start: one at or after the position ends the track's scan.
        if (phrase->start >= position) break;
        const PhraseNoteList& notes =
            phrase->rendered_notes.CountEvents() > 0 ? phrase->rendered_notes : phrase->definition.notes;
        for (int n = 0; n < notes.CountEvents(); ++n)
        {
            const PhraseNoteEvent& note = notes.EventAt(n);
            const int32_t start = phrase->start + note.start;
            // Note starts are relative to the phrase. With position 1000 and a phrase at 900, a
            // note at 50 becomes an event at 950 and keeps its full length even if it rings past
            // 1000; a note at 100 is left out. The scan continues after a late note, so it does
            // not rely on the notes being sorted.
            if (note.IsDeleted() || start >= position) continue;
            if (note.note_rendered < 1 || note.note_rendered > 127) continue;
            AIMIDIEvent event;
            event.kind = midi_event_kind::kNote;
            event.time = start;
            event.track = number;
            event.data1 = channel;
            event.data2 = static_cast<uint8_t>(note.note_rendered);
            event.data3 = PromptVelocity(note);
            event.duration = note.length;
            prompt.Add(event);
        }
    }
}
// The phrases from the position on go; one across it is cut there. Each goes alone: the halves of a split
// phrase are linked, and deleting by range would take the linked half before the position with it.
void DeletePhrasesFrom(Track& track, int32_t position)
{
    Song* song = track.song;
    {
        // The lock covers only the split and is released before phrases are removed. If it cannot
        // be taken, the track is left as it was; a track without a song is split without a lock.
        PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
        if (song != nullptr && !lock.IsLocked()) return;
        track.SplitPhrasesAt(position);
    }
    // Backwards, because a removal shifts the phrases behind it. After the split no phrase should
    // cross the position, so testing the start is enough.
    for (int p = track.phrases.CountItems() - 1; p >= 0; --p)
        if (PhraseInstance* phrase = track.phrases.ItemAt(p); phrase->start >= position)
            track.RemovePhrase(phrase, true, false);
    track.ValidatePhrases();
    track.MarkAllDirty(true);
}
} // namespace

bool IsAICompositionTrack(const Song& song, const Track& track)
{
    if (track.type == Track::kTypeAudio || track.type == Track::kTypeFolder ||
        track.type == Track::kTypeRhythm)
        return false;
    if (track.id == kPreviewTrackId) return false;
    // Solo wins over mute, so a track with both takes part. The loop below looks at every track
    // type: a soloed audio track also excludes all unsoloed tracks.
    if (track.solo != 0) return true;
    for (int i = 0; i < song.GetTrackCount(); ++i)
        if (song.GetTrack(i)->solo != 0) return false;
    return track.muted == 0;
}

void AICompositionKey(const Scale* scale, uint8_t& key, uint8_t& minor)
{
    if (scale == nullptr)
    {
        key = 0;
        minor = 0;
        return;
    }
    // C++ keeps the sign in %, hence the second step: a root of -1 becomes 11, and 14 becomes 2.
    key = static_cast<uint8_t>(((scale->root % 12) + 12) % 12);
    minor = scale->GetTonality() == 0 ? 0 : 1;
}

void FillAICompositionParameters(TESKEditor& editor, Song* song, MIDIGenParameters& parameters)
{
    const EditorPreferences& settings = editor.Preferences();
    parameters.length = settings.midigen_composition_length;
    parameters.temperature = settings.midigen_temperature;
    parameters.top_p = settings.midigen_top_p;
    parameters.top_k = settings.midigen_top_k;
    parameters.reuse_seed = settings.midigen_use_last_seed;
    parameters.programs.MakeEmpty();
    parameters.ignore_prompt = 0;
    switch (settings.midigen_use_current_track_instruments)
    {
    case 0:
        for (const uint8_t program : editor.MIDIGenInstruments())
            parameters.programs.Add(program);
        break;
    case 1:
        if (song != nullptr)
            for (int i = 0; i < song->GetTrackCount(); ++i)
                if (Track* track = song->GetTrack(i); IsAICompositionTrack(*song, *track))
                    parameters.programs.Add(TrackProgram(*track));
        break;
    default:
        // From scratch: the model writes what it likes, without instruments, key, tempo or signature.
        parameters.ignore_prompt = 1;
        break;
    }
    // Without a composition, key, signature and tempo keep whatever the caller's parameters
    // already held.
    if (song == nullptr || song->GetRootFragment() == nullptr) return;
    AICompositionKey(song->GetRootFragment()->GetScale(), parameters.key, parameters.minor);
    FillSignatureAndTempo(*song, parameters);
}

TArray<AIMIDIEvent> BuildAICompositionPrompt(Song& song, int32_t position, bool deleteNotes)
{
    TArray<AIMIDIEvent> prompt;
    int number = 1;
    for (int i = 0; i < song.GetTrackCount(); ++i)
    {
        Track& track = *song.GetTrack(i);
        if (!IsAICompositionTrack(song, track))
        {
            track.generatorChannel = -1;
            continue;
        }
        uint8_t channel = static_cast<uint8_t>(number);
        uint8_t program = TrackProgram(track);
        // Drums share channel 9 with program 0, but their events still carry the track's own
        // number, which keeps several drum tracks apart.
        if (program >= kGMNoProgram || track.type == Track::kTypePercussion)
        {
            channel = kDrumChannel;
            program = 0;
        }
        AIMIDIEvent change;
        change.kind = midi_event_kind::kPatchChange;
        change.track = static_cast<uint8_t>(number);
        change.data1 = channel;
        change.data2 = program;
        prompt.Add(change);
        AddPromptNotes(track, position, static_cast<uint8_t>(number), channel, prompt);
        track.generatorChannel = static_cast<int16_t>(number);
        // The number doubles as the channel of a melodic track, so 9, the drum channel, is
        // skipped: the ninth track taking part gets 10.
        number = number == 8 ? 10 : number + 1;
        if (deleteNotes) DeletePhrasesFrom(track, position);
    }
    std::sort(prompt.begin(), prompt.end(),
              [](const AIMIDIEvent& a, const AIMIDIEvent& b) { return a.time < b.time; });
    return prompt;
}
