#include "editor/phraseeditor/page/PhraseGeneratorRequest.h"

#include "ai/midigen/MIDIGenParameters.h"
#include "editor/EditorPreferences.h"
#include "editor/songview/AICompositionJob.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/phrase/PitchResolution.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"

#include <algorithm>

namespace
{
constexpr uint8_t kDrumChannel = 9;
constexpr uint8_t kDrumKitBit = 0x80;
// The generator's program list names its first part track 1: the prompt's notes belong to it.
constexpr uint8_t kPromptTrack = 1;
// The flags a generated note keeps through its new description: selection and the frozen mark.
constexpr uint32_t kKeptFlags = 0x800400;
} // namespace

uint8_t PhraseGeneratorDenominatorCode(int denominator)
{
    switch (denominator)
    {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    default:
        return 2;
    }
}

TArray<AIMIDIEvent> BuildPhraseGeneratorPrompt(const PhraseNoteList& notes, int32_t continueAt, bool drums)
{
    TArray<AIMIDIEvent> prompt;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        const PhraseNoteEvent& note = notes.EventAt(i);
        if (note.IsDeleted()) continue;
        if (note.start >= continueAt) break;
        // A note that sounds no pitch has nothing to tell the model.
        if (note.note_rendered < 0 || note.note_rendered > 127) continue;
        AIMIDIEvent event;
        event.kind = midi_event_kind::kNote;
        event.time = std::max(0, note.start);
        event.track = kPromptTrack;
        event.data1 = drums ? kDrumChannel : 0;
        event.data2 = static_cast<uint8_t>(note.note_rendered);
        event.data3 = static_cast<uint8_t>(DefaultLevelVelocity(note.level));
        event.duration = std::max(1, note.length);
        prompt.Add(event);
    }
    return prompt;
}

void FillPhraseGeneratorParameters(const EditorPreferences& settings, uint8_t numerator, uint8_t denominator,
                                   const Scale& scale, float tempo, bool drums, const PhraseNoteList& notes,
                                   MIDIGenParameters& parameters)
{
    parameters.length = settings.midigen_length;
    AICompositionKey(&scale, parameters.key, parameters.minor);
    parameters.numerator = numerator;
    parameters.denominator_exp = PhraseGeneratorDenominatorCode(denominator);
    parameters.tempo = static_cast<int16_t>(std::clamp(static_cast<int>(tempo), 1, 999));
    parameters.reuse_seed = settings.midigen_use_last_seed;
    parameters.seed = 0;
    parameters.temperature = settings.midigen_temperature;
    parameters.top_p = settings.midigen_top_p;
    parameters.top_k = settings.midigen_top_k;
    parameters.ignore_prompt = 0;
    parameters.programs.MakeEmpty();
    // A drum phrase asks for a kit: the model writes its drums on channel 9, where the prompt's notes are.
    parameters.programs.Add(
        static_cast<uint8_t>((settings.midigen_instrument & 0x7F) | (drums ? kDrumKitBit : 0)));
    parameters.prompt.MakeEmpty();
    if (settings.midigen_continue > 0)
        parameters.prompt = BuildPhraseGeneratorPrompt(notes, settings.midigen_continue, drums);
}

void MergeGeneratedPhrase(PhraseDef& result, const PhraseNoteList& working, int32_t continueAt, int kind,
                          const Scale& scale, const BasicChord& chord)
{
    if (kind != pitch_encoding::kAbsolute)
        for (PhraseNoteEvent& note : result.notes.events)
        {
            if (note.IsDeleted()) continue;
            const uint32_t kept = note.flags & kKeptFlags;
            uint32_t flags = 0;
            const int pitch = std::clamp<int>(note.note_rendered, 0, 127);
            if (kind == pitch_encoding::kBassRelative || kind == pitch_encoding::kBassSemitone)
                PhraseNoteEvent::EncodePitch(kind, pitch, &scale, &chord, &flags, &note.note_index,
                                             &note.steps, &note.semi, &note.oct);
            else
                EncodePitchInChord(kind, pitch, &scale, &chord, &flags, &note.note_index, &note.steps,
                                   &note.semi, &note.oct);
            note.flags = kept | flags;
        }
    if (continueAt <= 0) return;
    for (const PhraseNoteEvent& note : working.events)
        if (!note.IsDeleted() && note.start < continueAt) result.notes.AddEventCopy(note);
    result.notes.SortEvents();
}
