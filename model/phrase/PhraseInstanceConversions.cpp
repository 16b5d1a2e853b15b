#include "model/phrase/PhraseInstance.h"

#include "framework/PMessage.h"
#include "model/controller/PhraseController.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/ArticulationRecords.h"
#include "model/phrase/PhraseNoteListRange.h"
#include "model/phrase/PhraseNoteListTransforms.h"
#include "model/phrase/PhraseRegeneration.h"
#include "model/phrase/PhraseSettings.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

namespace
{
// What a conversion to plain notes strips from the definition: both generator kinds, the render-late and
// morph states and the forwarding mark.
constexpr uint32_t kRenderedDefClearedFlags = PhraseDef::kRhythmGenerated | PhraseDef::kGenerated |
                                              PhraseDef::kGeneratorState1 | PhraseDef::kGeneratorState2 |
                                              PhraseDef::kForwarded;
constexpr uint32_t kRenderedNoteClearedFlags = PhraseNoteEvent::kFixedPitch | PhraseNoteEvent::kGenerated;
constexpr int32_t kVoicingClosed = 0;
constexpr int32_t kVoicingGuitar = 1;
constexpr int32_t kVoicingNamed = 2;
// The octaves and scale steps the chord-tone search tries.
constexpr int kLowestOctave = -6;
constexpr int kHighestOctave = 3;
constexpr int kHighestStep = 6;
constexpr int kAlignReachDown = -127;
constexpr int kAlignReachUp = 128;
constexpr int kQuarterTicks = 256;
constexpr int kKeyCount = 128;

int8_t ByteDifference(int8_t value, int32_t minus)
{
    return static_cast<int8_t>(static_cast<uint8_t>(value) - static_cast<uint8_t>(minus));
}

int32_t SaturateTick(int64_t tick)
{
    return static_cast<int32_t>(std::clamp<int64_t>(tick, INT32_MIN, INT32_MAX));
}

// A cost as the beat search compares it: truncated, and a value that no integer holds (not a number, or
// beyond the range) counts as the smallest integer.
int TruncatedCost(float cost)
{
    if (!(cost >= static_cast<float>(INT_MIN) && cost < static_cast<float>(INT_MAX))) return INT_MIN;
    return static_cast<int>(cost);
}

// The first offset from -127 to 128 with the smallest truncated cost.
int BestBeatOffset(const PhraseNoteList& notes)
{
    int best = kAlignReachDown;
    int bestCost = INT_MAX;
    for (int offset = kAlignReachDown; offset <= kAlignReachUp; ++offset)
    {
        const int cost = TruncatedCost(BeatAlignmentCost(notes, offset));
        if (offset == kAlignReachDown || cost < bestCost)
        {
            best = offset;
            bestCost = cost;
        }
    }
    return best;
}

// The key-switch tables of a track's articulation sets: per pitch the articulation word (-1: none) and the
// hash of the articulation's name. Later records overwrite earlier ones.
struct KeySwitchTables
{
    std::array<int32_t, kKeyCount> word;
    std::array<int32_t, kKeyCount> hash;

    KeySwitchTables(int32_t controllerSet, int32_t articulationSet)
    {
        word.fill(PhraseNoteEvent::kNoArticulation);
        hash.fill(0);
        for (const ArticulationRecord& record : CopyArticulationRecords())
        {
            if (record.controllerSet != controllerSet || record.articulationSet != articulationSet) continue;
            const uint32_t pitch = static_cast<uint32_t>(record.word) >> 24;
            if (pitch >= kKeyCount) continue;
            word[pitch] = record.word;
            hash[pitch] = HashString(record.name.String());
        }
    }

    bool Has(int pitch) const
    {
        return pitch >= 0 && pitch < kKeyCount &&
               word[static_cast<size_t>(pitch)] != PhraseNoteEvent::kNoArticulation;
    }
};
} // namespace

// ---- rendered notes

