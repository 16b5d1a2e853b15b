/*
 * Stores, copies, edits and reads back the settings of a motive-based melody. A phrase controller
 * holds them inside a companion object, which passes cloning, writing, reading and reseeding on to
 * the settings. Sections refer to motives by number, counted from 1, so edits that add a motive
 * append it and leave the earlier numbers valid. Flatten and Unflatten must keep the same field
 * order, and Unflatten fills a separate object, checks it and then takes it over through
 * CopyStored. Edits that move or replace sections clear edited_segment, because it points into
 * their vector.
 */
#include "generate/generators/MelodyEditorSettings.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerCompanion.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/Chunk.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cmath>

namespace
{
// Sets the top byte of the stored signature word to 1. Unflatten takes the numerator and
// denominator from the word only when it finds that 1.
constexpr uint32_t kSignatureFlag = 1u << 24;
// The smallest stored section: ten words, three reserved words and the variation count.
constexpr int32_t kStoredSectionBytes = 14 * 4;

// Versions 1 to 3 store a generator as two int32 words x, y; both state words become (x << 32) | y.
RandomState ReadPackedSeed(PBuffer* in)
{
    // The two reads are separate statements because their order matters: within one expression C++
    // would not fix which call runs first. With x = 1 and y = 2 both state words become
    // 0x0000000100000002.
    const uint64_t x = chunk::ReadUInt32(in);
    const uint64_t y = chunk::ReadUInt32(in);
    const uint64_t word = (x << 32) | y;
    return {word, word};
}

// The version decides the size as well as the form: 8 bytes up to version 3, 16 bytes after it. A
// wrong version here would shift every later read in the chunk.
RandomState ReadSeed(PBuffer* in, int32_t version)
{
    if (version <= 3) return ReadPackedSeed(in);
    RandomState seed;
    seed.s0 = chunk::ReadUInt64(in);
    seed.s1 = chunk::ReadUInt64(in);
    return seed;
}

void WriteSeed(PBuffer* out, const RandomState& seed)
{
    out->AddUInt64(seed.s0);
    out->AddUInt64(seed.s1);
}

// The number of values is not stored, it comes from the array's type. The three weight tables take
// 12 + 11 + 11 floats, 136 bytes, so resizing one of the arrays changes the chunk's layout.
template <size_t N> void ReadFloats(PBuffer* in, std::array<float, N>& values)
{
    for (float& value : values)
        value = chunk::ReadFloat(in);
}

template <size_t N> void WriteFloats(PBuffer* out, const std::array<float, N>& values)
{
    for (const float value : values)
        out->AddFloat(value);
}

// A section's contour is a factor on intervals that the variations keep within about ±3; the renderer divides
// by it and turns the product into pitches, so a stored one is held within this.
constexpr float kMaxContour = 64.0f;
// Weights are relative; the editor offers 0 to 1.
constexpr float kMaxWeight = 1000.0f;

// A stored value that is no number refuses the chunk; one outside its range is brought inside it.
bool Bound(float& value, float low, float high)
{
    // This test has to come before the clamp: comparisons with NaN are false, so std::clamp would
    // hand a NaN back unchanged, and it would turn an infinity into an ordinary limit instead of
    // refusing it.
    if (!std::isfinite(value)) return false;
    value = std::clamp(value, low, high);
    return true;
}

template <size_t N> bool BoundAll(std::array<float, N>& values, float low, float high)
{
    // On a refusal the values before the bad one are already clamped. That does no harm in
    // Unflatten, which then discards the whole object it was reading into.
    for (float& value : values)
        if (!Bound(value, low, high)) return false;
    return true;
}

// The values of a read chunk that reach the renderer's and the generator's conversions to ticks, pitches and
// levels.
bool BoundStoredValues(MelodyEditorSettings& read)
{
    // Each of these is a share or a probability, so 1.3 becomes 1 and -0.2 becomes 0. A new float
    // setting with the range 0 to 1 belongs in this list if it is stored.
    for (float* unit : {&read.density_min,
                        &read.density_max,
                        &read.randomness,
                        &read.steps_min,
                        &read.steps_max,
                        &read.repetition_min,
                        &read.repetition_max,
                        &read.returning_min,
                        &read.returning_max,
                        &read.velocity,
                        &read.p_horizontal_offset,
                        &read.p_vertical_offset,
                        &read.p_horizontal_inversion,
                        &read.p_vertical_inversion,
                        &read.p_contour,
                        &read.p_rest,
                        &read.p_held_note,
                        &read.p_rhythm_displacement,
                        &read.p_lead_in,
                        &read.p_split_long_notes,
                        &read.p_transpose_notes,
                        &read.p_simplify,
                        &read.p_connecting_notes})
        if (!Bound(*unit, 0.0f, 1.0f)) return false;
    // The velocity range has no limits here: a finite number of any size is kept as stored, and
    // only NaN or an infinity refuses the chunk.
    if (!std::isfinite(read.velocity_range)) return false;
    if (!BoundAll(read.scale_note_weights, 0.0f, kMaxWeight) ||
        !BoundAll(read.leap_up_weights, 0.0f, kMaxWeight) ||
        !BoundAll(read.leap_down_weights, 0.0f, kMaxWeight))
        return false;
    // The sign is kept, as a negative contour is allowed: 200 becomes 64 and -200 becomes -64.
    for (MelodyEditorSettings::MelodySegment& segment : read.segments)
        if (!Bound(segment.contour, -kMaxContour, kMaxContour)) return false;
    for (const auto& motive : read.motives)
        if (motive != nullptr && motive->notes != nullptr)
            for (BasicNote& note : motive->notes->notes)
                if (!Bound(note.velocity, 0.0f, 1.0f)) return false;
    return true;
}

// Lets a phrase controller own melody settings through the general companion interface. The
// settings are held by value, so they live exactly as long as the companion.
class MelodySettingsCompanion final : public ControllerCompanion
{
public:
    // The copy goes through the settings' copy constructor: motives are duplicated and the seeds
    // are carried over, while runtime state such as the global chords starts from its defaults.
    // Renew is the step that gives a copy seeds of its own.
    std::unique_ptr<ControllerCompanion> Clone() const override
    {
        return std::make_unique<MelodySettingsCompanion>(*this);
    }
    void Flatten(PBuffer* out) const override { settings.Flatten(out); }
    int32_t Unflatten(PBuffer* in) override { return settings.Unflatten(in); }
    void Renew() override { settings.Reseed(); }

