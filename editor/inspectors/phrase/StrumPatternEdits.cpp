#include "editor/inspectors/phrase/StrumPatternEdits.h"

#include "model/controller/PhraseController.h"
#include "model/controller/PhraseParameter.h"
#include "platform/kit/KeyCodes.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace
{
constexpr int32_t kPatternParameter = 0;

MIDICCCurve* StrumSteps(PhraseController& controller)
{
    PhraseParameter* pattern = controller.ParameterAt(kPatternParameter);
    return pattern != nullptr ? &pattern->curve : nullptr;
}

const MIDICCCurve* StrumSteps(const PhraseController& controller)
{
    const PhraseParameter* pattern = controller.ParameterAt(kPatternParameter);
    return pattern != nullptr ? &pattern->curve : nullptr;
}

void ForEachStep(PhraseController& controller, const std::function<void(MIDICCPoint&, int32_t)>& edit)
{
    MIDICCCurve* steps = StrumSteps(controller);
    if (steps == nullptr) return;
    for (int32_t i = 0; i < steps->CountPoints(); ++i)
        if (MIDICCPoint* step = steps->MutablePointAt(i)) edit(*step, i);
}

MIDICCPoint* StrumStep(PhraseController& controller, int32_t index)
{
    MIDICCCurve* steps = StrumSteps(controller);
    if (steps == nullptr || index < 0 || index >= steps->CountPoints()) return nullptr;
    return steps->MutablePointAt(index);
}

uint32_t WordOf(const MIDICCPoint& step)
{
    return static_cast<uint32_t>(step.tick);
}

// The generator takes a pattern whose first step has a word of 0 for one it has never drawn and draws a
// whole new one: a first step the user emptied keeps the mark above the string cells instead.
void SetWord(MIDICCPoint& step, uint32_t word, int32_t index)
{
    if (index == 0 && word == 0) word = strum_edit::kEmptiedFirstStep;
    step.tick = static_cast<int32_t>(word);
}

bool ValidString(int string)
{
    return string >= 1 && string <= strum_edit::kStrings;
}

uint8_t WithDirection(uint8_t flags, uint8_t direction)
{
    return static_cast<uint8_t>((flags & ~strum_edit::kDirectionBits) | direction);
}
} // namespace

namespace strum_edit
{
uint32_t Cell(uint32_t word, int string)
{
    if (!ValidString(string)) return 0;
    return (word >> (5 * (string - 1))) & kCellMask;
}

uint32_t WithCell(uint32_t word, int string, uint32_t cell)
{
    if (!ValidString(string)) return word;
    const int shift = 5 * (string - 1);
    return (word & ~(kCellMask << shift)) | ((cell & kCellMask) << shift);
}

int32_t CountSteps(const PhraseController& controller)
{
    const MIDICCCurve* steps = StrumSteps(controller);
    return steps != nullptr ? steps->CountPoints() : 0;
}

int32_t ShownSteps(const PhraseController& controller)
{
    const int32_t count = CountSteps(controller);
    const int32_t index = controller.FindParameter("lastusedstrm");
    const PhraseParameter* used = controller.ParameterAt(index);
    if (used == nullptr || !(used->value > 0) || !std::isfinite(used->value)) return count;
    const int64_t last = static_cast<int64_t>(std::min(used->value, 1.0e9f));
    return static_cast<int32_t>(std::min<int64_t>(last, count));
}

uint32_t StepWord(const PhraseController& controller, int32_t step)
{
    const MIDICCCurve* steps = StrumSteps(controller);
    if (steps == nullptr || step < 0 || step >= steps->CountPoints()) return 0;
    return WordOf(steps->PointAt(step));
}

uint8_t StepFlags(const PhraseController& controller, int32_t step)
{
    const MIDICCCurve* steps = StrumSteps(controller);
    if (steps == nullptr || step < 0 || step >= steps->CountPoints()) return 0;
    return steps->PointAt(step).shape;
}

int32_t StepDelay(const PhraseController& controller, int32_t step)
{
    const MIDICCCurve* steps = StrumSteps(controller);
    if (steps == nullptr || step < 0 || step >= steps->CountPoints()) return kDefaultDelay;
    const MIDICCPoint& point = steps->PointAt(step);
    if (point.flags != 0) return point.flags;
    return point.value >= 1.0f ? static_cast<int32_t>(std::min(point.value, 255.0f)) : 0;
}

void ClickCell(PhraseController& controller, int32_t index, int string, uint32_t modifiers)
{
    MIDICCPoint* step = StrumStep(controller, index);
    if (step == nullptr) return;
    uint32_t word = WordOf(*step);
    if ((modifiers & key_modifier::kShift) != 0)
        word &= ~((1u << 30) - 1);
    else if ((modifiers & key_modifier::kAlt) != 0)
    {
        for (int s = 1; s <= kStrings; ++s)
        {
            const uint32_t next = Cell(word, s) + 1;
            word = WithCell(word, s, next > kHard ? 0 : next);
        }
    }
    else if (ValidString(string))
    {
        const uint32_t next = Cell(word, string) + 1;
        const bool empty = (modifiers & key_modifier::kControl) != 0 || next > kHard;
        word = WithCell(word, string, empty ? 0 : next);
    }
    SetWord(*step, word, index);
}

void CycleString(PhraseController& controller, int string)
{
    if (!ValidString(string)) return;
    uint32_t highest = 0;
    ForEachStep(controller, [&](MIDICCPoint& step, int32_t)
                { highest = std::max(highest, Cell(WordOf(step), string) & kStateMask); });
    const uint32_t next = highest <= kMuted    ? kSoft
                          : highest == kSoft   ? kNormal
                          : highest == kNormal ? kHard
                                               : 0;
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t index)
                {
                    const uint32_t word = WordOf(step);
                    SetWord(step, WithCell(word, string, (Cell(word, string) & ~kStateMask) | next), index);
                });
}

