/*
 * Draws a row of chord boxes above a piano roll and turns presses on them into chord edits. A box
 * finds its chord by index in the context's progression, so boxes and progression must be kept in
 * step by a rebuild. A plain press near a box edge goes up to the row, which runs the drag through
 * the context; an Alt press edits a copy of the chord list and hands it to the engine. Both end in
 * rebuilt boxes, after which the old box must not touch its members. Context and roll are held as
 * plain pointers and must outlive the row.
 */
#include "editor/recaster/UIChordsHeaderMR.h"

#include "editor/chords/ChordBoxShades.h"
#include "editor/chords/UIChordController2.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/toolkit/UIString.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr uint32_t kRecasterChordBackground = 0xF00000;
constexpr uint32_t kRecasterChordCaption = 0xF50000;
constexpr int kAltKey = 0x4;

// Rounds to the closest multiple of snap, with halves going up: at snap 256, tick 300 gives 256
// and tick 400 gives 512. Floor keeps this right below zero, where a cast alone would round
// towards zero. A snap of 1 or less leaves the tick as it is, which also keeps zero out of the
// division.
int32_t SnapNearest(int32_t tick, int32_t snap)
{
    if (snap <= 1) return tick;
    return static_cast<int32_t>(std::floor((tick + snap / 2.0) / snap)) * snap;
}
} // namespace

UIChordBoxMR::UIChordBoxMR(MIDIRecasterContext* context, int32_t index, int32_t shortNames)
    : UIElement(UI_WILL_DRAW | UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS, 0),
      fContext(context), fIndex(index)
{
    fController = new UIChordController2(shortNames != 0 ? 176u : 144u);
    fController->SetChord(context->Chords().GetChord(index), false);
    fController->SetScale(context->Engine().GetScale(), false);
    fController->onChange = [this](UIChordController2* controller)
    {
        // Copied: the change rebuilds the boxes, this one among them.
        const BasicChord chosen = controller->chord;
        MIDIRecasterContext* owner = fContext;
        const int32_t index = fIndex;
        owner->ChordEdited(index, chosen);
    };
    // The controller covers the box between its edge strips: an Alt press on it is the box's split.
    fController->SetMouseDownHook(
        [this](UIElement* controller, PPoint where, int buttons, int clicks, int modifiers)
        {
            // The point is passed on unchanged, since MouseDown compares it with the box's own
            // frame.
            if ((modifiers & kAltKey) != 0)
                MouseDown(where, buttons, clicks, modifiers);
            else
                controller->MouseDown(where, buttons, clicks, modifiers);
        });
    AddChild(fController);
}

