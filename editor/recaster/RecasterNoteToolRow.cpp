// The note-tool row of the "MIDI Recaster" page: quantise, lock, automatic selection, mirrors and the
// transposition, velocity and length drags over the recaster's notes.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "framework/FourCC.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "ui/controls/UIUniversalController2T.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
// Builds the row of note tools and carries out what they do to the notes. The piano roll keeps its
// own selection in fEditedPhrase->edit_notes, so each tool handler first copies that selection
// into fEngine, then lets the engine change the notes and calls Refresh to show the result. Clicks
// on notes go the other way: they extend the selection in the roll's list, guided by the
// fAutoSelect bits that the toggles set, and the engine learns of it at the next tool.
constexpr int kNoteToolShift = 0x1;
constexpr int kNoteToolCtrl = 0x2;

// The line spacing is rounded down, and a result of 7 or less gets the line height added. A
// spacing of 6.5 with a line height of 9.8 gives 6 + 9 = 15.
int NoteToolIconSize()
{
    PFontManager* fonts = PFontManager::Get();
    int size = static_cast<int>(std::floor(fonts->GetDefaultLineSpacing()));
    if (size <= 7) size += static_cast<int>(fonts->GetLineHeight());
    return size;
}

// Shared look of the row's buttons. Callers that need the click count or the modifiers pass a null
// click and set their own handler afterwards; the label also becomes the name until a caller sets
// another.
UIButton* NoteToolButton(const char* label, uint32_t icon, const char* help, bool momentary,
                         std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    button->SetupAsIconButton(icon, icon, momentary, help, NoteToolIconSize(), 0.8f, 0, 0);
    button->SetRounded(0xA30000, NoteToolIconSize() / 2, false);
    button->SetName(label);
    return button;
}

// Equal limits hold the gap at half an icon. The division is done in float, so an icon size of 15
// gives 7.5, not 7.
UIElement* NoteToolGap()
{
    const float width = NoteToolIconSize() / 2.0f;
    return (new UIElement(0u, 0))->SetSizeLimits(width, width, 1, 1, -2, 0.5f);
}
} // namespace

