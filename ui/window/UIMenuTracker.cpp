/*
 * Runs a pop-up menu as a stack of windows, fLevels, with the root menu first and the deepest open
 * sub-menu last. Track opens the root, takes the pointer grab if it can and runs a nested loop,
 * whose filter turns events into highlights, scrolling, opened or closed levels and finally a
 * choice. The loop ends once fDone is set or the owner window is gone, and fChosen stays 0 unless
 * an entry was picked. At its turns the loop also compares the open menus with their current
 * entries and rebuilds the stack when they differ. Pointer input is matched against the levels in
 * screen coordinates, while keys act on the deepest level.
 */
#include "ui/window/UIMenuTracker.h"

#include "framework/PDrawSurface.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"

#include <algorithm>
#include <cmath>

namespace
{
// A chain of sub-menus deeper than this is taken for a loop someone built by hand.
constexpr size_t kMaxOpenLevels = 16;
constexpr float kWheelStep = 60;
} // namespace

UIMenuTracker::UIMenuTracker(Platform* platform, kit_window owner) : fPlatform(platform), fOwner(owner) {}

UIMenuTracker::~UIMenuTracker()
{
    // Every way out of the tracking passes here: a choice, a dismissal, the owner going, the loop quitting.
    if (fGrab != 0) fPlatform->ReleasePointer(fGrab);
    // The grab is released before this because, without an owner, it was taken on the root menu's
    // own window, which is destroyed here.
    CloseLevelsAbove(0);
}

int32_t UIMenuTracker::Track(Platform* platform, kit_window owner, kit_menu menu, PPoint screenPoint)
{
    if (platform == nullptr || !platform->IsMainThread() || kit_menus::Count(menu) <= 0) return 0;
    UIMenuTracker tracker(platform, owner);
    if (!tracker.OpenLevel(menu, screenPoint, PRect(), -1)) return 0;
    // With the pointer grabbed a press on another program's window reaches the menu, which closes. A desktop
    // that refuses the grab (another program holds one for a moment) is asked again at every turn of the loop
    // until it gives it; meanwhile the menu closes by a press on one of ours or a key.
    const kit_window grabbed = owner != 0 ? owner : tracker.fLevels.front().window;
    if (platform->GrabPointer(grabbed)) tracker.fGrab = grabbed;
    platform->RunNestedLoop([&tracker](const kit_event& event) { return tracker.Filter(event); },
                            [&tracker, platform, owner, grabbed]
                            {
                                // The owner is tested before anything else, since the grab further
                                // down may be asked for on that very window.
                                if (tracker.fDone || (owner != 0 && !platform->HasWindow(owner))) return true;
                                tracker.FollowChanges();
                                // FollowChanges dismisses when the menu cannot be shown again;
                                // without this second test a grab would be taken for a menu that
                                // is gone.
                                if (tracker.fDone) return true;
                                if (tracker.fGrab == 0 && platform->GrabPointer(grabbed))
                                    tracker.fGrab = grabbed;
                                return false;
                            });
    return tracker.fDone ? tracker.fChosen : 0;
}

