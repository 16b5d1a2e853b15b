#include "generate/generators/UtilityControllers.h"

#include "generate/generators/GeneratorConventions.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/phrase/PhraseNoteList.h"
#include "model/song/Song.h"
#include "model/song/Track.h"

#include <algorithm>

namespace
{
constexpr int32_t kBeat = 256;
constexpr int8_t kMiddleC = 60;
} // namespace

void InitManualEditing(PhraseController& controller, const PhraseNoteList* from)
{
    controller.name = PString(kManualEditingName);
    controller.note_list = std::make_unique<PhraseNoteList>(PhraseNoteList::kEmpty);
    if (from != nullptr) *controller.note_list = *from;
    AddParameter(controller,
                 {.key = "snap",
                  .label = "Snap|1/4|1/8|1/16|1/32|1/64",
                  .kind = generator_parameter_kind::kMenu,
                  .flags = generator_parameter_flag::kConstantValue | generator_parameter_flag::kHidden,
                  .max = 4,
                  .value = 0});
    controller.callback = &RunManualEditing;
}

void InitDummy(PhraseController& controller)
{
    controller.name = PString(kDummyName);
    controller.parameters.clear();
    controller.parameters.shrink_to_fit();
    controller.callback = &RunDummy;
}

void CopyNoteListTo(const PhraseController& controller, PhraseNoteList& target)
{
    int32_t length = controller.rhythm_length_fixed;
    if (length == 0 && controller.rhythm_length > 0) length = controller.rhythm_length;
    target.Clear(0);
    int64_t furthest = 0;
    if (controller.note_list)
    {
        const PhraseNoteList& own = *controller.note_list;
        for (int i = 0; i < own.CountEvents(); ++i)
        {
            const PhraseNoteEvent& source = own.EventAt(i);
            PhraseNoteEvent& hit = target.AddEvent();
            hit.start = source.start;
            hit.length = source.length;
            hit.level = source.level;
            hit.start_offset = 0;
            hit.flags = PhraseNoteEvent::kAbsoluteNote;
            hit.note_index = 0;
            hit.steps = 0;
            hit.semi = 0;
            hit.oct = 0;
            hit.expr = 1.0f;
            furthest = std::max(furthest, int64_t{source.start} + source.length);
        }
    }
    if (length == 0 && furthest > 0)
    {
        const int64_t rounded = (furthest + kBeat - 1) / kBeat * kBeat;
        length = static_cast<int32_t>(std::min<int64_t>(rounded, INT32_MAX / kBeat * kBeat));
    }
    target.length = length;
}

void RunManualEditingOn(PhraseController& controller, PhraseDef& def, int32_t phraseLength,
                        const RenderContext* context)
{
    def.rhythm.Clear();
    if (def.rhythm_generator)
        def.rhythm_generator->rhythm_length_fixed = GeneratorFillLength(controller, phraseLength, context);
    CopyNoteListTo(controller, def.rhythm);
}

int32_t RunDummyOn(PhraseDef& def)
{
    def.notes = def.rhythm;
    for (int i = 0; i < def.notes.CountEvents(); ++i)
    {
        PhraseNoteEvent& note = def.notes.EventAt(i);
        note.flags = PhraseNoteEvent::kAbsoluteNote;
        note.note_index = kMiddleC;
        note.steps = 0;
        note.semi = 0;
        note.oct = 0;
    }
    return def.notes.CountEvents();
}

void RunManualEditing(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (target.instance == nullptr) return;
    RunManualEditingOn(controller, target.instance->definition, target.instance->GetLength(), &context);
}

void RunDummy(PhraseController&, const RunTarget& target, RenderContext&)
{
    if (target.instance != nullptr) RunDummyOn(target.instance->definition);
}

void FillFollowTrack(PhraseController& controller, PhraseNoteList& rhythm, int32_t phraseLength,
                     const RenderContext* context, Track* own, int32_t start)
{
    const int32_t length = GeneratorRhythmLength(controller, rhythm, phraseLength, context);
    rhythm.Clear(length >= 0 ? length : -1);
    if (own == nullptr || own->GetSong() == nullptr || controller.CountParameters() == 0 || length <= 0)
        return;
    Track* source = own->GetSong()->GetTrackByID(controller.ParameterAt(0)->int_value);
    if (source == nullptr || source == own) return;
    // Two tracks that follow each other cannot regenerate each other for ever: a track clears its dirty
    // range before it renders, so the inner read takes its notes as they stand.
    source->GetRhythmInRange(start, length, rhythm);
}

void RunFollowTrack(PhraseController& controller, const RunTarget& target, RenderContext& context)
{
    if (PhraseInstance* instance = target.instance)
        FillFollowTrack(controller, instance->definition.rhythm, instance->GetLength(), &context,
                        instance->track, instance->GetPosition());
}
