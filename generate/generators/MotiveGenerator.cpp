#include "generate/generators/MotiveGenerator.h"

#include "generate/generators/DivisionRhythms.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/MelodyFormula.h"
#include "generate/generators/ModernRhythms.h"
#include "generate/generators/SectionVariations.h"
#include "generate/generators/StressRhythms.h"
#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "model/controller/TrackRange.h"
#include "model/melody/NoteList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/TimeSignature.h"
#include "theory/Scale.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int kRhythmAttempts = 11;
constexpr int32_t kTripletSlot = 128;
constexpr int32_t kTripletNote = 170;
constexpr int32_t kSwingShift = 42;
// Generation keeps at most this many motives; the chunk could hold more.
constexpr size_t kMaxGeneratedMotives = 8;

enum RhythmFeel : int32_t
{
    kStraight = 0,
    kTriplet = 1,
    kSwing = 2,
    kSyncopation = 3,
};

int32_t SaturatedTicks(int64_t ticks)
{
    return static_cast<int32_t>(std::clamp<int64_t>(ticks, INT32_MIN, INT32_MAX));
}

int32_t RhythmSlots(const MelodyEditorSettings& settings, int32_t length)
{
    const int32_t quarters = length / 256;
    if (settings.rhythm_feel == kTriplet) return (quarters / 2) * 3 + quarters % 2;
    return quarters * 2;
}

int32_t NoteCountFor(const MelodyEditorSettings& settings, int32_t length, float density)
{
    const auto count =
        static_cast<int64_t>(static_cast<float>(RhythmSlots(settings, length)) * density + 0.5f);
    return static_cast<int32_t>(std::clamp<int64_t>(count, 1, kMaxGeneratedEvents));
}

void RemoveMarked(NoteList& list)
{
    TArray<BasicNote> kept;
    for (const BasicNote& note : list.notes)
        if (note.length >= 0) kept.Add(note);
    list.notes = std::move(kept);
}

void LegatoToNextStart(NoteList& list)
{
    list.Sort();
    const int count = list.CountNotes();
    for (int i = 0; i < count;)
    {
        const int32_t start = list.notes.ItemAt(i)->start;
        int j = i;
        while (j < count && list.notes.ItemAt(j)->start == start)
            ++j;
        const int64_t next = j < count ? int64_t{list.notes.ItemAt(j)->start} : int64_t{list.length};
        for (int k = i; k < j; ++k)
            list.notes.ItemAt(k)->length = SaturatedTicks(next - start);
        i = j;
    }
}

bool SameRhythm(NoteList a, NoteList b)
{
    if (a.length != b.length || a.CountNotes() != b.CountNotes()) return false;
    a.Sort();
    b.Sort();
    for (int i = 0; i < a.CountNotes(); ++i)
        if (a.notes.ItemAt(i)->start != b.notes.ItemAt(i)->start ||
            a.notes.ItemAt(i)->length != b.notes.ItemAt(i)->length)
            return false;
    return true;
}

// One attempt of a rhythm: new seeds, the generator, the feel and the legato rule.
void MakeRhythmAttempt(MelodyEditorSettings& settings, int32_t count, NoteList& list, RhythmOptions& options)
{
    list.notes.MakeEmpty();
    options.seed.s0 = RandomStep(settings.rng);
    options.seed.s1 = RandomStep(settings.rng);
    options.rng = options.seed;
    const int32_t realLength = list.length;
    const bool triplet = settings.rhythm_feel == kTriplet;
    if (triplet) list.length = SaturatedTicks(int64_t{RhythmSlots(settings, realLength)} * kTripletSlot);
    RunRhythmGenerator(list, count, triplet ? 3 : 4, options);
    switch (settings.rhythm_feel)
    {
    case kTriplet:
        // Eighth slots of 128 ticks become quarter triplets of 170, with 2 ticks after every third slot so
        // that three slots fill a half note exactly.
        for (BasicNote& note : list.notes)
        {
            const int32_t s = note.start;
            note.start =
                (s % kTripletSlot) * 2 / 3 + (s / kTripletSlot) * kTripletNote + (s / (3 * kTripletSlot)) * 2;
        }
        list.length = realLength;
        break;
    case kSwing:
        for (BasicNote& note : list.notes)
            if (note.start % 256 == 128)
            {
                note.start += kSwingShift;
                note.length -= kSwingShift;
            }
        break;
    case kSyncopation:
        for (BasicNote& note : list.notes)
        {
            note.start = SaturatedTicks(int64_t{note.start} + 128);
            if (note.start > list.length) note.length = -1;
        }
        break;
    default:
        break;
    }
    RemoveMarked(list);
    if (options.method != RhythmOptions::kModern || settings.note_length_mode == -1) LegatoToNextStart(list);
}

