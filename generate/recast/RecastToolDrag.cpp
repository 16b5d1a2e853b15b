/*
 * Turns the mouse distance of one drag into an edit of the engine's notes and a text for the user.
 * The constructor selects the tool's algorithm and keeps a copy of the notes. A Step with a new
 * value puts that copy back before it applies the whole value, so steps do not add up. The
 * quantize amount takes another road: it undoes its last run and quantizes anew. Finish commits
 * the other tools' result once, at the release.
 */
#include "generate/recast/RecastToolDrag.h"

#include "generate/recast/RecastEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
bool ToolDragAnySelected(const PhraseNoteList& list)
{
    for (const PhraseNoteEvent& e : list.events)
        if (!e.IsDeleted() && (e.flags & PhraseNoteEvent::kSelected) != 0) return true;
    return false;
}

PString ToolDragAmountText(float amount)
{
    return PString::Format("Quantize amount: %.0f %%", static_cast<double>(amount) * 100.0);
}
} // namespace

RecastToolDrag::RecastToolDrag(RecastEngine& engine, Tool tool, bool ctrl)
    : fEngine(engine), fTool(tool), fCtrl(ctrl)
{
    switch (tool)
    {
    case Tool::kQuantizeAmount:
        fAmountAtPress = engine.options.fQuantizeAmount;
        fLast = static_cast<int32_t>(std::lround(fAmountAtPress * 100.0f));
        fText = ToolDragAmountText(fAmountAtPress);
        break;
    case Tool::kTranspose:
        engine.SelectAlgorithm(recast_algorithm::kTranspose, false, true);
        fText = ctrl ? "Chromatic transposition" : "Diatonic transposition";
        break;
    case Tool::kVelocity:
        engine.SelectAlgorithm(recast_algorithm::kVelocityTool, false, false);
        fText = ctrl ? "Set note velocities" : "Adjust note velocities";
        break;
    case Tool::kLength:
        engine.SelectAlgorithm(recast_algorithm::kLengthTool, false, false);
        fText = ctrl ? "Set note lengths" : "Adjust note lengths";
        break;
    }
    fPressed = engine.GetNotes();
    // Settled once at the press; both kinds of length step hand it to SetLengths.
    fAnySelected = ToolDragAnySelected(fPressed);
}

PString RecastToolDrag::StepText(int32_t steps, bool chromatic)
{
    const char* plural = steps == 1 || steps == -1 ? "" : "s";
    return PString::Format(chromatic ? "%+d semitone%s" : "%+d scale step%s", steps, plural);
}

bool RecastToolDrag::Step(int32_t up)
{
    if (fTool == Tool::kQuantizeAmount)
    {
        // Two pixels make one percent: from 0.50 at the press, 20 pixels up give 0.60.
        const float amount = std::clamp(fAmountAtPress + static_cast<float>(up) * 0.005f, 0.0f, 1.0f);
        // The first step quantizes even when the amount has not moved, as fChanged is still false.
        // Later an equal amount, as when the mouse goes on beyond 0 or 100 %, is passed over.
        if (amount == fEngine.options.fQuantizeAmount && fChanged) return false;
        fEngine.options.fQuantizeAmount = amount;
        fLast = static_cast<int32_t>(std::lround(amount * 100.0f));
        fText = ToolDragAmountText(amount);
        // The quantisation pushes its own history entry; a drag keeps only the last of them.
        if (fChanged && fEngine.CanUndo()) fEngine.Undo();
        fEngine.Quantize();
        fChanged = true;
        return true;
    }
    // Every ten pixels is one step (transposition, length); velocity moves one unit per pixel.
    const int32_t value = fTool == Tool::kVelocity ? up : static_cast<int32_t>(std::trunc(up * 0.1));
    // The division cuts toward zero, so -9 to 9 pixels give 0, the value fLast starts with, and
    // nothing happens before the tenth pixel; 25 gives 2 and -25 gives -2.
    if (value == fLast) return false;
    fLast = value;
    fChanged = true;
    fEngine.EditNotes() = fPressed;
    switch (fTool)
    {
    case Tool::kTranspose:
        fText = StepText(value, fCtrl);
        fEngine.TransposeNotes(value, fCtrl);
        break;
    case Tool::kVelocity:
        if (fCtrl)
        {
            // The press stands for velocity 64 and 8 is the floor: 60 pixels down would be 4 and
            // become 8, while fLast keeps -60.
            const int velocity = std::max(value + 64, 8);
            fText = PString::Format("Velocity= %d", velocity);
            fEngine.SetVelocities(velocity);
        }
        else
        {
            const int delta = std::clamp(value, -127, 127);
            fText = PString::Format("Velocity: %+d", delta);
            fEngine.AdjustVelocities(delta);
        }
        break;
    case Tool::kLength:
        if (fCtrl)
        {
            fText = PString::Format("Length= %d/32", value);
            fEngine.SetLengths(value * 32, false, fAnySelected);
        }
        else
        {
            fText = PString::Format("Length: %+d/32", value);
            fEngine.SetLengths(value * 32, true, fAnySelected);
        }
        break;
    case Tool::kQuantizeAmount:
        break;
    }
    return true;
}

void RecastToolDrag::Finish()
{
    // The quantisation committed with its last step.
    if (!fChanged || fTool == Tool::kQuantizeAmount) return;
    fEngine.CommitRecast();
}
