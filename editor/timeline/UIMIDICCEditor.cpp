/*
 * Shows and edits one controller's curve for a track, a phrase or a note in a single child curve
 * editor. The bound objects and the chosen controller decide which curve that is; the Load methods
 * find or create it, give it the current tool and hand it to the curve editor together with the
 * lock of its list. Note velocities have no stored curve, so a pseudo-curve is built for them from
 * the notes. Edits come back through CurveChanged, which refreshes dependent velocity curves,
 * marks the track for rendering and calls onChange. SetParent creates the curve editor, and until
 * then the phrase and note loaders do nothing.
 */
#include "editor/timeline/UIMIDICCEditor.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/timeline/LaneScales.h"
#include "framework/PDrawSurface.h"
#include "framework/PLock.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Track.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIFlowRow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>

namespace
{
constexpr uint8_t kNoteOnVelocity = midicc::kNoteOnVelocity;
constexpr int kKeepChannel = 255;

// The velocity a note's level stands for: the accents -1, -3 and the others at 127, 76 and 100.
int VelocityOfLevel(int level)
{
    if (level >= 0) return level;
    if (level == -1) return 127;
    if (level == -3) return 76;
    return 100;
}
} // namespace

UIMIDICCEditor::UIMIDICCEditor(bool withTopMenu) : UIElement(2, nullptr, 0, 0), hasTopMenu(withTopMenu)
{
    SetSpacing(0);
    AddFlags(UI_WILL_DRAW);
    SetSizeLimits(32, 0, 0, 0, 0, 0);
    // Each new editor starts from this same state.
    randomState = {0x13579ABCDEF24680ull, 0x20230307BABEFACEull};
    if (hasTopMenu)
    {
        // In a lane narrower than its menu's row (a large UI font) the row breaks into further lines.
        auto* row = new UIFlowRow("topmenu", 0, 0);
        row->LayOutOneLineAsRow();
        topMenu = row;
        AddChild(topMenu, -1);
        UpdateTopMenu();
    }
}

UIMIDICCEditor::~UIMIDICCEditor()
{
    if (curveEditor != nullptr) curveEditor->history->ForgetButtons();
    // The curve editor outlives this element's members by a moment: it must not hold the pseudo-curve.
    if (curveEditor != nullptr && fNoteVelocityCurve && curveEditor->curve == fNoteVelocityCurve.get())
        curveEditor->curve = nullptr;
}

void UIMIDICCEditor::CalculateGroupLimits()
{
    UIElement::CalculateGroupLimits();
    if (topMenu == nullptr || topMenu->IsHidden()) return;
    // A menu broken into further lines (a large UI font in a narrow lane) leaves the curve at least
    // this share of a line.
    const float least = topMenu->MinHeight() + topMenu->MinHeight() / 2;
    // The limits stay as they are if the maximum leaves room for one and a half menu heights, say
    // 60 for a menu of 40. Otherwise minimum, preferred and maximum height all become the same
    // value, so that they can't contradict each other.
    if (least <= fMaxHeight && fMinHeight <= fMaxHeight) return;
    fMinHeight = std::max(fMinHeight, least);
    fMaxHeight = fPreferredHeight = fMinHeight;
}

// Before this element is attached to a window, the piano roll's window stands in. The result is
// null if there is neither or if the window is of another class, so callers have to check it.
UIWindowBase* UIMIDICCEditor::LaneWindow() const
{
    if (Window() != nullptr) return dynamic_cast<UIWindowBase*>(Window());
    if (pianoRoll != nullptr) return dynamic_cast<UIWindowBase*>(pianoRoll->GetWindow());
    return nullptr;
}

void UIMIDICCEditor::RedrawLane()
{
    if (UIWindowBase* window = LaneWindow())
    {
        PRect frame = GetFrame();
        window->Invalidate(frame, true);
    }
}