    MelodyEditorSettings settings;
};

// Yields default settings with a freshly drawn generator; stored values come in only when
// Unflatten is called on the companion.
std::unique_ptr<ControllerCompanion> CreateMelodySettingsCompanion()
{
    return std::make_unique<MelodySettingsCompanion>();
}
} // namespace

void InstallMelodySettingsCompanion()
{
    controller_companions::SetFactory(CompanionKind::Melody, &CreateMelodySettingsCompanion);
}

MelodyEditorSettings* MelodySettingsOf(PhraseController& controller)
{
    // The cast gives null both for an empty slot and for a companion of another type, so callers
    // need just one null test.
    auto* companion = dynamic_cast<MelodySettingsCompanion*>(controller.melody_settings.get());
    return companion != nullptr ? &companion->settings : nullptr;
}

MelodyEditorSettings& AttachMelodySettings(PhraseController& controller)
{
    auto companion = std::make_unique<MelodySettingsCompanion>();
    // The reference is taken before the pointer is moved away. Moving the pointer does not move
    // the object, so the reference stays valid until the controller's companion is replaced;
    // pointers to earlier settings must not be used after that.
    MelodyEditorSettings& settings = companion->settings;
    controller.melody_settings = std::move(companion);
    return settings;
}

// ---- sections