std::unique_ptr<PhraseController> BuiltInController(const char* name)
{
    for (const BuiltInGenerator& generator : BuiltInGenerators())
        if (std::strcmp(generator.name, name) == 0)
        {
            auto controller = std::make_unique<PhraseController>();
            generator.initialize(*controller);
            return controller;
        }
    return nullptr;
}

// Where a generator's draws come from: the parameter at index, or the last one when there are fewer.
void GiveState(PhraseController& controller, int32_t index, const RandomState& state)
{
    const int32_t count = controller.CountParameters();
    if (count == 0) return;
    controller.ParameterAt(std::min(index, count - 1))->random_state = state;
}

void SetValue(PhraseController& controller, const char* key, float value)
{
    const int32_t index = controller.FindParameter(key);
    if (index >= 0) controller.ParameterAt(index)->value = value;
}

int32_t TicksPerBeatOf(const MelodyEditorSettings& settings)
{
    return TimeSignature(settings.signature_numerator, static_cast<uint8_t>(settings.signature_denominator))
        .TicksPerBeat();
}

struct PlanEntry
{
    int32_t motive = 0;
    int32_t rhythm = 0;
    int32_t beats = 0;
};

int32_t AssignedNumber(MelodyEditorSettings& settings, int32_t k, int32_t n)
{
    switch (settings.assignment_mode)
    {
    case 0:
        return k % n + 1;
    case 1:
        return ((k - n) >> 1) % n + 1;
    default:
    {
        const auto drawn = static_cast<int32_t>(RandomDouble(&settings.rng) * static_cast<float>(n));
        return std::clamp(drawn, 0, n - 1) + 1;
    }
    }
}

std::vector<PlanEntry> MakePlan(MelodyEditorSettings& settings, int32_t count)
{
    const int32_t m = settings.melody_variety;
    const int32_t r = settings.rhythm_variety;
    std::vector<PlanEntry> plan(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k)
    {
        PlanEntry& entry = plan[static_cast<size_t>(k)];
        if (m == r)
            entry = {k + 1, k + 1, 0};
        else if (r < m)
        {
            entry.motive = k + 1;
            entry.rhythm = r == 1 ? 1 : k < r ? k + 1 : AssignedNumber(settings, k, r);
        }
        else
        {
            entry.rhythm = k + 1;
            entry.motive = m == 1 ? 1 : k < m ? k + 1 : AssignedNumber(settings, k, m);
        }
    }
    settings.assignment_mode = settings.assignment_mode_count > 0
                                   ? (settings.assignment_mode + 1) % settings.assignment_mode_count
                                   : 0;
    return plan;
}