void PhraseInstance::ConvertToRendered(bool withLocks)
{
    definition.notes = rendered_notes;
    definition.notes.PurgeDeletedEvents();
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        // The offsets rendering added are part of the rendered pitch already.
        note.oct = ByteDifference(note.oct, extra_oct);
        note.steps = ByteDifference(note.steps, extra_steps);
        note.semi = ByteDifference(note.semi, extra_semi);
    }

    definition.name = "Rendered";
    definition.flags &= ~kRenderedDefClearedFlags;
    definition.notes.RemoveUnrenderedEvents();
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        note.flags &= ~kRenderedNoteClearedFlags;
        note.expr = 1.0f;
    }

    length = definition.notes.length;
    definition.length = definition.notes.length;
    definition.note_generator.reset();
    definition.rhythm_generator.reset();

    const auto transpose = std::find_if(variations.begin(), variations.end(),
                                        [](const std::unique_ptr<PhraseController>& variation)
                                        { return variation && variation->name.View() == "Transpose"; });
    if (transpose != variations.end())
    {
        RenderContext* context = track != nullptr ? regeneration::TrackRenderContextFor(*this) : nullptr;
        RenderContext local;
        if (context == nullptr)
        {
            local.Reset();
            context = &local;
        }
        (*transpose)->Run(this, *context);
    }
    ClearVariations();

    const int32_t applyOnChord = ReadPhraseSetting(phrase_settings::kDefaultVoicingApplyOnChord);
    const bool ownVoicing = applyOnChord == 1 && voicing_source == kVoicingOwn &&
                            (voicing_kind == kVoicingGuitar || voicing_kind == kVoicingNamed);
    if (withLocks || ownVoicing)
    {
        ReexpressChordTones();
        if (withLocks) lock_to_scale = kLockOff;
    }

    voicing_kind = kVoicingClosed;
    voicing_source = kVoicingOwn;
    voicing_apply_on_chord = applyOnChord;

    // The transposition stays, also for a phrase with absolute notes: every note, absolute or relative,
    // still carries its untransposed description, so dropping the transposition would move them all.
}

void PhraseInstance::ReexpressChordTones()
{
    Song* song = track != nullptr ? track->GetSong() : nullptr;
    if (song == nullptr) return;
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        if ((note.flags & PhraseNoteEvent::kChordTone) == 0) continue;
        const int32_t tick = SaturateTick(int64_t{start} + note.start);
        SongFragment* fragment = song->GetFragmentAtClamped(tick, -1);
        if (fragment == nullptr) continue;

        // The chord the note sounds against once the voicing is closed.
        voicing_kind = kVoicingClosed;
        BasicChord chord;
        Scale scale;
        track->GetChordAndScale(chord, scale, fragment, this);
        const int toneCount = chord.voicedNotes.Count();
        voicing_kind = kVoicingNamed;
        if (toneCount == 0) continue;
        pitch_resolution::ExtendToThirteenth(chord, scale);
        chord.CalculateNotes(&scale);
        const int extendedCount = chord.voicedNotes.Count();

        PhraseNoteEvent probe(note);
        bool found = false;
        for (int tone = 0; tone < extendedCount && !found; ++tone)
        {
            if (chord.voicedNotes[tone] > 127) continue;
            for (int octave = kLowestOctave; octave <= kHighestOctave && !found; ++octave)
            {
                probe.note_index = static_cast<int8_t>(tone);
                probe.oct = static_cast<int8_t>(octave);
                if (CalculateEventPitchExtended(&probe) != note.note_rendered) continue;
                if (tone < toneCount)
                {
                    note.note_index = static_cast<int8_t>(tone);
                    note.oct = static_cast<int8_t>(octave);
                    note.steps = probe.steps;
                    found = true;
                    break;
                }
                // An extension tone: the highest chord tone with scale steps above it.
                probe.note_index = static_cast<int8_t>(toneCount - 1);
                for (int step = 0; step <= kHighestStep && !found; ++step)
                    for (int stepOctave = kLowestOctave; stepOctave <= kHighestOctave && !found; ++stepOctave)
                    {
                        probe.steps = static_cast<int8_t>(step);
                        probe.oct = static_cast<int8_t>(stepOctave);
                        if (CalculateEventPitch(&probe) != note.note_rendered) continue;
                        note.note_index = static_cast<int8_t>(toneCount - 1);
                        note.steps = static_cast<int8_t>(step);
                        note.oct = static_cast<int8_t>(stepOctave);
                        found = true;
                    }
                // Later attempts start again from the note's own steps, not from the last one tried.
                probe.steps = note.steps;
                break;
            }
        }
    }
}

// ---- absolute notes and key switches

