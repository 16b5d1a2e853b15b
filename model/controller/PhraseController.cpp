#include "model/controller/PhraseController.h"

#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteList.h"

#include <algorithm>
#include <limits>

namespace
{
constexpr std::array<const char*, 6> kCategoryTitles = {
    "",
    "['musi'] Note and pitch",
    "['stro'] Rhythm and timing",
    "['Velo'] Expression and dynamics",
    "['phra'] Phrase operations",
    "['piaw'] MIDI utilities",
};

std::vector<std::unique_ptr<ControllerCompanion>>
CloneAll(const std::vector<std::unique_ptr<ControllerCompanion>>& source)
{
    std::vector<std::unique_ptr<ControllerCompanion>> copies;
    copies.reserve(source.size());
    for (const auto& item : source)
        if (item) copies.push_back(item->Clone());
    return copies;
}

std::unique_ptr<ControllerCompanion> CloneOne(const std::unique_ptr<ControllerCompanion>& source)
{
    return source ? source->Clone() : nullptr;
}
} // namespace

const char* VariationCategoryTitle(VariationCategory category)
{
    const auto index = static_cast<size_t>(category);
    return index < kCategoryTitles.size() ? kCategoryTitles[index] : "";
}

PhraseController::PhraseController()
{
    RandomSeed(&random_state);
    RandomSeed(&random_state2);
}

PhraseController::PhraseController(const PhraseController& other)
{
    CopyFrom(other);
}

PhraseController& PhraseController::operator=(const PhraseController& other)
{
    if (this != &other) CopyFrom(other);
    return *this;
}

PhraseController::~PhraseController() = default;

void PhraseController::CopyFrom(const PhraseController& other)
{
    colour = other.colour;
    flags = other.flags;
    name = other.name;
    help = other.help;
    category = other.category;
    rhythm_length = other.rhythm_length;
    rhythm_length_fixed = other.rhythm_length_fixed;
    random_state = other.random_state;
    stretch_to_length = other.stretch_to_length;
    repeat_variations = other.repeat_variations;
    repeat_variation_amount = other.repeat_variation_amount;
    callback = other.callback;
    track_transpose = other.track_transpose;
    random_state2 = other.random_state2;
    block_values = other.block_values;
    note_list = other.note_list ? std::make_unique<PhraseNoteList>(*other.note_list) : nullptr;
    parameters = other.parameters;
    phrase_defs = CloneAll(other.phrase_defs);
    phrase_instances = CloneAll(other.phrase_instances);
    percussion_tracks.reset();
    if (other.percussion_tracks)
    {
        percussion_tracks = std::make_unique<PercussionTrackList>();
        for (const PercussionTrackInfo* row : *other.percussion_tracks)
            percussion_tracks->AddItem(new PercussionTrackInfo(*row));
    }
    // A copy equals its source: a phrase the source lacks is not kept either.
    phrase_def = CloneOne(other.phrase_def);
    melody_settings = CloneOne(other.melody_settings);
    markov = CloneOne(other.markov);
    accent_model = CloneOne(other.accent_model);
    fMissing = other.fMissing;
    fStoredChunk = other.fStoredChunk;
    fStoredChunkWhole = other.fStoredChunkWhole;
}

// ---- parameters

PhraseParameter& PhraseController::AddParameter()
{
    return parameters.emplace_back();
}

PhraseParameter* PhraseController::ParameterAt(int32_t index)
{
    return index >= 0 && index < CountParameters() ? &parameters[static_cast<size_t>(index)] : nullptr;
}

const PhraseParameter* PhraseController::ParameterAt(int32_t index) const
{
    return index >= 0 && index < CountParameters() ? &parameters[static_cast<size_t>(index)] : nullptr;
}

int32_t PhraseController::FindParameter(std::string_view key) const
{
    for (int32_t i = 0; i < CountParameters(); ++i)
        if (parameters[static_cast<size_t>(i)].key.View() == key) return i;
    return -1;
}

int32_t PhraseController::ClampIndex(int32_t index) const
{
    return std::clamp(index, 0, CountParameters() - 1);
}

float PhraseController::GetParamValue(int32_t index) const
{
    if (parameters.empty()) return 0.0f;
    return parameters[static_cast<size_t>(ClampIndex(index))].value;
}

void PhraseController::SetParamValue(int32_t index, float number)
{
    if (!parameters.empty()) parameters[static_cast<size_t>(ClampIndex(index))].value = number;
}

void PhraseController::SetParamValue2(int32_t index, float number)
{
    if (!parameters.empty()) parameters[static_cast<size_t>(ClampIndex(index))].value2 = number;
}

