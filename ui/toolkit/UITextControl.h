#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"
#include "ui/toolkit/UIElement.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class Context;
class PFormattedText;
class PMessage;
class RecentItemsHandler;

// Bits of a text field's options word. The whole word also goes to the in-place editor, which reads only
// the single-line bit.
namespace text_control_option
{
constexpr int32_t kSingleLine = 0x1;
constexpr int32_t kFramed = 0x40;
constexpr int32_t kLabelAbove = 0x100;
constexpr int32_t kEditAtFirstDraw = 0x400;
constexpr int32_t kReadOnly = 0x800;
} // namespace text_control_option

// The toolkit's single-line text entry: a box showing a value, with an optional caption left of it or above
// it, a faded hint while the value is empty and a drop-down arrow offering recent entries. The box does not
// edit text itself: a press opens the window's in-place editor over it, whose changes and end come back as
// the field's change and commit notifications (handlers when set, else its message posted to the window
// with "enterpressed" and "element").
class UITextControl : public UIElement
{
public:
    static constexpr uint32_t kDefaultFlags = UI_REQUIRES_MOUSE_MOVED_EVENTS | UI_REQUIRES_MOUSE_DOWN_EVENTS |
                                              UI_WILL_DRAW | UI_ADJUST_MINIMUM_WIDTH |
                                              UI_ADJUST_MINIMUM_HEIGHT;

    // A caption extent of -1 reserves the caption's width plus 8. The message (may be null) is copied.
    UITextControl(float width, const char* caption, float captionExtent, int32_t options,
                  const PMessage* message);
    UITextControl(float width, const char* caption, float captionExtent, int32_t options);
    UITextControl(float width, int32_t options);
    ~UITextControl() override;

    // While the window's editor is open, its text (in a buffer shared by every field and overwritten by the
    // next such call); otherwise the value.
    const char* GetText() const;
    // A null text changes nothing but the placeholder (when that is not null). No notification.
    void SetText(const char* text, const char* placeholder = nullptr);
    void SetLabel(const char* caption);
    // Shares the recent list of that name under the parent, made there when none exists yet.
    void SetupRecentItems(const char* name, Context* parent, std::function<void(RecentItemsHandler*)> picked);
    void SetEnterHandler(std::function<void(UITextControl*)> handler) { onEnter = std::move(handler); }
    // Move and resize keep the value box in step with the frame.
    void MoveTo(PPoint where, bool invalidate = true);
    void ResizeTo(float width, float height, bool relayout = true);

    PFormattedText* ValueBlock() const { return valueBlock.get(); }
    // The value as the box draws it: with shortenToRoom, a value wider than the box is a copy with "..." in
    // front of as much of its end as fits (a folder path keeps its last folders in view); else the value.
    PFormattedText* ShownValue();
    PFormattedText* LabelBlock() const { return labelBlock.get(); }
    // Where the drop-down arrow of the recent entries is drawn, over the box's right end: the value's text
    // that reaches under it is hidden. Empty without recent entries.
    PRect RecentItemsArrow() const;

    void Draw(PDrawSurface* renderer) override;
    void MouseDown(PPoint where, int buttons, int clicks, int modifiers) override;
    void MouseMoved(PPoint, UITransitMode, PMessage*) override {}
    // A field leaving its window takes its open edit down with it.
    void DetachedFromWindow() override;
    void CalculateLimits() override;
    // A shortened value shows whole in the help bubble, under the field's own help.
    void UpdateHelpText(PPoint point) override;

    RecentItemsHandler* recentItems = nullptr; // not owned: its parent context owns it
    bool arrowPressed = false;
    std::function<void(RecentItemsHandler*)> onRecentPicked;
    PString placeholder;
    float labelExtent;
    std::unique_ptr<PFormattedText> labelBlock;
    PString idleHint;
    PRect box;
    float textInsetX = 4;
    float textInsetY = 0;
    std::unique_ptr<PFormattedText> valueBlock;
    float labelHeight = 0;
    bool closing = false;
    bool doneHandled = false;
    // Whether the edit that ended last was accepted (Enter) or cancelled (Escape); the enter handler reads
    // it.
    bool lastEditAccepted = false;
    std::unique_ptr<PMessage> message;
    int32_t options;
    float width;
    float height = 0;
    float lineHeight = 0;
    int32_t labelAbove;
    std::function<void(UITextControl*)> onEnter;
    std::function<void(UITextControl*)> onTab;
    std::function<void(UITextControl*)> onChange;
    // A value wider than the box ends up shortened in front rather than running past the box; the editor
    // still opens on the whole value.
    bool shortenToRoom = false;

private:
    void Init(const char* caption, const PMessage* message);
    void ComputeBox();
    bool HasCaption() const;
    void TakeValue(const char* text);
    void Done(const PString& text, bool accepted, uint32_t edit);
    void Changed(char key);
    void Report(bool enterPressed);
    void DropOwnEdit();

    // Whether an edit this field opened waits for its done function.
    std::atomic<bool> fEditOpen{false};
    std::atomic<uint32_t> fEditCount{0};
    UIElementWindow* fEditWindow = nullptr;
    std::unique_ptr<PFormattedText> fShortValue;
    PString fShortSource;
    int32_t fShortRoom = -1;
    // The help the owner gave, and what the bubble was last given from it.
    PString fOwnHelp;
    PString fGivenHelp;
};
