/*
 * Supplies a handler's starting shortcuts from one constant table of 41 rows, built at compile
 * time. RegisterDefaultShortcuts walks it from top to bottom and passes each row's fields to
 * AddShortcut, so the order of the rows is the order of the calls. The code keeps no state of its
 * own, and changing a default means changing its row.
 */
#include "editor/DefaultKeyboardShortcuts.h"

#include "editor/KeyboardFocusHandler.h"
#include "framework/FourCC.h"
#include "platform/kit/KeyCodes.h"

#include <array>

namespace
{
// Rows fill these members by position. focusID and actionID share a type, as do key and modifiers,
// so swapping either pair here would still compile and quietly mix up the values in every row. The
// array's size counts too: with fewer than 41 rows the rest would be zero-filled, with a null
// description, and still be registered.
struct DefaultShortcut
{
    uint32_t focusID;
    // Case matters: Movl moves the playback position left, MovL moves it by one bar, and MosL and
    // MoSL differ by case alone too. No code occurs twice in the table.
    uint32_t actionID;
    bool global;
    // Points to a string literal, so it stays valid for as long as the program runs.
    const char* description;
    // Letters are upper case. The mode rows add 0 to 6 to kF1, which relies on the function keys
    // having consecutive codes; mod6 sits on kF1 + 4, so the digit in an action code does not give
    // its key.
    int32_t key;
    // Tells apart rows that share a key: 'S' saves with Ctrl, saves as with Ctrl and Shift (2 | 1
    // = 3) and saves incrementally with Ctrl and Alt (2 | 4 = 6).
    int32_t modifiers;
};

constexpr int32_t kCtrl = static_cast<int32_t>(key_modifier::kControl);
constexpr int32_t kShift = static_cast<int32_t>(key_modifier::kShift);
constexpr int32_t kAlt = static_cast<int32_t>(key_modifier::kAlt);

// In the order the shortcut files and tables list them: the timeline's group before the workspace's.
constexpr std::array<DefaultShortcut, 41> kDefaultShortcuts{{
    {FourCC("time"), FourCC("Ins1"), false, "Add 1 beat at playback position", '+', 0},
    {FourCC("time"), FourCC("InsM"), false, "Add 1 bar at playback position", '1', 0},
    {FourCC("time"), FourCC("Del!"), false, "Delete selection", key_code::kDelete, 0},
    {FourCC("time"), FourCC("dese"), false, "Deselect selected range", 0, 0},
    {FourCC("time"), FourCC("Divi"), false, "Split phrases at playback position", 0, 0},
    {FourCC("time"), FourCC("DivR"), false, "Split phrases at selection boundaries", 0, 0},
    {FourCC("time"), FourCC("DivB"), false, "Split phrases at bar boundaries", 0, 0},
    {FourCC("time"), FourCC("DivC"), false, "Split phrases at chord boundaries", 0, 0},
    {FourCC("time"), FourCC("DivL"), false, "Split phrases at line boundaries", 0, 0},
    {FourCC("time"), FourCC("DivP"), false, "Split phrases at part boundaries", 0, 0},
    {FourCC("time"), FourCC("Movl"), false, "Move playback position left", key_code::kLeft, 0},
    {FourCC("time"), FourCC("Movr"), false, "Move playback position right", key_code::kRight, 0},
    {FourCC("time"), FourCC("MovL"), false, "Move playback position left one bar", key_code::kLeft, kShift},
    {FourCC("time"), FourCC("MovR"), false, "Move playback position right one bar", key_code::kRight, kShift},
    {FourCC("time"), FourCC("MosL"), false, "Move selection left", key_code::kLeft, kCtrl},
    {FourCC("time"), FourCC("MosR"), false, "Move selection right", key_code::kRight, kCtrl},
    {FourCC("time"), FourCC("MoSL"), false, "Move end of selection left", key_code::kLeft, kCtrl | kShift},
    {FourCC("time"), FourCC("MoSR"), false, "Move end of selection right", key_code::kRight, kCtrl | kShift},
    {FourCC("time"), FourCC("Xtim"), false, "Cut selection", 'X', kCtrl},
    {FourCC("time"), FourCC("Ctim"), false, "Copy selection", 'C', kCtrl},
    {FourCC("time"), FourCC("Vtim"), false, "Paste", 'V', kCtrl},
    {FourCC("time"), FourCC("Vti2"), false, "Paste (overwrite)", 'V', kCtrl | kShift},
    {FourCC("time"), FourCC("2xti"), false, "Duplicate selection", '*', 0},
    {FourCC("work"), FourCC("HUnd"), true, "Undo", 'Z', kCtrl},
    {FourCC("work"), FourCC("HRed"), true, "Redo", 'Y', kCtrl},
    {FourCC("work"), FourCC("New!"), true, "New composition", 'N', kCtrl},
    {FourCC("work"), FourCC("Open"), true, "Open...", 'O', kCtrl},
    {FourCC("work"), FourCC("Save"), true, "Save", 'S', kCtrl},
    {FourCC("work"), FourCC("SavI"), true, "Save (incremental)", 'S', kCtrl | kAlt},
    {FourCC("work"), FourCC("SavA"), true, "Save as...", 'S', kCtrl | kShift},
    {FourCC("work"), FourCC("MiEx"), true, "Export MIDI file...", 'E', kCtrl},
    // Without a default key: listed so that the user can give the export one.
    {FourCC("work"), FourCC("AuEx"), true, "Export composition as audio file(s) (unmuted tracks)", 0, 0},
    {FourCC("work"), FourCC("PLAY"), true, "Start/stop playback", key_code::kSpace, 0},
    {FourCC("work"), FourCC("STOP"), true, "Stop playback/jump to beginning", key_code::kReturn, 0},
    // The editing modes, in the order of the mode button's menu, which shows their keys.
    {FourCC("work"), FourCC("mod0"), true, "Switch to phrase editing mode", key_code::kF1, 0},
    {FourCC("work"), FourCC("mod6"), true, "Switch to DAW view mode", key_code::kF1 + 4, 0},
    {FourCC("work"), FourCC("mod7"), true, "Switch to LIVE mode", key_code::kF1 + 6, 0},
    {FourCC("work"), FourCC("mod5"), true, "Switch to song view mode", key_code::kF1 + 5, 0},
    {FourCC("work"), FourCC("mod1"), true, "Switch to note editing mode", key_code::kF1 + 1, 0},
    {FourCC("work"), FourCC("mod4"), true, "Switch to idea tool mode (full edition)", key_code::kF1 + 2, 0},
    {FourCC("work"), FourCC("mod3"), true, "Switch to phrase envelope editing mode", key_code::kF1 + 3, 0},
}};
} // namespace

void RegisterDefaultShortcuts(KeyboardFocusHandler& handler)
{
    // Rows with key 0 are passed on like the others.
    for (const DefaultShortcut& s : kDefaultShortcuts)
        handler.AddShortcut(s.focusID, s.actionID, s.global, s.description, s.key, s.modifiers);
}
