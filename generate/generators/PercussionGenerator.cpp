#include "generate/generators/PercussionGenerator.h"

#include "generate/generators/GeneratorConventions.h"
#include "library/DrumMap.h"
#include "model/controller/RenderContext.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PhraseRegeneration.h"
#include "model/song/Track.h"

#include <algorithm>

namespace
{
constexpr uint32_t kDrumNoteFlags = 0x4800;
constexpr uint32_t kDrumChordNoteFlags = 0x801;
constexpr uint32_t kDrumBassFlags = 0x880;
constexpr int16_t kLowestDrumCode = -13;
constexpr int16_t kHighestChordCode = -9;

// Whether a row's code names something to play: a chord or bass code of the menu, or a drum note that the
// track's drum map has (every MIDI note when the phrase is on no track or the map is empty).
bool PlaysCode(int16_t code, const PhraseInstance& target)
{
    if (code < kLowestDrumCode || code > 127) return false;
    if (code < 0) return code <= -1;
    const Track* track = target.track;
    if (track == nullptr || track->drumMap.entries.empty()) return true;
    return std::any_of(track->drumMap.entries.begin(), track->drumMap.entries.end(),
                       [code](const drumpreset& entry) { return entry.note == code; });
}
} // namespace

void RunPercussionTrack(PhraseInstance& target, RenderContext& context,
                        const PhraseController::PercussionTrackInfo& track)
{
    if (track.muted || !track.controller) return;
    const int16_t code = track.note;
    if (!PlaysCode(code, target)) return;
    PhraseNoteList& out = target.definition.notes;
    const int32_t length = out.length;

    PhraseInstance scratch;
    scratch.start = target.GetPosition();
    scratch.length = length;
    scratch.definition.length = length;
    scratch.definition.rhythm.length = length;
    scratch.definition.notes.length = length;
    PhraseController& generator = *track.controller;
    generator.Run(&scratch, context);
    PhraseNoteList& rhythm = scratch.definition.rhythm;
    // The row's resolved length is not recorded: the scratch phrase has no rhythm controller, so a row's
    // "Manual Editing" never refreshes it, and would keep its first pattern length after the row's length
    // setting changed.
    regeneration::FitRhythmToLength(generator, rhythm, length, false, false);
    if (track.offset != 0)
    {
        rhythm.MoveEvents(track.offset);
        regeneration::FitRhythmToLength(generator, rhythm, length, false, false);
    }

    for (const PhraseNoteEvent& hit : rhythm.events)
    {
        if (hit.IsDeleted() || hit.start >= length || out.CountEvents() >= kMaxGeneratedEvents) continue;
        PhraseNoteEvent note = hit;
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
        if (code >= 0)
        {
            note.flags = kDrumNoteFlags;
            note.note_index = static_cast<int8_t>(code);
            note.note_rendered = code;
        }
        else if (code >= kHighestChordCode)
        {
            note.flags = kDrumChordNoteFlags;
            note.note_index = static_cast<int8_t>(-code - 1);
            note.note_rendered = code;
        }
        else
        {
            note.flags = kDrumBassFlags;
            note.note_index = 0;
            note.note_rendered = code;
            note.oct = static_cast<int8_t>(code + 9);
        }
        out.AddEvent(note);
    }
}

void RunPercussionGenerator(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    PhraseInstance* instance = target.instance;
    if (instance == nullptr || !controller.percussion_tracks) return;
    const int32_t length = instance->GetLength();
    instance->definition.notes.Clear(length);
    for (const PhraseController::PercussionTrackInfo* track : *controller.percussion_tracks)
        if (track != nullptr) RunPercussionTrack(*instance, context, *track);
    instance->definition.notes.SortEvents();
}