// The first call creates the curve editor, without a curve and with an empty tick range if there
// is no roll. Later calls keep that editor with its curve and history and only pass on the new
// roll's range.
void UIMIDICCEditor::SetParent(PhraseEditorElement2* roll)
{
    pianoRoll = roll;
    if (curveEditor == nullptr)
    {
        curveEditor = new UICurveEditor(nullptr, roll != nullptr ? roll->viewStartTick : 0,
                                        roll != nullptr ? roll->viewEndTick : 0, 0, 1);
        curveEditor->flags = curve_editor_flags::kUseNoteRegion;
        curveEditor->leftInset = 6;
        curveEditor->laneEditor = this;
        curveEditor->onChange = [this](UICurveEditor* editor, bool running)
        { CurveChanged(editor, running); };
        AddChild(curveEditor, -1);
        return;
    }
    if (roll != nullptr) curveEditor->SetTickRange(roll->viewStartTick, roll->viewEndTick);
    curveEditor->laneEditor = this;
}

// A bound track takes precedence: its phrase's list or its own is used, and a bound note is
// ignored. The list may not exist yet, in which case the result is null; CreateCurveList goes
// through the same cases and creates it.
MIDICCCurveList* UIMIDICCEditor::CurrentCurveList() const
{
    if (track != nullptr) return phrase != nullptr ? phrase->curves.get() : track->ccCurves.get();
    if (phrase != nullptr && note == nullptr) return phrase->curves.get();
    if (note != nullptr) return note->curves.get();
    return nullptr;
}

MIDICCCurve* UIMIDICCEditor::EditedCurve() const
{
    MIDICCCurve* edited = nullptr;
    if (track != nullptr)
        edited = phrase != nullptr ? phraseCurve : trackCurve;
    else if (phrase != nullptr && note == nullptr)
        edited = phraseCurve;
    else
        edited = noteCurve;
    // SetCurve keeps its standalone curve in trackCurve, so this fallback is also how that curve
    // is found when nothing is bound.
    return edited != nullptr ? edited : trackCurve;
}

void UIMIDICCEditor::SetTrack(Track* bound)
{
    track = bound;
    LoadTrackCurve(true);
    UpdateTopMenu();
}

void UIMIDICCEditor::SetCurve(MIDICCCurve* standalone)
{
    track = nullptr;
    phrase = nullptr;
    phraseInstance = nullptr;
    phraseNotes = nullptr;
    phraseCurve = nullptr;
    trackCurve = standalone;
    if (standalone != nullptr) standalone->SetTool(tool);
    if (curveEditor != nullptr)
    {
        // The lock may belong to the list of the previous binding. A standalone curve comes
        // without a list, so no lock goes with it.
        curveEditor->curveLock = nullptr;
        curveEditor->SetCurve(standalone, true, false, 0, 0);
        if (pianoRoll != nullptr) curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
    }
    UpdateTopMenu();
}

void UIMIDICCEditor::RefreshPhrase()
{
    // LoadPhraseCurve adds a missing curve. Going back to velocity first keeps a mere refresh from
    // creating an empty curve in a phrase that has none for this controller.
    if (controller != kNoteOnVelocity)
        if (phrase == nullptr || !phrase->curves ||
            phrase->curves->FindCurve(controller, kKeepChannel) == nullptr)
            controller = kNoteOnVelocity;
    LoadPhraseCurve(true, true);
    UpdateTopMenu();
}

