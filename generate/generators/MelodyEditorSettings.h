#pragma once

#include "framework/PRandom.h"
#include "generate/generators/MotiveOptions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class PBuffer;
class ChordProgression;
class PhraseNoteList;
class PhraseController;
class Scale;

// One chord under a motive melody: its place and its notes as (scale degree, chromatic offset) pairs.
struct GlobalChordEntry
{
    struct ScaleNoteAndOffset
    {
        int8_t degree = 0;
        int8_t offset = 0;
    };
    int32_t start = 0;
    int32_t length = 0;
    ScaleNoteAndOffset root;
    std::vector<ScaleNoteAndOffset> notes;
};

enum class MelodyVariationType : int32_t
{
    RhythmDisplacement = 100,
    TransposeNotes = 400,
    Simplify = 500,
    SplitLongNotes = 600,
    ConnectingNotes = 700,
    LeadInNotes = 800,
};

// The whole state of one motive-based melody: motives, the sections that place them, the generation
// options and variation probabilities, and the generator that makes a stored melody regenerate the same.
// Stored as "Melo" inside its phrase controller's chunk.
class MelodyEditorSettings
{
public:
    static constexpr int32_t kChunkVersion = 6;
    // Sections and stored fields number motives in four bits.
    static constexpr int kMaxMotives = 15;

    struct MelodyVariation
    {
        MelodyVariationType type = MelodyVariationType::RhythmDisplacement;
        int32_t enabled = 1;
        int32_t param1 = 0;
        int32_t param2 = 0;
        int32_t param3 = 0;
        int32_t reserved1 = 0;
        int32_t reserved2 = 0;
        RandomState seed{};
    };

    struct MelodySegment
    {
        MelodyVariation& GetOrAddVariation(MelodyVariationType type, int32_t param1, int32_t param2,
                                           int32_t param3);
        void SortVariations();
        MelodyVariation* FindVariationByType(MelodyVariationType type);

        int32_t motive = 1;
        int32_t rhythm = 1;
        int32_t length = 1024;
        int32_t shift = 0;
        int32_t transpose = 0;
        int32_t flags = 0; // 1 retrograde, 2 mirror
        float contour = 1.0f;
        int32_t caesura_start = -1;
        int32_t caesura_end = -1;
        int32_t caesura_mode = 1;
        std::vector<MelodyVariation> variations;
        int32_t pitch_low = 60;
        int32_t pitch_high = 72;
        int32_t first_pitch = 0;
        bool variations_applied = true;
        int32_t scale_size = 0;
        int32_t note_length_mode = 0;
        float velocity = 1.0f;
        float velocity_range = 0.0f;
        RandomState velocity_seed{};
    };

    // Defaults, and a generator drawn from the program-wide one.
    MelodyEditorSettings();
    // Copies what the chunk stores (and the generator); the runtime state stays the target's own.
    MelodyEditorSettings(const MelodyEditorSettings& other);
    MelodyEditorSettings& operator=(const MelodyEditorSettings& other);

    int32_t GetMelodyLength() const;
    // With a scale, the note range as scale positions (degree plus octave times the scale's size, octaves
    // counted from the root above middle C) and the scale's size; then, with or without one, the sections
    // take the scale size, note length mode and velocity settings.
    void UpdateFromScale(const Scale* scale);
    // The same: fits the note range and the sections to a scale.
    void SetScale(const Scale* scale) { UpdateFromScale(scale); }
    // Inserts a copy of the section at index right after it (after) or right before it; returns the copy's
    // index, or -1 for an index outside the sections.
    int32_t DuplicateSegment(int32_t index, bool after);
    // Splits the section at index at position ticks: its motive keeps what lies before the position and a
    // new motive (appended) takes what lies after it, played by a new section inserted behind. A position
    // outside the section changes nothing (true); false, changing nothing, when there are already eight
    // motives or the section plays no existing motive.
    bool SplitSegment(int32_t index, int32_t position);
    // Sets use_global_chords and rebuilds the chords under the melody from the progression: one entry per
    // chord, placed one after the other, its calculated notes as scale degrees and offsets, sorted.
    void SetGlobalChords(bool use, const ChordProgression& progression, const Scale& scale);
    // New seeds for every variation, then a new generator, all from the program-wide generator.
    void Reseed();