void PhraseInstance::ConvertToAbsoluteNotes()
{
    // Relative notes take their pitch from the song's harmony: without a song there is none, and the
    // resolution's 0 would turn every one of them into the lowest note.
    const bool harmony = track != nullptr && track->GetSong() != nullptr;
    auto relative = [](const PhraseNoteEvent& note)
    {
        return !note.IsDeleted() &&
               (note.flags & (PhraseNoteEvent::kFixedPitch | PhraseNoteEvent::kAbsolute)) == 0;
    };
    if (!harmony && std::any_of(definition.notes.events.begin(), definition.notes.events.end(), relative))
        return;
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        int pitch;
        if ((note.flags & PhraseNoteEvent::kFixedPitch) != 0)
            pitch = static_cast<uint16_t>(note.note_fixed) <= 127 ? note.note_fixed : -1;
        else
            pitch = CalculateEventPitch(&note);
        if (pitch < 0 || pitch > 127)
        {
            note.flags = PhraseNoteEvent::kDeletedSlot;
            continue;
        }
        // A fixed-pitch note keeps its rendered pitch: it sounds at note_fixed already.
        if ((note.flags & PhraseNoteEvent::kFixedPitch) == 0)
            note.note_rendered = static_cast<int16_t>(pitch);
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        note.note_index = static_cast<int8_t>(pitch);
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
    }
    definition.notes.PurgeDeletedEvents();
    transpose_amount = 0;
}

void PhraseInstance::ConvertKeyswitchesToArticulations()
{
    if (track == nullptr || definition.IsGenerated()) return;
    const int32_t controllerSet = track->articulationSet;
    const int32_t articulationSet = track->articulationGroup;
    if (controllerSet == 0 || articulationSet == 0) return;
    const KeySwitchTables tables(controllerSet, articulationSet);

    PhraseNoteList& notes = definition.notes;
    for (int k = 0; k < notes.CountEvents(); ++k)
    {
        const PhraseNoteEvent keySwitch = notes.EventAt(k);
        if (keySwitch.IsDeleted() || (keySwitch.flags & PhraseNoteEvent::kAbsolute) == 0) continue;
        if (!tables.Has(keySwitch.note_index)) continue;
        const size_t key = static_cast<size_t>(keySwitch.note_index);
        const int64_t from = keySwitch.start;
        const int64_t to = PhraseNoteList::EndOf(keySwitch);
        for (PhraseNoteEvent& note : notes.events)
        {
            if (note.IsDeleted()) continue;
            if (note.start >= to) break;
            if (note.start < from || tables.Has(note.note_index)) continue;
            if (note.articulation == PhraseNoteEvent::kNoArticulation)
            {
                note.articulation = tables.word[key];
                note.articulation_hash = tables.hash[key];
            }
            else if (note.articulation2 == PhraseNoteEvent::kNoArticulation)
            {
                note.articulation2 = tables.word[key];
                note.articulation2_hash = tables.hash[key];
            }
            else
            {
                continue;
            }
            note.controller_set = controllerSet;
            note.articulation_set = articulationSet;
        }
        notes.EventAt(k).flags = PhraseNoteEvent::kDeletedSlot;
    }
    notes.PurgeDeletedEvents();
}

// ---- time

void PhraseInstance::RescaleAndTrim()
{
    ScaleToDominantBeat(definition.notes, false);
    const int shift = TrimToContent(definition.notes);
    start = SaturateTick(int64_t{start} + shift);
    // The trimmed notes set the length: the definition's own would undo the trim.
    definition.length = definition.notes.length;
    length = definition.length;
    edit_notes.length = definition.length;
    display_length = 0;
}

void PhraseInstance::AlignToBeat()
{
    const int offset = BestBeatOffset(definition.notes);
    const int32_t correction = ShiftByOffset(definition.notes, offset);
    SetPosition(SaturateTick(int64_t{start} + correction));
}

void PhraseInstance::MarkEarlyNotes()
{
    MarkEarlyNotes(ReadPhraseSetting(phrase_settings::kAllowedImprecision));
}

void PhraseInstance::MarkEarlyNotes(int32_t imprecision)
{
    const int32_t beatOffset = ((start % kQuarterTicks) + kQuarterTicks) % kQuarterTicks;
    for (PhraseNoteEvent& note : definition.notes.events)
    {
        if (note.IsDeleted()) continue;
        const int32_t within = static_cast<int32_t>(
            ((int64_t{beatOffset} + note.start) % kQuarterTicks + kQuarterTicks) % kQuarterTicks);
        if (within > kQuarterTicks - imprecision) note.start_offset = within - kQuarterTicks;
    }
}
