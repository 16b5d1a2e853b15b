#pragma once

#include "framework/DefaultUntilWritten.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/phrase/GrooveSettings.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"

#include <cstdint>
#include <memory>

struct AudioClip;
class MIDICCCurve;
class MIDICCCurveList;
class PBuffer;
class PhraseController;
template <typename P> class TList;

// The content of a phrase: its notes, or the generators that make them, or an audio file. Library records,
// phrase instances and the editors each hold their own; copies are deep.
//
// Not locked: the owner (track, song or library) guards it.
class PhraseDef
{
public:
    // Bits of flags.
    static constexpr uint32_t kAutoScale = 0x2;          // scales built from the phrase's chords
    static constexpr uint32_t kRhythmGenerated = 0x40;   // rhythm from rhythm_generator, else from rhythm
    static constexpr uint32_t kGenerated = 0x100;        // note_generator makes the notes
    static constexpr uint32_t kRegenerate = 0x200;       // the notes no longer match the generators
    static constexpr uint32_t kRunGenerators = 0x1000;   // an instance's regeneration runs the generators
    static constexpr uint32_t kGeneratorState1 = 0x4000; // cleared with the generator bits
    static constexpr uint32_t kGeneratorState2 = 0x8000;
    static constexpr uint32_t kAudio = 0x20000; // audio_path, audio_sample, audio_tempo hold the content
    static constexpr uint32_t kRegenerateState = 0x200000; // cleared with kRegenerate by an instance
    static constexpr uint32_t kForwarded = 0x1000000; // made by a routing rule from another track's notes
    static constexpr uint32_t kGeneratorBits =
        kRhythmGenerated | kGenerated | kGeneratorState1 | kGeneratorState2;

    static constexpr uint8_t kChunkVersion = 2;
    static constexpr float kDefaultAudioTempo = 120.0f;

    // Looks up a built-in generator by name and copies its definition, generators included, into `into`;
    // 0 when found, -1 otherwise. The phrase database installs one; without it (or when it does not know a
    // name) the reader falls back to the controller templates registered by name.
    using GeneratorLookup = int32_t (*)(const char* name, PhraseDef* into);
    static void SetGeneratorLookup(GeneratorLookup lookup);

    PhraseDef();
    // A full copy: CopyFrom(other, true) and the comment. The velocity curve is not copied: its points are
    // bound to the other definition's notes.
    PhraseDef(const PhraseDef& other);
    PhraseDef& operator=(const PhraseDef& other);
    ~PhraseDef();

    // Copies everything but comment and velocity_curve; generators only with withGenerators (own ones are
    // released either way). Curves are copied only when they hold a point.
    void CopyFrom(const PhraseDef& other, bool withGenerators);
    // Takes a copy of list (when given) as the notes and its length as the length, and drops the generators.
    void SetNotes(const PhraseNoteList* list);
    // Turns a generated phrase into a plain one.
    void RemoveGenerators();
    // Marks the notes for regeneration and prepares the generators asked for; with resetPatterns the note
    // generator re-rolls its pattern (the piano chord and strum pattern generators).
    void RequestRegeneration(bool rhythm, bool notesToo, bool resetPatterns);
    void CopyCurvesFrom(const PhraseDef* other);

    // The note-velocity curve of the controller editor, rebuilt from list (the notes when null). Only a plain
    // phrase gets points. Owned by the definition.
    MIDICCCurve* BuildVelocityCurve(bool mergeSameStart, PhraseNoteList* list, int channel);
    // Empties out, then appends the per-note curve of controller of every note of list (the notes when null)
    // except `except`, each stamped with its note's start as editor tick offset. Borrowed pointers.
    void CollectNoteCurves(PhraseNoteList* list, int controller, TList<MIDICCCurve*>& out,
                           const PhraseNoteEvent* except);
    // Locks the absolute and fixed-pitch notes whose pitch lies in [low, high].
    void LockNotesInRange(int low, int high);

    // ---- audio phrases (PhraseDefAudio.cpp), through the installed audio sample source
    // audio_path becomes path (empty for null), then LoadAudio(tempo).
    int32_t SetAudioFile(const char* path, float tempo);
    // Makes this the audio phrase of its file, measured at tempo: flags become kAudio alone, the length the
    // file's duration in ticks at tempo, the name the file's name. 0; -1 when the file is missing or cannot
    // be decoded: then "Audio file not found" goes to the missing-audio report and nothing else changes, so
    // the phrase keeps its path and flag for a later attempt.
    int32_t LoadAudio(float tempo);
    // The decoded clip of audio_sample, adding audio_path to the pool first when the phrase has no entry
    // there (or the pool forgot it); false when the file is missing or failed to decode.
    bool FindAudioClip(AudioClip* clip);
    // Plays the pool's clip sampleId (tempo 120); nothing is loaded.
    void SetAudioSample(int32_t sampleId);
    // Adds frames frames of the clip from firstFrame on into the interleaved stereo output, scaled by a
    // linear ramp from gainStart to gainEnd over the frames that overlap the clip; a mono clip feeds both
    // channels. The peaks (either pointer may be null) get the largest scaled value of each channel. Without
    // a decoded clip, or when nothing overlaps, nothing is touched. Adds the pool entry when the phrase has
    // none yet; otherwise allocates nothing.
    void MixAudio(int64_t firstFrame, float* output, int frames, float gainStart, float gainEnd,
                  float* peakLeft, float* peakRight);

    // ---- the "PDef" chunk
    void Flatten(PBuffer* out) const;
    // 0, or -1 for a wrong tag or version, data ending before them, a generator chunk that is refused, or a
    // refused note list of a plain phrase. On -1 the definition is partly filled; callers discard it.
    // A generator nobody registered is kept as data (see PhraseController::IsMissing) and written back; the
    // others have their values brought to what their controls hold (ConstrainGeneratorValues).
    int32_t Unflatten(PBuffer* in);
    // Reads only tag, version, name, category, length and flags, for listing library records.
    int32_t ReadHeader(PBuffer* in);

    bool IsGenerated() const { return (flags & kGenerated) != 0; }
    bool IsAudio() const { return (flags & kAudio) != 0; }

    int32_t length = 0;
    PString name;
    PString category;
    PString comment;
    uint32_t flags = 0;
    std::unique_ptr<PhraseController> rhythm_generator;
    PhraseNoteList rhythm{PhraseNoteList::kEmpty};
    std::unique_ptr<PhraseController> note_generator;
    PhraseNoteList notes{PhraseNoteList::kEmpty};
    std::unique_ptr<MIDICCCurveList> curves;
    std::unique_ptr<MIDICCCurve, MIDICCCurveRelease> velocity_curve;
    PString audio_path;
    int32_t audio_sample = 0;
    float audio_tempo = kDefaultAudioTempo;
    // Only generated phrases carry settings of their own, and a long song holds thousands of phrases.
    DefaultUntilWritten<GrooveSettings> groove;

private:
    int32_t ReadGenerated(PBuffer* in, int32_t version);
    int32_t ReadNoteGenerator(PBuffer* in);
    int32_t ReadRhythmGenerator(PBuffer* in);
    int32_t ReadPlainNotes(PBuffer* in);
    void ReadTrailer(PBuffer* in);
};