MelodyEditorSettings::MelodyVariation&
MelodyEditorSettings::MelodySegment::GetOrAddVariation(MelodyVariationType type, int32_t param1,
                                                       int32_t param2, int32_t param3)
{
    // An existing variation is returned as it is: the parameters passed in are ignored and its
    // seed is kept. They count only for a newly added variation.
    if (MelodyVariation* found = FindVariationByType(type)) return *found;
    MelodyVariation added;
    added.type = type;
    added.param1 = param1;
    added.param2 = param2;
    added.param3 = param3;
    RandomSeed(&added.seed);
    variations.push_back(added);
    SortVariations();
    // The new entry has to be looked up again because sorting may have moved it from the end.
    // Adding Simplify (500) to a section that has types 400 and 800 puts it between them. The
    // reference holds only until the variations next change.
    return *FindVariationByType(type);
}

void MelodyEditorSettings::MelodySegment::SortVariations()
{
    // Variations are ordered by the numeric value of their type. The sort is stable, so entries of
    // equal type, which a chunk may contain, keep their order and FindVariationByType keeps
    // finding the same one.
    std::stable_sort(variations.begin(), variations.end(),
                     [](const MelodyVariation& a, const MelodyVariation& b) { return a.type < b.type; });
}

MelodyEditorSettings::MelodyVariation*
MelodyEditorSettings::MelodySegment::FindVariationByType(MelodyVariationType type)
{
    for (MelodyVariation& variation : variations)
        if (variation.type == type) return &variation;
    return nullptr;
}

// ---- the settings

MelodyEditorSettings::MelodyEditorSettings()
{
    RandomSeed(&rng);
}

MelodyEditorSettings::MelodyEditorSettings(const MelodyEditorSettings& other)
{
    // Unlike the default constructor this draws no seed: the generator comes from the other
    // object, so making a copy does not advance the program-wide generator.
    CopyStored(other);
}

MelodyEditorSettings& MelodyEditorSettings::operator=(const MelodyEditorSettings& other)
{
    if (this != &other) CopyStored(other);
    return *this;
}

// Copy construction, assignment and Unflatten all pass through here. A stored field that is
// missing from this list would be read from a chunk and then lost, so each new one needs a line
// here as well as in Flatten and Unflatten.
void MelodyEditorSettings::CopyStored(const MelodyEditorSettings& other)
{
    segments = other.segments;
    edited_segment = nullptr;
    // Motives are held by unique pointers and need new objects, so that editing a copy's notes
    // does not reach the source. Clearing them first is why assignment must test for
    // self-assignment: the source list would be empty.
    motives.clear();
    for (const auto& motive : other.motives)
        motives.push_back(std::make_unique<NoteListWithOptions>(*motive));
    signature_numerator = other.signature_numerator;
    signature_denominator = other.signature_denominator;
    rhythm_feel = other.rhythm_feel;
    density_min = other.density_min;
    density_max = other.density_max;
    rhythm_method = other.rhythm_method;
    randomness = other.randomness;
    rhythm_sixteenths = other.rhythm_sixteenths;
    octave_offset = other.octave_offset;
    steps_min = other.steps_min;
    steps_max = other.steps_max;
    repetition_min = other.repetition_min;
    repetition_max = other.repetition_max;
    returning_min = other.returning_min;
    returning_max = other.returning_max;
    after_leap = other.after_leap;
    start_notes = other.start_notes;
    scale_size = other.scale_size;
    scale_note_weights = other.scale_note_weights;
    leap_up_weights = other.leap_up_weights;
    leap_down_weights = other.leap_down_weights;
    note_range_low = other.note_range_low;
    note_range_high = other.note_range_high;
    degree_low = other.degree_low;
    degree_high = other.degree_high;
    note_length_mode = other.note_length_mode;
    velocity = other.velocity;
    velocity_range = other.velocity_range;
    velocity_seed = other.velocity_seed;
    melody_variety = other.melody_variety;
    rhythm_variety = other.rhythm_variety;
    p_horizontal_offset = other.p_horizontal_offset;
    p_vertical_offset = other.p_vertical_offset;
    p_horizontal_inversion = other.p_horizontal_inversion;
    p_vertical_inversion = other.p_vertical_inversion;
    p_contour = other.p_contour;
    p_rest = other.p_rest;
    p_held_note = other.p_held_note;
    p_rhythm_displacement = other.p_rhythm_displacement;
    p_lead_in = other.p_lead_in;
    p_split_long_notes = other.p_split_long_notes;
    p_transpose_notes = other.p_transpose_notes;
    p_simplify = other.p_simplify;
    p_connecting_notes = other.p_connecting_notes;
    rhythm_mutation = other.rhythm_mutation;
    motive_mutation = other.motive_mutation;
    variation_mutation = other.variation_mutation;
    rng = other.rng;
}

