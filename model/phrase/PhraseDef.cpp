#include "model/phrase/PhraseDef.h"

#include "model/controller/MelodyRegeneratorHook.h"
#include "model/controller/PhraseController.h"
#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCCurveList.h"

#include <algorithm>
#include <cstdint>

PhraseDef::PhraseDef() = default;

PhraseDef::PhraseDef(const PhraseDef& other)
{
    CopyFrom(other, true);
    comment = other.comment;
}

PhraseDef& PhraseDef::operator=(const PhraseDef& other)
{
    CopyFrom(other, true);
    return *this;
}

PhraseDef::~PhraseDef() = default;

void PhraseDef::CopyFrom(const PhraseDef& other, bool withGenerators)
{
    if (&other == this) return;
    length = other.length;
    name = other.name;
    category = other.category;
    flags = other.flags;
    rhythm = other.rhythm;
    notes = other.notes;

    rhythm_generator.reset();
    note_generator.reset();
    if (withGenerators)
    {
        if (other.note_generator) note_generator = std::make_unique<PhraseController>(*other.note_generator);
        if (other.rhythm_generator)
            rhythm_generator = std::make_unique<PhraseController>(*other.rhythm_generator);
    }

    if (other.curves && other.curves->HasPoints())
        curves = std::make_unique<MIDICCCurveList>(*other.curves);
    else
        curves.reset();

    groove = other.groove;
    audio_path = other.audio_path;
    audio_sample = other.audio_sample;
    audio_tempo = other.audio_tempo;
}

void PhraseDef::SetNotes(const PhraseNoteList* list)
{
    if (list == nullptr) return;
    if (list != &notes) notes = *list;
    length = notes.length;
    RemoveGenerators();
}

void PhraseDef::RemoveGenerators()
{
    flags &= ~kGeneratorBits;
    rhythm_generator.reset();
    note_generator.reset();
    rhythm.Clear();
    for (PhraseNoteEvent& note : notes.events)
    {
        // A deleted slot carries every bit; clearing one would bring it back.
        if (!note.IsDeleted()) note.flags &= ~PhraseNoteEvent::kGenerated;
    }
}

void PhraseDef::RequestRegeneration(bool rhythmToo, bool notesToo, bool resetPatterns)
{
    flags |= kRegenerate;
    if (notesToo && note_generator) note_generator->PrepareForRun();
    if (rhythmToo && (flags & kRhythmGenerated) != 0 && rhythm_generator) rhythm_generator->PrepareForRun();
    if (resetPatterns && note_generator) note_generator->RandomizePattern();
    // A motive melody is generated anew at once, so the run that follows renders the new melody.
    if (notesToo) RegenerateMotiveGeneratorMelody(note_generator.get(), length);
}

void PhraseDef::CopyCurvesFrom(const PhraseDef* other)
{
    if (other != this)
    {
        if (other != nullptr && other->curves)
            curves = std::make_unique<MIDICCCurveList>(*other->curves);
        else
            curves.reset();
    }
}

void PhraseDef::LockNotesInRange(int low, int high)
{
    constexpr uint32_t kLockedFixed =
        PhraseNoteEvent::kLocked | PhraseNoteEvent::kFixedPitch | PhraseNoteEvent::kAbsolute;
    for (PhraseNoteEvent& note : notes.events)
    {
        if (note.IsDeleted()) continue;
        if ((note.flags & PhraseNoteEvent::kAbsolute) != 0)
        {
            if (note.note_index >= low && note.note_index <= high) note.flags |= PhraseNoteEvent::kLocked;
            continue;
        }
        if ((note.flags & PhraseNoteEvent::kFixedPitch) == 0) continue;
        if (note.note_fixed < low || note.note_fixed > high) continue;

        const int16_t pitch = note.note_fixed;
        note.start_offset = 0;
        note.expr = 1.0f;
        note.articulation = PhraseNoteEvent::kNoArticulation;
        note.articulation_hash = 0;
        note.articulation2 = PhraseNoteEvent::kNoArticulation;
        note.articulation2_hash = 0;
        note.controller_set = 0;
        note.articulation_set = 0;
        note.note_class = PhraseNoteEvent::kOutOfScaleNote;
        note.note_index = static_cast<int8_t>(std::clamp<int>(pitch, INT8_MIN, INT8_MAX));
        note.note_rendered = pitch;
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
        note.curves.reset();
        note.flags = kLockedFixed;
    }
}
