#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class PhraseEditorElement2;
class UITimeline;

// The element pages put around a piano roll to give it a ruler: it owns the ruler and keeps it in a band
// above the editor, scrolls the editor horizontally by its data position, sizes the editor to the phrase's
// full width (or, in fit mode, scales the phrase to the view's width) and routes the ruler band's mouse to
// the ruler. The ruler is not a child: the view places and draws it.
class UITimelineView : public UIElement
{
public:
    // View flags.
    static constexpr int32_t kFitMode = 0x1;
    static constexpr int32_t kSelectedRange = 0x2;
    // An editor with this editing flag brings its own header column below the ruler.
    static constexpr uint64_t kOwnHeaderColumn = uint64_t(1) << 32;

    UITimelineView(int32_t flags, int32_t position);
    ~UITimelineView() override;

    void Draw(PDrawSurface* surface) override;
    void MouseDown(PPoint point, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint point, UITransitMode transit, PMessage* dragged) override;
    void MouseWheel(PPoint point, float delta, int modifiers) override;
    bool LayoutChildren(float width, float height) override;

    // The width of the editor's left column (keyboard or headers) below the ruler.
    void SetLeftMargin(float width);
    float GetLeftMarginWidth() const;
    // Attaches the editor (the caller adds it as the view's last child).
    void SetPhraseEditor(PhraseEditorElement2* phraseEditor);
    // startTime in µs since 1601-01-01; a negative one means now.
    // Scrolls and sizes the editor (in fit mode scales it) as every paint does first; rows laid out over
    // the editor's ticks before a paint call it.
    void PlaceEditor();
    void SetTracking(bool on, int32_t startPosition, int64_t startTime);
    void SetPositionProvider(std::function<int32_t()> provider);
    int32_t GetPosition() const;
    bool IsInRulerBand(PPoint point) const;

    std::unique_ptr<UITimeline> ruler;
    PhraseEditorElement2* editor = nullptr; // a child of the view
    UIElement* topElement = nullptr;        // a child of the view
    int32_t trackingStartPosition = 0;
    int64_t trackingStartTime = 0;
    float marginWidth = 32;
    int32_t viewFlags = 0;
    // Set, the next layout that gives the ruler room fits the editor's whole range into the view and clears
    // it: a page fits its phrase when it is first shown, or shown again after a new phrase came in.
    bool zoomOutPending = false;
    // Fits the whole range now when the view is shown and has room, else at its next such layout.
    void ZoomOutWhenShown();
    // Set, a roll that shows its whole range fits it again when the view gets another width; one the user
    // zoomed or scrolled keeps its zoom.
    bool refitsOnResize = false;

private:
    PRect RulerFrame() const;
    // The scroll x that moves the editor: the view's own data position or its parent's.
    float ScrollX() const;
};