int32_t MelodyEditorSettings::GetMelodyLength() const
{
    // The sum is kept in 64 bits and limited only at the end. Two sections of 2,000,000,000 ticks
    // give 4,000,000,000, which is returned as 2,147,483,647 instead of overflowing.
    int64_t length = 0;
    for (const MelodySegment& segment : segments)
        length += segment.length;
    return static_cast<int32_t>(std::clamp<int64_t>(length, INT32_MIN, INT32_MAX));
}

void MelodyEditorSettings::UpdateFromScale(const Scale* scale)
{
    // With no scale, or one without intervals, the degree range and the scale size stay as they
    // were, and the sections below still receive the current values.
    if (scale != nullptr && scale->intervals.Count() > 0)
    {
        const int size = scale->intervals.Count();
        int8_t offset = 0;
        int8_t octave = 0;
        degree_low = scale->FindNearestDegree(note_range_low, &offset, &octave) + octave * size;
        degree_high = scale->FindNearestDegree(note_range_high, &offset, &octave) + octave * size;
        scale_size = size;
    }
    // Sections carry their own copies of these five values, and the chunk does not store them per
    // section. A section just read therefore holds the member defaults until they are filled in,
    // and a later change to the melody's values needs another call to reach the sections.
    for (MelodySegment& segment : segments)
    {
        segment.scale_size = scale_size;
        segment.note_length_mode = note_length_mode;
        segment.velocity = velocity;
        segment.velocity_range = velocity_range;
        segment.velocity_seed = velocity_seed;
    }
}

int32_t MelodyEditorSettings::DuplicateSegment(int32_t index, bool after)
{
    if (index < 0 || index >= static_cast<int32_t>(segments.size())) return -1;
    edited_segment = nullptr; // the insertion moves the sections
    // The copy keeps the motive number and the variation seeds, so both sections refer to the same
    // motive with the same variations. For index 2 the copy lands at 3 when placed after; placed
    // before, it takes 2 and the original moves to 3.
    const MelodySegment copy = segments[static_cast<size_t>(index)];
    const int32_t at = after ? index + 1 : index;
    segments.insert(segments.begin() + at, copy);
    return at;
}

