// The song view's mouse-and-key help: a bubble listing the view's gestures above its editing help button.
#include "editor/songview/SongView.h"

#include "framework/PFontManager.h"
#include "framework/PString.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIWindowBase.h"

#include <cmath>

namespace
{
// The gesture colour below is built from this token, so a change here reaches both columns.
constexpr uint32_t kHelpTextToken = 0xFE0000;
// The gestures stand in the help text's colour, a little transparent.
constexpr uint32_t kGestureToken = kHelpTextToken | color_token::kOpacity | 0xC0;
constexpr uint32_t kTitleRightColour = 0xFF101010;

struct help_row
{
    const char* action; // a section title when gesture is null
    const char* gesture;
};

// The order here is the order on screen. A null gesture starts a new section, and the first entry
// has to be such a title for the rows below it to have a heading.
constexpr help_row kHelpRows[] = {
    {"General", nullptr},
    {"Open inspector (for tracks, phrases, etc.)", "Right-click"},
    {"Timeline", nullptr},
    {"Select Range", "Drag horizontally on the 'Bars' ruler"},
    {"Modify Selected Range", "Drag the beginning/inside/end of selection"},
    {"Zoom In/Out", "Ctrl-drag horizontally or Hold+drag"},
    {"Smooth Scroll Left/Right", "Alt-drag horizontally"},
    {"Select a 'line'", "Click on the top 'Structure' area"},
    {"Edit one 'line' only/Return to previous view", "Doubleclick on the top 'Structure' area"},
    {"Phrase Editing Mode", nullptr},
    {"Select phrase", "click inside phrase"},
    {"Toggle phrase selection", "Ctrl+click inside phrase"},
    {"Multiple phrase selection", "Shift+click inside phrase"},
    {"Deselect all phrases/Mute phrase preview", "click on workspace"},
    {"Add phrase from browser", "double-click on workspace"},
    {"Copy phrase", "Ctrl+drag phrase"},
    {"Ghost copy phrase", "Ctrl+Shift+drag phrase"},
    {"Transpose+Move phrase", "drag phrase"},
    {"Drag rhythm without variations", "Alt+drag phrase"},
    {"Drag rhythm with variations", "Alt+Shift+drag phrase"},
    {"Replace rhythm/phrase or apply rhythm/melody", "Drop phrase&rhythm on phrase"},
    {"Note Editing Mode", nullptr},
    {"Select active phrase", "click on a phrase note"},
    {"Add new note", "[select phrase to add to] doubleclick"},
    {"Add 6 chord notes", "[select phrase to add to] Ctrl+Alt+drag"},
    {"Duplicate selected notes", "Ctrl+drag notes"},
    {"[Rhythm] Add/remove event/toggle accent", "Ctrl+click or right click"},
};

// Builds two vertical columns side by side. Nothing ties an action to its gesture except position,
// so each step of the loop must add the same number of children to both columns, and both use the
// same spacing. The table's 27 entries, 4 of them titles, give 30 children per column, because 3
// titles have a spacer before them. The caller receives the finished panel and has to hand it on.
UIElement* BuildKeyboardHelpPanel()
{
    PFontManager* fonts = PFontManager::Get();
    PFont* bold = fonts->GetSystemBoldFont();
    auto* actions = new UIElement(VERTICAL, "help actions", 0, 0);
    auto* gestures = new UIElement(VERTICAL, "help gestures", 0, 0);
    actions->SetSpacing(1);
    gestures->SetSpacing(1);
    bool first = true;
    for (const help_row& row : kHelpRows)
    {
        if (row.gesture == nullptr)
        {
            // A blank row before every section but the first.
            if (!first)
            {
                actions->AddChild(new UIString("", nullptr, kHelpTextToken, false));
                gestures->AddChild(new UIString("", nullptr, kGestureToken, false));
            }
            first = false;
            actions->AddChild(new UIString(row.action, bold, kHelpTextToken, false));
            // Keeps the gesture column in step with the title, and uses the bold font as well so
            // that both cells of the row are built alike.
            gestures->AddChild(new UIString("", bold, kTitleRightColour, false));
            continue;
        }
        actions->AddChild(new UIString(row.action, nullptr, kHelpTextToken, false));
        gestures->AddChild(new UIString(row.gesture, nullptr, kGestureToken, false));
    }
    auto* columns = new UIElement(HORIZONTAL, "help columns", 0, 0);
    columns->SetMargins(20, 10, 20, 10);
    columns->SetSpacing(12);
    columns->AddChild(actions);
    columns->AddChild(gestures);
    auto* panel = new UIElement(VERTICAL, "keyhelp", 0, 0);
    panel->AddChild(columns);
    return panel;
}
} // namespace

void SongView::ToggleKeyboardHelp()
{
    auto* window = dynamic_cast<UIWindowBase*>(Window());
    if (window == nullptr) return;
    // The stored id alone does not prove that the bubble is still up, as the window may have
    // closed it in the meantime. An open layer is closed and the call ends; a stale id falls
    // through, is reset and leads to a new bubble, so one press is enough.
    if (keyboard_help_layer != 0 && window->HasLayer(keyboard_help_layer))
    {
        window->CloseLayer(keyboard_help_layer, true, true);
        keyboard_help_layer = 0;
        return;
    }
    keyboard_help_layer = 0;
    if (help_keys_button == nullptr) return;
    const PRect frame = help_keys_button->GetFrame();
    // The bubble points at the middle of the button's top edge, rounded to a whole position: left
    // 100 and right 125 give 112.5, which becomes 113.
    const PPoint anchor(std::round((frame.left + frame.right) / 2), frame.top);
    // The id is kept so that the next call can find this layer and close it.
    keyboard_help_layer = window->OpenBubbleLayer(anchor, 3, PString(), BuildKeyboardHelpPanel(), 0);
}