void ToggleDirection(PhraseController& controller, int32_t index)
{
    if (MIDICCPoint* step = StrumStep(controller, index))
        step->shape = WithDirection(step->shape, (step->shape & kDown) != 0 ? kUp : kDown);
}

void ToggleMuteArticulation(PhraseController& controller, int32_t index)
{
    if (MIDICCPoint* step = StrumStep(controller, index))
        step->shape = static_cast<uint8_t>(step->shape ^ kMuteArticulation);
}

void SetAllVelocities(PhraseController& controller, uint32_t state)
{
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t index)
                {
                    uint32_t word = WordOf(step);
                    for (int s = 1; s <= kStrings; ++s)
                    {
                        const uint32_t current = Cell(word, s) & kStateMask;
                        const bool plucked = current >= kSoft && current <= kHard;
                        word = WithCell(word, s, plucked ? state : current);
                    }
                    SetWord(step, word, index);
                });
}

void SetNoteRandomisation(PhraseController& controller, uint32_t code)
{
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t index)
                {
                    uint32_t word = WordOf(step);
                    for (int s = 1; s <= kStrings; ++s)
                        word = WithCell(word, s, (Cell(word, s) & kStateMask) | ((code & 3) << kRandomShift));
                    SetWord(step, word, index);
                });
}

void SetStrumRandomisation(PhraseController& controller, uint32_t code)
{
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t) {
                    step.shape = static_cast<uint8_t>((step.shape & ~kVelocityRandomBits) |
                                                      ((code & 3) << kRandomShift));
                });
}

void SetDirections(PhraseController& controller, Directions directions)
{
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t index)
                {
                    const bool even = index % 2 == 0;
                    uint8_t direction = kUp;
                    switch (directions)
                    {
                    case Directions::Up:
                        direction = kUp;
                        break;
                    case Directions::Down:
                        direction = kDown;
                        break;
                    case Directions::UpDown:
                        direction = even ? kUp : kDown;
                        break;
                    case Directions::DownUp:
                        direction = even ? kDown : kUp;
                        break;
                    case Directions::Auto:
                        // Bits 1 to 4 of the lowest string: plucked, or carrying randomisation.
                        direction = (Cell(WordOf(step), 1) & 0x1E) != 0 ? kDown : kUp;
                        break;
                    }
                    step.shape = WithDirection(step.shape, direction);
                });
}

void SetDelay(PhraseController& controller, int32_t delay)
{
    const auto clamped = static_cast<uint8_t>(std::clamp(delay, 0, kMaxDelay));
    ForEachStep(controller,
                [&](MIDICCPoint& step, int32_t)
                {
                    step.flags = clamped;
                    step.value = clamped;
                });
}
} // namespace strum_edit
