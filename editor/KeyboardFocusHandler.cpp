#include "editor/KeyboardFocusHandler.h"

#include "framework/FourCC.h"

#include <algorithm>
#include <array>

namespace
{

constexpr int32_t kBackspace = 8;
constexpr int32_t kDelete = 127;
constexpr int32_t kModifierMask = 0xF;

// The fill-track actions: their key works with whatever modifiers are held.
constexpr std::array<uint32_t, 12> kFillActions = {
    FourCC("FlSe"), FourCC("FlGe"), FourCC("FlMe"), FourCC("FlBa"), FourCC("FlFi"), FourCC("FlSt"),
    FourCC("FlAr"), FourCC("FlMo"), FourCC("FlOs"), FourCC("FlPe"), FourCC("FlPi"), FourCC("FlSP")};
// The mute and solo actions answer their key with Shift added too: Shift clears every mute and solo.
constexpr std::array<uint32_t, 2> kShiftVariantActions = {FourCC("Mute"), FourCC("Solo")};
// The tab switches run as global shortcuts even where the focused group takes none.
constexpr std::array<uint32_t, 5> kTabActions = {FourCC("tabC"), FourCC("tabP"), FourCC("tabM"),
                                                 FourCC("tabR"), FourCC("tabI")};

template <size_t N> bool IsOneOf(const std::array<uint32_t, N>& codes, uint32_t code)
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// How a shortcut matched: not at all, by its own key, or as Backspace for Delete (or the reverse).
enum class key_match
{
    kNone,
    kPlain,
    kBackspaceDelete
};

} // namespace

KeyboardFocusHandler::KeyboardFocusHandler(ActionCallback callback) : fCallback(std::move(callback)) {}

void KeyboardFocusHandler::AddFocusArea(uint32_t code, const char* name, bool global)
{
    fAreas.push_back({code, PString(name), global});
    if (fCurrent < 0)
    {
        fCurrent = 0;
        fFocusID = code;
    }
}

const KeyboardFocusHandler::focus_area* KeyboardFocusHandler::AreaAt(int32_t index) const
{
    if (index < 0 || index >= CountAreas()) return nullptr;
    return &fAreas[static_cast<size_t>(index)];
}

void KeyboardFocusHandler::AddShortcut(uint32_t focusID, uint32_t actionID, bool global, const char* name,
                                       int32_t key, int32_t modifiers)
{
    action_info action{focusID, actionID, global, {}, key, modifiers, 0};
    // Copied: a bare C text would only be borrowed, and panels register names they build.
    action.name.SetTo(name);
    // A panel that registers its actions after the settings were read still gets the user's keys.
    for (const action_info& record : fStoredRecords)
        if (record.focusID == focusID && record.actionID == actionID)
        {
            ApplyRecord(record, action);
            break;
        }
    fShortcuts.push_back(std::move(action));
}

const KeyboardFocusHandler::action_info* KeyboardFocusHandler::ShortcutAt(int32_t index) const
{
    if (index < 0 || index >= CountShortcuts()) return nullptr;
    return &fShortcuts[static_cast<size_t>(index)];
}

KeyboardFocusHandler::action_info* KeyboardFocusHandler::ShortcutAt(int32_t index)
{
    if (index < 0 || index >= CountShortcuts()) return nullptr;
    return &fShortcuts[static_cast<size_t>(index)];
}

KeyboardFocusHandler::action_info* KeyboardFocusHandler::FindShortcut(uint32_t focusID, uint32_t actionID)
{
    for (action_info& action : fShortcuts)
        if (action.focusID == focusID && action.actionID == actionID) return &action;
    return nullptr;
}

PString KeyboardFocusHandler::AreaName(uint32_t code) const
{
    for (const focus_area& area : fAreas)
        if (area.code == code) return area.name;
    return PString("Global");
}

void KeyboardFocusHandler::SetFocusArea(uint32_t code, int32_t value)
{
    if (fAreas.empty()) return;
    if (value != 1)
    {
        for (int32_t i = 0; i < CountAreas(); ++i)
        {
            if (fAreas[static_cast<size_t>(i)].code != code) continue;
            fCurrent = i;
            fFocusID = code;
            return;
        }
        return;
    }
    SetFocus(1);
}

bool KeyboardFocusHandler::SetFocus(uint32_t id)
{
    if (id == fFocusID) return false;
    if (id == 1)
    {
        if (fAreas.empty()) return false;
        int32_t next = (fCurrent + 1) % CountAreas();
        // The phrase editor's area is local to its page: stepping through the areas does not land on it.
        if (fAreas[static_cast<size_t>(next)].code == FourCC("edit")) next = 0;
        fCurrent = next;
        fFocusID = fAreas[static_cast<size_t>(next)].code;
        return true;
    }
    fFocusID = id;
    fCurrent = 0;
    for (int32_t i = 0; i < CountAreas(); ++i)
        if (fAreas[static_cast<size_t>(i)].code == id) fCurrent = i;
    return true;
}

