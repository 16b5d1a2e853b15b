#include "ui/widgets/SuperRhythmEditing.h"

#include <algorithm>
#include <cmath>

namespace
{
float ValueOf(const PhraseNoteEvent& e, int mode)
{
    switch (mode)
    {
    case SuperRhythmEditing::kAccents:
        return static_cast<float>(e.level) / 127.0f;
    case SuperRhythmEditing::kWeights:
        return e.expr;
    case SuperRhythmEditing::kTiming:
        return static_cast<float>(e.start_offset) / 64.0f;
    default:
        return std::min(static_cast<float>(e.length) / 512.0f, 1.0f);
    }
}

void Store(PhraseNoteEvent& e, int mode, float value)
{
    switch (mode)
    {
    case SuperRhythmEditing::kAccents:
        e.level = static_cast<int8_t>(std::clamp(static_cast<int>(value * 127), -128, 127));
        break;
    case SuperRhythmEditing::kWeights:
        e.expr = value;
        break;
    case SuperRhythmEditing::kTiming:
        e.start_offset = static_cast<int32_t>(static_cast<int32_t>(value * 256) * 0.25);
        break;
    default:
        e.length = static_cast<int32_t>(value * 512);
        break;
    }
}

// The other three quantities of a point, in the order the points keep them.
void Others(const PhraseNoteEvent& e, int mode, float* aux)
{
    aux[0] = mode == SuperRhythmEditing::kAccents ? e.expr : static_cast<float>(e.level) / 127.0f;
    aux[1] = mode == SuperRhythmEditing::kTiming ? e.expr : static_cast<float>(e.start_offset) / 64.0f;
    aux[2] =
        mode == SuperRhythmEditing::kLength ? e.expr : std::min(static_cast<float>(e.length) / 512.0f, 1.0f);
}

void StoreOthers(PhraseNoteEvent& e, int mode, const float* aux)
{
    if (mode == SuperRhythmEditing::kAccents)
        e.expr = aux[0];
    else
        Store(e, SuperRhythmEditing::kAccents, aux[0]);
    if (mode == SuperRhythmEditing::kTiming)
        e.expr = aux[1];
    else
        Store(e, SuperRhythmEditing::kTiming, aux[1]);
    if (mode == SuperRhythmEditing::kLength)
        e.expr = aux[2];
    else
        Store(e, SuperRhythmEditing::kLength, aux[2]);
}

int8_t VelocityOfAccent(int8_t level)
{
    switch (level)
    {
    case PhraseNoteEvent::kStrongAccent:
        return 127;
    case PhraseNoteEvent::kMediumAccent:
        return 100;
    case PhraseNoteEvent::kWeakAccent:
        return 76;
    default:
        return level;
    }
}
} // namespace

SuperRhythmEditing::SuperRhythmEditing(SuperRhythm* record, std::function<void(bool)> changed)
    : fRecord(record), fChanged(std::move(changed))
{
    UpdateResult(false);
}

std::vector<rhythm_curve_point> SuperRhythmEditing::FillCurve(PhraseNoteList& notes, int mode, int8_t source)
{
    std::vector<rhythm_curve_point> points;
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& e = notes.EventAt(i);
        if (e.level < 0) e.level = VelocityOfAccent(e.level);
        rhythm_curve_point point;
        point.tick = e.start;
        point.value = ValueOf(e, mode);
        Others(e, mode, point.aux);
        point.selected = (e.flags & PhraseNoteEvent::kSelected) != 0;
        point.source = source >= 0 ? source : e.editor_marks[0];
        point.index = source >= 0 ? i : e.label_number;
        points.push_back(point);
    }
    return points;
}

std::vector<rhythm_curve_point> SuperRhythmEditing::RhythmCurve()
{
    return FillCurve(fRecord->layers[static_cast<size_t>(fSelected)], fMode, static_cast<int8_t>(fSelected));
}