void UIChordBoxMR::Draw(PDrawSurface* surface)
{
    // The flag alternates with the index, so neighbouring boxes ask for different shades.
    const uint32_t background =
        ChordBoxShade(ResolveColorToken(kRecasterChordBackground) | 0xFF000000, fIndex % 2 == 1);
    surface->FillRect(fFrame, pixel_mode::Copy, background);
    surface->FillRect(PRect(fFrame.left, fFrame.bottom - 1, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      ChordBoxEdge(background));
    surface->FillRect(PRect(fFrame.right - 1, fFrame.top, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      ChordBoxEdge(background));
}

// Without Alt only the edge strips react, by starting a drag; with Alt the chord is split or
// joined. The right strip is tested first, so it wins where the two strips overlap in a box
// narrower than 16.
void UIChordBoxMR::MouseDown(PPoint where, int, int, int modifiers)
{
    if ((modifiers & kAltKey) == 0)
    {
        auto* header = dynamic_cast<UIChordsHeaderMR*>(Parent());
        // An edge is numbered by the chord on its left. The right strip of box 1 and the left
        // strip of box 2 therefore both drag edge 1.
        if (header == nullptr) return;
        // The first box's left edge is the phrase's start: it does not move.
        if (where.x >= fFrame.right - kEdgeStrip)
            header->DragEdge(fIndex);
        else if (where.x < fFrame.left + kEdgeStrip && fIndex > 0)
            header->DragEdge(fIndex - 1);
        // The drag may already have rebuilt the row, so the box leaves at once without reading its
        // members.
        return;
    }
    MIDIRecasterContext* owner = fContext;
    ChordProgression& chords = owner->Chords();
    const BasicChord* chord = chords.GetChord(fIndex);
    if (chord == nullptr) return;
    // The edit is made on a copy and reaches the progression in a single SetChords call.
    std::vector<BasicChord> edited;
    for (int i = 0; i < chords.CountChords(); ++i)
        edited.push_back(*chords.GetChord(i));
    // The earlier chord survives and takes over the later one's time: lengths 512 and 256 become
    // one chord of 768. The total length stays the same, so later chords keep their starts. The
    // last chord has nothing to join and gives false.
    const auto joinNext = [&edited](size_t index)
    {
        if (index + 1 >= edited.size()) return false;
        edited[index].length += edited[index + 1].length;
        edited.erase(edited.begin() + static_cast<std::ptrdiff_t>(index) + 1);
        return true;
    };
    const size_t index = static_cast<size_t>(fIndex);
    bool changed = false;
    if (where.x >= fFrame.right - kEdgeStrip)
        changed = joinNext(index);
    else if (where.x < fFrame.left + kEdgeStrip && index > 0)
        changed = joinNext(index - 1);
    else
    {
        const float width = std::max(fFrame.Width(), 1.0f);
        const int32_t inside = static_cast<int32_t>((where.x - fFrame.left) / width * chord->length);
        // The snap applies to the tick in the phrase, not to the distance from the chord's start.
        // For a chord starting at 384 with snap 256, a press 200 ticks in is tick 584 and splits
        // at 512.
        const int32_t tick = SnapNearest(chord->start + inside, owner->me_snap);
        const int32_t end = chord->start + chord->length;
        // Strictly inside, so neither half has zero length. When the snap lands on an end, the
        // press joins instead: in the second of several chords, from 256 to 512 with snap 256,
        // tick 300 snaps to 256 and joins the previous chord, while tick 450 snaps to 512 and
        // joins the next.
        if (tick > chord->start && tick < end)
        {
            // The right half starts as a full copy, so both halves carry the same chord. Splitting
            // 384 to 896 at 512 leaves lengths 128 and 384.
            BasicChord right = edited[index];
            edited[index].length = tick - chord->start;
            right.start = tick;
            right.length = end - tick;
            edited.insert(edited.begin() + static_cast<std::ptrdiff_t>(index) + 1, right);
            changed = true;
        }
        else if (tick >= end)
            changed = joinNext(index);
        else if (index > 0)
            changed = joinNext(index - 1);
    }
    // A press that changed nothing must not add a step to the history.
    if (!changed) return;
    // The boxes are rebuilt: nothing of this one is used after.
    owner->Engine().SetChords(edited);
    // A split or a join is a step of the history like a moved edge.
    owner->Engine().PushHistory();
    owner->Refresh(true);
}

UIChordsHeaderMR::UIChordsHeaderMR(MIDIRecasterContext* context, PhraseEditorElement2* roll)
    : UIElement(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN | UI_WILL_DRAW | UI_SHOW_HELP_TEXT, 0), fContext(context),
      fRoll(roll)
{
    SetName("chordsheader");
    PFontManager* fonts = PFontManager::Get();
    if (PFont* chordFont = fonts->GetChordFont())
    {
        int32_t ascent = 0;
        int32_t descent = 0;
        int32_t gap = 0;
        chordFont->GetAscentDescentGap(&ascent, &descent, &gap);
        // The gap counts as at least 2: ascent 12, descent 3 and gap 0 give a row of 23. Without a
        // chord font the default height from the class stays.
        fRowHeight = static_cast<float>(ascent + descent + std::max(gap, 2)) + 6;
        chordFont->Release();
    }
    const float captionWidth = roll != nullptr ? std::max(roll->keyboardWidth, 24.0f) : 48.0f;
    // Fitted to a longer text than the "CHORDS:" that Regenerate shows in this font.
    fCaptionFont = fonts->FitFontToBox("VARIATION:", static_cast<int32_t>(captionWidth) - 2,
                                       static_cast<int32_t>(fRowHeight), "system", 0);
    SetSizeLimits(captionWidth + 40, 64000, fRowHeight, fRowHeight, 0, 0);
}

UIChordsHeaderMR::~UIChordsHeaderMR()
{
    if (fCaptionFont != nullptr) fCaptionFont->Release();
}

// An index outside the row gives null, so a caller may ask for index + 1 to learn whether a next
// box exists.
UIChordBoxMR* UIChordsHeaderMR::BoxAt(int32_t index) const
{
    return index >= 0 && index < CountBoxes() ? fBoxes[static_cast<size_t>(index)] : nullptr;
}

void UIChordsHeaderMR::Regenerate()
{
    // These are plain pointers to the children removed next, so the list is emptied along with
    // them.
    fBoxes.clear();
    RemoveAllChildren(false, true);
    auto* caption = new UIString("CHORDS:", fCaptionFont, kRecasterChordCaption, false);
    caption->SetName("chordscaption");
    // The caption has to be the first child, because PlaceCaption finds it as child 0.
    AddChild(caption);
    ChordProgression& chords = fContext->Chords();
    for (int32_t i = 0; i < chords.CountChords(); ++i)
    {
        auto* box = new UIChordBoxMR(fContext, i, fContext->me_short_chord_names);
        fBoxes.push_back(box);
        AddChild(box);
    }
    // The new boxes have no frames yet; the redraw asked for here places them through Layout.
    Invalidate();
}

float UIChordsHeaderMR::CaptionRight() const
{
    // The roll's keyboard width, carried over to this row's left edge: a roll at 10 with notes
    // from 70 and a row at 10 give 70.
    return fRoll != nullptr ? fRoll->NoteAreaLeft() - fRoll->GetFrame().left + fFrame.left : fFrame.left + 48;
}

void UIChordsHeaderMR::PlaceCaption(float captionRight)
{
    if (CountChildren() > 0)
        ChildAt(0)->SetFrame(PRect(fFrame.left, fFrame.top, captionRight, fFrame.top + fRowHeight));
}

bool UIChordsHeaderMR::LayoutChildren(float width, float height)
{
    if (UIElement::LayoutChildren(width, height)) return true;
    // The boxes follow the roll's ticks and are placed as the row is drawn; the caption depends only on the
    // keyboard's width.
    PlaceCaption(CaptionRight());
    return false;
}

void UIChordsHeaderMR::Layout()
{
    // The timeline view sizes and scrolls the roll: the boxes take the roll's ticks as it sets them.
    if (auto* view = dynamic_cast<UITimelineView*>(Parent())) view->PlaceEditor();
    // The caption stays over the keyboard, which stays at the view's left however far the roll scrolls;
    // boxes scrolled under it are cut at its edge.
    const float captionRight = CaptionRight();
    PlaceCaption(captionRight);
    ChordProgression& chords = fContext->Chords();
    for (UIChordBoxMR* box : fBoxes)
    {
        const BasicChord* chord = chords.GetChord(box->Index());
        // A box whose chord no longer exists keeps its last frame until the row is rebuilt.
        if (chord == nullptr || fRoll == nullptr) continue;
        // Both ends are rounded the same way, so chords that meet in ticks also meet in pixels.
        // With the caption ending at 60, a chord from 20 to 100 is shown from 60 to 100, and one
        // from 20 to 50 shrinks to zero width.
        const float left = std::max(std::floor(fRoll->XForTick(chord->start) + 0.5f), captionRight);
        const float right = std::max(std::floor(fRoll->XForTick(chord->start + chord->length) + 0.5f), left);
        const PRect frame(left, fFrame.top, right, fFrame.top + fRowHeight);
        box->SetFrame(frame);
        PRect inner = frame;
        inner.left += UIChordBoxMR::kEdgeStrip;
        // In a box narrower than both strips together the controller gets an empty frame, not an
        // inverted one, and the strips keep the whole box.
        inner.right = std::max(inner.left, inner.right - UIChordBoxMR::kEdgeStrip);
        box->Controller()->SetFrame(inner);
    }
}

// Prepares the drag of the edge between chords index and index + 1, so both boxes must exist; the
// context may still refuse. DragEdgeTo relies on the start position and length stored here.
bool UIChordsHeaderMR::BeginEdgeDrag(int32_t index)
{
    UIChordBoxMR* left = BoxAt(index);
    if (left == nullptr || BoxAt(index + 1) == nullptr || fRoll == nullptr) return false;
    if (!fContext->BeginChordEdgeDrag(index)) return false;
    Layout();
    // Taken from the roll and not from the box, whose left side may be cut at the caption.
    fEdgeLeftX = fRoll->XForTick(fContext->Chords().GetChord(index)->start);
    fEdgeLastLength = fContext->Chords().GetChord(index)->length;
    return true;
}

void UIChordsHeaderMR::DragEdgeTo(float x)
{
    if (!fContext->IsDraggingChordEdge() || fRoll == nullptr || fRoll->pixelsPerQuarter <= 0) return;
    // A quarter is 256 ticks: 150 pixels at 100 per quarter are 384 ticks. This is the left
    // chord's new length, and it is the length that gets snapped.
    const auto ticks = static_cast<int32_t>((x - fEdgeLeftX) / fRoll->pixelsPerQuarter * 256);
    const int32_t length = SnapNearest(ticks, fContext->me_snap);
    if (length == fEdgeLastLength) return;
    // Remembered before the context answers, so a refused length is not tried again with each
    // small mouse move.
    fEdgeLastLength = length;
    // Past either neighbour's far end the edge stays where it was.
    if (!fContext->MoveChordEdge(length)) return;
    Layout();
    Invalidate();
    fRoll->Invalidate();
}

void UIChordsHeaderMR::EndEdgeDrag()
{
    fEdgeLastLength = -1;
    fContext->EndChordEdgeDrag();
}

void UIChordsHeaderMR::DragEdge(int32_t index)
{
    // Once this succeeds EndEdgeDrag must follow, even without a window to track in, or the
    // context would stay in its dragging state.
    if (!BeginEdgeDrag(index)) return;
    UIElementWindow* window = Window();
    if (window != nullptr)
    {
        UICursor::SetTo(CURSOR_SIZE_WE, window);
        window->TrackMouse([this](PPoint at) { DragEdgeTo(at.x); }, false);
        UICursor::SetTo(CURSOR_ARROW, window);
    }
    // Rebuilds the boxes: the box that started the drag is gone after it.
    EndEdgeDrag();
}

void UIChordsHeaderMR::Draw(PDrawSurface* surface)
{
    // Placing the boxes on each draw lets them follow the roll's scrolling and zoom.
    Layout();
    surface->FillRect(fFrame, pixel_mode::Copy, ResolveColorToken(kRecasterChordBackground) | 0xFF000000);
}