// Lengths of the plan's entries in beats: a bar each where the form fits, halved or doubled until it does,
// then copies of the entries inserted at random places until less than a bar is left. Returns D.
int32_t FitPlan(MelodyEditorSettings& settings, std::vector<PlanEntry>& plan, int32_t beats, int32_t bar)
{
    const auto count = static_cast<int64_t>(plan.size());
    int32_t d = bar;
    if (count * d > beats)
    {
        while (d >= 2 && count * d > beats)
            d /= 2;
        for (PlanEntry& entry : plan)
            entry.beats = d;
        if (count * d == beats) return d;
        if (count * d > beats)
        {
            int64_t total = 0;
            for (size_t i = 0; i < plan.size(); ++i)
            {
                if (total + plan[i].beats > beats)
                {
                    plan[i].beats = static_cast<int32_t>(beats - total);
                    plan.resize(i + 1);
                    break;
                }
                total += plan[i].beats;
            }
            return d;
        }
    }
    else if (count * d < beats)
    {
        while (static_cast<float>(count * d) / static_cast<float>(beats) <= 0.125f && d < (1 << 24))
            d *= 2;
    }
    for (PlanEntry& entry : plan)
        entry.beats = d;
    const std::vector<PlanEntry> base = plan;
    const auto totalOf = [&plan]()
    {
        int64_t total = 0;
        for (const PlanEntry& entry : plan)
            total += entry.beats;
        return total == 0 ? int64_t{4} : total;
    };
    for (int64_t total = totalOf(); beats - total >= bar; total = totalOf())
    {
        const auto i =
            std::clamp(static_cast<int32_t>(RandomDouble(&settings.rng) * static_cast<float>(base.size())), 0,
                       static_cast<int32_t>(base.size()) - 1);
        const auto p = std::clamp(
            static_cast<int32_t>(RandomDouble(&settings.rng) * static_cast<float>(plan.size() + 1)), 0,
            static_cast<int32_t>(plan.size()));
        plan.insert(plan.begin() + p, base[static_cast<size_t>(i)]);
    }
    return d;
}

int32_t ChordRootAt(const MelodyEditorSettings& settings, int64_t position)
{
    if (settings.global_chords.empty()) return 0;
    for (const GlobalChordEntry& entry : settings.global_chords)
        if (entry.start <= position && position < int64_t{entry.start} + entry.length)
            return entry.root.degree;
    return settings.global_chords.back().root.degree;
}
} // namespace

void RunRhythmGenerator(NoteList& list, int32_t count, int32_t meter, const RhythmOptions& options)
{
    switch (options.method)
    {
    case 0:
    case 1:
    case 2:
        if (auto controller = BuiltInController("Subdivision"))
        {
            SetValue(*controller, "mode", static_cast<float>(options.method));
            SetValue(*controller, "numsub", static_cast<float>(count - 1));
            GiveState(*controller, 1, options.rng);
            SubdivideNoteList(*controller, list);
        }
        break;
    case 3:
        if (auto controller = BuiltInController("Probabilistic Rhythm"))
        {
            GiveState(*controller, 2, options.rng);
            MakeProbabilisticNoteList(*controller, list, meter, count, options.randomness);
        }
        break;
    case 4:
        if (auto controller = BuiltInController("Modern Random Rhythm"))
        {
            GiveState(*controller, 0, options.rng);
            MakeModernRandomNoteList(*controller, list, count, options.sixteenths != 0);
        }
        break;
    default:
        break;
    }
}

void GenerateRhythmNotes(MelodyEditorSettings& settings, int32_t count, NoteList& motive,
                         RhythmOptions& options, const NoteList* previous)
{
    if (motive.length == 0) return;
    for (int attempt = 0; attempt < kRhythmAttempts; ++attempt)
    {
        MakeRhythmAttempt(settings, count, motive, options);
        if (previous == nullptr || !SameRhythm(*previous, motive)) return;
    }
}

void GenerateMotiveRhythm(MelodyEditorSettings& settings, int32_t length, NoteList& motive,
                          RhythmOptions& options, const NoteList* previous)
{
    if (length == 0) return;
    motive.length = length;
    GenerateRhythmNotes(settings, NoteCountFor(settings, length, options.density), motive, options, previous);
}

void RegenerateMotiveRhythm(MelodyEditorSettings& settings, int32_t number)
{
    if (number < 1 || number > static_cast<int32_t>(settings.motives.size())) return;
    NoteListWithOptions& motive = *settings.motives[static_cast<size_t>(number - 1)];
    if (motive.notes == nullptr) return;
    const NoteList old = motive.notes->ToRhythm();
    NoteList fresh(motive.notes->length);
    if (fresh.length != 0)
    {
        int32_t count = 0;
        if (motive.generated)
            count = NoteCountFor(settings, fresh.length, motive.rhythm.density);
        else
        {
            NoteList sorted = *motive.notes;
            count = sorted.CountStartGroups();
        }
        GenerateRhythmNotes(settings, std::max(count, 1), fresh, motive.rhythm, &old);
    }
    NoteList fitted = motive.notes->FitToRhythm(fresh, 0);
    fitted.length = fresh.length;
    *motive.notes = std::move(fitted);
}