std::vector<rhythm_curve_point> SuperRhythmEditing::ResultCurve()
{
    // The accent codes are replaced in the rhythms the result points go back to.
    for (PhraseNoteList& layer : fRecord->layers)
        FillCurve(layer, fMode, 0);
    return FillCurve(fResult, fMode, -1);
}

void SuperRhythmEditing::ApplyRhythmCurve(const std::vector<rhythm_curve_point>& points)
{
    PhraseNoteList& layer = fRecord->layers[static_cast<size_t>(fSelected)];
    const int length = layer.length;
    layer.Clear(length);
    for (const rhythm_curve_point& point : points)
    {
        PhraseNoteEvent& e = layer.AddEvent();
        e.start = point.tick;
        e.flags = 0;
        StoreOthers(e, fMode, point.aux);
        Store(e, fMode, point.value);
    }
    UpdateResult(true);
}

void SuperRhythmEditing::ApplyResultCurve(const std::vector<rhythm_curve_point>& points)
{
    for (const rhythm_curve_point& point : points)
    {
        if (point.source < 0 || point.source >= SuperRhythm::kLayerCount) continue;
        PhraseNoteList& layer = fRecord->layers[static_cast<size_t>(point.source)];
        if (point.index < 0 || point.index >= layer.CountEvents()) continue;
        Store(layer.EventAt(point.index), fMode, point.value);
    }
    UpdateResult(true);
}

void SuperRhythmEditing::SelectRhythm(int rhythm)
{
    fSelected = std::clamp(rhythm, 0, SuperRhythm::kLayerCount - 1);
}

void SuperRhythmEditing::SetDisplayMode(int mode)
{
    fMode = std::clamp(mode, 0, 3);
    UpdateResult(true);
}

void SuperRhythmEditing::SetOperator(int which, uint8_t value)
{
    if (which < 0 || which > 1 || value > 4) return;
    fRecord->operators[static_cast<size_t>(which)] = value;
    UpdateResult(true);
}

void SuperRhythmEditing::SetExpectedness(float value)
{
    fRecord->expectedness = std::clamp(value, 0.0f, 1.0f);
    if (fChanged) fChanged(false);
}

void SuperRhythmEditing::ReleaseNoteCount(int value)
{
    fRecord->note_count = value > fResult.CountEvents() ? 0 : std::max(value, 1);
    if (fChanged) fChanged(false);
}

int SuperRhythmEditing::NoteCountShown() const
{
    return fRecord->note_count == 0 ? fResult.CountEvents() + 1 : fRecord->note_count;
}

bool SuperRhythmEditing::DropPhrase(const PhraseNoteList& phrase)
{
    if (phrase.CountEvents() == 0) return false;
    PhraseNoteList pattern = phrase;
    for (int i = 0; i < pattern.CountEvents(); ++i)
        pattern.EventAt(i).expr = i == 0 ? 1.0f : 0.9f;
    fRecord->SetCustomPattern(fSelected, pattern, 0);
    UpdateResult(true);
    return true;
}

void SuperRhythmEditing::Regenerate()
{
    if (fChanged) fChanged(true);
}

void SuperRhythmEditing::UpdateResult(bool regenerate)
{
    for (int layer = 0; layer < SuperRhythm::kLayerCount; ++layer)
        for (PhraseNoteEvent& e : fRecord->layers[static_cast<size_t>(layer)].events)
            e.editor_marks[0] = static_cast<int8_t>(layer);
    fRecord->Combine(fResult, false);
    for (PhraseNoteEvent& e : fResult.events)
        e.flags &= ~PhraseNoteEvent::kSelected;
    fWarning = fResult.CountEvents() == 0;
    fNoteCountMaximum = fResult.CountEvents() + 1;
    if (fRecord->note_count > fResult.CountEvents()) fRecord->note_count = fResult.CountEvents();
    if (regenerate && fChanged) fChanged(false);
}