void MIDIRecasterContext::AddNoteTools(UIElement* row)
{
    row->AddChild(NoteToolGap());
    fQuantizeButton = NoteToolButton(
        "Quantize", FourCC("quan"),
        "Quantize\n\nAfter selecting the quantize division, you can set the amount here from 0 to 100% "
        "(fully "
        "quantized).",
        false, [this](UIButton* button) { NoteToolPressed(button, RecastToolDrag::Tool::kQuantizeAmount); });
    fQuantizeButton->SetMouseWheelHook(
        [this](UIElement*, float delta, int modifiers)
        { NoteToolWheel(RecastToolDrag::Tool::kQuantizeAmount, delta, modifiers); });
    // Division -1 means off, and there is no amount to drag then. QuantizeDivisionChosen repeats
    // this test whenever the choice changes.
    fQuantizeButton->SetEnabled(fEngine.options.fQuantizeDivision >= 0);
    row->AddChild(fQuantizeButton);
    auto* division = new UIUniversalController2T<int>();
    // The numbers are the engine's division indices, listed in menu order and not in numeric
    // order. They are stored as they are in fQuantizeDivision, so a new entry needs an index below
    // RecastEngine::kQuantizeDivisions, or the clamp turns it into the last one.
    division->AddValue("Off", -1)->AddValue("1/64", 4)->AddValue("1/32", 3)->AddValue("1/16", 2);
    division->AddValue("1/8", 1)->AddValue("1/4", 0)->AddValue("Duplet", 5)->AddValue("1/16T", 8);
    division->AddValue("1/8T", 7)->AddValue("1/4T", 6)->AddValue("Quadruplets", 9);
    division->AddValue("Quintuplets 5:3", 10)->AddValue("Quintuplets 5:4", 11);
    division->AddValue("Septuplets 7:4", 12)->AddValue("Septuplets 7:6", 13);
    division->SetHelpText("Select the quantize division.");
    division->SetName("quantizedivision");
    division->SetValue(fEngine.options.fQuantizeDivision);
    // Attached after SetValue, so showing the stored division does not itself quantise the notes.
    division->fOnChange = [this](UIUniversalController2T<int>* field)
    { QuantizeDivisionChosen(field->GetValue()); };
    row->AddChild(division);
    row->AddChild(NoteToolGap());

    UIButton* lock =
        NoteToolButton("Lock", FourCC("lock"),
                       "Lock selected notes (prevent editing)\n\n[m]Double-click[/m] to lock all "
                       "notes\n[m]Shift-click[/m] to lock the unselected notes",
                       true, nullptr);
    // The clicks and modifiers are read from the button when the handler runs, since one handler
    // serves the plain, double and Shift click.
    lock->SetClickHandler([this](UIButton* button)
                          { LockPressed(true, button->LastClicks(), button->LastModifiers()); });
    row->AddChild(lock);
    UIButton* unlock =
        NoteToolButton("Unlock", FourCC("unlo"),
                       "Unlock selected notes (allow editing).\n\n[m]Double-click[/m] to unlock "
                       "all notes\n[m]Shift-click[/m] to unlock the unselected notes",
                       true, nullptr);
    unlock->SetClickHandler([this](UIButton* button)
                            { LockPressed(false, button->LastClicks(), button->LastModifiers()); });
    row->AddChild(unlock);
    row->AddChild(NoteToolGap());

    struct auto_select
    {
        const char* name;
        uint32_t icon;
        int32_t bit;
        const char* help;
    };
    // The bits must match the tests in AutoSelectNotes: 1 compares starts, 2 compares ends, 4
    // compares pitches. They are combined in fAutoSelect, so 5 selects by start or by pitch.
    static constexpr auto_select kAutoSelect[] = {
        {"AliV", FourCC("AliV"), 1,
         "Automatically select other notes beginning at the same position\n\n[m]Shift-click[/m] on a note to "
         "select all notes under the same chord"},
        {"AlVR", FourCC("AlVR"), 2,
         "Automatically select other notes ending at the same position\n\n[m]Shift-click[/m] on a note to "
         "select all notes under the same chord"},
        {"AliH", FourCC("AliH"), 4,
         "Automatically select other notes of the same pitch\n\n[m]Shift-click[/m] on a note to select all "
         "notes under the same chord"},
    };
    for (const auto_select& entry : kAutoSelect)
    {
        // Copied to a local so that the handler keeps its own value after the loop has moved on.
        const int32_t bit = entry.bit;
        UIButton* toggle = NoteToolButton("Select", entry.icon, entry.help, false, nullptr);
        // Replaces the name "Select", which the three toggles would otherwise share.
        toggle->SetName(entry.name);
        toggle->SetState((fAutoSelect & bit) != 0 ? 1 : 0);
        toggle->SetClickHandler(
            [this, bit](UIButton* button)
            {
                // Only this toggle's bit changes: with fAutoSelect at 5, switching off the pitch
                // toggle leaves 1.
                if (button->GetState() != 0)
                    fAutoSelect |= bit;
                else
                    fAutoSelect &= ~bit;
            });
        row->AddChild(toggle);
    }
    row->AddChild(NoteToolGap());

    UIButton* mirrorH = NoteToolButton("Mirror H", FourCC("mirH"),
                                       "['mirH'] Invert notes horizontally\n\nThis is applied on unlocked "
                                       "selected notes, or all unlocked notes if there is no selection.",
                                       true, nullptr);
    mirrorH->SetClickHandler([this](UIButton* button) { MirrorPressed(false, button->LastModifiers()); });
    row->AddChild(mirrorH);
    UIButton* mirrorV = NoteToolButton(
        "Mirror V", FourCC("mirV"),
        "['mirV'] Invert notes vertically\n\n[m]Click[/m]: diatonic inversion\n[m]Ctrl-Click[/m]: chromatic "
        "inversion\n\nThis is applied on unlocked selected notes, or all unlocked notes if there is no "
        "selection.",
        true, nullptr);
    mirrorV->SetClickHandler([this](UIButton* button) { MirrorPressed(true, button->LastModifiers()); });
    row->AddChild(mirrorV);
    row->AddChild(NoteToolGap());

    struct drag_tool
    {
        const char* label;
        uint32_t icon;
        RecastToolDrag::Tool tool;
        const char* help;
    };
    static constexpr drag_tool kDragTools[] = {
        {"Transpose", FourCC("artb"), RecastToolDrag::Tool::kTranspose,
         "['artb'] Transpose notes\n\n[m]Drag/mouse-wheel[/m]: diatonic "
         "transposition\n[m]Ctrl-Drag/Ctrl-mouse-wheel[/m]: chromatic transposition"},
        {"Change velo", FourCC("velo"), RecastToolDrag::Tool::kVelocity,
         "['velo'] Change 'note on' velocities.\n\n[m]Ctrl-drag[/m]: set all 'note on' velocities to the "
         "same "
         "value\n[m]Double-click[/m]: set all 'note on' velocities to 100 (maximum is 127)\n\nThis is "
         "applied "
         "on unlocked selected notes, or all unlocked notes if there is no selection."},
        {"Change length", FourCC("wid2"), RecastToolDrag::Tool::kLength,
         "['wid2'] Change note lengths by 1/32's.\n\n[m]Ctrl-drag[/m]: set all notes to the same "
         "length\n[m]Double-click[/m]: set all notes to maximum length (no overlap)\n\nThis is applied on "
         "unlocked selected notes, or all unlocked notes if there is no selection."},
    };
    for (const drag_tool& entry : kDragTools)
    {
        // Captured by value in both the press and the wheel handler, so that a button's drag and
        // wheel act with the same tool.
        const RecastToolDrag::Tool tool = entry.tool;
        UIButton* button =
            NoteToolButton(entry.label, entry.icon, entry.help, false,
                           [this, tool](UIButton* pressed) { NoteToolPressed(pressed, tool); });
        button->SetMouseWheelHook([this, tool](UIElement*, float delta, int modifiers)
                                  { NoteToolWheel(tool, delta, modifiers); });
        row->AddChild(button);
    }
}