bool MelodyEditorSettings::SplitSegment(int32_t index, int32_t position)
{
    constexpr size_t kMaxSplitMotives = 8;
    if (index < 0 || index >= static_cast<int32_t>(segments.size())) return false;
    MelodySegment& segment = segments[static_cast<size_t>(index)];
    // The position is relative to the section's start and must leave both parts at least one tick
    // long. This and the next two tests come before the first change, so an early return leaves
    // everything as it was.
    if (position < 1 || position >= segment.length) return true;
    if (motives.size() >= kMaxSplitMotives) return false;
    if (segment.motive < 1 || segment.motive > static_cast<int32_t>(motives.size())) return false;

    // This is the motive itself, not a copy: the cut below applies to each section that uses the
    // same motive number.
    NoteList& own = *motives[static_cast<size_t>(segment.motive - 1)]->notes;
    const int32_t motiveLength = own.length;
    auto tail = std::make_unique<NoteListWithOptions>(*motives[static_cast<size_t>(segment.motive - 1)]);
    NoteList& after = *tail->notes;
    // Only the notes are emptied; the rest of the copied motive stays, so the new motive starts
    // with the same options as the old one.
    after.notes = TArray<BasicNote>();
    for (int i = 0; i < own.CountNotes(); ++i)
    {
        BasicNote note = *own.notes.ItemAt(i);
        // Notes that end at or before the cut belong wholly to the first part. With a cut at 512,
        // a note from 384 to 640 goes on here as one of 128 ticks at 0, and a note starting at 700
        // moves to 188.
        if (note.End() <= position) continue;
        if (note.start < position)
        {
            note.length = static_cast<int32_t>(note.End() - position);
            note.start = 0;
        }
        else
        {
            note.start -= position;
        }
        after.AddNote(note);
    }
    // A motive shorter than the split position would leave a negative length, so 256 ticks are
    // used instead.
    after.length = motiveLength - position < 0 ? 256 : motiveLength - position;

    TArray<BasicNote> kept;
    for (int i = 0; i < own.CountNotes(); ++i)
    {
        BasicNote note = *own.notes.ItemAt(i);
        // The order of these cases matters. With a motive of 1024 ticks cut at 512, a note from
        // 384 to 1152 hangs 128 over the end and is shortened to end at 640, keeping that
        // overhang; a note from 384 to 640 is cut at 512. Notes starting from 512 up to 1023 are
        // dropped, and one at 1100, past the motive's end, moves to 588.
        if (note.start < position && note.End() > motiveLength)
            note.length -= motiveLength - position;
        else if (note.start < position && note.End() > position)
            note.length = position - note.start;
        else if (note.start >= position && note.start < motiveLength)
            continue;
        else if (note.start >= motiveLength)
            note.start += position - motiveLength;
        kept.Add(note);
    }
    own.notes = kept;
    own.length = position;

    // Appending makes the new motive's number equal to the new count and leaves the numbers in
    // other sections unchanged.
    motives.push_back(std::move(tail));
    const int32_t number = static_cast<int32_t>(motives.size());
    // The second section is copied before the first is shortened, since its length comes from the
    // old one: 1024 ticks split at 384 give 384 and 640. It takes both its notes and its rhythm
    // from the new motive.
    MelodySegment second = segment;
    second.length = segment.length - position;
    second.motive = number;
    second.rhythm = number;
    segment.length = position;
    edited_segment = nullptr; // the insertion moves the sections
    // The segment reference may dangle after this insertion, so all changes to the first section
    // have to be finished by now.
    segments.insert(segments.begin() + index + 1, second);
    return true;
}

void MelodyEditorSettings::SetGlobalChords(bool use, const ChordProgression& progression, const Scale& scale)
{
    use_global_chords = use;
    global_chords.clear();
    int64_t position = 0;
    for (int i = 0; i < progression.CountChords(); ++i)
    {
        const BasicChord* source = progression.GetChord(i);
        // A missing chord adds no entry and no time, so the next chord starts where the last one
        // present ended.
        if (source == nullptr) continue;
        BasicChord chord = *source;
        chord.CalculateNotes(&scale);
        GlobalChordEntry entry;
        entry.start = static_cast<int32_t>(std::clamp<int64_t>(position, INT32_MIN, INT32_MAX));
        entry.length = chord.length;
        position += chord.length;
        for (const int16_t pitch : chord.notes)
        {
            // Brings the pitch to a table index from 0 to 11, even when it is far below zero: -130
            // gives -10, whose remainder is -10, and adding 12 makes it 2. A plain remainder could
            // be negative and read before the table.
            const ScaleDegree& degree =
                scale.DegreeTable()[static_cast<size_t>(((pitch + 120) % 12 + 12) % 12)];
            const GlobalChordEntry::ScaleNoteAndOffset pair{degree.degree, degree.alteration};
            // The root is the first calculated note, so it has to be taken before the sort below
            // rearranges the notes by degree.
            if (entry.notes.empty()) entry.root = pair;
            entry.notes.push_back(pair);
        }
        std::sort(entry.notes.begin(), entry.notes.end(),
                  [](const auto& a, const auto& b)
                  { return a.degree != b.degree ? a.degree < b.degree : a.offset < b.offset; });
        global_chords.push_back(std::move(entry));
    }
}

