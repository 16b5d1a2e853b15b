#pragma once

#include "theory/BasicChord.h"
#include "ui/toolkit/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class SongFragment;
class UIButton;
class UIChordController2;
class UIChordsBarBox;

// What the owner of a chords bar hears. The bar changes chord lengths, the slot list and the selection
// itself; re-rendering, undo steps, menus, previews and playback are the owner's. Each gesture calls one
// handler once.
struct chords_bar_handlers
{
    std::function<void(SongFragment* slot)> chordChanged;
    // Chord lengths were dragged, or a chord was split or joined.
    std::function<void()> chordsRearranged;
    // The end of the line was dragged; the change in ticks (0 when the mouse did not move).
    std::function<void(SongFragment* line, int32_t change)> lineResized;
    std::function<void(SongFragment* slot, UIChordsBarBox* box)> chordRightClicked;
    std::function<void(SongFragment* slot, UIChordsBarBox* box)> chordDoubleClicked;
    std::function<void(UIChordsBarBox* box)> boxHovered;
    // fromHereToEnd: Ctrl was held.
    std::function<void(SongFragment* slot, bool fromHereToEnd)> playPart;
    // After the selection was updated by a click.
    std::function<void(SongFragment* slot)> chordClicked;
};

// One chord slot of a chords bar: as wide as its chord lasts at the bar's zoom, with 8 pixels of grip at
// each side and the chord in the middle.
class UIChordsBarBox : public UIElement
{
public:
    static constexpr float kGrip = 8;

    // The third argument is accepted for the callers' sake.
    UIChordsBarBox(SongFragment* slot, int32_t index, int32_t unused, float heightFactor);
    ~UIChordsBarBox() override;

    SongFragment* Slot() const { return fSlot; }
    int32_t Index() const { return fIndex; }
    UIChordController2* Controller() const { return fController; }
    UIButton* PlayButton() const { return fPlayButton; }
    bool IsPlaying() const { return fPlaying; }
    bool IsHovered() const { return fHovered; }
    // The song view marks the box under the play position.
    void SetPlaying(bool playing);
    // Leaves the hovered state (the play button hides).
    void SetHovered(bool hovered);

    // What the controller reports: an edited chord (its voicing pattern stays the slot's), and a click
    // outside its labels with its modifier mask (Shift 0x1, Ctrl 0x2).
    void ChordEdited(const BasicChord& chord);
    void ChordClicked(int modifiers);
    // A press on the play button while it shows: the part plays (Ctrl: to the end). False elsewhere.
    bool PressPlayButton(PPoint point, int modifiers);

    // The gestures, as the presses start them.
    void ResizeLine(PPoint point);
    void ResizeHorizontally(int32_t index);
    void JoinWithNext();
    void JoinWithPrevious();
    void SplitAt(int32_t tick);

    void Draw(PDrawSurface* surface) override;
    void DrawAfterChildren(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode mode, PMessage* message) override;
    void CalculateGroupLimits() override;
    bool LayoutChildren(float width, float height) override;

    chords_bar_handlers handlers;

private:
    friend class UIChordsBar;
    class UIChordsBar* Bar() const;
    bool IsFirst() const;
    bool IsLast() const;
    PRect PlayButtonFrame() const;
    void MakePlayButton();
    void Forget() { fSlot = nullptr; }

    SongFragment* fSlot;
    int32_t fIndex;
    float fHeightFactor;
    UIChordController2* fController = nullptr;
    UIButton* fPlayButton = nullptr;
    bool fPlaying = false;
    bool fHovered = false;
    bool fPlayHovered = false;
};

// The strip of chord boxes the song view shows for one line of the song structure.
class UIChordsBar : public UIElement
{
public:
    // grid: the editor's snap in ticks, read by the owner at construction.
    UIChordsBar(SongFragment* line, float heightFactor, int32_t grid = 256);
    ~UIChordsBar() override;

    // Every box built again from the line's chord slots, the handlers forwarding to the bar's.
    void Regenerate();
    // Places the boxes by their slots at the zoom (see Draw).
    void LayOutBoxes();

    SongFragment* Line() const { return fLine; }
    const std::vector<UIChordsBarBox*>& Boxes() const { return fBoxes; }
    float BarHeight() const { return fHeight; }

    void Draw(PDrawSurface* surface) override;
    void CalculateGroupLimits() override;
    bool LayoutChildren(float width, float height) override;
    void AttachedToWindow() override;
    void DetachedFromWindow() override;

    // One run of the Alt timer with the current Alt state: the arrow comes back when Alt was let go, the
    // box under the mouse is asked for its cursor again when it was pressed. True when something was done.
    bool AltTimerStep(bool altHeld);

    static constexpr int32_t kAltTimerId = 0x416C7457; // 'AltW'

    // Pixels per quarter note (256 ticks).
    float zoom = 0;
    int32_t grid = 256;
    float heightFactor = 1.5f;
    // The width of the line while its end is dragged (0: none).
    float lineEndPreview = 0;
    // Not owned; the song view sets and clears it during playback.
    UIChordsBarBox* playingBox = nullptr;
    chords_bar_handlers handlers;

private:
    friend class UIChordsBarBox;
    // A box whose slot left the line: it draws and takes nothing until the owner rebuilds the bar.
    void DropBoxOf(SongFragment* slot);

    // What the timer thread shares with the bar: cleared, under its lock, when the bar leaves its window.
    struct alt_timer_state
    {
        std::mutex lock;
        UIChordsBar* bar = nullptr;
    };

    SongFragment* fLine;
    float fHeight = 0;
    std::vector<UIChordsBarBox*> fBoxes;
    // Written by the timer thread, read by the boxes on the window's thread.
    std::atomic<bool> fAltHeld{false};
    std::shared_ptr<alt_timer_state> fAltTimer;
    uint64_t fAltTimerSerial = 0;
};