void PhraseController::SetParamValueByKey(const char* key, float number)
{
    const int32_t index = FindParameter(key != nullptr ? std::string_view(key) : std::string_view());
    if (index >= 0) parameters[static_cast<size_t>(index)].value = number;
}

void PhraseController::ConstrainValues()
{
    ConstrainParameters(true);
}

void PhraseController::ConstrainGeneratorValues()
{
    ConstrainParameters(false);
    ConstrainPatternValues();
    if (!percussion_tracks) return;
    for (PercussionTrackInfo* row : *percussion_tracks)
        if (row != nullptr) row->controller->ConstrainGeneratorValues();
}

void PhraseController::ConstrainParameters(bool hiddenToo)
{
    if (fMissing) return;
    for (PhraseParameter& parameter : parameters)
    {
        if (!hiddenToo && (parameter.flags & PhraseParameter::kHidden) != 0) continue;
        if (parameter.kind == parameter_kind::kRangeSlider)
            parameter.ConstrainRangeEnds();
        else
            parameter.value = parameter.Constrain(parameter.value);
        if (!parameter.HasValueEnvelope()) continue;
        // The points' ticks stay, so they stay sorted.
        for (int point = 0; point < parameter.curve.CountPoints(); ++point)
        {
            const float stored = parameter.curve.PointAt(point).value;
            const float kept = parameter.ConstrainPoint(stored);
            if (kept != stored) parameter.curve.MutablePointAt(point)->value = kept;
        }
    }
}

float PhraseController::ReadParameter(int32_t index, int32_t tick) const
{
    const PhraseParameter* parameter = ParameterAt(index);
    return parameter != nullptr ? parameter->ReadAt(tick) : 0.0f;
}

void PhraseController::ClearParamCurve(int32_t index)
{
    if (PhraseParameter* parameter = ParameterAt(index))
    {
        parameter->curve.RemoveAllPoints();
        parameter->curve.InvalidateRenderCache();
    }
}

// ---- running

namespace
{
// Whatever a processor did with its values (a stored or enveloped amount far outside its control's range),
// every note it leaves ends inside the 32-bit tick range: one it moved later that lasted to the end ends
// there.
void EndNotesInsideTickRange(PhraseInstance* instance)
{
    if (instance == nullptr) return;
    for (PhraseNoteEvent& note : instance->rendered_notes.events)
        if (PhraseNoteList::EndOf(note) > std::numeric_limits<int32_t>::max())
            note.length = static_cast<int32_t>(int64_t{std::numeric_limits<int32_t>::max()} - note.start);
}
} // namespace

void PhraseController::Run(PhraseInstance* instance, RenderContext& context)
{
    if (callback == nullptr || (flags & PhraseControllerFlags::kDisabled) != 0) return;
    // A range-capable processor keeps the range bit after a track run; on a single phrase it must not
    // take the instance for a range.
    flags &= ~PhraseControllerFlags::kRunningOnRange;
    callback(*this, RunTarget{instance, nullptr}, context);
    EndNotesInsideTickRange(instance);
}

void PhraseController::Run(const TrackRange& range, RenderContext& context)
{
    if (callback == nullptr || (flags & PhraseControllerFlags::kDisabled) != 0) return;
    if ((flags & PhraseControllerFlags::kHandlesRange) != 0)
    {
        flags |= PhraseControllerFlags::kRunningOnRange;
        callback(*this, RunTarget{nullptr, &range}, context);
        for (const RangePhrase& phrase : range.phrases)
            EndNotesInsideTickRange(phrase.instance);
        return;
    }
    flags &= ~PhraseControllerFlags::kRunningOnRange;
    for (const RangePhrase& phrase : range.phrases)
    {
        const int64_t reach = int64_t{phrase.start} + std::min(phrase.start_offset, 0);
        if (reach >= range.end) break;
        if (int64_t{phrase.start} + phrase.linked_length >= range.start)
        {
            callback(*this, RunTarget{phrase.instance, nullptr}, context);
            EndNotesInsideTickRange(phrase.instance);
        }
    }
}

void PhraseController::PrepareForRun()
{
    for (PhraseParameter& parameter : parameters)
        RandomSeed(&parameter.random_state);
    for (const auto& instance : phrase_instances)
        if (instance) instance->Renew();
    for (const auto& def : phrase_defs)
        if (def) def->Renew();
    if (percussion_tracks)
        for (PercussionTrackInfo* row : *percussion_tracks)
            if (!row->locked) row->controller->PrepareForRun();
    if (melody_settings) melody_settings->Renew();
    if (markov) markov->Renew();
    if (accent_model) accent_model->Renew();
}
