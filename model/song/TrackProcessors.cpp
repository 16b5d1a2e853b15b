#include "model/song/Track.h"

#include "framework/PBuffer.h"
#include "model/controller/ControllerTemplates.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace
{
// Processor chains and curves are never copied into or out of preview tracks, audio or folder tracks:
// those chains are fixed by the track kind.
bool TakesPartInChainCopies(const Track& track)
{
    return track.type != Track::kTypeAudio && track.type != Track::kTypeFolder &&
           track.id != Track::kPreviewTrackId;
}

bool ProcessorEnabled(const PhraseController& p)
{
    return (p.flags & PhraseControllerFlags::kDisabled) == 0;
}

// A parameter's value at a tick: its fixed value, else its curve there.
float ParameterValueAt(const PhraseParameter& parameter, int32_t tick)
{
    return parameter.ReadAt(tick);
}

bool LabelIs(const PhraseParameter* parameter, const char* label)
{
    return parameter != nullptr && parameter->label == label;
}

// The index of the first curve of a controller, or -1; under the list's lock.
int FindCurveIndex(const MIDICCCurveList& list, uint8_t controller)
{
    PAutoLock lock(list.Lock());
    for (int i = 0; i < list.CountCurves(); ++i)
        if (MIDICCCurve* curve = list.CurveAt(i); curve != nullptr && curve->Controller() == controller)
            return i;
    return -1;
}
} // namespace

// ---- processor chain

PhraseController* Track::GetTransposeProcessor() const
{
    for (PhraseController* p : processors)
        if (p != nullptr && p->name == "Transpose") return p;
    return nullptr;
}

void Track::InsertProcessor(PhraseController* p, int32_t index)
{
    if (p != nullptr)
    {
        if (index < 0 || index > processors.CountItems())
            processors.AddItem(p);
        else
            processors.AddItem(p, index);
    }
    processorsChanged = 1;
}

void Track::RemoveProcessor(PhraseController* p)
{
    processors.RemoveItem(p);
    processorsChanged = 1;
}

void Track::DeleteAllProcessors()
{
    for (PhraseController* p : processors)
        delete p;
    processors.MakeEmpty();
    processorsChanged = 1;
}

void Track::MoveProcessorUp(PhraseController* p)
{
    const int index = processors.IndexOf(p);
    if (index <= 0) return;
    processors.RemoveAt(index);
    processors.AddItem(p, index - 1);
}

void Track::MoveProcessorDown(PhraseController* p)
{
    const int index = processors.IndexOf(p);
    if (index < 0) return;
    processors.RemoveAt(index);
    if (index + 1 > processors.CountItems())
        processors.AddItem(p);
    else
        processors.AddItem(p, index + 1);
}

void Track::CopyProcessorsFrom(Track* source)
{
    if (source == nullptr || source == this) return;
    if (!TakesPartInChainCopies(*this) || !TakesPartInChainCopies(*source)) return;
    DeleteAllProcessors();
    for (const PhraseController* processor : source->processors)
    {
        if (processor == nullptr) continue;
        // Each copy starts from the variation as the library defines it now and takes only the stored
        // settings, as a reloaded composition would.
        PBuffer stored;
        processor->Flatten(&stored);
        std::unique_ptr<PhraseController> copy =
            controller_templates::Create(TemplateKind::Variation, processor->name.View());
        if (!copy) continue;
        PBuffer view = stored.ReadingView();
        copy->Unflatten(&view);
        processors.AddItem(copy.release());
    }
    processorsChanged = 1;
    MarkAllDirty(true);
}

int32_t Track::GetTransposeAmount() const
{
    const PhraseController* transpose = nullptr;
    for (const PhraseController* p : processors)
    {
        if (p != nullptr && p->name == "Transpose" && ProcessorEnabled(*p))
        {
            transpose = p;
            break;
        }
    }
    if (transpose == nullptr) return 0;
    int32_t semitones = 0;
    const PhraseParameter* first = transpose->ParameterAt(0);
    if (LabelIs(first, "Transpose"))
        semitones = static_cast<int32_t>(std::floor(ParameterValueAt(*first, 0)));
    const PhraseParameter* octave = transpose->ParameterAt(transpose->CountParameters() == 1 ? 0 : 1);
    int32_t octaves = 0;
    if (LabelIs(octave, "Octave Transpose"))
        octaves = static_cast<int32_t>(std::floor(ParameterValueAt(*octave, 0)));
    return semitones + 12 * octaves;
}