// Brings the roll's selection into the engine's notes. It has to run before the engine call of a
// tool, or the tool would work on the selection the engine had before.
void MIDIRecasterContext::TakeSelectionFromRoll()
{
    // Anything but the engine's notes in the engine's order is not this phrase's selection.
    if (!RollMatchesEngine()) return;
    const PhraseNoteList& shown = fEditedPhrase->edit_notes;
    PhraseNoteList& notes = fEngine.EditNotes();
    // The notes are paired by index alone, which is why the match is tested first.
    for (int i = 0; i < notes.CountEvents(); ++i)
    {
        // Only the selected bit is taken over; the engine's other flags on the note stay as they
        // are.
        PhraseNoteEvent& to = notes.EventAt(i);
        to.flags =
            (to.flags & ~PhraseNoteEvent::kSelected) | (shown.EventAt(i).flags & PhraseNoteEvent::kSelected);
    }
}

// Choosing a division sets the amount back to full, so an earlier 40% is not carried over to the
// new grid. Quantize is called for "Off" (-1) as well.
void MIDIRecasterContext::QuantizeDivisionChosen(int32_t division)
{
    TakeSelectionFromRoll();
    fEngine.options.fQuantizeDivision =
        std::clamp<int32_t>(division, -1, RecastEngine::kQuantizeDivisions - 1);
    fEngine.options.fQuantizeAmount = 1.0f;
    if (fQuantizeButton != nullptr) fQuantizeButton->SetEnabled(fEngine.options.fQuantizeDivision >= 0);
    fEngine.Quantize();
    Refresh(false);
}

void MIDIRecasterContext::LockPressed(bool lock, int clicks, int modifiers)
{
    TakeSelectionFromRoll();
    fEngine.LockNotes(lock, clicks, (modifiers & kNoteToolShift) != 0);
    Refresh(false);
}

// Ctrl matters only for the vertical mirror, where it asks for the chromatic inversion instead of
// the diatonic one.
void MIDIRecasterContext::MirrorPressed(bool vertical, int modifiers)
{
    TakeSelectionFromRoll();
    if (vertical)
        fEngine.MirrorVertically((modifiers & kNoteToolCtrl) != 0);
    else
        fEngine.MirrorHorizontally();
    Refresh(true);
}