// Makes the track's curve for the current controller the shown one, adding an empty curve to the
// track if there is none. Without a track the curve editor is emptied and the phrase binding is
// left alone. With unbindPhrase the phrase, its instance, notes and curve are dropped together, as
// they belong to one binding.
void UIMIDICCEditor::LoadTrackCurve(bool unbindPhrase)
{
    if (track == nullptr)
    {
        trackCurve = nullptr;
        if (curveEditor != nullptr) curveEditor->SetCurve(nullptr, true, false, 0, 0);
        return;
    }
    UIWindowBase* window = LaneWindow();
    // The result is remembered because the window may be missing or the lock refused, and only a
    // lock that was obtained may be released at the end.
    const bool locked = window != nullptr && window->LockWindow();
    if (!track->ccCurves && controller != kNoteOnVelocity)
        track->ccCurves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* found = nullptr;
    if (track->ccCurves)
    {
        // Finding and adding happen under one lock, so the list can't change between the two for
        // anyone who also takes it.
        PAutoLock listLock(track->ccCurves->Lock());
        found = track->ccCurves->FindCurve(controller, kKeepChannel);
        if (controller != kNoteOnVelocity && found == nullptr)
            found = track->ccCurves->AddCurve(controller, kKeepChannel, -1);
    }
    if (controller == kNoteOnVelocity) found = track->BuildVelocityCurve(1, found);
    trackCurve = found;
    if (found != nullptr) found->SetTool(tool);
    if (unbindPhrase)
    {
        phrase = nullptr;
        phraseInstance = nullptr;
        phraseNotes = nullptr;
        phraseCurve = nullptr;
    }
    if (curveEditor != nullptr)
    {
        // Collected afresh on each load, since both the controller and the track's phrases may
        // have changed.
        curveEditor->overridingCurves.MakeEmpty();
        for (PhraseInstance* instance : track->phrases)
            if (instance != nullptr)
                Track::CollectPhraseCurves(*instance, curveEditor->overridingCurves, controller);
        // The renderer walks the track's list under its lock: edits of its curves take the same lock.
        curveEditor->curveLock =
            controller != kNoteOnVelocity && track->ccCurves ? &track->ccCurves->Lock() : nullptr;
        curveEditor->SetCurve(found, true, false, 0, 0);
        if (pianoRoll != nullptr) curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
    }
    if (locked) window->UnlockWindow();
}

// Has three outcomes. Without a phrase it goes back to the track's curve, or empties the editor if
// there is no track. With a track it shows the phrase's curve on top of the track's, which becomes
// the overridden one. With a phrase alone it shows the phrase's curve by itself, and the curves of
// its notes become the overriding ones.
void UIMIDICCEditor::LoadPhraseCurve(bool rebuild, bool selectAll)
{
    if (curveEditor == nullptr) return;
    if (phrase == nullptr)
    {
        phraseCurve = nullptr;
        if (track != nullptr)
        {
            curveEditor->title = "";
            curveEditor->RestoreOverriddenCurve();
        }
        else
        {
            curveEditor->SetCurve(nullptr, true, false, 0, 0);
            if (pianoRoll != nullptr)
                curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
        }
        return;
    }
    if (!phrase->curves && controller != kNoteOnVelocity)
        phrase->curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* found = nullptr;
    if (controller == kNoteOnVelocity)
        found = phrase->BuildVelocityCurve(!perNoteVelocity, phraseNotes, 1);
    else
    {
        PAutoLock listLock(phrase->curves->Lock());
        found = phrase->curves->FindCurve(controller, kKeepChannel);
        if (found == nullptr) found = phrase->curves->AddCurve(controller, kKeepChannel, -1);
    }
    phraseCurve = found;
    if (found == nullptr) return;
    found->SetTool(tool);
    curveEditor->curveLock =
        controller != kNoteOnVelocity && phrase->curves ? &phrase->curves->Lock() : nullptr;
    if (track != nullptr)
    {
        if (selectAll && (found->Density() & 0x80) != 0) found->SelectIndexRange(0, found->CountPoints() - 1);
        curveEditor->title = "Phrase";
        // Points are stored relative to the phrase and shown relative to the song: with an
        // instance starting at 4096, a point at 256 appears at 4352.
        found->SetEditorTickOffset(phraseInstance != nullptr ? phraseInstance->start : 0);
        curveEditor->SetOverriddenCurve(trackCurve);
        curveEditor->SetCurve(found, false, false, 0, 0);
        return;
    }
    // SelectController passes false for rebuild and loads the note's curve next, so the note stays
    // bound. phraseCurve is already renewed here, because LoadNoteCurve shows it as the overridden
    // curve. With rebuild the note is unbound instead.
    if (!rebuild && note != nullptr) return;
    note = nullptr;
    noteCurve = nullptr;
    curveEditor->overridingCurves.MakeEmpty();
    phrase->CollectNoteCurves(phraseNotes, controller, curveEditor->overridingCurves, nullptr);
    curveEditor->title = "";
    found->SetEditorTickOffset(0);
    curveEditor->SetCurve(found, true, false, 0, 0);
    if (pianoRoll != nullptr) curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
}