void RegenerateMotiveMelody(MelodyEditorSettings& settings, int32_t number)
{
    if (number < 1 || number > static_cast<int32_t>(settings.motives.size())) return;
    NoteListWithOptions& motive = *settings.motives[static_cast<size_t>(number - 1)];
    if (motive.notes == nullptr) return;
    NoteList rhythm = motive.notes->ToRhythm();
    int64_t position = 0;
    bool used = false;
    for (const auto& section : settings.segments)
    {
        if (section.motive == number)
        {
            used = true;
            break;
        }
        position += section.length;
    }
    GenerateMotivePitches(settings, rhythm, motive.melody, used ? SaturatedTicks(position) : 0);
    *motive.notes = std::move(rhythm);
}

void DrawRhythmOptions(MelodyEditorSettings& settings, RhythmOptions& options)
{
    options.density =
        RandomDouble(&settings.rng) * (settings.density_max - settings.density_min) + settings.density_min;
    options.seed.s0 = RandomStep(settings.rng);
    options.seed.s1 = RandomStep(settings.rng);
    options.method = settings.rhythm_method;
    options.randomness = settings.randomness;
    options.sixteenths = settings.rhythm_sixteenths;
}

void DrawMelodyOptions(MelodyEditorSettings& settings, MelodyOptions& options)
{
    const auto within = [&settings](float lo, float hi)
    { return RandomDouble(&settings.rng) * (hi - lo) + lo; };
    options.repetition = within(settings.repetition_min, settings.repetition_max);
    options.returning = within(settings.returning_min, settings.returning_max);
    options.steps = within(settings.steps_min, settings.steps_max);
    options.seed.s0 = RandomStep(settings.rng);
    options.seed.s1 = RandomStep(settings.rng);
    options.reserved = 0;
    options.after_leap = settings.after_leap;
    options.start_notes = static_cast<uint32_t>(settings.start_notes);
    options.use_global_chords = settings.use_global_chords;
    options.chord_options = settings.chord_options;
    options.global_chords = &settings.global_chords;
    options.signature = {settings.signature_numerator, settings.signature_denominator};
    options.scale_size = settings.scale_size;
    options.leap_up_weights = settings.leap_up_weights;
    options.leap_down_weights = settings.leap_down_weights;
    options.scale_note_weights = settings.scale_note_weights;
    if (settings.degree_low == 0 && settings.degree_high == 0)
    {
        settings.degree_low = -7;
        settings.degree_high = 7;
    }
    options.degree_low = settings.degree_low;
    options.degree_high = settings.degree_high;
}

void GenerateMotivePitches(MelodyEditorSettings& settings, NoteList& motive, MelodyOptions& options,
                           int32_t position)
{
    options.seed.s0 = RandomStep(settings.rng);
    options.seed.s1 = RandomStep(settings.rng);
    options.rng = options.seed;
    // A damaged scale size would make the walk's modulo meaningless; the walk needs at least one note.
    if (options.scale_size < 1) options.scale_size = 7;
    options.formula = GenerateMelodyNotes(motive, options, position);
}