void MelodyEditorSettings::Reseed()
{
    // The seeds are drawn section by section and the main generator's comes last, so another order
    // would give other seeds from the same program-wide state. The velocity seed is left alone.
    for (MelodySegment& segment : segments)
        for (MelodyVariation& variation : segment.variations)
            RandomSeed(&variation.seed);
    RandomSeed(&rng);
}

// ---- the "Melo" chunk

int32_t MelodyEditorSettings::Flatten(PBuffer* out) const
{
    // Tested before the header is written, so a refusal leaves the buffer untouched.
    if (static_cast<int>(motives.size()) > kMaxMotives) return -1;
    chunk::WriteHeader(out, chunk::kMelody, chunk::VersionWidth::Int32, kChunkVersion);
    out->AddInt32(rhythm_feel);
    out->AddFloat(density_min);
    out->AddFloat(density_max);
    out->AddInt32(rhythm_method);
    out->AddFloat(randomness);
    out->AddInt32(octave_offset);
    out->AddFloat(steps_min);
    out->AddFloat(steps_max);
    out->AddFloat(repetition_min);
    out->AddFloat(repetition_max);
    out->AddFloat(returning_min);
    out->AddFloat(returning_max);
    out->AddInt32(after_leap);
    out->AddInt32(start_notes);
    out->AddInt32(note_range_low);
    out->AddInt32(note_range_high);
    out->AddInt32(degree_low);
    out->AddInt32(degree_high);
    out->AddInt32(note_length_mode);
    out->AddFloat(velocity);
    out->AddInt32(rhythm_mutation);
    out->AddInt32(motive_mutation);
    out->AddInt32(variation_mutation);
    WriteSeed(out, rng);
    // The casts to uint8_t stop a negative value from filling the higher bytes with ones. A
    // signature of 6/8 is stored as 0x01000806.
    out->AddUInt32(static_cast<uint8_t>(signature_numerator) |
                   (static_cast<uint32_t>(static_cast<uint8_t>(signature_denominator)) << 8) |
                   kSignatureFlag);
    out->AddInt32(melody_variety);
    out->AddInt32(rhythm_variety);
    out->AddInt32(scale_size);
    out->AddInt32(rhythm_sixteenths);
    WriteFloats(out, scale_note_weights);
    WriteFloats(out, leap_up_weights);
    WriteFloats(out, leap_down_weights);
    // This is the order in the chunk, not that of the members: p_transpose_notes stands last
    // because versions 3 and 4 end before it.
    for (const float p : {p_horizontal_offset, p_vertical_offset, p_horizontal_inversion,
                          p_vertical_inversion, p_contour, p_rest, p_held_note, p_rhythm_displacement,
                          p_lead_in, p_split_long_notes, p_simplify, p_connecting_notes, p_transpose_notes})
        out->AddFloat(p);
    out->AddInt32(static_cast<int32_t>(motives.size()));
    FlattenMotives(motives, out);
    out->AddInt32(static_cast<int32_t>(segments.size()));
    for (const MelodySegment& segment : segments)
    {
        // The rhythm goes before the motive here, the reverse of their order in the struct;
        // Unflatten relies on this sequence.
        for (const int32_t value :
             {segment.rhythm, segment.motive, segment.length, segment.shift, segment.transpose, segment.flags,
              segment.caesura_start, segment.caesura_end, segment.caesura_mode})
            out->AddInt32(value);
        out->AddFloat(segment.contour);
        // Three reserved words keep their place in the layout. The reader skips them, and they
        // count towards the smallest section size.
        for (int i = 0; i < 3; ++i)
            out->AddInt32(0);
        out->AddInt32(static_cast<int32_t>(segment.variations.size()));
        for (const MelodyVariation& variation : segment.variations)
        {
            for (const int32_t value :
                 {static_cast<int32_t>(variation.type), variation.enabled, variation.param1, variation.param2,
                  variation.param3, variation.reserved1, variation.reserved2})
                out->AddInt32(value);
            WriteSeed(out, variation.seed);
        }
    }
    out->AddFloat(velocity_range);
    WriteSeed(out, velocity_seed);
    out->AddInt16(0);
    return 0;
}