// Only the sign of delta counts: 0.2 and 3.0 both make one step up. A zero delta has no direction
// and is dropped before anything is touched.
void MIDIRecasterContext::NoteToolWheel(RecastToolDrag::Tool tool, float delta, int modifiers)
{
    if (delta == 0.0f) return;
    TakeSelectionFromRoll();
    const int direction = delta > 0.0f ? 1 : -1;
    switch (tool)
    {
    case RecastToolDrag::Tool::kQuantizeAmount:
        if (fEngine.options.fQuantizeDivision < 0) return;
        // One step is 10 percentage points and stops at the ends, so 0.95 goes up to 1.0 and not
        // to 1.05.
        fEngine.options.fQuantizeAmount =
            std::clamp(fEngine.options.fQuantizeAmount + 0.1f * static_cast<float>(direction), 0.0f, 1.0f);
        fEngine.Quantize();
        break;
    case RecastToolDrag::Tool::kTranspose:
        fEngine.SelectAlgorithm(recast_algorithm::kTranspose, false, true);
        fEngine.TransposeStep(direction, (modifiers & kNoteToolCtrl) != 0);
        break;
    case RecastToolDrag::Tool::kVelocity:
        fEngine.SelectAlgorithm(recast_algorithm::kVelocityTool, false, false);
        // Eight velocity units for each wheel step, up or down.
        fEngine.AdjustVelocities(8 * direction);
        fEngine.CommitRecast();
        break;
    case RecastToolDrag::Tool::kLength:
    {
        fEngine.SelectAlgorithm(recast_algorithm::kLengthTool, false, false);
        // SetLengths is told whether there is a selection, so one selected note is enough to
        // change the argument. The step of 32 is 1/32 of a bar of 4/4, which is 1024 long.
        bool anySelected = false;
        for (const PhraseNoteEvent& e : fEngine.GetNotes().events)
            anySelected = anySelected || (e.flags & PhraseNoteEvent::kSelected) != 0;
        fEngine.SetLengths(32 * direction, true, anySelected);
        fEngine.CommitRecast();
        break;
    }
    }
    Refresh(true);
}

// Runs a whole press, from mouse down to release. A double-click on velocity or length sets the
// notes at once; the other cases go through a RecastToolDrag, which is stepped while the mouse
// moves and finished once at the end.
void MIDIRecasterContext::NoteToolPressed(UIButton* button, RecastToolDrag::Tool tool)
{
    if (button == nullptr) return;
    TakeSelectionFromRoll();
    UIElementWindow* window = button->Window();
    const bool ctrl = (button->LastModifiers() & kNoteToolCtrl) != 0;
    // Quantise amount and transpose have no double-click action, so their second click starts an
    // ordinary drag.
    if (button->LastClicks() >= 2 && tool != RecastToolDrag::Tool::kQuantizeAmount &&
        tool != RecastToolDrag::Tool::kTranspose)
    {
        if (tool == RecastToolDrag::Tool::kVelocity)
        {
            fEngine.SelectAlgorithm(recast_algorithm::kVelocityTool, false, false);
            fEngine.SetVelocities(100);
        }
        else
        {
            fEngine.SelectAlgorithm(recast_algorithm::kLengthTool, false, false);
            fEngine.MaximiseLengths();
        }
        fEngine.CommitRecast();
        button->SetState(0);
        Refresh(true);
        return;
    }
    RecastToolDrag drag(fEngine, tool, ctrl);
    if (window == nullptr)
    {
        // No window to drag in: a press alone, as a click without moving.
        drag.Step(0);
        drag.Finish();
        button->SetState(0);
        Refresh(true);
        return;
    }
    PPoint press;
    uint32_t buttons = 0;
    // The press position is taken before tracking starts, because each step is measured from it
    // and not from the previous move.
    window->GetMouse(&press, &buttons);
    auto* base = dynamic_cast<UIWindowBase*>(window);
    const PRect frame = button->GetFrame();
    const PPoint tip(std::floor((frame.left + frame.right) / 2), frame.top);
    // The quantise amount shows in the button's own tip once it changes; the other tools' texts fly above
    // the button from the press on.
    const bool inTip = tool == RecastToolDrag::Tool::kQuantizeAmount;
    // A window that is not a UIWindowBase gets no bubble, and 0 then stands for "no layer" below;
    // the drag itself works without it.
    const layer_id text =
        base != nullptr && !inTip ? base->OpenBubbleLayer(tip, 3, drag.Text(), nullptr, 0) : 0;
    bool tipShown = false;
    // Starts at the present value, so the tip stays hidden until the drag really changes the
    // amount.
    int32_t tipValue = drag.Value();
    UICursor::SetTo(CURSOR_SIZE_NS, window);
    // The callback refers to locals of this method, so TrackMouse must not return before its last
    // call to it.
    window->TrackMouse(
        [&](PPoint now)
        {
            // The distance is positive when the pointer is above the press: pressed at y 200 and
            // now at 188 gives 12. Truncation makes a move of less than one pixel either way count
            // as 0. When Step returns false, neither text nor notes are refreshed.
            if (!drag.Step(static_cast<int32_t>(std::trunc(press.y - now.y)))) return;
            if (inTip && drag.Value() != tipValue)
            {
                tipValue = drag.Value();
                // A shown tip keeps its text: it is shown again with the new one.
                if (tipShown) window->HideHelpText();
                window->ShowHelpText(drag.Text().String(), tip, button);
                tipShown = true;
            }
            else if (base != nullptr && text != 0)
                base->SetBubbleText(text, drag.Text().String());
            Refresh(false);
        },
        false);
    UICursor::SetTo(CURSOR_ARROW, window);
    if (tipShown) window->HideHelpText();
    if (base != nullptr && text != 0) base->CloseLayer(text, true, false);
    drag.Finish();
    button->SetState(0);
    button->Invalidate(false);
    Refresh(true);
}