void UIMIDICCEditor::LoadNoteCurve(bool selectAll)
{
    if (curveEditor == nullptr) return;
    if (note == nullptr)
    {
        // If no note curve was shown, there is nothing to return from. Otherwise the phrase's note
        // curves are collected again, this time without a single note in focus, and the overridden
        // curve comes back.
        if (noteCurve == nullptr) return;
        noteCurve = nullptr;
        if (phrase != nullptr)
        {
            curveEditor->overridingCurves.MakeEmpty();
            phrase->CollectNoteCurves(phraseNotes, controller, curveEditor->overridingCurves, nullptr);
        }
        curveEditor->title = "";
        curveEditor->RestoreOverriddenCurve();
        return;
    }
    if (!note->curves && controller != kNoteOnVelocity) note->curves = std::make_unique<MIDICCCurveList>();
    MIDICCCurve* found = nullptr;
    if (controller == kNoteOnVelocity)
    {
        // The velocity pseudo-curve is this editor's, never the note's: its point refers to the note by
        // address, and a curve in the note's own list would travel with every copy of the note (duplicates,
        // pastes, phrase copies) still pointing at the original.
        if (!fNoteVelocityCurve) fNoteVelocityCurve = std::make_unique<MIDICCCurve>(kNoteOnVelocity);
        found = fNoteVelocityCurve.get();
        found->SetDensity(192);
        // The same pseudo-curve serves one note after another, so the previous note's point has to
        // go first.
        found->RemoveAllPoints();
        // The value is the velocity as a fraction of 127: a note of level -3 counts as 76 and
        // gives about 0.6.
        found->AddNotePoint(0, static_cast<float>(VelocityOfLevel(note->level)) / 127.0f, false, nullptr,
                            note, 0);
    }
    else
    {
        found = note->curves->FindCurve(controller, kKeepChannel);
        if (found == nullptr) found = note->curves->AddCurve(controller, kKeepChannel, -1);
    }
    noteCurve = found;
    found->SetTool(tool);
    curveEditor->curveLock = note->curves && controller != kNoteOnVelocity ? &note->curves->Lock() : nullptr;
    // With nothing shown yet there is no curve to override, so the note's curve is shown alone and
    // counted from tick 0, even if a phrase is bound.
    if (curveEditor->curve == nullptr)
    {
        curveEditor->SetCurve(found, true, false, 0, 0);
        found->SetEditorTickOffset(0);
        if (pianoRoll != nullptr) curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
        return;
    }
    // The velocity pseudo-curve meets this condition, as its density 192 contains the bit 0x80.
    if (selectAll && (found->Density() & 0x80) != 0) found->SelectIndexRange(0, found->CountPoints() - 1);
    if (phrase != nullptr)
    {
        curveEditor->overridingCurves.MakeEmpty();
        if (controller != kNoteOnVelocity)
            phrase->CollectNoteCurves(phraseNotes, controller, curveEditor->overridingCurves, note);
        // The note's curve counts from the start of the note and is limited to its length: a note
        // at 512 of length 256 covers 512 to 768.
        found->SetEditorTickOffset(note->start);
        curveEditor->SetOverriddenCurve(phraseCurve);
        curveEditor->SetCurve(found, false, false, note->start, note->start + note->length);
        curveEditor->title = "Note";
        return;
    }
    found->SetEditorTickOffset(0);
    curveEditor->SetCurve(found, true, false, 0, 0);
    if (pianoRoll != nullptr) curveEditor->SetTickRange(pianoRoll->viewStartTick, pianoRoll->viewEndTick);
}