void MelodyEditorSettings::GenerateMelody(int32_t length, int32_t melodyVariety, int32_t rhythmVariety,
                                          const Scale* scale)
{
    edited_segment = nullptr;
    segments.clear();
    motives.clear();
    UpdateFromScale(scale);
    if (melodyVariety >= 1) melody_variety = melodyVariety;
    if (rhythmVariety > 0) rhythm_variety = rhythmVariety;
    if (melody_variety == 0 || rhythm_variety == 0) melody_variety = rhythm_variety = 2;
    // Plan fields number motives in four bits; the editor offers 1 to 8.
    melody_variety = std::clamp(melody_variety, 1, kMaxMotives);
    rhythm_variety = std::clamp(rhythm_variety, 1, kMaxMotives);

    if (length <= 0) return;
    const int32_t beatTicks = TicksPerBeatOf(*this);
    const int32_t beats = length / beatTicks;
    if (beats == 0) return;

    const int32_t count = std::max(melody_variety, rhythm_variety);
    std::vector<PlanEntry> plan = MakePlan(*this, count);
    if (signature_numerator == 0)
    {
        signature_numerator = 4;
        signature_denominator = 4;
    }
    const int32_t bar = std::clamp<int32_t>(signature_numerator, 1, 16);
    const int32_t d = FitPlan(*this, plan, beats, bar);
    const int32_t sectionTicks = TicksPerBeatOf(*this);

    int64_t position = 0;
    for (const PlanEntry& entry : plan)
    {
        MelodySegment& section = segments.emplace_back();
        section.motive = entry.motive;
        section.rhythm = entry.rhythm;
        const int64_t entryBeats = position + entry.beats > beats ? beats - position : entry.beats;
        section.length = SaturatedTicks(entryBeats * sectionTicks);
        section.scale_size = scale_size;
        position += entry.beats;
    }

    for (int32_t i = 0; i < count; ++i)
    {
        auto motive = std::make_unique<NoteListWithOptions>(std::make_unique<NoteList>());
        DrawRhythmOptions(*this, motive->rhythm);
        DrawMelodyOptions(*this, motive->melody);
        motive->generated = true;
        GenerateMotiveRhythm(*this, SaturatedTicks(int64_t{d} * sectionTicks), *motive->notes, motive->rhythm,
                             nullptr);
        int64_t at = 0;
        // A motive no section plays sits at the melody's end.
        for (const MelodySegment& section : segments)
        {
            if (section.motive == i + 1) break;
            at += section.length;
        }
        GenerateMotivePitches(*this, *motive->notes, motive->melody, SaturatedTicks(at));
        if (motives.size() < kMaxGeneratedMotives) motives.push_back(std::move(motive));
    }

    int64_t covered = 0;
    for (const PlanEntry& entry : plan)
        covered += entry.beats;
    if (covered < beats)
    {
        MelodySegment& silent = segments.emplace_back();
        silent.motive = 0;
        silent.rhythm = 1;
        silent.length = SaturatedTicks((beats - covered) * sectionTicks);
        silent.scale_size = scale_size;
    }

    int64_t start = 0;
    for (size_t k = 0; k < segments.size(); ++k)
    {
        MelodySegment& section = segments[k];
        DrawSectionVariations(*this, section);
        if (use_global_chords && section.motive != 0)
        {
            int64_t firstStart = 0;
            bool earlier = false;
            for (size_t j = 0; j < k; ++j)
            {
                if (segments[j].motive == section.motive)
                {
                    earlier = true;
                    break;
                }
                firstStart += segments[j].length;
            }
            if (earlier) section.transpose = ChordRootAt(*this, start) - ChordRootAt(*this, firstStart);
        }
        start += section.length;
    }
    if (!segments.empty())
    {
        segments.front().flags = 0;
        segments.front().transpose = 0;
    }
}

void PrepareMotiveGeneratorSettings(PhraseController& controller)
{
    MelodyEditorSettings& settings = AttachMelodySettings(controller);
    settings.signature_numerator = 4;
    settings.signature_denominator = 4;
    Scale major;
    major.SetMajor();
    settings.SetScale(&major);
    settings.GenerateMelody(kMotiveGeneratorLength, 2, 2, &major);
}

void RunMotiveGenerator(PhraseController& controller, const RunTarget& target, RenderContext& /*context*/)
{
    MelodyEditorSettings* settings = MelodySettingsOf(controller);
    if (settings == nullptr || target.instance == nullptr) return;
    PhraseDef& def = target.instance->definition;
    settings->RenderToEvents(def.notes, -1);
    def.notes.length = def.length;
    def.notes.SortEvents();
}

void RegenerateMotiveGeneratorSettings(PhraseController& controller, int32_t length)
{
    MelodyEditorSettings* settings = MelodySettingsOf(controller);
    if (settings == nullptr || length <= 0) return;
    settings->GenerateMelody(length, -1, -1, nullptr);
}