// Adds one level on top of the stack. Everything that can fail comes before the push, so a false
// return leaves fLevels as it was and no window behind.
bool UIMenuTracker::OpenLevel(kit_menu menu, PPoint screenPoint, PRect besideRow, int32_t openedFrom)
{
    if (fLevels.size() >= kMaxOpenLevels) return false;
    open_menu level;
    level.menu = menu;
    level.entries = kit_menus::Entries(menu);
    if (level.entries.empty()) return false;
    level.layout = UIMenuLayout::Measure(level.entries);
    level.openedFrom = openedFrom;
    const PPoint screen = fPlatform->MaximumWindowSize();
    const float width = level.layout.width;
    // A menu taller than the screen gets a window of screen height and is scrolled inside it; the
    // floor of 1 keeps the height positive if the screen size comes back as 0.
    level.windowHeight = std::min(level.layout.height, std::max(screen.y, 1.0f));
    float x = std::floor(screenPoint.x);
    float y = std::floor(screenPoint.y);
    if (besideRow.IsValid())
    {
        // A sub-menu opens beside its row, on the left when there is no room on the right.
        x = besideRow.right;
        y = besideRow.top - UIMenuLayout::kBorder;
        // On a screen 1000 wide, a sub-menu of width 200 beside a row from 700 to 900 would end at
        // 1100, so it opens at 500. If the left has no room either, x stays on the right and the
        // clamp below pulls it back.
        if (x + width > screen.x && besideRow.left - width >= 0) x = besideRow.left - width;
    }
    // The outer max wins when the menu is wider than the screen, so the left edge stays visible at
    // 0. With screen 1000 and width 200, a wish for 950 becomes 800.
    x = std::max(0.0f, std::min(x, screen.x - width));
    y = std::max(0.0f, std::min(y, screen.y - level.windowHeight));
    kit_window_spec spec;
    spec.title.SetTo("menu");
    spec.x = static_cast<int32_t>(x);
    spec.y = static_cast<int32_t>(y);
    spec.width = static_cast<int32_t>(std::ceil(width));
    spec.height = static_cast<int32_t>(std::ceil(level.windowHeight));
    spec.popUp = true;
    level.window = fPlatform->CreateWindow(spec);
    if (level.window == 0) return false;
    // Hit tests and sub-menu positions rely on screenFrame, so the frame the platform reports is
    // preferred to the one requested.
    if (!fPlatform->GetWindowFrame(level.window, &level.screenFrame))
        level.screenFrame = PRect(x, y, x + width, y + level.windowHeight);
    // The local level is moved from here on; only fLevels.back() may be used. The push can also
    // move the other levels, so references to them held by callers are no longer valid.
    fLevels.push_back(std::move(level));
    Paint(fLevels.back());
    fPlatform->ShowWindow(fLevels.back().window, true);
    fPlatform->RaiseWindow(fLevels.back().window);
    return true;
}

namespace
{
bool SameEntries(const std::vector<kit_menu_entry>& a, const std::vector<kit_menu_entry>& b)
{
    // The form of std::equal with both ends also returns false for lists of different length, so
    // an added or removed entry counts as a change.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const kit_menu_entry& x, const kit_menu_entry& y)
                      {
                          return x.separator == y.separator && x.text == y.text && x.state == y.state &&
                                 x.id == y.id && x.subMenu == y.subMenu;
                      });
}
} // namespace

void UIMenuTracker::FollowChanges()
{
    bool changed = false;
    for (const open_menu& level : fLevels)
        changed = changed || !SameEntries(kit_menus::Entries(level.menu), level.entries);
    if (!changed) return;
    // The root's menu and position are copied out before the levels that hold them are destroyed.
    // Highlights and scroll offsets are not carried over to the new level.
    const kit_menu menu = fLevels.front().menu;
    const PPoint at(fLevels.front().screenFrame.left, fLevels.front().screenFrame.top);
    CloseLevelsAbove(0);
    // A menu emptied meanwhile has nothing left to choose.
    if (!OpenLevel(menu, at, PRect(), -1)) Dismiss();
}

void UIMenuTracker::CloseLevelsAbove(size_t keep)
{
    // The deepest window goes first. The argument is the number of levels kept: 0 closes the whole
    // menu, size - 1 just the last sub-menu.
    while (fLevels.size() > keep)
    {
        fPlatform->DestroyWindow(fLevels.back().window);
        fLevels.pop_back();
    }
}

void UIMenuTracker::Paint(open_menu& level)
{
    PDrawSurface* surface = fPlatform->GetWindowSurface(level.window);
    if (surface == nullptr) return;
    // The area is in window coordinates and has the visible height, not the full layout height;
    // Draw gets the scroll offset to pick the part that shows.
    const PRect area(0, 0, level.layout.width, level.windowHeight);
    const PRect savedClip = surface->Clip();
    surface->SetClip(area);
    UIMenuLayout::Draw(surface, level.layout, level.entries, level.highlighted, level.scrollY,
                       level.windowHeight);
    surface->SetClip(savedClip);
    fPlatform->PresentRects(level.window, &area, 1);
}