// Replaces tools that insert or erase points with ones that change existing points.
// SelectController uses it for velocity, where a point stands for a note and can't exist without
// it. Other tools pass through unchanged.
CurveTool UIMIDICCEditor::FixedPositionTool(CurveTool value)
{
    switch (value)
    {
    case curve_tool::kEraser:
        return curve_tool::kArrow;
    case curve_tool::kPaintLineInsert:
        return curve_tool::kPaintLineSet;
    case curve_tool::kPaintClickInsertMove:
    case curve_tool::kPaintFreehandInsert:
        return curve_tool::kPaintFreehandSet;
    default:
        return value;
    }
}

void UIMIDICCEditor::SelectController(uint8_t chosen)
{
    controller = chosen;
    // This comes before loading, because the Load methods copy the tool into the curve they show.
    if (chosen == kNoteOnVelocity) SetTool(FixedPositionTool(tool));
    if (eraserButton != nullptr) eraserButton->SetEnabled(chosen != 129 && chosen != 130);
    if (chosen == midicc::kNone)
    {
        if (curveEditor != nullptr) curveEditor->SetCurve(nullptr, true, false, 0, 0);
    }
    else
    {
        // The order matters: the phrase loader uses trackCurve as the overridden curve and the
        // note loader uses phraseCurve, so each needs the one before it renewed. Choosing a
        // controller may thereby add an empty curve to the bound objects.
        if (track != nullptr) LoadTrackCurve(false);
        if (phrase != nullptr) LoadPhraseCurve(false, false);
        if (note != nullptr) LoadNoteCurve(false);
        if (removeButton != nullptr)
        {
            // Asked after loading, since that may have created the list.
            const bool show = CurrentCurveList() != nullptr && chosen != kNoteOnVelocity;
            if (show && removeButton->IsHidden()) removeButton->Show();
            if (!show && !removeButton->IsHidden()) removeButton->Hide();
        }
    }
    RedrawLane();
}

MIDICCCurveList* UIMIDICCEditor::CreateCurveList()
{
    // Points at the owner's slot rather than at a list, so that one piece of code can fill an
    // empty slot in any of the three cases. An existing list is kept, and with nothing bound the
    // result is null.
    std::unique_ptr<MIDICCCurveList>* owner = nullptr;
    if (track != nullptr)
        owner = phrase != nullptr ? &phrase->curves : &track->ccCurves;
    else if (phrase != nullptr && note == nullptr)
        owner = &phrase->curves;
    else if (note != nullptr)
        owner = &note->curves;
    if (owner == nullptr) return nullptr;
    if (!*owner) *owner = std::make_unique<MIDICCCurveList>();
    return owner->get();
}

void UIMIDICCEditor::SetAxisWidth(float width)
{
    // The width is also the element's minimum width, and 0 turns off the axis labels in Draw.
    axisWidth = width;
    SetSizeLimits(width, 0, 0, 0, Weight(), Ortho());
}

void UIMIDICCEditor::ForwardMouseDown(PPoint where, int buttons, int clicks, int modifiers)
{
    if (curveEditor != nullptr) curveEditor->MouseDown(where, buttons, clicks, modifiers);
}