int32_t MelodyEditorSettings::Unflatten(PBuffer* in)
{
    int32_t version = 0;
    if (!chunk::ReadHeader(in, chunk::kMelody, chunk::VersionWidth::Int32, &version)) return -1;
    if (version < 1 || version > kChunkVersion) return -1;

    // Read into a copy, so that a refused chunk leaves these settings as they were.
    MelodyEditorSettings read(*this);
    // Since the target starts as a copy of the present settings, whatever an older version does
    // not contain keeps its present value rather than a default.
    read.rhythm_feel = chunk::ReadInt32(in);
    read.density_min = chunk::ReadFloat(in);
    read.density_max = chunk::ReadFloat(in);
    read.rhythm_method = chunk::ReadInt32(in);
    read.randomness = chunk::ReadFloat(in);
    read.octave_offset = chunk::ReadInt32(in);
    read.steps_min = chunk::ReadFloat(in);
    read.steps_max = chunk::ReadFloat(in);
    read.repetition_min = chunk::ReadFloat(in);
    read.repetition_max = chunk::ReadFloat(in);
    read.returning_min = chunk::ReadFloat(in);
    read.returning_max = chunk::ReadFloat(in);
    read.after_leap = chunk::ReadInt32(in);
    read.start_notes = chunk::ReadInt32(in);
    read.note_range_low = chunk::ReadInt32(in);
    read.note_range_high = chunk::ReadInt32(in);
    read.degree_low = chunk::ReadInt32(in);
    read.degree_high = chunk::ReadInt32(in);
    read.note_length_mode = chunk::ReadInt32(in);
    read.velocity = chunk::ReadFloat(in);
    read.rhythm_mutation = chunk::ReadInt32(in);
    read.motive_mutation = chunk::ReadInt32(in);
    read.variation_mutation = chunk::ReadInt32(in);
    read.rng = ReadSeed(in, version);
    const uint32_t signature = chunk::ReadUInt32(in);
    // Any other top byte means the word holds no signature in this form, and the present one is
    // kept.
    if ((signature >> 24) == 1)
    {
        read.signature_numerator = static_cast<int8_t>(signature & 0xFF);
        read.signature_denominator = static_cast<int8_t>((signature >> 8) & 0xFF);
    }
    read.melody_variety = chunk::ReadInt32(in);
    read.rhythm_variety = chunk::ReadInt32(in);
    read.scale_size = chunk::ReadInt32(in);
    read.rhythm_sixteenths = chunk::ReadInt32(in);
    // Versions 1 and 2 go straight from rhythm_sixteenths to the motives, without weights or
    // probabilities.
    if (version >= 3)
    {
        ReadFloats(in, read.scale_note_weights);
        ReadFloats(in, read.leap_up_weights);
        ReadFloats(in, read.leap_down_weights);
        for (float* p : {&read.p_horizontal_offset, &read.p_vertical_offset, &read.p_horizontal_inversion,
                         &read.p_vertical_inversion, &read.p_contour, &read.p_rest, &read.p_held_note,
                         &read.p_rhythm_displacement, &read.p_lead_in, &read.p_split_long_notes,
                         &read.p_simplify, &read.p_connecting_notes})
            *p = chunk::ReadFloat(in);
        if (version >= 5) read.p_transpose_notes = chunk::ReadFloat(in);
    }

    read.motives.clear();
    const int32_t motiveCount = chunk::ReadInt32(in);
    // The count comes from the data, so the end of the buffer also stops the loop; a negative
    // count reads nothing.
    for (int32_t i = 0; i < motiveCount && !in->AtEnd(); ++i)
    {
        std::vector<std::unique_ptr<NoteListWithOptions>> one;
        if (UnflattenMotives(one, 1, in) != 0) return -1;
        // Motive numbers have four bits: the surplus is read over and dropped.
        if (static_cast<int>(read.motives.size()) < kMaxMotives)
            read.motives.push_back(std::move(one.front()));
    }

    read.segments.clear();
    const int32_t segmentCount = chunk::ReadInt32(in);
    // A section is begun only if its 56 fixed bytes are there, so a huge count or a cut-off chunk
    // cannot add sections without data.
    for (int32_t i = 0; i < segmentCount && in->Remaining() >= kStoredSectionBytes; ++i)
    {
        MelodySegment& segment = read.segments.emplace_back();
        segment.rhythm = chunk::ReadInt32(in);
        segment.motive = chunk::ReadInt32(in);
        segment.length = chunk::ReadInt32(in);
        segment.shift = chunk::ReadInt32(in);
        segment.transpose = chunk::ReadInt32(in);
        segment.flags = chunk::ReadInt32(in);
        segment.caesura_start = chunk::ReadInt32(in);
        segment.caesura_end = chunk::ReadInt32(in);
        segment.caesura_mode = chunk::ReadInt32(in);
        const float contour = chunk::ReadFloat(in);
        // In version 1 the word is still read, to keep the position right, but its value is
        // replaced by the neutral factor 1.
        segment.contour = version == 1 ? 1.0f : contour;
        for (int k = 0; k < 3; ++k)
            chunk::ReadInt32(in);
        const int32_t variationCount = chunk::ReadInt32(in);
        // A variation takes seven words and a seed: 36 bytes up to version 3 and 44 from version
        // 4.
        const int32_t variationBytes = 7 * 4 + (version <= 3 ? 8 : 16);
        for (int32_t k = 0; k < variationCount && in->Remaining() >= variationBytes; ++k)
        {
            MelodyVariation& variation = segment.variations.emplace_back();
            // The type is not checked against the named values. The enum is based on int32_t, so
            // an unknown number is held as it is and Flatten writes it back.
            variation.type = static_cast<MelodyVariationType>(chunk::ReadInt32(in));
            variation.enabled = chunk::ReadInt32(in);
            variation.param1 = chunk::ReadInt32(in);
            variation.param2 = chunk::ReadInt32(in);
            variation.param3 = chunk::ReadInt32(in);
            variation.reserved1 = chunk::ReadInt32(in);
            variation.reserved2 = chunk::ReadInt32(in);
            variation.seed = ReadSeed(in, version);
        }
    }
    // Chunks before version 6 end with the sections, so the present velocity range and seed stay
    // in force for them.
    if (version == 6)
    {
        read.velocity_range = chunk::ReadFloat(in);
        read.velocity_seed.s0 = chunk::ReadUInt64(in);
        read.velocity_seed.s1 = chunk::ReadUInt64(in);
        chunk::ReadInt16(in);
    }
    // This is the last point of refusal. Up to here only the separate object has changed, although
    // the buffer's read position has moved on.
    if (!BoundStoredValues(read)) return -1;
    // The runtime state is the reader's own.
    read.assignment_mode = assignment_mode;
    read.assignment_mode_count = assignment_mode_count;
    read.use_global_chords = use_global_chords;
    read.global_chords = global_chords;
    read.chord_options = chord_options;
    read.edited_segment = nullptr;
    read.rendered.clear();
    // Takes over the stored fields in one go. CopyStored does not touch this object's runtime
    // state, such as its global chords and rendered notes.
    CopyStored(read);
    edited_segment = nullptr;
    return 0;
}