bool UIMenuTracker::Filter(const kit_event& event)
{
    // Input that arrives in the same batch after the choice is the owner's again.
    if (fDone) return false;
    switch (event.type)
    {
    case KitEventType::MouseDown:
    case KitEventType::MouseUp:
    case KitEventType::MouseMoved:
    case KitEventType::MouseWheel:
        HandlePointer(event);
        return true;
    case KitEventType::KeyDown:
        // A modifier pressed alone is swallowed without acting, like the key releases below, so it
        // does not reach the owner while the menu is open.
        if (!event.modifierKey) HandleKey(event.key);
        return true;
    case KitEventType::KeyUp:
    case KitEventType::TextInput:
    case KitEventType::MouseLeft:
        return true;
    case KitEventType::CloseRequested:
        // The owner is asked to close: the menu goes first, and the request is the owner's to handle.
        Dismiss();
        return false;
    default:
        return false;
    }
}

bool UIMenuTracker::Locate(PPoint screen, size_t* level, int32_t* row)
{
    // Searched from the deepest level down, because a sub-menu pushed back onto the screen can
    // cover the menu that opened it.
    for (size_t i = fLevels.size(); i-- > 0;)
    {
        const open_menu& menu = fLevels[i];
        const PRect& frame = menu.screenFrame;
        if (screen.x < frame.left || screen.x >= frame.right || screen.y < frame.top ||
            screen.y >= frame.bottom)
            continue;
        *level = i;
        *row = UIMenuLayout::RowAt(menu.layout,
                                   PPoint(screen.x - frame.left, screen.y - frame.top + menu.scrollY));
        return true;
    }
    return false;
}

void UIMenuTracker::HandlePointer(const kit_event& event)
{
    PRect origin;
    if (!fPlatform->GetWindowFrame(event.window, &origin)) return;
    // The event's position is relative to the window it was delivered to, which may be the owner
    // or another menu level, so it is made a screen point before the search.
    const PPoint screen(origin.left + event.where.x, origin.top + event.where.y);
    size_t level = 0;
    int32_t row = -1;
    const bool inside = Locate(screen, &level, &row);
    switch (event.type)
    {
    case KitEventType::MouseMoved:
        // A move event without real movement is ignored, so it cannot take the highlight back from
        // a row reached by key.
        if (inside && (screen.x != fLastPointer.x || screen.y != fLastPointer.y))
        {
            // The first position seen only sets the reference: fLastPointer still has its starting
            // value of -1e9, so the tracker is armed from the second distinct position on.
            if (fLastPointer.x > -1e8f) fArmed = true;
            Highlight(level, row, true);
        }
        fLastPointer = screen;
        break;
    case KitEventType::MouseDown:
        if (!inside)
        {
            Dismiss();
            break;
        }
        fArmed = true;
        fLastPointer = screen;
        Highlight(level, row, true);
        break;
    case KitEventType::MouseUp:
        if (inside && fArmed && row >= 0) Choose(level, row);
        break;
    case KitEventType::MouseWheel:
        if (inside)
        {
            open_menu& menu = fLevels[level];
            const float range = std::max(0.0f, menu.layout.height - menu.windowHeight);
            // Clamped to the part that does not fit: with a layout of 900 in a window of 600 the
            // range is 300, so a dy of -1 at offset 270 gives 300 and not 330.
            menu.scrollY = std::clamp(menu.scrollY - event.dy * kWheelStep, 0.0f, range);
            Paint(menu);
        }
        break;
    default:
        break;
    }
}

void UIMenuTracker::Highlight(size_t level, int32_t row, bool openSubMenu)
{
    open_menu& menu = fLevels[level];
    // Leaving a sub-menu's row for another row of the menu below closes the sub-menu.
    if (level + 1 < fLevels.size() && fLevels[level + 1].openedFrom != row) CloseLevelsAbove(level + 1);
    if (level + 1 < fLevels.size() && row < 0) return;
    if (menu.highlighted != row)
    {
        menu.highlighted = row;
        Paint(menu);
    }
    // Opens only from the deepest level. If a deeper one is still there, it belongs to this very
    // row and must not be opened twice.
    if (openSubMenu && row >= 0 && level + 1 == fLevels.size()) OpenSubMenuOf(level, row, false);
}