void UIMIDICCEditor::CurveChanged(UICurveEditor*, bool running)
{
    // Velocity curves are built from the notes, so an edit at one level leaves the curve of the
    // level above out of date: a note's edit renews the phrase's curve, a phrase's edit the
    // track's. This is done before onChange, so the owner finds the new pointers.
    if (controller == kNoteOnVelocity)
    {
        if (phrase != nullptr && note != nullptr)
            phraseCurve = phrase->BuildVelocityCurve(true, phraseNotes, 1);
        else if (track != nullptr && phrase != nullptr)
            trackCurve = track->BuildVelocityCurve(1, nullptr);
    }
    modified = true;
    // A finished edit of a track's curve reaches playback: the track renders its range again.
    if (!running && track != nullptr && curveEditor != nullptr)
        track->MarkDirty(curveEditor->rangeStart, curveEditor->rangeEnd, false);
    if (onChange) onChange(controller, running);
}

void UIMIDICCEditor::WriteToolIntoCurves()
{
    // Each curve holds its own copy of the tool, so all the loaded ones are updated, including
    // those not on show at the moment.
    for (MIDICCCurve* owned : {noteCurve, phraseCurve, trackCurve})
        if (owned != nullptr) owned->SetTool(tool);
}

void UIMIDICCEditor::UpdateToolButtons()
{
    auto show = [](UIButton* button, bool pressed)
    {
        // Buttons already in the right state are left alone, which saves redrawing them.
        if (button == nullptr || (button->GetState() != 0) == pressed) return;
        button->SetState(pressed ? 1 : 0);
        button->Invalidate();
    };
    show(arrowButton, tool == curve_tool::kArrow);
    show(paintButton, curve_tool::IsPaint(tool));
    show(eraserButton, tool == curve_tool::kEraser);
}

void UIMIDICCEditor::SetTool(CurveTool chosen)
{
    tool = chosen;
    WriteToolIntoCurves();
    UpdateToolButtons();
}

void UIMIDICCEditor::EraseAllPoints()
{
    MIDICCCurve* edited = curveEditor != nullptr ? curveEditor->curve : nullptr;
    if (edited == nullptr) return;
    // Erasing goes through the curve editor's own mouse handling, as a simulated click with the
    // eraser. The tool is changed in the curve alone, so the member tool still holds the user's
    // choice and can be written back afterwards.
    edited->SetTool(curve_tool::kEraser);
    const PRect frame = GetFrame();
    curveEditor->MouseDown(PPoint(frame.left, frame.top), 1, 1, 0x2);
    edited->SetTool(tool);
    UpdateToolButtons();
}

void UIMIDICCEditor::CopySelection()
{
    if (curveEditor != nullptr && curveEditor->curve != nullptr) curveEditor->curve->CopySelection();
}

int32_t UIMIDICCEditor::CurrentTime() const
{
    // The owner's callback has precedence over the piano roll's marker; with neither, the time is
    // 0.
    if (currentTime) return currentTime();
    return pianoRoll != nullptr ? pianoRoll->positionMarkerTick : 0;
}

void UIMIDICCEditor::PasteAtCurrentTime()
{
    MIDICCCurve* edited = curveEditor != nullptr ? curveEditor->curve : nullptr;
    if (edited == nullptr) return;
    {
        UICurveEditor::EditScope scope(curveEditor);
        // The time is in the editor's ticks and the curve's points are relative to its offset: at
        // time 4352 in a phrase starting at 4096 the events go to 256. Whatever then lies beyond
        // the editor's range is cut off.
        edited->PasteClipboard(CurrentTime() - edited->EditorTickOffset());
        edited->TruncateAfter(curveEditor->rangeEnd);
    }
    // The history receives a copy of the curve as it is after the paste, so this has to follow the
    // edit. The scope is closed by then.
    curveEditor->history->Add(new MIDICCCurve(*edited), "Events pasted");
    if ((curveEditor->flags & curve_editor_flags::kAutoScaleValues) != 0)
        curveEditor->AutoScaleValueMax(false);
    CurveChanged(curveEditor, false);
    RedrawLane();
}