// ---- the track's controller curves

MIDICCCurve* Track::GetCCCurveAt(int32_t index) const
{
    if (!ccCurves) return nullptr;
    return ccCurves->CurveAt(index);
}

bool Track::HasCCCurve(uint8_t controller) const
{
    return ccCurves && FindCurveIndex(*ccCurves, controller) >= 0;
}

MIDICCCurve* Track::AddCCCurve(uint8_t controller, uint8_t position)
{
    if (!ccCurves) ccCurves = std::make_unique<MIDICCCurveList>();
    return ccCurves->AddCurve(controller, 1, static_cast<int>(position) - 1);
}

int32_t Track::RemoveCCCurve(uint8_t controller)
{
    if (!ccCurves) return midicc::kNone;
    return ccCurves->RemoveCurve(controller);
}

void Track::RemoveAllCCCurves()
{
    if (ccCurves) ccCurves->MakeEmpty();
}

void Track::MoveCCCurveUp(uint8_t controller)
{
    if (!ccCurves) return;
    const int index = FindCurveIndex(*ccCurves, controller);
    if (index >= 1) ccCurves->SwapCurves(index, index - 1);
}

void Track::MoveCCCurveDown(uint8_t controller)
{
    if (!ccCurves) return;
    const int index = FindCurveIndex(*ccCurves, controller);
    if (index >= 0 && index + 1 < ccCurves->CountCurves()) ccCurves->SwapCurves(index, index + 1);
}

void Track::CopyCurvesFrom(Track* source)
{
    if (source == nullptr || source == this) return;
    if (!TakesPartInChainCopies(*this) || !TakesPartInChainCopies(*source)) return;
    RemoveAllCCCurves();
    if (source->ccCurves)
    {
        PBuffer stored;
        source->ccCurves->Flatten(&stored);
        if (!ccCurves) ccCurves = std::make_unique<MIDICCCurveList>();
        PBuffer view = stored.ReadingView();
        ccCurves->Unflatten(&view);
    }
    ResendCurves();
    MarkDirty(0, kWholeTrackEnd, true);
}

// ---- audio

void Track::MixAudioPhrases(int64_t position, float* target, int32_t frames)
{
    if (target == nullptr || frames <= 0 || song == nullptr) return;
    const int64_t blockEnd = position + frames;

    float gainStart = volume;
    float gainEnd = volume;
    if (const PhraseController* gain = processors.ItemAt(0))
    {
        const PhraseParameter* first = gain->ParameterAt(0);
        if ((gain->flags & 0x1) != 0)
        {
            // The gain follows the parameter's first point; a curve without points leaves the audio as it
            // is instead of reading a point that is not there.
            float factor = 1.0f;
            if (first != nullptr && !first->curve.IsEmpty()) factor = first->curve.PointAt(0).value;
            gainStart = gainEnd = factor * volume;
        }
        else if (first != nullptr)
        {
            gainStart = ParameterValueAt(*first, song->TimeToTicks(position)) * volume;
            gainEnd = ParameterValueAt(*first, song->TimeToTicks(blockEnd)) * volume;
        }
        else
        {
            gainStart = gainEnd = 0.0f;
        }
    }

    const auto gainAt = [&](int64_t frame)
    {
        const double t = static_cast<double>(frame - position) / static_cast<double>(frames);
        return static_cast<float>(gainStart + (gainEnd - gainStart) * t);
    };
    for (PhraseInstance* p : phrases)
    {
        if (p == nullptr) continue;
        const int64_t start = song->TicksToTime(p->start);
        if (start >= blockEnd) break; // the list is sorted by start
        const int64_t end = song->TicksToTime(p->start + p->GetLength());
        if (end <= position) continue;
        PhraseInstance* root = p;
        for (int hops = 0; root->source != nullptr && hops < phrases.CountItems(); ++hops)
            root = root->source;
        if (!root->definition.IsAudio()) continue;
        // A phrase plays its clip only up to its own end, so the ramp is cut to the part it covers.
        const int64_t from = std::max(position, start);
        const int64_t to = std::min(blockEnd, end);
        float left = 0.0f, right = 0.0f;
        root->definition.MixAudio(from - start, target + 2 * (from - position), static_cast<int>(to - from),
                                  gainAt(from), gainAt(to), &left, &right);
        peakLeft = std::max(peakLeft, left);
        peakRight = std::max(peakRight, right);
    }
}