// Adds to the selection every note that matches an already selected one in start, end or pitch, as
// the bits ask. It never deselects, and without a selected note it changes nothing.
void MIDIRecasterContext::AutoSelectNotes(PhraseNoteList& notes, int32_t bits)
{
    // Two times count as the same when they are at most 16 apart: a selected start at 100 matches
    // starts from 84 to 116.
    constexpr int32_t kSameTime = 16;
    if ((bits & 7) == 0) return;
    std::vector<int64_t> starts;
    std::vector<int64_t> ends;
    std::vector<bool> pitches(128, false);
    // The selected notes are gathered in a pass of their own, so that matches do not spread. With
    // the note at 0 selected and others at 12 and 24, only the one at 12 is added, though 24 is
    // close to 12.
    for (const PhraseNoteEvent& e : notes.events)
    {
        if (e.IsDeleted() || (e.flags & PhraseNoteEvent::kSelected) == 0) continue;
        starts.push_back(e.start);
        ends.push_back(PhraseNoteList::EndOf(e));
        if (e.note_rendered >= 0 && e.note_rendered < 128)
            pitches[static_cast<size_t>(e.note_rendered)] = true;
    }
    if (starts.empty()) return;
    // The binary search in near needs sorted times. Ends are sorted separately because notes in
    // order of start need not end in that order.
    std::sort(starts.begin(), starts.end());
    std::sort(ends.begin(), ends.end());
    const auto near = [](const std::vector<int64_t>& sorted, int64_t at)
    {
        // Finds the first time not earlier than at - 16. If that one is already later than at +
        // 16, so are the ones after it, and a single comparison settles the answer.
        const auto found = std::lower_bound(sorted.begin(), sorted.end(), at - kSameTime);
        return found != sorted.end() && *found <= at + kSameTime;
    };
    for (PhraseNoteEvent& e : notes.events)
    {
        if (e.IsDeleted()) continue;
        const bool found = ((bits & 1) != 0 && near(starts, e.start)) ||
                           ((bits & 2) != 0 && near(ends, PhraseNoteList::EndOf(e))) ||
                           ((bits & 4) != 0 && e.note_rendered >= 0 && e.note_rendered < 128 &&
                            pitches[static_cast<size_t>(e.note_rendered)]);
        if (found) e.flags |= PhraseNoteEvent::kSelected;
    }
}

// Shift on a note selects its chord section and skips the automatic selection. A negative index,
// meaning no note, goes on to the ordinary path even with Shift held.
void MIDIRecasterContext::NoteClicked(int32_t index)
{
    fEngine.SelectAlgorithm(recast_algorithm::kNoteClick, true, true);
    if (index >= 0 && (HeldModifiers(nullptr) & kNoteToolShift) != 0)
    {
        SelectChordSectionOf(index);
        return;
    }
    if (fEditedPhrase == nullptr || fAutoSelect == 0) return;
    // Works on the roll's list, not the engine's; TakeSelectionFromRoll carries the result over
    // when a tool is next used.
    AutoSelectNotes(fEditedPhrase->edit_notes, fAutoSelect);
    if (fPianoRoll != nullptr) fPianoRoll->Invalidate();
}