void KeyboardFocusHandler::SelectArea(uint32_t code)
{
    if (code == CurrentArea()) return;
    fSelectedEntry = 0;
    SetFocusArea(code, 0);
}

// The three passes of a dispatch. matches(action) tells how an action matches; groupRule: a plain match of
// another group's global shortcut runs only where the focused group allows global shortcuts, or for a tab
// switch. True when the action that ran reported it handled the input.
template <typename Matches> bool KeyboardFocusHandler::RunPasses(Matches matches, bool groupRule)
{
    const uint32_t focus = fEnabled ? fFocusID : 0;
    const auto run = [this](const action_info& action)
    { return fCallback && fCallback(action.focusID, action.actionID, action.global); };
    for (const bool global : {false, true})
    {
        for (const action_info& action : fShortcuts)
        {
            if (action.focusID != focus || action.global != global || matches(action) == key_match::kNone)
                continue;
            if (run(action)) return true;
            break;
        }
    }
    for (const action_info& action : fShortcuts)
    {
        if (!action.global) continue;
        const key_match how = matches(action);
        if (how == key_match::kNone) continue;
        if (groupRule && how == key_match::kPlain)
        {
            const focus_area* area = AreaAt(fCurrent);
            const bool allowed = area != nullptr && area->global;
            if (!allowed && !IsOneOf(kTabActions, action.actionID)) return false;
        }
        return run(action);
    }
    return false;
}

bool KeyboardFocusHandler::HandleKey(int32_t key, int32_t modifiers)
{
    const int32_t held = modifiers & kModifierMask;
    const auto matches = [key, held](const action_info& action)
    {
        // An action without a key (listed so that the user can give it one) answers no key.
        if (action.key == 0) return key_match::kNone;
        if (action.key == key && (IsOneOf(kFillActions, action.actionID) || action.modifiers == held))
            return key_match::kPlain;
        const bool swapped =
            (action.key == kBackspace && key == kDelete) || (action.key == kDelete && key == kBackspace);
        if (swapped && action.modifiers == held) return key_match::kBackspaceDelete;
        return key_match::kNone;
    };
    if (RunPasses(matches, true)) return true;
    // Only when the key with Shift is no shortcut of its own: a mute or solo key with Shift added.
    constexpr int32_t kShiftBit = 0x1;
    if ((held & kShiftBit) == 0) return false;
    const auto shifted = [key, held](const action_info& action)
    {
        const bool variant = action.key == key && (action.modifiers & kShiftBit) == 0 &&
                             held == (action.modifiers | kShiftBit) &&
                             IsOneOf(kShiftVariantActions, action.actionID);
        return variant ? key_match::kPlain : key_match::kNone;
    };
    return RunPasses(shifted, true);
}

bool KeyboardFocusHandler::HandleMIDINote(uint32_t message)
{
    if ((message & 0xF0) != 0x90) return false;
    const auto note = static_cast<int32_t>(message & 0xFFFF);
    const auto matches = [note](const action_info& action)
    { return action.midiNote != 0 && action.midiNote == note ? key_match::kPlain : key_match::kNone; };
    return RunPasses(matches, false);
}

namespace
{

template <typename Same>
PString ConflictText(const std::vector<KeyboardFocusHandler::action_info>& shortcuts, uint32_t focusID,
                     Same same, const KeyboardFocusHandler& handler)
{
    for (const KeyboardFocusHandler::action_info& action : shortcuts)
        if (action.focusID == focusID && !action.global && same(action))
            return PString("Shortcut already exists in same focus group!");
    for (const KeyboardFocusHandler::action_info& action : shortcuts)
        if (action.focusID == focusID && action.global && same(action))
            return PString("Global shortcut already exists in same focus group!");
    for (const KeyboardFocusHandler::action_info& action : shortcuts)
    {
        if (!action.global || !same(action)) continue;
        const PString group = handler.AreaName(action.focusID);
        // Not a PString over a stack buffer: that would borrow the buffer past the return.
        return PString::Format("Shortcut already exists globally in '%s'!", group.String());
    }
    return PString();
}

} // namespace

PString KeyboardFocusHandler::CheckKeyConflict(uint32_t focusID, int32_t key, int32_t modifiers) const
{
    if (key == 0 && modifiers == 0) return PString();
    return ConflictText(
        fShortcuts, focusID,
        [key, modifiers](const action_info& action)
        { return action.key == key && action.modifiers == modifiers; },
        *this);
}

PString KeyboardFocusHandler::CheckMIDIConflict(uint32_t focusID, int32_t midiNote) const
{
    if (midiNote == 0) return PString();
    return ConflictText(
        fShortcuts, focusID, [midiNote](const action_info& action) { return action.midiNote == midiNote; },
        *this);
}

bool KeyboardFocusHandler::SetEnabled(bool enabled)
{
    if (fEnabled == enabled) return false;
    fEnabled = enabled;
    return true;
}
