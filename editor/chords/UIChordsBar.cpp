/*
 * Shows one song line as a row of chord boxes, one for each child slot, and turns mouse actions on
 * them into resizes, splits, joins, selection changes and play requests. Regenerate builds the
 * boxes and relays their handlers to the bar's own, and LayOutBoxes places them from the slots'
 * start and length. Edits go straight into the slots, after which the owner is told through a
 * handler. A join leaves the absorbed box in place without a slot until the next Regenerate, which
 * is why box methods test fSlot first. A timer polls the Alt key through a locked state that can
 * outlive the bar.
 */
#include "editor/chords/UIChordsBar.h"

#include "editor/chords/UIChordController2.h"

#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PDrawSurface.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PTimer.h"
#include "model/phrase/GridQuantisation.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElementWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
constexpr uint32_t kBarWindowBackground = 0xF00000;
constexpr uint32_t kBarSelectionToken = 0xF10000; // "Global selection active"
constexpr uint32_t kBarPlayHoverToken = 0xA30000; // "SVG button hover color"
constexpr uint32_t kBarPlayingEdge = 0xFF00FF00;
constexpr uint32_t kBarControllerOptions = CHORDCTRL_BASS | CHORDCTRL_SPLIT_JOIN_HELP | CHORDCTRL_SHORT_NAME |
                                           CHORDCTRL_COMPACT_MAJOR | CHORDCTRL_SCALE_CHECK;
constexpr int32_t kTicksPerQuarter = 256;
// Gaps this large between two chords are not a neighbourhood.
constexpr int64_t kFarApart = 16640000;
constexpr CursorShape kDestructiveResizeCursor = CURSOR_RESIZE_DESTRUCTIVE;
constexpr const char* kBoxHelp =
    "[b]Chords[/b]\n\nMove the edges, or use Alt-click to split/join the chord boxes.";
constexpr const char* kPlayHelp =
    "Click: play this part only\nCtrl-click: start playback from this part until the end";

uint32_t BarChannel(uint32_t colour, int shift)
{
    return (colour >> shift) & 0xFF;
}

// Each channel moved towards target's by weight / 256 (alpha kept).
uint32_t TowardsColour(uint32_t colour, uint32_t target, int weight)
{
    uint32_t out = colour & 0xFF000000;
    for (int shift : {16, 8, 0})
    {
        const int from = static_cast<int>(BarChannel(colour, shift));
        const int to = static_cast<int>(BarChannel(target, shift));
        // The difference is taken in int because it may be negative. A channel of 64 moved towards
        // 255 at weight 16 becomes 64 + 191 * 16 / 256 = 75, and weight 256 lands exactly on the
        // target. Weights from 0 to 256 keep the result in its byte.
        out |= static_cast<uint32_t>(from + (to - from) * weight / 256) << shift;
    }
    return out;
}

// Each channel at weight / 256 of itself (alpha kept).
uint32_t ScaledColour(uint32_t colour, int weight)
{
    uint32_t out = colour & 0xFF000000;
    // A weight above 256 could push a channel into its neighbour's bits. Weight 224 turns 200 into
    // 175.
    for (int shift : {16, 8, 0})
        out |= (BarChannel(colour, shift) * static_cast<uint32_t>(weight) / 256) << shift;
    return out;
}

// Boxes and bar both take their height from here, so the row and its boxes agree. Ascent 12,
// descent 3 and gap 0 give 17, since the gap counts as at least 2; factor 1.5 makes that 25.5,
// rounded up to 26. Factors of 1 or less leave the height unscaled.
float ChordFontRowHeight(float factor)
{
    PFont* font = PFontManager::Get()->GetChordFont();
    int32_t ascent = 0, descent = 0, gap = 0;
    if (font != nullptr)
    {
        font->GetAscentDescentGap(&ascent, &descent, &gap);
        font->Release();
    }
    const float height = static_cast<float>(ascent + descent + std::max(gap, 2));
    return std::ceil(factor > 1 ? height * factor : height);
}