    // Replaces motives and sections by a new melody of length ticks drawn from rng: melody_variety motives
    // and rhythm_variety rhythms (arguments below 1 keep the stored counts) over the scale (null: the stored
    // scale size), in sections with random variations.
    void GenerateMelody(int32_t length, int32_t melodyVariety, int32_t rhythmVariety, const Scale* scale);
    // Empties events and renders the melody into it (the settings have one voice, so voice is not used).
    // The number of events.
    int32_t RenderToEvents(PhraseNoteList& events, int32_t voice = -1);

    // Appends the "Melo" chunk (version 6); -1 without writing when there are more motives than fit.
    int32_t Flatten(PBuffer* out) const;
    // Reads versions 1 to 6: 0, or -1 (settings unchanged) for a wrong tag or version, a refused motive or a
    // stored value that is no number (NaN, infinite); values past their range are brought inside it.
    // Motives beyond 15 are read over and dropped; counts end with the data.
    int32_t Unflatten(PBuffer* in);

    std::vector<std::unique_ptr<NoteListWithOptions>> motives;
    std::vector<MelodySegment> segments;
    MelodySegment* edited_segment = nullptr;
    int8_t signature_numerator = 0;
    int8_t signature_denominator = 0;
    int32_t rhythm_feel = 0;
    float density_min = 0.4f;
    float density_max = 0.7f;
    int32_t rhythm_method = 0;
    float randomness = 0.5f;
    int32_t rhythm_sixteenths = 1;
    int32_t assignment_mode = 0;
    int32_t assignment_mode_count = 3;
    int32_t octave_offset = 0;
    float steps_min = 0.4f;
    float steps_max = 0.6f;
    float repetition_min = 0.0f;
    float repetition_max = 0.2f;
    float returning_min = 0.0f;
    float returning_max = 0.2f;
    int32_t after_leap = 0;
    int32_t start_notes = 21;
    int32_t scale_size = 7;
    std::array<float, 12> scale_note_weights{1.0f, 0.5f, 0.9f, 0.5f, 1.0f, 0.6f,
                                             0.3f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
    std::array<float, 11> leap_up_weights{1.0f, 0.6f, 0.2f};
    std::array<float, 11> leap_down_weights{1.0f, 0.6f, 0.2f};
    bool use_global_chords = false;
    std::vector<GlobalChordEntry> global_chords;
    int32_t chord_options = 13;
    int32_t note_range_low = 48;
    int32_t note_range_high = 72;
    int32_t degree_low = 0;
    int32_t degree_high = 0;
    int32_t note_length_mode = 0;
    float velocity = 1.0f;
    float velocity_range = 0.0f;
    RandomState velocity_seed{0x123456789ABCDEF0ull, 0x9876543210FEDCBAull};
    int32_t melody_variety = 2;
    int32_t rhythm_variety = 2;
    float p_horizontal_offset = 0.0f;
    float p_vertical_offset = 0.4f;
    float p_horizontal_inversion = 0.0f;
    float p_vertical_inversion = 0.2f;
    float p_contour = 0.0f;
    float p_rest = 0.0f;
    float p_held_note = 0.0f;
    float p_rhythm_displacement = 0.2f;
    float p_lead_in = 0.2f;
    float p_split_long_notes = 0.2f;
    float p_transpose_notes = 0.2f;
    float p_simplify = 0.0f;
    float p_connecting_notes = 0.2f;
    int32_t rhythm_mutation = 256;
    int32_t motive_mutation = 0;
    int32_t variation_mutation = 0;
    std::vector<std::unique_ptr<NoteList>> rendered;
    RandomState rng{};

private:
    void CopyStored(const MelodyEditorSettings& other);
};

// Installs the factory that recreates stored melody settings inside phrase controllers.
void InstallMelodySettingsCompanion();
// The melody settings a phrase controller owns; null when it has none.
MelodyEditorSettings* MelodySettingsOf(PhraseController& controller);
// Gives the controller new default melody settings, replacing any it had.
MelodyEditorSettings& AttachMelodySettings(PhraseController& controller);
