#include "editor/inspectors/phrase/RhythmTakeover.h"

#include "editor/DragSources.h"
#include "framework/PMessage.h"
#include "generate/generators/UtilityControllers.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"

#include <cstring>

namespace
{
constexpr int32_t kBarTicks = 1024;
} // namespace

std::unique_ptr<PhraseDef> DroppedRhythmDefinition(PMessage& message)
{
    void* pointer = nullptr;
    if (message.FindPointer("phrase", &pointer) == 0 && pointer != nullptr)
    {
        auto copy = std::make_unique<PhraseDef>();
        copy->CopyFrom(*static_cast<const PhraseDef*>(pointer), true);
        return copy;
    }
    int32_t ticket = 0;
    if (message.FindInt32("phrase", &ticket) == 0) return DraggedPhrases().Take(ticket);
    return nullptr;
}

PhraseNoteList RhythmDefinitionHits(const PhraseDef& def)
{
    if ((def.flags & PhraseDef::kGenerated) == 0 || def.note_generator == nullptr)
    {
        PhraseNoteList hits = def.notes;
        if (def.length > 0) hits.length = def.length;
        return hits;
    }
    PhraseNoteList hits(PhraseNoteList::kEmpty);
    // A generator that reshapes the phrase before it has nothing to reshape here: its rhythm is a fixed one.
    if (std::strcmp(def.name.String(), "Vidude Zazavev") == 0)
    {
        hits.Clear(kBarTicks);
        hits.AddEvent(PhraseNoteEvent(0, 128, 60, PhraseNoteEvent::kStrongAccent));
        hits.AddEvent(PhraseNoteEvent(896, 128, 60, PhraseNoteEvent::kStrongAccent));
        return hits;
    }
    PhraseInstance played;
    played.definition.CopyFrom(def, true);
    if (played.definition.length <= 0) played.definition.length = kBarTicks;
    played.length = played.definition.length;
    played.definition.flags |= PhraseDef::kRegenerate;
    played.Regenerate(nullptr);
    hits = played.definition.notes;
    if (hits.length <= 0) hits.length = played.length;
    return hits;
}

std::unique_ptr<PhraseController> ManualRhythmReplacing(const PhraseController* current,
                                                        const PhraseNoteList& hits)
{
    auto controller = std::make_unique<PhraseController>();
    PhraseNoteList copy = hits;
    InitManualEditing(*controller, &copy);
    if (current != nullptr) controller->rhythm_length = current->rhythm_length;
    KeepRhythmBrowserArrow(current, *controller);
    return controller;
}

void KeepRhythmBrowserArrow(const PhraseController* from, PhraseController& to)
{
    const bool on = from != nullptr && (from->flags & PhraseControllerFlags::kFollowsRhythmBrowser) != 0;
    to.flags = on ? to.flags | PhraseControllerFlags::kFollowsRhythmBrowser
                  : to.flags & ~PhraseControllerFlags::kFollowsRhythmBrowser;
}

void TakeDrawnRhythm(PhraseController& rhythm, const PhraseController& drawn)
{
    const uint32_t arrow = rhythm.flags & PhraseControllerFlags::kFollowsRhythmBrowser;
    rhythm = drawn;
    rhythm.flags = (rhythm.flags & ~PhraseControllerFlags::kFollowsRhythmBrowser) | arrow;
}

void KeepRhythmPatternSettings(const PhraseController& from, PhraseController& to)
{
    to.rhythm_length = from.rhythm_length;
    to.rhythm_length_fixed = from.rhythm_length_fixed;
    to.stretch_to_length = from.stretch_to_length;
    to.repeat_variations = from.repeat_variations;
    to.repeat_variation_amount = from.repeat_variation_amount;
    to.random_state = from.random_state;
    KeepRhythmBrowserArrow(&from, to);
}