// Clamped to the int32 range: a damaged song's slot may be longer (or shorter) than any screen.
int32_t TicksToPixels(int64_t ticks, float zoom)
{
    // Zoom is the number of pixels for 256 ticks: at zoom 40, 100 ticks are 15.625 pixels and
    // round to 16.
    const double pixels = std::floor(static_cast<double>(ticks) / kTicksPerQuarter * zoom + 0.5);
    // Only NaN differs from itself. It would pass through the clamp, and converting it to an
    // integer is undefined.
    if (!(pixels == pixels)) return 0;
    return static_cast<int32_t>(
        std::clamp(pixels, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

int32_t PixelsToTicks(float pixels, float zoom, int32_t grid)
{
    // Guards the division. The drag loops ignore the 0 returned here, as they accept only positive
    // lengths.
    if (zoom <= 0) return 0;
    const double ticks = static_cast<double>(pixels) / zoom * kTicksPerQuarter;
    // At zoom 40, 50 pixels are 320 ticks before snapping. A grid of 0 or less is raised to 1.
    return QuantizeTicksNearest(static_cast<int>(std::lround(ticks)), std::max(grid, 1));
}

// The slot's two lengths, which the bar keeps equal.
void SetSlotLength(SongFragment* slot, int32_t length)
{
    Song* song = slot->song;
    // Both lengths change under one lock, so other code holding trackLock never sees them differ.
    // A slot outside a song has no lock to take.
    PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
    slot->length = length;
    slot->chord.length = length;
}

// Null when the element is in no window or in one of another type, so callers must test the
// result.
UIWindowBase* WindowBaseOf(const UIElement* element)
{
    return dynamic_cast<UIWindowBase*>(element->Window());
}
} // namespace

// ---- a box

UIChordsBarBox::UIChordsBarBox(SongFragment* slot, int32_t index, int32_t, float heightFactor)
    : UIElement(PRect(0, 0, 10, 10), "chordsbarbox",
                UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_WILL_DRAW |
                    UI_SHOW_HELP_TEXT | UI_DRAW_AFTER_CHILDREN,
                1, 64000, 1, 64000, 0, 0.5f),
      fSlot(slot), fIndex(index), fHeightFactor(heightFactor)
{
    SetHelpText(kBoxHelp);
    // Bass, split/join help, short names, compact major and the scale check; the box takes its mouse moves
    // too, for the grips and the play button.
    fController = new UIChordController2(kBarControllerOptions);
    fController->AddFlags(UI_FORWARD_MOUSE_MOVED_TO_PARENT);
    fController->SetSizeFactor(heightFactor);
    if (slot != nullptr)
    {
        if (const Scale* scale = slot->GetScale(0)) fController->SetScale(*scale, false);
        fController->SetChord(&slot->chord, false);
    }
    fController->onChange = [this](UIChordController2* controller) { ChordEdited(controller->chord); };
    fController->onOtherButtonClick = [this](UIChordController2*)
    {
        // The handlers are looked up at the click, not here, because the bar fills them in after
        // the box is constructed.
        if (fSlot != nullptr && handlers.chordRightClicked) handlers.chordRightClicked(fSlot, this);
    };
    fController->onDoubleClick = [this](UIChordController2*)
    {
        if (fSlot != nullptr && handlers.chordDoubleClicked) handlers.chordDoubleClicked(fSlot, this);
    };
    fController->onClickOutsideLabels = [this](UIChordController2*, PPoint point, uint32_t modifiers)
    {
        // The play button is drawn over the controller: a press on it plays rather than selects.
        if (!PressPlayButton(point, static_cast<int>(modifiers))) ChordClicked(static_cast<int>(modifiers));
    };
    AddChild(fController);
}

UIChordsBarBox::~UIChordsBarBox()
{
    if (UIChordsBar* bar = Bar(); bar != nullptr && bar->playingBox == this) bar->playingBox = nullptr;
    // The play button is never added as a child, so the box has to delete it itself.
    delete fPlayButton;
}

UIChordsBar* UIChordsBarBox::Bar() const
{
    return dynamic_cast<UIChordsBar*>(fParent);
}

// A box without a bar counts as both first and last, so the grip code finds no neighbour to work
// on.
bool UIChordsBarBox::IsFirst() const
{
    UIChordsBar* bar = Bar();
    return bar == nullptr || bar->Boxes().empty() || bar->Boxes().front() == this;
}

bool UIChordsBarBox::IsLast() const
{
    UIChordsBar* bar = Bar();
    return bar == nullptr || bar->Boxes().empty() || bar->Boxes().back() == this;
}

void UIChordsBarBox::CalculateGroupLimits()
{
    UIChordsBar* bar = Bar();
    const float zoom = bar != nullptr ? bar->zoom : 0;
    // A slot of a negative length (a damaged song) gets no width rather than a negative one.
    const float width =
        fSlot != nullptr ? static_cast<float>(std::max(TicksToPixels(fSlot->length, zoom), 0)) : 0;
    const float height = ChordFontRowHeight(fHeightFactor);
    SetPreferredSize(width, height);
    SetLimits(width, width, height, height);
}

bool UIChordsBarBox::LayoutChildren(float, float)
{
    // The controller is inset by kGrip on both sides, which leaves the grips to the box itself.
    // The max keeps the width from going negative when the box is narrower than two grips.
    const PRect inner(fFrame.left + kGrip, fFrame.top, std::max(fFrame.left + kGrip, fFrame.right - kGrip),
                      fFrame.bottom);
    fController->SetFrame(inner);
    return false;
}

void UIChordsBarBox::SetPlaying(bool playing)
{
    fPlaying = playing;
    // When playback stops with the pointer away from the play button, the hover ends and the
    // button disappears until the next mouse move. With the pointer on it, the button stays
    // visible and only returns to state 0.
    if (!playing)
    {
        if (!fPlayHovered)
            fHovered = false;
        else if (fPlayButton != nullptr)
            fPlayButton->SetState(0);
    }
    Invalidate();
}

void UIChordsBarBox::SetHovered(bool hovered)
{
    if (fHovered == hovered) return;
    fHovered = hovered;
    // Cleared along with the hover so that the next entry over the button counts as a change and
    // is passed on to it.
    if (!hovered) fPlayHovered = false;
    Invalidate();
}

void UIChordsBarBox::Draw(PDrawSurface* surface)
{
    if (fSlot == nullptr) return;
    uint32_t colour = ResolveColorToken(kBarWindowBackground);
    // Odd and even boxes get different tints, so neighbours can be told apart. The selection and
    // playing shades below build on this colour, so their order affects the result.
    colour = TowardsColour(colour, 0xFFFFFFFF, (fIndex & 1) != 0 ? 32 : 16);
    const uint32_t selection = ResolveColorToken(kBarSelectionToken);
    if (fSlot->selected) colour = TowardsColour(colour, selection, 16);
    if (fPlaying) colour = ScaledColour(colour, 256 - 32);
    surface->FillRect(fFrame, pixel_mode::Copy, colour);
    surface->FillRect(PRect(fFrame.left, fFrame.bottom - 1, fFrame.right, fFrame.bottom), pixel_mode::Copy,
                      ScaledColour(colour, 192));
    // The playing edge takes precedence over the selection edge, but a selected box that plays
    // still keeps its selection tint.
    if (fPlaying)
        surface->FrameRect(fFrame, pixel_mode::Copy, kBarPlayingEdge);
    else if (fSlot->selected)
        surface->FrameRect(fFrame, pixel_mode::Copy, selection | 0xFF000000);
}

PRect UIChordsBarBox::PlayButtonFrame() const
{
    // The right edge lies left of the left edge, so no point can test as inside.
    if (fPlayButton == nullptr) return PRect(0, 0, -1, -1);
    fPlayButton->CalculateLimits();
    const float width = fPlayButton->PreferredWidth();
    const float height = fPlayButton->PreferredHeight();
    // The button stands half its width in from the right edge: in a box ending at 200, a button 20
    // wide covers 170 to 190.
    const float right = fFrame.right - width / 2;
    const float top = std::floor(fFrame.top + (fFrame.Height() - height) / 2);
    return PRect(right - width, top, right, top + height);
}

// Runs on the first mouse move over the box. Until then fPlayButton is null, and the code that
// draws or presses it has to allow for that.
void UIChordsBarBox::MakePlayButton()
{
    if (fPlayButton != nullptr) return;
    fPlayButton = new UIButton("Play", static_cast<uint32_t>(0), nullptr);
    fPlayButton->SetName("Play");
    const float line = PFontManager::Get()->GetLineHeight();
    fPlayButton->SetupAsIconButton(FourCC("PLAY"), FourCC("PLAY"), true, kPlayHelp, static_cast<int>(line),
                                   0.8f, 0, 0);
    fPlayButton->SetRounded(kBarPlayHoverToken, static_cast<int>(PFontManager::Get()->GetFontHeight() / 2),
                            false);
}

void UIChordsBarBox::DrawAfterChildren(PDrawSurface* surface)
{
    if (!fHovered || fPlayButton == nullptr || fSlot == nullptr) return;
    const PRect frame = PlayButtonFrame();
    // Not being a child, the button is placed, laid out and drawn by hand. This comes after the
    // children because it lies over the controller.
    fPlayButton->SetFrame(frame);
    fPlayButton->LayoutChildren(frame.Width(), frame.Height());
    const PRect clip = surface->Clip();
    surface->SetClip(clip & frame);
    fPlayButton->Draw(surface);
    // The earlier clip is put back, or whatever is drawn next on this surface would be cut to the
    // button.
    surface->SetClip(clip);
}

void UIChordsBarBox::MouseMoved(PPoint point, UITransitMode mode, PMessage* message)
{
    if (fSlot == nullptr) return;
    UIElementWindow* window = fWindow;
    const bool dragging = message != nullptr;
    if (mode == UI_TRANSIT_EXITED)
    {
        SetHovered(false);
        // A message means something is being dragged, and the cursor is then left alone.
        if (!dragging && window != nullptr) UICursor::SetTo(CURSOR_ARROW, window);
        return;
    }
    // Has to come before the code below, which uses fPlayButton without a null test.
    MakePlayButton();
    if (!fHovered)
    {
        fHovered = true;
        fPlayButton->SetState(fPlaying ? 1 : 0);
        Invalidate();
        if (handlers.boxHovered) handlers.boxHovered(this);
    }
    const PRect play = PlayButtonFrame();
    // The right and bottom edges are excluded, as in PressPlayButton, so the highlight and the
    // press cover the same pixels.
    const bool overPlay = play.IsValid() && point.x >= play.left && point.x < play.right &&
                          point.y >= play.top && point.y < play.bottom;
    if (overPlay != fPlayHovered)
    {
        fPlayHovered = overPlay;
        fPlayButton->SetFrame(play);
        // The button gets no mouse events of its own, so it is told only when the pointer crosses
        // its border.
        fPlayButton->MouseMoved(point, overPlay ? UI_TRANSIT_ENTERED : UI_TRANSIT_EXITED, message);
        Invalidate();
    }
    if (dragging || window == nullptr) return;
    UIChordsBar* bar = Bar();
    const bool alt = bar != nullptr && bar->fAltHeld.load();
    // The cursor choice mirrors MouseDown. The last box's right grip resizes the line with or
    // without Alt, the first box's left grip has no neighbour to resize against, and with Alt held
    // elsewhere the cursor is not touched here.
    const bool rightGrip = point.x >= fFrame.right - kGrip;
    const bool leftGrip = point.x < fFrame.left + kGrip;
    if (rightGrip && IsLast())
        UICursor::SetTo(kDestructiveResizeCursor, window);
    else if (!alt && (rightGrip || (leftGrip && !IsFirst())))
        UICursor::SetTo(CURSOR_SIZE_WE, window);
    else if (!alt)
        UICursor::SetTo(CURSOR_ARROW, window);
}

void UIChordsBarBox::MouseDown(PPoint point, int, int, int modifiers)
{
    if (fSlot == nullptr || PressPlayButton(point, modifiers)) return;
    const bool alt = (modifiers & key_modifier::kAlt) != 0;
    const bool rightGrip = point.x >= fFrame.right - kGrip;
    const bool leftGrip = point.x < fFrame.left + kGrip;
    // Tested before Alt because the last box has no next box to join with, so its right grip
    // always means the line's end.
    if (rightGrip && IsLast())
    {
        ResizeLine(point);
        return;
    }
    if (!alt)
    {
        // The index names the border between box index and the one after it, so the left grip of
        // box 3 passes 2.
        if (rightGrip)
            ResizeHorizontally(fIndex);
        else if (leftGrip && !IsFirst())
            ResizeHorizontally(fIndex - 1);
        return;
    }
    if (rightGrip)
    {
        JoinWithNext();
        return;
    }
    if (leftGrip && !IsFirst())
    {
        JoinWithPrevious();
        return;
    }
    UIChordsBar* bar = Bar();
    if (bar == nullptr) return;
    // The offset within the slot is snapped, not the tick in the song. With a slot starting at
    // 1024, zoom 40 and grid 64, a click 50 pixels in gives 320 ticks and a split at 1344.
    const int32_t tick = fSlot->start + PixelsToTicks(point.x - fFrame.left, bar->zoom, bar->grid);
    SplitAt(tick);
}

bool UIChordsBarBox::PressPlayButton(PPoint point, int modifiers)
{
    // False tells the caller to treat the press as an ordinary one. MouseDown and the controller's
    // click callback both ask here first, since the button covers both areas.
    if (fSlot == nullptr || !fHovered || fPlayButton == nullptr) return false;
    const PRect play = PlayButtonFrame();
    if (point.x < play.left || point.x >= play.right || point.y < play.top || point.y >= play.bottom)
        return false;
    fPlayButton->SetState(1);
    Invalidate();
    if (handlers.playPart) handlers.playPart(fSlot, (modifiers & key_modifier::kControl) != 0);
    return true;
}

// The line's length is not changed here. The drag only moves a preview of the line's end, and the
// owner receives the difference afterwards.
void UIChordsBarBox::ResizeLine(PPoint point)
{
    UIChordsBar* bar = Bar();
    if (bar == nullptr || bar->fLine == nullptr) return;
    SongFragment* line = bar->fLine;
    const int32_t oldLength = line->length;
    int32_t newLength = oldLength;
    UIWindowBase* window = WindowBaseOf(this);
    if (window != nullptr)
    {
        window->ShowFeedbackBubble(PPoint(point.x, fFrame.top), 3, PString("Destructive resize"), 2, true,
                                   2000000);
        UICursor::SetTo(kDestructiveResizeCursor, window);
    }
    const float barLeft = bar->GetFrame().left;
    if (fWindow != nullptr)
        fWindow->TrackMouse(
            [&](PPoint at)
            {
                const int32_t length = PixelsToTicks(at.x - barLeft, bar->zoom, bar->grid);
                // A position left of the first tick is ignored, so the last valid length stands.
                if (length < 1) return;
                newLength = length;
                bar->lineEndPreview = static_cast<float>(TicksToPixels(length, bar->zoom));
                bar->LayOutBoxes();
                bar->Invalidate();
            },
            false);
    // Zero turns the preview off, so the boxes go back to their stored lengths before the owner
    // applies the change.
    bar->lineEndPreview = 0;
    bar->LayOutBoxes();
    bar->Invalidate();
    if (fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
    // A line dragged from 1024 to 1536 reports 512. The call also comes when nothing moved, with
    // 0.
    if (bar->handlers.lineResized) bar->handlers.lineResized(line, newLength - oldLength);
}

void UIChordsBarBox::ResizeHorizontally(int32_t index)
{
    UIChordsBar* bar = Bar();
    if (bar == nullptr) return;
    const auto& boxes = bar->Boxes();
    // Both the box at index and its right neighbour must exist.
    if (index < 0 || index + 1 >= static_cast<int32_t>(boxes.size())) return;
    UIChordsBarBox* first = boxes[static_cast<size_t>(index)];
    UIChordsBarBox* second = boxes[static_cast<size_t>(index) + 1];
    SongFragment* a = first->Slot();
    SongFragment* b = second->Slot();
    if (a == nullptr || b == nullptr) return;
    if (fWindow != nullptr) UICursor::SetTo(CURSOR_SIZE_WE, fWindow);
    // The sum of both lengths is fixed at the start of the drag, so the slots after the pair never
    // move. With 512 and 256, dragging the border to 640 leaves 128 for the second slot.
    const int32_t l1 = a->length, l2 = b->length;
    const float left = first->GetFrame().left;
    if (fWindow != nullptr)
        fWindow->TrackMouse(
            [&](PPoint at)
            {
                const int32_t length = PixelsToTicks(at.x - left, bar->zoom, bar->grid);
                // Neither slot may shrink to nothing, and a move within the same grid step changes
                // nothing.
                if (length <= 0 || length >= l1 + l2 || length == a->length) return;
                SetSlotLength(a, length);
                SetSlotLength(b, l1 + l2 - length);
                // The second slot's start must follow the border, because LayOutBoxes places boxes
                // by their start.
                b->start = a->start + length;
                bar->LayOutBoxes();
                bar->Invalidate();
            },
            false);
    if (fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
    if (bar->handlers.chordsRearranged) bar->handlers.chordsRearranged();
}

void UIChordsBarBox::JoinWithNext()
{
    UIChordsBar* bar = Bar();
    if (bar == nullptr || fSlot == nullptr || IsLast()) return;
    const auto& boxes = bar->Boxes();
    const auto at = std::find(boxes.begin(), boxes.end(), this);
    if (at == boxes.end() || at + 1 == boxes.end()) return;
    // Fetched before DropBoxOf, which erases from the vector and so invalidates the iterator.
    SongFragment* next = (*(at + 1))->Slot();
    SongFragment* line = fSlot->parent;
    if (next == nullptr || line == nullptr) return;
    SetSlotLength(fSlot, fSlot->length + next->length);
    // The box lets go of its slot before the slot leaves the line, so a redraw cannot reach it
    // through the box.
    bar->DropBoxOf(next);
    TList<SongFragment*> taken;
    next->DetachInto(taken);
    // Views may still point at the slot until the owner rebuilds them.
    for (SongFragment* slot : taken)
        line->RetireNode(slot);
    if (fWindow != nullptr) UICursor::SetTo(CURSOR_ARROW, fWindow);
    if (bar->handlers.chordsRearranged) bar->handlers.chordsRearranged();
}

void UIChordsBarBox::JoinWithPrevious()
{
    UIChordsBar* bar = Bar();
    if (bar == nullptr || fSlot == nullptr || IsFirst()) return;
    const auto& boxes = bar->Boxes();
    const auto at = std::find(boxes.begin(), boxes.end(), this);
    if (at == boxes.end() || at == boxes.begin()) return;
    SongFragment* previous = (*(at - 1))->Slot();
    SongFragment* line = fSlot->parent;
    // DropBoxOf makes this very box forget its slot, so the pointer is kept here for the detaching
    // below.
    SongFragment* slot = fSlot;
    if (previous == nullptr || line == nullptr) return;
    SetSlotLength(previous, previous->length + slot->length);
    bar->DropBoxOf(slot); // this box: it no longer stands for a slot
    TList<SongFragment*> taken;
    slot->DetachInto(taken);
    for (SongFragment* each : taken)
        line->RetireNode(each);
    if (bar->handlers.chordsRearranged) bar->handlers.chordsRearranged();
}

void UIChordsBarBox::SplitAt(int32_t tick)
{
    UIChordsBar* bar = Bar();
    if (bar == nullptr || fSlot == nullptr) return;
    const int32_t start = fSlot->start;
    const int32_t end = start + fSlot->length;
    // A tick snapped onto either end would leave an empty part, so it counts as a join with the
    // neighbour on that side. A slot from 1024 to 1536 split at 1536 joins with the next one, or
    // does nothing if it is the last.
    if (tick >= end)
    {
        if (!IsLast()) JoinWithNext();
        return;
    }
    if (tick <= start)
    {
        if (!IsFirst()) JoinWithPrevious();
        return;
    }
    SongFragment* line = fSlot->parent;
    if (line == nullptr) return;
    const int32_t oldLength = fSlot->length;
    auto* rest = new SongFragment(*fSlot);
    rest->selected = fSlot->selected;
    rest->start = tick;
    // A slot of 512 starting at 1024 and split at 1152 keeps 128, and the new one gets 384.
    rest->length = oldLength - (tick - start);
    rest->chord.length = rest->length;
    {
        Song* song = fSlot->song;
        PAutoLock lock(song != nullptr ? &song->trackLock : nullptr);
        // Shortening and inserting happen under one lock, so other holders of trackLock never find
        // a gap between the two parts.
        fSlot->length = tick - start;
        fSlot->chord.length = fSlot->length;
        line->InsertChildAfter(rest, fSlot);
    }
    // Called once the lock is released. The new slot has no box until Regenerate runs.
    if (bar->handlers.chordsRearranged) bar->handlers.chordsRearranged();
}

void UIChordsBarBox::ChordEdited(const BasicChord& chord)
{
    if (fSlot == nullptr) return;
    fSlot->chord.Assign(chord, true);
    // Hands the stored chord back to the controller, so that it shows what the slot now holds.
    fController->SetChord(&fSlot->chord, false);
    if (handlers.chordChanged) handlers.chordChanged(fSlot);
}

void UIChordsBarBox::ChordClicked(int modifiers)
{
    if (fSlot == nullptr) return;
    SongFragment* slot = fSlot;
    Song* song = slot->song;
    SongFragment* root = song != nullptr ? song->GetRootFragment() : nullptr;
    // Without a song root, the topmost ancestor serves, so that selection also works in a detached
    // tree.
    if (root == nullptr)
        for (root = slot; root->parent != nullptr; root = root->parent)
        {
        }
    const bool shift = (modifiers & key_modifier::kShift) != 0;
    const bool control = (modifiers & key_modifier::kControl) != 0;
    // Control alone toggles this slot and Shift alone extends the selection to it. Neither or both
    // select it by itself.
    if (control && !shift)
        slot->selected = !slot->selected;
    else if (shift && !control)
    {
        SongFragment::List slots;
        root->CollectByLevel(slots, 3, 3);
        SongFragment* nearest = nullptr;
        int64_t best = kFarApart;
        for (SongFragment* each : slots)
        {
            if (!each->selected) continue;
            int64_t distance = 0;
            // The distance is the gap between the facing ends, not between the starts. For a
            // clicked slot from 1024 to 1280, a selected one from 0 to 512 is 512 away and one
            // starting at 2048 is 768 away, so the first is nearest.
            if (each->start != slot->start)
                distance = each->start < slot->start
                               ? static_cast<int64_t>(slot->start) - (each->start + each->length)
                               : static_cast<int64_t>(each->start) - (slot->start + slot->length);
            // Overlapping slots would give a negative gap and count as touching. On a tie the
            // earlier slot in the list wins.
            distance = std::max<int64_t>(distance, 0);
            if (distance < best)
            {
                best = distance;
                nearest = each;
            }
        }
        // With nothing selected nearby, a Shift-click leaves the selection as it was.
        if (nearest != nullptr)
        {
            const int from = slots.IndexOf(nearest), to = slots.IndexOf(slot);
            // The range includes both ends and works whichever side the nearest slot lies on.
            for (int i = std::min(from, to); i <= std::max(from, to); ++i)
                slots.ItemAt(i)->selected = true;
        }
    }
    else
    {
        root->ClearSelection();
        slot->selected = true;
    }
    if (Context* context = GetContext())
        context->Broadcast("FragmentSelectionChanged", nullptr, slot, 0, nullptr, true);
    if (fWindow != nullptr) fWindow->RedrawAll();
    if (handlers.chordClicked) handlers.chordClicked(slot);
}

// ---- the bar

UIChordsBar::UIChordsBar(SongFragment* line, float factor, int32_t snap)
    : UIElement(PRect(0, 0, 10, 10), "chordsbar",
                UI_SHOW_HELP_TEXT | UI_WILL_DRAW | UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN, 1, 64000, 1, 64000, 0,
                0.5f),
      grid(snap), heightFactor(factor), fLine(line)
{
    SetGroupKind(HORIZONTAL);
    fHeight = ChordFontRowHeight(factor);
    SetSizeLimits(1, 64000, fHeight, fHeight, 0, 0.5f);
    Regenerate();
}

UIChordsBar::~UIChordsBar()
{
    // A callback that fires after this finds a null bar and stops. Taking the lock waits for one
    // already running.
    if (fAltTimer != nullptr)
    {
        std::lock_guard lock(fAltTimer->lock);
        fAltTimer->bar = nullptr;
    }
}

void UIChordsBar::Regenerate()
{
    // Cleared first, as it may point at one of the boxes about to be removed.
    playingBox = nullptr;
    RemoveAllChildren(false, true);
    fBoxes.clear();
    if (fLine == nullptr) return;
    for (int i = 0; i < fLine->CountChildren(); ++i)
    {
        SongFragment* slot = fLine->ChildAt(i);
        // The index decides the box's shade and which borders its grips move, so it must match the
        // box's position in fBoxes.
        auto* box = new UIChordsBarBox(slot, i, 0, heightFactor);
        // Each box's handlers call the bar's, whatever the owner installs later.
        box->handlers.chordChanged = [this](SongFragment* s)
        {
            if (handlers.chordChanged) handlers.chordChanged(s);
        };
        box->handlers.chordRightClicked = [this](SongFragment* s, UIChordsBarBox* b)
        {
            if (handlers.chordRightClicked) handlers.chordRightClicked(s, b);
        };
        box->handlers.chordDoubleClicked = [this](SongFragment* s, UIChordsBarBox* b)
        {
            if (handlers.chordDoubleClicked) handlers.chordDoubleClicked(s, b);
        };
        box->handlers.boxHovered = [this](UIChordsBarBox* b)
        {
            if (handlers.boxHovered) handlers.boxHovered(b);
        };
        box->handlers.playPart = [this](SongFragment* s, bool toEnd)
        {
            if (handlers.playPart) handlers.playPart(s, toEnd);
        };
        box->handlers.chordClicked = [this](SongFragment* s)
        {
            if (handlers.chordClicked) handlers.chordClicked(s);
        };
        AddChild(box);
        fBoxes.push_back(box);
    }
}

// The box leaves fBoxes but remains a child. JoinWithPrevious calls this from the box being
// dropped, so deleting it here would destroy an object whose method is still running.
void UIChordsBar::DropBoxOf(SongFragment* slot)
{
    for (auto at = fBoxes.begin(); at != fBoxes.end(); ++at)
        if ((*at)->Slot() == slot)
        {
            UIChordsBarBox* box = *at;
            box->Forget();
            box->SetHovered(false);
            if (playingBox == box) playingBox = nullptr;
            fBoxes.erase(at);
            return;
        }
}

void UIChordsBar::LayOutBoxes()
{
    if (fLine == nullptr) return;
    const float left = fFrame.left;
    const bool preview = lineEndPreview > 0;
    const float lineEnd = left + lineEndPreview;
    float last = left;
    for (UIChordsBarBox* box : fBoxes)
    {
        SongFragment* slot = box->Slot();
        // Widened to 64 bits so that extreme starts in a damaged song cannot overflow the
        // subtraction.
        const int64_t offset = static_cast<int64_t>(slot->start) - fLine->start;
        float x0 = left + static_cast<float>(TicksToPixels(offset, zoom));
        // Both edges are computed from tick offsets instead of adding up widths, so rounding does
        // not accumulate. At zoom 40, two slots of 100 ticks end at 16 and 31, where added widths
        // would give 32.
        float x1 = left + static_cast<float>(TicksToPixels(offset + slot->length, zoom));
        if (preview)
        {
            x0 = std::min(x0, lineEnd);
            // During a line resize the last box stretches or shrinks to the previewed end. Boxes
            // that cross it are cut there, and those wholly beyond it get no width.
            if (box == fBoxes.back() || x1 > lineEnd) x1 = lineEnd;
        }
        box->SetFrame(PRect(x0, fFrame.top, x1, fFrame.top + fHeight));
        box->LayoutChildren(x1 - x0, fHeight);
        last = x1;
    }
    // Dropped boxes take no room.
    for (int i = 0; i < CountChildren(); ++i)
        if (auto* box = dynamic_cast<UIChordsBarBox*>(ChildAt(i)); box != nullptr && box->Slot() == nullptr)
            box->SetFrame(PRect(fFrame.left, fFrame.top, fFrame.left, fFrame.top));
    fFrame.right = last;
    // The parent is only ever widened here, never narrowed.
    if (fParent != nullptr && last > fParent->GetFrame().right)
    {
        PRect parent = fParent->GetFrame();
        parent.right = last;
        fParent->SetFrame(parent);
    }
}

void UIChordsBar::CalculateGroupLimits()
{
    float width = 0;
    for (UIChordsBarBox* box : fBoxes)
    {
        box->CalculateGroupLimits();
        width += box->PreferredWidth();
    }
    SetPreferredSize(width, fHeight);
    SetLimits(width, width, fHeight, fHeight);
}

bool UIChordsBar::LayoutChildren(float, float)
{
    LayOutBoxes();
    return false;
}

void UIChordsBar::Draw(PDrawSurface*)
{
    // Laying out again at each draw picks up slot changes made since the last layout.
    LayOutBoxes();
}

void UIChordsBar::AttachedToWindow()
{
    UIElement::AttachedToWindow();
    PTimer* timers = fWindow != nullptr ? fWindow->GetTimers() : nullptr;
    if (timers == nullptr) return;
    fAltTimer = std::make_shared<alt_timer_state>();
    fAltTimer->bar = this;
    // The callback owns a share of the state, not of the bar, so the lock and the pointer stay
    // valid even if the bar goes first.
    std::shared_ptr<alt_timer_state> state = fAltTimer;
    fAltTimerSerial = timers
                          ->AddTimer(
                              [state](int32_t)
                              {
                                  std::lock_guard lock(state->lock);
                                  if (state->bar == nullptr) return false;
                                  // Alt is polled because pressing a key does not move the mouse,
                                  // and the cursor depends on it.
                                  state->bar->AltTimerStep((GetModifiers() & key_modifier::kAlt) != 0);
                                  return true;
                              },
                              kAltTimerId, 128000, 128000, 0)
                          .serial;
}

void UIChordsBar::DetachedFromWindow()
{
    // The timer is removed before the pointer is cleared, so no new round is scheduled for a bar
    // that is leaving its window.
    if (fWindow != nullptr && fAltTimerSerial != 0)
        if (PTimer* timers = fWindow->GetTimers()) timers->RemoveTimer(PTimerHandle{fAltTimerSerial});
    fAltTimerSerial = 0;
    if (fAltTimer != nullptr)
    {
        // A callback that is running finishes before the bar forgets the timer.
        std::lock_guard lock(fAltTimer->lock);
        fAltTimer->bar = nullptr;
    }
    fAltTimer.reset();
    UIElement::DetachedFromWindow();
}

bool UIChordsBar::AltTimerStep(bool altHeld)
{
    // Exchange stores the new state and yields the old one in a single step, so each press or
    // release is acted on once.
    const bool was = fAltHeld.exchange(altHeld);
    UIElementWindow* window = fWindow;
    if (window == nullptr || was == altHeld) return false;
    if (was && !altHeld)
    {
        UICursor::SetTo(CURSOR_ARROW, window);
        return true;
    }
    PPoint where;
    if (!window->GetMouse(&where, nullptr)) return true;
    // The repeated mouse move lets the element under the pointer choose its cursor for Alt without
    // a real movement. It is handed to the UI thread and captures only the window and the point,
    // so it does not depend on the bar still existing.
    if (auto* base = dynamic_cast<UIWindowBase*>(window))
        base->RunOnUIThread(
            [base, where] {
                base->DispatchMouseMoved(static_cast<int32_t>(where.x), static_cast<int32_t>(where.y + 1),
                                         nullptr);
            });
    return true;
}