// Goes through the same steps as PasteAtCurrentTime, but takes the events from the given curve and
// leaves the clipboard out of it.
void UIMIDICCEditor::InsertCurve(const MIDICCCurve& preset)
{
    MIDICCCurve* edited = curveEditor != nullptr ? curveEditor->curve : nullptr;
    if (edited == nullptr) return;
    {
        UICurveEditor::EditScope scope(curveEditor);
        edited->PasteCurve(CurrentTime() - edited->EditorTickOffset(), preset);
        edited->TruncateAfter(curveEditor->rangeEnd);
    }
    curveEditor->history->Add(new MIDICCCurve(*edited), "Events inserted from browser");
    if ((curveEditor->flags & curve_editor_flags::kAutoScaleValues) != 0)
        curveEditor->AutoScaleValueMax(false);
    CurveChanged(curveEditor, false);
    RedrawLane();
}

void UIMIDICCEditor::RemoveSelection()
{
    MIDICCCurve* edited = curveEditor != nullptr ? curveEditor->curve : nullptr;
    if (edited == nullptr) return;
    {
        UICurveEditor::EditScope scope(curveEditor);
        // Removing adds no points, so unlike after a paste there is nothing to cut off at the end
        // of the range.
        edited->RemoveSelected();
    }
    curveEditor->history->Add(new MIDICCCurve(*edited), "Events removed");
    if ((curveEditor->flags & curve_editor_flags::kAutoScaleValues) != 0)
        curveEditor->AutoScaleValueMax(false);
    CurveChanged(curveEditor, false);
    RedrawLane();
}

void UIMIDICCEditor::SelectAllPoints()
{
    MIDICCCurve* edited = curveEditor != nullptr ? curveEditor->curve : nullptr;
    // For an empty curve the last index below would be -1.
    if (edited == nullptr || edited->IsEmpty()) return;
    edited->SelectIndexRange(0, edited->CountPoints() - 1);
    // The handles have a selection flag of their own, which is set here point by point. Since no
    // value changes, neither the history nor onChange is involved.
    for (int i = 0; i < edited->CountPoints(); ++i)
        edited->MutablePointAt(i)->flags |= point_flags::kHandleSelected;
    RedrawLane();
}

void UIMIDICCEditor::Draw(PDrawSurface* surface)
{
    const PRect frame = GetFrame();
    const PRect clip = surface->Clip();
    // Fills only the part of the frame that lies inside the clip.
    surface->FillRect(PRect(std::max(frame.left, clip.left), std::max(frame.top, clip.top),
                            std::min(frame.right, clip.right), std::min(frame.bottom, clip.bottom)),
                      0, ResolveColorToken(0xf00000));
    if (axisWidth == 0 || !showAxisLabels) return;
    const float menuHeight = topMenu != nullptr ? topMenu->GetFrame().Height() : 0;
    // The axis begins below the top menu, so the scale matches the height that is left for the
    // curve.
    const PRect axis(frame.left, frame.top + menuHeight, frame.left + axisWidth, frame.bottom);
    const uint32_t colour = ResolveColorToken(0xff0000);
    // The controller decides the scale and its labels; those without a case of their own get
    // percent.
    switch (controller)
    {
    case 128:
    case 252:
        DrawLaneScaleBipolar(surface, axis, colour);
        break;
    case 248:
        DrawLaneScaleSixteenths(surface, axis, colour, "0", "1/4", "MAX");
        break;
    case 249:
        DrawLaneScaleSixteenths(surface, axis, colour, "-1/16", "0", "+1/16");
        break;
    case 250:
        DrawLaneScaleSixteenths(surface, axis, colour, "-1/8", "0", "+1/8");
        break;
    case 251:
        DrawLaneScaleSixteenths(surface, axis, colour, "-1/4", "0", "+1/4");
        break;
    default:
        DrawLaneScalePercent(surface, axis, colour);
        break;
    }
}