void UIMenuTracker::OpenSubMenuOf(size_t level, int32_t row, bool highlightFirst)
{
    const open_menu& menu = fLevels[level];
    if (row < 0 || static_cast<size_t>(row) >= menu.entries.size()) return;
    const kit_menu_entry& entry = menu.entries[static_cast<size_t>(row)];
    if (entry.subMenu == 0 || !UIMenuLayout::IsSelectable(entry)) return;
    // The row's frame is turned from layout into screen coordinates and widened to the window's
    // edges, so the sub-menu sits against the menu and not against the row's inset.
    PRect rowFrame = menu.layout.rows[static_cast<size_t>(row)];
    rowFrame.left = menu.screenFrame.left;
    rowFrame.right = menu.screenFrame.right;
    rowFrame.top += menu.screenFrame.top - menu.scrollY;
    rowFrame.bottom += menu.screenFrame.top - menu.scrollY;
    // Opening pushes onto fLevels, so menu and entry may dangle after this call. The highlight
    // below goes to the new level, which is now the last.
    if (!OpenLevel(entry.subMenu, rowFrame.LeftTop(), rowFrame, row)) return;
    if (highlightFirst) MoveHighlight(1);
}

void UIMenuTracker::MoveHighlight(int32_t direction)
{
    open_menu& menu = fLevels.back();
    const auto count = static_cast<int32_t>(menu.entries.size());
    int32_t row = menu.highlighted;
    // At most one full round, so a menu with nothing selectable ends with its highlight unchanged.
    for (int32_t step = 0; step < count; ++step)
    {
        // Without a highlight, down starts at the first entry and up at the last. Otherwise it
        // wraps: with 5 entries, up from 0 gives (0 - 1 + 5) % 5 = 4; adding count keeps the
        // remainder from being negative.
        row = row < 0 ? (direction > 0 ? 0 : count - 1) : (row + direction + count) % count;
        if (UIMenuLayout::IsSelectable(menu.entries[static_cast<size_t>(row)]))
        {
            menu.highlighted = row;
            ScrollIntoView(menu, row);
            Paint(menu);
            return;
        }
    }
}

void UIMenuTracker::ScrollIntoView(open_menu& menu, int32_t row)
{
    const PRect& frame = menu.layout.rows[static_cast<size_t>(row)];
    if (frame.top < menu.scrollY) menu.scrollY = frame.top - UIMenuLayout::kBorder;
    // In a window 300 high at offset 0, a row ending at 320 moves the offset to 20 plus the
    // border.
    if (frame.bottom > menu.scrollY + menu.windowHeight)
        menu.scrollY = frame.bottom + UIMenuLayout::kBorder - menu.windowHeight;
    menu.scrollY = std::max(0.0f, menu.scrollY);
}

void UIMenuTracker::HandleKey(int32_t key)
{
    // There is a last level here: the stack is emptied during the loop only by FollowChanges,
    // which reopens it or sets fDone, and then Filter passes no more keys.
    open_menu& menu = fLevels.back();
    const int32_t row = menu.highlighted;
    const bool hasRow = row >= 0 && static_cast<size_t>(row) < menu.entries.size();
    switch (key)
    {
    case key_code::kUp:
        MoveHighlight(-1);
        break;
    case key_code::kDown:
        MoveHighlight(1);
        break;
    case key_code::kRight:
        if (hasRow) OpenSubMenuOf(fLevels.size() - 1, row, true);
        break;
    case key_code::kLeft:
        if (fLevels.size() > 1) CloseLevelsAbove(fLevels.size() - 1);
        break;
    case key_code::kEscape:
        if (fLevels.size() > 1)
            CloseLevelsAbove(fLevels.size() - 1);
        else
            Dismiss();
        break;
    case key_code::kReturn:
    case key_code::kSpace:
        if (hasRow) Choose(fLevels.size() - 1, row);
        break;
    default:
        break;
    }
}

void UIMenuTracker::Choose(size_t level, int32_t row)
{
    const open_menu& menu = fLevels[level];
    if (row < 0 || static_cast<size_t>(row) >= menu.entries.size()) return;
    const kit_menu_entry& entry = menu.entries[static_cast<size_t>(row)];
    if (!UIMenuLayout::IsSelectable(entry)) return;
    if (entry.subMenu != 0)
    {
        // An entry with a sub-menu is never a choice itself. If a deeper level is open already,
        // the click leaves it as it is.
        if (level + 1 == fLevels.size()) OpenSubMenuOf(level, row, true);
        return;
    }
    fChosen = entry.id;
    fDone = true;
}
