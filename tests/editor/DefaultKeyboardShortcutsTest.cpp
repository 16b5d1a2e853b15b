/*
 * Checks the editor's default keyboard shortcuts at three levels: the table itself, the records a
 * fresh editor or handler holds, and the actions that key presses set off. The table test turns a
 * readable list into numbers with Code and ParseKey and compares by index. The settings tests
 * carry keys from one handler to another in a PMessage, or fill such a message by hand. The
 * dispatch tests add focus areas, register the defaults, set the focus and then press keys, while
 * a callback records what ran. The tests share no changing state: one that needs an editor or a
 * handler builds its own.
 */
#include "editor/DefaultKeyboardShortcuts.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "platform/kit/KeyCodes.h"

#include "framework/PMessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace default_keyboard_shortcuts_test
{
namespace
{

// Packs four characters into one number, the first in the highest byte, so "trak" becomes
// 0x7472616B. The result has to equal what FourCC gives for the same text, since both serve as
// arguments of FindShortcut in these tests. The text must have at least four characters; shorter
// codes are padded with a space, as in "cut ".
uint32_t Code(const char* text)
{
    // The cast to uint8_t comes before the widening: where char is signed, a character above 127
    // would otherwise extend its sign and set the bits of the characters before it.
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

// The default shortcut table as the user documentation gives it: area, action, description, key, global.
struct documented_shortcut
{
    // Four-character code of the focus area. Area and action together name a record: "seal" stands
    // under work, edit, melo and reca, with a different record in each.
    const char* area;
    // Four-character code of the action, in which case counts: "Movl" moves the playback position
    // by a step and "MovL" by a bar, while "MosL" moves the selection and "MoSL" only its end.
    const char* action;
    // Compared character by character with the table's text, so a change of wording, punctuation
    // or a trailing " *" in the table has to be made here too.
    const char* description;
    // Letters are written in upper case, because ParseKey passes a single character on as its code
    // without changing it: "H" is 72, "h" would be 104.
    const char* key; // "" for none; modifiers first: "Ctrl+Shift+H"
    // True for a record that is meant to answer outside its own area as well, such as PLAY of the
    // workspace.
    bool global;
};

// The order of the rows is part of what is checked, since row i is compared with record i of the
// table. A record put in at one place needs its row at the same place here, or the rows after it
// are compared with the wrong neighbours. One key may stand in several areas: Ctrl+X is a cut in
// trak, time, mast, work, edit and reca.
const documented_shortcut kDocumented[] = {
    {"trak", "Xtrk", "Cut track", "Ctrl+X", false},
    {"trak", "Ctrk", "Copy track", "Ctrl+C", false},
    {"trak", "Vtrk", "Paste track", "Ctrl+V", false},
    {"trak", "ReTr", "Delete track", "Delete", false},
    {"trak", "AdTr", "Add instrument track", "Plus", false},
    {"trak", "AdPc", "Add audio track", "U", false},
    {"trak", "AdFo", "Add folder track", "", false},
    {"trak", "2xTr", "Duplicate track", "Asterisk", false},
    {"trak", "2xT2", "Duplicate track with new plug-in instance", "Ctrl+Asterisk", false},
    {"trak", "MUTr", "Move track up", "Ctrl+Up", false},
    {"trak", "MDTr", "Move track down", "Ctrl+Down", false},
    {"trak", "MUsT", "Move selection up", "Up", false},
    {"trak", "MDsT", "Move selection down", "Down", false},
    {"trak", "Mute", "Mute/unmute selected track", "", false},
    {"trak", "Solo", "Solo/unsolo selected track", "", false},
    {"trak", "Ovst", "Open instrument editor window for selected track", "", false},
    {"trak", "Cmps", "Show/hide composite track", "Shift+C", true},
    {"trak", "Min!", "Minimize all tracks", "", true},
    {"trak", "Max!", "Maximize all tracks to fit", "", true},
    {"trak", "MaxX", "Maximize selected track", "", true},
    {"trak", "Fill", "Fill track with master track chords", "H", true},
    {"trak", "Fil2", "Fill track with master track chords (+join)", "Shift+H", true},
    {"trak", "Fil4", "Fill track with master track chords with voice leading", "Ctrl+H", true},
    {"trak", "Fil5", "Fill track with master track chords with voice leading (+join)", "Ctrl+Shift+H", true},
    {"trak", "FlSe", "Fill track with selected phrase in browser *", "F", true},
    {"trak", "FlGe", "Fill track with 'Generic Generator' *", "G", true},
    {"trak", "FlMe", "Fill track with 'Melody Generator' *", "M", true},
    {"trak", "FlBa", "Fill track with 'Bass Generator' *", "B", true},
    {"trak", "FlFi", "Fill track with 'Fingerpicking Generator' *", "", true},
    {"trak", "FlSt", "Fill track with 'Strings Staccato Generator' *", "", true},
    {"trak", "FlAr", "Fill track with 'Arpeggiator' *", "", true},
    {"trak", "FlMo", "Fill track with 'Modern Chord Pattern Generator' *", "", true},
    {"trak", "FlOs", "Fill track with 'Ostinato Generator' *", "", true},
    {"trak", "FlPe", "Fill track with 'Percussion Generator' *", "", true},
    {"trak", "FlPi", "Fill track with 'Piano Chord Pattern Generator' *", "", true},
    {"trak", "FlSP", "Fill track with 'Strum Pattern Generator' *", "", true},
    {"trak", "Sel0", "Deselect all tracks", "", false},
    {"trak", "Sel1", "Select track #1", "", false},
    {"trak", "Sel2", "Select track #2", "", false},
    {"trak", "Sel3", "Select track #3", "", false},
    {"trak", "Sel4", "Select track #4", "", false},
    {"trak", "Sel5", "Select track #5", "", false},
    {"trak", "Sel6", "Select track #6", "", false},
    {"trak", "Sel7", "Select track #7", "", false},
    {"trak", "Sel8", "Select track #8", "", false},
    {"trak", "Sel9", "Select track #9", "", false},
    {"time", "Ins1", "Add 1 beat at playback position", "Plus", false},
    {"time", "InsM", "Add 1 bar at playback position", "1", false},
    {"time", "Del!", "Delete selection", "Delete", false},
    {"time", "dese", "Deselect selected range", "", false},
    {"time", "Divi", "Split phrases at playback position", "", false},
    {"time", "DivR", "Split phrases at selection boundaries", "", false},
    {"time", "DivB", "Split phrases at bar boundaries", "", false},
    {"time", "DivC", "Split phrases at chord boundaries", "", false},
    {"time", "DivL", "Split phrases at line boundaries", "", false},
    {"time", "DivP", "Split phrases at part boundaries", "", false},
    {"time", "Movl", "Move playback position left", "Left", false},
    {"time", "Movr", "Move playback position right", "Right", false},
    {"time", "MovL", "Move playback position left one bar", "Shift+Left", false},
    {"time", "MovR", "Move playback position right one bar", "Shift+Right", false},
    {"time", "MosL", "Move selection left", "Ctrl+Left", false},
    {"time", "MosR", "Move selection right", "Ctrl+Right", false},
    {"time", "MoSL", "Move end of selection left", "Ctrl+Shift+Left", false},
    {"time", "MoSR", "Move end of selection right", "Ctrl+Shift+Right", false},
    {"time", "Xtim", "Cut selection", "Ctrl+X", false},
    {"time", "Ctim", "Copy selection", "Ctrl+C", false},
    {"time", "Vtim", "Paste", "Ctrl+V", false},
    {"time", "Vti2", "Paste (overwrite)", "Ctrl+Shift+V", false},
    {"time", "2xti", "Duplicate selection", "Asterisk", false},
    {"mast", "nexC", "Select next chord", "Right", false},
    {"mast", "prvC", "Select previous chord", "Left", false},
    {"mast", "extR", "Extend chord selection right", "Shift+Right", false},
    {"mast", "extL", "Extend chord selection left", "Shift+Left", false},
    {"mast", "MIn1", "Add 1 beat at playback position", "Plus", false},
    {"mast", "MInM", "Add 1 bar at playback position", "1", false},
    {"mast", "MDl!", "Delete selection", "Delete", false},
    {"mast", "Xmas", "Cut selection", "Ctrl+X", false},
    {"mast", "Cmas", "Copy selection", "Ctrl+C", false},
    {"mast", "Vmas", "Paste chords", "Ctrl+V", false},
    {"mast", "Vma2", "Paste chords (overwrite)", "Ctrl+Shift+V", false},
    {"mast", "SwCh", "Swap two selected chords", "", false},
    {"mast", "CpMA", "Copy master track A to B", "", false},
    {"mast", "CpMB", "Copy master track B to A", "", false},
    {"mast", "CpMO", "Copy to other master track", "", false},
    {"mast", "CpMS", "Copy selection to other master track", "", false},
    {"mast", "2xma", "Duplicate selection", "Asterisk", false},
    {"mast", "SaCh", "Save selected chords as progression", "S", false},
    {"mast", "ChPR", "Open selected chords in progression editor", "O", false},
    {"mast", "genP", "Generate chord progression using inspector settings", "G", false},
    {"mast", "colS", "Collect scales for selected chords", "", false},
    {"mast", "TimR", "Set as timeline region", "T", false},
    {"mast", "TimP", "Set as timeline region and start playback", "P", false},
    {"mast", "TimL", "Set as timeline region and start playback in loop", "L", false},
    {"mast", "Stru", "Set up structure", "E", true},
    {"work", "seal", "Select all (phrase and note editing)", "Ctrl+A", false},
    {"work", "dese", "Deselect all (phrase and note editing)", "Ctrl+D", false},
    {"work", "remo", "Delete selection (phrase and note editing)", "Delete", false},
    {"work", "cut ", "Cut (phrase and note editing)", "Ctrl+X", false},
    {"work", "copy", "Copy (phrase and note editing)", "Ctrl+C", false},
    {"work", "past", "Paste (phrase and note editing)", "Ctrl+V", false},
    {"work", "pasp", "Paste in selected track", "Ctrl+Shift+V", false},
    {"work", "add!", "Insert phrase to playback position from browser", "Plus", false},
    {"work", "fil!", "Fill current track with phrase from browser", "Asterisk", false},
    {"work", "2xpt", "Duplicate phrases to unmuted tracks", "D", false},
    {"work", "re00", "Repeat phrase until end of line", "", false},
    {"work", "re0G", "Repeat phrase until end of line with ghosts", "", false},
    {"work", "re10", "Repeat phrase until end of part", "", false},
    {"work", "re1G", "Repeat phrase until end of part with ghosts", "", false},
    {"work", "re20", "Repeat phrase until end of composition", "", false},
    {"work", "re2G", "Repeat phrase until end of composition with ghosts", "", false},
    {"work", "alig", "Align to beats", "", false},
    {"work", "dete", "Detect tempo and adjust", "", false},
    {"work", "rndr", "Render phrase with variations and voicing", "R", false},
    {"work", "rnd2", "Render phrase with variations, voicing and locks", "Ctrl+R", false},
    {"work", "Key0", "Convert to absolute notes", "A", false},
    {"work", "Key1", "Convert to relative: scale notes+[semitones]", "1", false},
    {"work", "Key3", "Convert to relative: chord notes+[scale steps]", "3", false},
    {"work", "Key5", "Convert to relative: bass note+[scale steps]", "5", false},
    {"work", "ReGp", "Regenerate all selected generators (both shape and rhythm)", "G", false},
    {"work", "ReGs", "Regenerate all selected generators (shape only)", "Shift+G", false},
    {"work", "ReGr", "Regenerate all selected generators (rhythm only)", "Alt+G", false},
    {"work", "Gen!", "Idea tool: generate idea (lightning button)", "", true},
    {"work", "Rnd!", "Randomize parameters in phrase inspector", "", false},
    {"work", "RndV", "Randomize selected variation parameters in phrase inspector", "", false},
    {"work", "ungh", "'Un-ghost' selected phrases (detach from original)", "", false},
    {"work", "Splt", "Split selected phrases at playback position", "Backslash", false},
    {"work", "join", "Join selected phrases", "", false},
    {"work", "SaSP", "Save selected phrases (use name and group from inspector)", "", false},
    {"work", "SaSR", "Save selected phrases (replace mode)", "", false},
    {"work", "CauM", "Convert selected audio to MIDI...", "", false},
    {"work", "mvlt", "Move selection left by 'snap' (phrase and note editing)", "Left", false},
    {"work", "mvrt", "Move selection right by 'snap' (phrase and note editing)", "Right", false},
    {"work", "mvup", "Transpose selection up (phrase and note editing)", "Up", false},
    {"work", "mvdn", "Transpose selection down (phrase and note editing)", "Down", false},
    {"work", "resT", "Reset transposition", "", false},
    {"work", "2New", "Move notes to new phrase (note editing only)", "Minus", false},
    {"work", "PTmR", "Phrase selection to timeline region", "T", false},
    {"work", "PTmP", "Phrase selection to timeline region and start playback", "P", false},
    {"work", "PTmL", "Phrase selection to timeline region and start playback in loop", "L", false},
    {"work", "PrUT", "Preview edited phrase with unmuted tracks", "U", false},
    {"work", "HUnd", "Undo", "Ctrl+Z", true},
    {"work", "HRed", "Redo", "Ctrl+Y", true},
    {"work", "New!", "New composition", "Ctrl+N", true},
    {"work", "Open", "Open...", "Ctrl+O", true},
    {"work", "Save", "Save", "Ctrl+S", true},
    {"work", "SavI", "Save (incremental)", "Ctrl+Alt+S", true},
    {"work", "SavA", "Save as...", "Ctrl+Shift+S", true},
    {"work", "SavS", "Save timeline selection as...", "", true},
    {"work", "MiEx", "Export MIDI file...", "Ctrl+E", true},
    {"work", "MiEI", "Export tracks as MIDI files...", "", true},
    {"work", "MiEp", "Export phrases from selected track as MIDI...", "", true},
    {"work", "ChEx", "Export chords as MIDI...", "", true},
    {"work", "AuEx", "Export composition as audio file(s) (unmuted tracks)", "", true},
    {"work", "_QRQ", "Quit application", "Ctrl+Q", true},
    {"work", "PLAY", "Start/stop playback", "Space", true},
    {"work", "PLLO", "Play selected region in loop", "Shift+Space", true},
    {"work", "STOP", "Stop playback/jump to beginning", "Enter", true},
    {"work", "STO2", "Start/stop playback & jump to playback start position", "Shift+Enter", true},
    {"work", "REC!", "Start recording", "", true},
    {"work", "FORW", "Forward", "", true},
    {"work", "BACK", "Rewind", "", true},
    {"work", "Pani", "Panic, all sounds off", "", true},
    {"work", "TLOP", "Toggle loop", "", true},
    {"work", "mod0", "Switch to phrase editing mode", "F1", true},
    {"work", "mod6", "Switch to DAW view mode", "F5", true},
    {"work", "mod7", "Switch to LIVE mode", "F7", true},
    {"work", "mod5", "Switch to song view mode", "F6", true},
    {"work", "mod1", "Switch to note editing mode", "F2", true},
    {"work", "mod4", "Switch to idea tool mode (full edition)", "F3", true},
    {"work", "mod3", "Switch to phrase envelope editing mode", "F4", true},
    {"work", "PAL!", "Open chord selector", "F10", true},
    {"work", "CABI", "Hide/show all inspector windows", "W", true},
    {"work", "A2HI", "Add to history with comments", "K", true},
    {"work", "focu", "Jump to next keyboard focus area", "Tab", true},
    {"work", "focW", "Set 'Composition Workspace' as the keyboard focus area", "", true},
    {"work", "focT", "Set 'Track Headers' as the keyboard focus area", "", true},
    {"work", "focM", "Set 'Master Track' as the keyboard focus area", "", true},
    {"work", "focL", "Set 'Timeline' as the keyboard focus area", "", true},
    {"work", "tabC", "Activate 'Composition' tab", "", true},
    {"work", "tabP", "Activate 'Phrase Editor' tab", "", true},
    {"work", "tabM", "Activate 'Melody Editor' tab", "", true},
    {"work", "tabR", "Activate 'Chord Rules Editor' tab", "", true},
    {"work", "tabI", "Activate 'MIDI Import' tab", "", true},
    {"work", "shBr", "Show/hide browsers", "", true},
    {"work", "Togl", "Toggle between composition view and last part/line", "0", true},
    {"work", "TogP", "Toggle between composition view and last part/line, start playback", "Ctrl+0", true},
    {"work", "Latc", "[Live playback] Toggle between 'latch mode' and 'play while held'", "", true},
    {"work", "Scn1", "[Live playback] Select 'scene 1'", "Ctrl+1", true},
    {"work", "Scn2", "[Live playback] Select 'scene 2'", "Ctrl+2", true},
    {"work", "Scn3", "[Live playback] Select 'scene 3'", "Ctrl+3", true},
    {"work", "Scn4", "[Live playback] Select 'scene 4'", "Ctrl+4", true},
    {"work", "Scn5", "[Live playback] Select 'scene 5'", "Ctrl+5", true},
    {"work", "Scn6", "[Live playback] Select 'scene 6'", "Ctrl+6", true},
    {"work", "Scn7", "[Live playback] Select 'scene 7'", "Ctrl+7", true},
    {"work", "Scn8", "[Live playback] Select 'scene 8'", "Ctrl+8", true},
    {"chrd", "PRge", "Generate chord progression in chord selector", "", true},
    {"chrd", "PRpr", "Preview chord progression in chord selector", "", true},
    {"chrd", "PRgp", "Generate&preview chord progression in chord selector", "", true},
    {"edit", "seal", "Select all", "Ctrl+A", false},
    {"edit", "dese", "Deselect all", "Ctrl+D", false},
    {"edit", "remo", "Delete selection", "Delete", false},
    {"edit", "cut ", "Cut", "Ctrl+X", false},
    {"edit", "copy", "Copy", "Ctrl+C", false},
    {"edit", "past", "Paste", "Ctrl+V", false},
    {"edit", "mvlt", "Move selection left by 'snap'", "Left", false},
    {"edit", "mvrt", "Move selection right by 'snap'", "Right", false},
    {"edit", "mvup", "Transpose selection up", "Up", false},
    {"edit", "mvdn", "Transpose selection down", "Down", false},
    {"edit", "MVup", "Transpose selection up by a semitone", "Ctrl+Up", false},
    {"edit", "MVdn", "Transpose selection down by a semitone", "Ctrl+Down", false},
    {"edit", "Alig", "Align to beats", "A", false},
    {"edit", "Dete", "Detect tempo and adjust", "D", false},
    {"edit", "MirH", "Mirror horizontally", "H", false},
    {"edit", "MirV", "Mirror vertically", "V", false},
    {"edit", "Join", "Join notes", "J", false},
    {"edit", "Lega", "Make notes legato", "L", false},
    {"edit", "PE>>", "Start/stop playback of edited phrase", "Space", false},
    {"edit", "PElo", "Toggle loop playback", "", false},
    {"edit", "HUnd", "Undo", "Ctrl+Z", false},
    {"edit", "HRed", "Redo", "Ctrl+Y", false},
    {"melo", "ME>>", "Start/stop playback", "Space", false},
    {"melo", "ME2>", "Start/stop playback with composition", "Ctrl+Space", false},
    {"melo", "MElo", "Toggle loop playback", "L", false},
    {"melo", "GEN!", "Generate melody", "G", false},
    {"melo", "MUT!", "Mutate melody", "M", false},
    {"melo", "seal", "Select all", "Ctrl+A", false},
    {"melo", "dese", "Deselect all", "Ctrl+D", false},
    {"melo", "remo", "Delete selection", "Delete", false},
    {"melo", "mvlt", "Move selection left by 'snap'", "Left", false},
    {"melo", "mvrt", "Move selection right by 'snap'", "Right", false},
    {"melo", "mvup", "Transpose selection up by a scale step", "Up", false},
    {"melo", "mvdn", "Transpose selection down by a scale step", "Down", false},
    {"melo", "Add1", "Add melody section (1 bar)", "Plus", false},
    {"melo", "Dupl", "Duplicate current melody section", "Asterisk", false},
    {"melo", "DupM", "Duplicate whole melody", "D", false},
    {"melo", "RemS", "Remove current melody section", "Minus", false},
    {"melo", "GenM", "Generate new motive for current section", "N", false},
    {"melo", "GenR", "Generate new rhythm for current section", "R", false},
    {"melo", "Gene", "Generate new motive and rhythm for current section", "S", false},
    {"melo", "RstV", "Reset variations for current section", "V", false},
    {"melo", "Splt", "Split section at playback position", "T", false},
    {"melo", "Glue", "Glue section with next", "U", false},
    {"melo", "HUnd", "Undo", "Ctrl+Z", false},
    {"melo", "HRed", "Redo", "Ctrl+Y", false},
    {"reca", "ME>>", "Start/stop playback", "Space", false},
    {"reca", "ME2>", "Start/stop playback with composition", "Ctrl+Space", false},
    {"reca", "MElo", "Toggle loop playback", "L", false},
    {"reca", "seal", "Select all", "Ctrl+A", false},
    {"reca", "dese", "Deselect all", "Ctrl+D", false},
    {"reca", "remo", "Delete selection", "Delete", false},
    {"reca", "Lock", "Lock selection", "K", false},
    {"reca", "UnLk", "Unlock selection", "U", false},
    {"reca", "UnLA", "Unlock all notes", "Ctrl+U", false},
    {"reca", "InvH", "Invert selection horizontally", "H", false},
    {"reca", "InvV", "Invert selection vertically", "V", false},
    {"reca", "cut ", "Cut", "Ctrl+X", false},
    {"reca", "copy", "Copy", "Ctrl+C", false},
    {"reca", "past", "Paste", "Ctrl+V", false},
    {"reca", "mvlt", "Move selection left by 'snap'", "Left", false},
    {"reca", "mvrt", "Move selection right by 'snap'", "Right", false},
    {"reca", "mvup", "Transpose selection up by a semitone", "Up", false},
    {"reca", "mvdn", "Transpose selection down by a semitone", "Down", false},
    {"reca", "HUnd", "Undo", "Ctrl+Z", false},
    {"reca", "HRed", "Redo", "Ctrl+Y", false},
};

// The key text as the window layer's key code and modifier bits.
std::pair<int32_t, int32_t> ParseKey(const std::string& text)
{
    // No key is the pair 0, 0. The return has to come first: an empty text would pass the loops
    // below unchanged and then fail the check for a single character.
    if (text.empty()) return {0, 0};
    // Shift is 1, Ctrl is 2 and Alt is 4, joined by OR: "Ctrl+Shift+H" gives 3 and "Ctrl+Alt+S"
    // gives 6.
    int32_t modifiers = 0;
    // A copy to cut the modifier words from, so that the failure message below can still show the
    // whole text. "Ctrl+Shift+H" shrinks to "Shift+H" and then to "H". The words are searched for
    // anywhere in the text, so their order among themselves makes no difference.
    std::string rest = text;
    for (const auto& [word, bit] : {std::pair{"Ctrl+", 2}, std::pair{"Shift+", 1}, std::pair{"Alt+", 4}})
        for (size_t at = rest.find(word); at != std::string::npos; at = rest.find(word))
        {
            modifiers |= bit;
            // The inner loop searches from the start again after this, so it ends only because the
            // word found has been taken out.
            rest.erase(at, std::strlen(word));
        }
    // Keys written as words. Most codes are the ASCII ones, such as 43 for '+' and 127 for Delete;
    // the arrows take 28 to 31. They are plain numbers here, not the key_code constants the later
    // tests use, so the expected values do not move along when a constant is changed.
    const struct
    {
        const char* name;
        int32_t code;
    } names[] = {{"Plus", 43},  {"Asterisk", 42}, {"Minus", 45}, {"Backslash", 92},
                 {"Enter", 13}, {"Tab", 9},       {"Space", 32}, {"Delete", 127},
                 {"Left", 28},  {"Right", 29},    {"Up", 30},    {"Down", 31}};
    // The whole remainder has to match a name, which is why the modifiers are removed first:
    // "Shift+Left" is found as "Left" with modifiers 1.
    for (const auto& name : names)
        if (rest == name.name) return {name.code, modifiers};
    // Function keys count up from 4096, so F1 is 4097 and F10 is 4106. The length check keeps the
    // letter F, the key of "FlSe", out of this branch; it goes on to the last line and becomes 70.
    // Text after the F that does not start with a number makes std::stoi throw, which fails the
    // test.
    if (rest.size() >= 2 && rest[0] == 'F') return {4096 + std::stoi(rest.substr(1)), modifiers};
    // Whatever is left must be one character, so a misspelt key name in the list shows up here
    // with its full text. An ASSERT could not be used, as it returns without a value and this
    // function has to return one; after a failure the first character is still handed back.
    EXPECT_EQ(rest.size(), 1u) << text;
    // The character is its own code: "X" is 88 and "1" is 49.
    return {static_cast<int32_t>(rest[0]), modifiers};
}

// Every record of the table, in its order, against the documented one.
TEST(DefaultKeyboardShortcuts, TheTableIsTheDocumentedOneRecordByRecord)
{
    // The table is read directly, without an editor or a handler, so records that are still
    // waiting for a receiver are compared here too.
    const auto table = DefaultShortcutTable();
    // Has to stop the test on a difference: the loop takes its limit from the table and would read
    // past the end of kDocumented if the table were longer.
    ASSERT_EQ(table.size(), std::size(kDocumented));
    for (size_t i = 0; i < table.size(); ++i)
    {
        const documented_shortcut& want = kDocumented[i];
        // Puts the index and both codes in front of a failure inside the loop, for example "0 trak
        // Xtrk", since the numbers compared below say little by themselves.
        SCOPED_TRACE(testing::Message() << i << " " << want.area << " " << want.action);
        // A row without a key yields 0 for both values, so the table has to hold zeros there as
        // well.
        const auto [key, modifiers] = ParseKey(want.key);
        EXPECT_EQ(table[i].focusID, Code(want.area));
        EXPECT_EQ(table[i].actionID, Code(want.action));
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(table[i].description, want.description);
        EXPECT_EQ(table[i].key, key);
        EXPECT_EQ(table[i].modifiers, modifiers);
        EXPECT_EQ(table[i].global, want.global);
    }
}

// A fresh editor holds the table's records in its order, less those whose panels cannot carry them out yet;
// the same key in several areas is a record of each.
TEST(DefaultKeyboardShortcuts, AFreshEditorHoldsTheRecordsThatHaveAReceiver)
{
    // Four null arguments are enough here, as the test looks only at the focus handler the editor
    // owns and at what was registered in it.
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const KeyboardFocusHandler& handler = *editor.GetFocusHandler();
    // What the handler should hold, in table order. The loop below takes its rows by reference
    // because their addresses are kept here; with a copy per pass the pointers would refer to a
    // loop variable that is gone.
    std::vector<const default_shortcut*> wired;
    for (const default_shortcut& row : DefaultShortcutTable())
        if (!row.awaitsReceiver) wired.push_back(&row);
    // Checked before the loop and fatal, because the loop asks the handler for as many shortcuts
    // as wired has and uses the pointer it gets without a further test.
    ASSERT_EQ(handler.CountShortcuts(), static_cast<int32_t>(wired.size()));
    for (size_t i = 0; i < wired.size(); ++i)
    {
        // The same index is used on both sides, so leaving out the waiting records must not
        // disturb the order of the others.
        const KeyboardFocusHandler::action_info* action = handler.ShortcutAt(static_cast<int32_t>(i));
        EXPECT_EQ(action->focusID, wired[i]->focusID) << i;
        EXPECT_EQ(action->actionID, wired[i]->actionID) << i;
        EXPECT_STREQ(action->name.String(), wired[i]->description) << i;
        // The defaults come without a MIDI note, and 0 stands for that.
        EXPECT_EQ(action->midiNote, 0);
    }
    // Looks up the key and modifiers of one record. A missing record gives -1, -1, which differs
    // from the 0, 0 of a record that exists but has no key.
    const auto keyOf = [&](const char* area, const char* action)
    {
        // FindShortcut cannot be called through the const reference, hence the cast. The handler
        // itself is not const, and the lambda only reads from the record found.
        const KeyboardFocusHandler::action_info* found =
            const_cast<KeyboardFocusHandler&>(handler).FindShortcut(Code(area), Code(action));
        return found != nullptr ? std::pair{found->key, found->modifiers} : std::pair{-1, -1};
    };
    // The same bit ParseKey uses for "Ctrl+"; a plain 4 below is Alt.
    constexpr int32_t kCtrl = 2;
    using KeyAndModifiers = std::pair<int32_t, int32_t>;
    // The expected keys from here on are written out by hand instead of being taken from the
    // table, so they hold even if the table and the handler were wrong in the same way.
    EXPECT_EQ(keyOf("trak", "Xtrk"), (KeyAndModifiers{'X', kCtrl}));
    EXPECT_EQ(keyOf("time", "Xtim"), (KeyAndModifiers{'X', kCtrl}));
    // Both bits have to be there: Ctrl is 2 and Alt is 4, so the modifiers are 6. Ctrl alone on S
    // is the plain save, and with Shift it is "Save as...".
    EXPECT_EQ(keyOf("work", "SavI"), (KeyAndModifiers{'S', kCtrl | 4}));
    EXPECT_EQ(keyOf("work", "ReGr"), (KeyAndModifiers{'G', 4}));
    for (const char* area : {"work", "edit", "melo", "reca"})
        EXPECT_EQ(keyOf(area, "seal").first, 'A') << area;
    // The recaster's note keys are offered now that its page carries them out.
    EXPECT_EQ(keyOf("reca", "past"), (KeyAndModifiers{'V', kCtrl}));
    // V without Ctrl is a record of its own beside the paste on Ctrl+V above, so the two must not
    // be merged.
    EXPECT_EQ(keyOf("reca", "InvV"), (KeyAndModifiers{'V', 0}));
    EXPECT_EQ(keyOf("reca", "remo"), (KeyAndModifiers{key_code::kDelete, 0}));
    // The master track's region playback has no receiver: P is nobody's there.
    EXPECT_EQ(keyOf("mast", "TimP").first, -1);
    // The key is compared without its modifiers; four fill actions share H and differ only in
    // Shift and Ctrl.
    EXPECT_EQ(keyOf("trak", "Fill").first, 'H');
}

// The user's keys outlast a restart, also those of actions not registered yet, which are handed back as they
// came rather than dropped.
TEST(DefaultKeyboardShortcuts, StoredKeysApplyOverTheDefaultsAfterARestart)
{
    // Stands outside the block on purpose: the first handler is gone when the block ends, so what
    // the second one knows of the user's keys can only have come through this message.
    PMessage stored(0);
    {
        KeyboardFocusHandler before;
        RegisterDefaultShortcuts(before);
        // The change is made in the handler's own record, through the pointer FindShortcut
        // returns: the cut goes from Ctrl+X, modifiers 2, to Alt+X, modifiers 4.
        before.FindShortcut(Code("trak"), Code("Xtrk"))->modifiers = 4;
        // One stored entry is spread over six fields of the same message, and the values with the
        // same index belong together. This message holds a single entry, at index 0.
        PMessage settings(0);
        // The message stores signed numbers, so the code is cast on the way in and cast back
        // before it is compared below. The bits stay the same.
        settings.AddInt32("focusID", static_cast<int32_t>(Code("trak")));
        settings.AddInt32("actionID", static_cast<int32_t>(Code("Fill")));
        settings.AddInt32("global", 1);
        settings.AddInt32("key", 'H');
        settings.AddInt32("modi", 2);
        settings.AddInt32("midi", 0);
        // Comes after the direct change to the cut and does not mention it. The Alt+X set above
        // has to survive this call, or the check on the second handler fails.
        before.ApplyStoredShortcuts(settings);
        before.SaveForSettings(&stored);
    }
    KeyboardFocusHandler after;
    // The defaults go in first and the stored keys second, as in the first handler. That gives the
    // stored entries records to change, and it means the defaults cannot overwrite them
    // afterwards.
    RegisterDefaultShortcuts(after);
    after.ApplyStoredShortcuts(stored);
    // The default would be 2, so a 4 here can only have travelled through the stored message.
    EXPECT_EQ(after.FindShortcut(Code("trak"), Code("Xtrk"))->modifiers, 4);
    // The timeline's cut has the same default, Ctrl+X. It keeps it because an entry is matched by
    // area and action and not by the key it held.
    EXPECT_EQ(after.FindShortcut(Code("time"), Code("Xtim"))->modifiers, 2) << "the timeline's keeps its own";
    // A second save, from the second handler, shows that an entry survives being read and written
    // again and not just the first save.
    PMessage again(0);
    after.SaveForSettings(&again);
    int32_t action = 0;
    int32_t key = 0;
    bool kept = false;
    // Walks the saved entries by index until FindInt32 no longer returns 0, which is how the end
    // is noticed. The key is read at the same index as the action, so the two belong to one entry.
    // Should Fill occur more than once, the last occurrence decides.
    for (int n = 0; again.FindInt32("actionID", &action, n) == 0; ++n)
        if (static_cast<uint32_t>(action) == Code("Fill") && again.FindInt32("key", &key, n) == 0)
            kept = key == 'H';
    // Also fails if the loop found no entry for Fill, since kept starts as false.
    EXPECT_TRUE(kept);
}

// Stored entries that cannot be what the user set are passed over: a field of the wrong type, codes no area
// or action has; of two entries for one action the later one counts.
TEST(DefaultKeyboardShortcuts, StoredEntriesOfTheWrongTypeOrUnknownCodesChangeNoKey)
{
    using KeyAndModifiers = std::pair<int32_t, int32_t>;
    constexpr int32_t kCtrl = 2;
    // Adds one complete entry. It gives a value to all six fields, so a second call lands at index
    // 1 in each of them and the fields stay in step.
    const auto entry = [](PMessage& m, const char* focus, const char* action, int32_t key, int32_t modi)
    {
        m.AddInt32("focusID", static_cast<int32_t>(Code(focus)));
        m.AddInt32("actionID", static_cast<int32_t>(Code(action)));
        m.AddInt32("global", 0);
        m.AddInt32("key", key);
        m.AddInt32("modi", modi);
        m.AddInt32("midi", 0);
    };
    struct stored_case
    {
        const char* label;
        // Writes the stored entries into an empty message. The std::function lets lambdas with and
        // without captures stand in one array.
        std::function<void(PMessage&)> fill;
        KeyAndModifiers cut; // 'trak' 'Xtrk' afterwards
    };
    // What the cut has after registration alone, and so the expected result where the stored entry
    // must have no effect.
    const KeyAndModifiers defaultCut{'X', kCtrl};
    // The first three cases expect the default to stay, and the last expects a change. Without
    // that last one, a handler that ignored stored entries altogether would pass.
    const stored_case cases[] = {
        {"keys stored as text",
         [](PMessage& m)
         {
             // The codes are right and name an existing record, so only the type of the key fields
             // can keep this entry from being applied. If the missing numbers were read as 0, the
             // cut would lose its key and the case would fail.
             m.AddInt32("focusID", static_cast<int32_t>(Code("trak")));
             m.AddInt32("actionID", static_cast<int32_t>(Code("Xtrk")));
             m.AddString("key", "Q");
             m.AddString("modi", "ctrl");
         },
         defaultCut},
        {"the action stored as text",
         [](PMessage& m)
         {
             // The other way round: key and modifiers are good numbers, but the action is text.
             // The area alone must not be enough to put Q on a record.
             m.AddInt32("focusID", static_cast<int32_t>(Code("trak")));
             m.AddString("actionID", "Xtrk");
             m.AddInt32("key", 'Q');
             m.AddInt32("modi", 0);
         },
         defaultCut},
        {"unknown area and action",
         [&](PMessage& m)
         {
             // Each of the two entries has one known and one unknown code, so a lookup that went
             // by half of the pair would put Q on the cut or on another track action.
             entry(m, "zzzz", "Xtrk", 'Q', 0);
             entry(m, "trak", "zzzz", 'Q', 0);
         },
         defaultCut},
        {"two entries for the cut: the later counts",
         [&](PMessage& m)
         {
             // The two results can be told apart: if the first entry won, the key would be Q, and
             // if neither were applied it would remain Ctrl+X.
             entry(m, "trak", "Xtrk", 'Q', 0);
             entry(m, "trak", "Xtrk", 'W', 0);
         },
         KeyAndModifiers{'W', 0}},
    };
    for (const stored_case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new handler for each case, so that a key changed by one case cannot be mistaken for
        // the result of the next.
        KeyboardFocusHandler handler;
        RegisterDefaultShortcuts(handler);
        PMessage stored(0);
        c.fill(stored);
        handler.ApplyStoredShortcuts(stored);
        const KeyboardFocusHandler::action_info* cut = handler.FindShortcut(Code("trak"), Code("Xtrk"));
        // Fatal, because the next line reads through the pointer. An entry that is passed over
        // must not remove the record either.
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ((KeyAndModifiers{cut->key, cut->modifiers}), c.cut);
        // The copy command is the cut's neighbour in the same area and no case names it, so it has
        // to keep Ctrl+C throughout. This catches an entry applied to the wrong record.
        const KeyboardFocusHandler::action_info* copy = handler.FindShortcut(Code("trak"), Code("Ctrk"));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ((KeyAndModifiers{copy->key, copy->modifiers}), (KeyAndModifiers{'C', kCtrl}));
    }
}

// Space and Enter drive the transport and Ctrl+Z and Ctrl+Y step the composition's history from every focus
// area, as global shortcuts of the workspace.
TEST(DefaultKeyboardShortcuts, SpacePlaysEnterStopsAndCtrlZUndoesFromAnyArea)
{
    // Actions in the order they ran. Declared before the handler because the callback refers to it
    // and must not outlive it.
    std::vector<uint32_t> actions;
    // The callback accepts whatever reaches it. A false from HandleKey below therefore does not
    // come from the callback turning an action down, and the list at the end confirms that nothing
    // was called.
    KeyboardFocusHandler handler(
        [&](uint32_t, uint32_t action, bool)
        {
            actions.push_back(action);
            return true;
        });
    // The areas have to be known before SetFocusArea is used on them. They include work, the group
    // that owns the actions expected here.
    for (uint32_t area : {FourCC("trak"), FourCC("time"), FourCC("mast"), FourCC("work"), FourCC("edit")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    // Stops the test before the following lines read a name through the pointer.
    ASSERT_NE(handler.FindShortcut(FourCC("work"), FourCC("HUnd")), nullptr);
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("HUnd"))->name.String(), "Undo");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("HRed"))->name.String(), "Redo");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("PLAY"))->name.String(), "Start/stop playback");
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("STOP"))->name.String(),
                 "Stop playback/jump to beginning");

    // The track area has no record for Space, so the key has to reach the global PLAY of the
    // workspace.
    handler.SetFocusArea(FourCC("trak"), 0);
    EXPECT_TRUE(handler.HandleKey(key_code::kSpace, 0));
    handler.SetFocusArea(FourCC("edit"), 0);
    EXPECT_TRUE(handler.HandleKey(key_code::kReturn, 0));
    // Modifiers have to match exactly: Ctrl+Space must not count as Space. The table has
    // Ctrl+Space only under melo and reca, which are not in focus and whose records are not
    // global.
    EXPECT_FALSE(handler.HandleKey(key_code::kSpace, key_modifier::kControl));
    // Undo and redo of the composition, from every area too; Z alone is no undo.
    handler.SetFocusArea(FourCC("mast"), 0);
    EXPECT_TRUE(handler.HandleKey('Z', key_modifier::kControl));
    EXPECT_TRUE(handler.HandleKey('Y', key_modifier::kControl));
    // Z without Ctrl is not in the table at all, so there is nothing to run.
    EXPECT_FALSE(handler.HandleKey('Z', 0));
    // Compares the whole list, so it checks the order and also that the two refused keys left no
    // entry.
    EXPECT_EQ(actions,
              (std::vector<uint32_t>{FourCC("PLAY"), FourCC("STOP"), FourCC("HUnd"), FourCC("HRed")}));
}

// The file commands of the workspace answer their Ctrl keys from every area; the modifiers tell the three
// saves apart, and S alone saves nothing.
TEST(DefaultKeyboardShortcuts, CtrlKeysSaveExportAndOpenFromAnyArea)
{
    // The workspace action that ran last; 0 means none, which no four-character code equals.
    uint32_t ran = 0;
    KeyboardFocusHandler handler(
        [&](uint32_t group, uint32_t action, bool)
        {
            // An action of another group is recorded as 0. A key that ran something in the focused
            // area instead of the workspace is thus seen as a miss.
            ran = group == FourCC("work") ? action : 0;
            return true;
        });
    for (uint32_t area : {FourCC("time"), FourCC("mast"), FourCC("work")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    // Here the bit comes from key_modifier, while the tests above write the number 2.
    constexpr uint32_t kCtrl = key_modifier::kControl;
    // Three rows share the key S and differ only in the modifiers, so a comparison that ignored
    // Shift or Alt would run the wrong save.
    const struct
    {
        int32_t key;
        uint32_t modifiers;
        uint32_t action;
    } rows[] = {
        {'S', kCtrl, FourCC("Save")},
        {'S', kCtrl | key_modifier::kAlt, FourCC("SavI")},
        {'S', kCtrl | key_modifier::kShift, FourCC("SavA")},
        {'E', kCtrl, FourCC("MiEx")},
        {'N', kCtrl, FourCC("New!")},
        {'O', kCtrl, FourCC("Open")},
    };
    // Only areas other than work get the focus. The commands belong to work, so they can be
    // reached from here only as global shortcuts.
    for (uint32_t area : {FourCC("time"), FourCC("mast")})
    {
        handler.SetFocusArea(area, 0);
        for (const auto& row : rows)
        {
            // Cleared before each key, or the action of the row before could pass for the answer
            // to a key that ran nothing.
            ran = 0;
            EXPECT_TRUE(handler.HandleKey(row.key, row.modifiers)) << row.key << " " << row.modifiers;
            EXPECT_EQ(ran, row.action) << row.key << " " << row.modifiers;
        }
        ran = 0;
        // The return value is left aside: the table gives plain S to "SaCh" in the master track,
        // so the key may well be answered there. The callback turns that into 0, and the check is
        // only that no workspace action ran.
        handler.HandleKey('S', 0);
        EXPECT_EQ(ran, 0u) << "S alone saves nothing";
    }
    EXPECT_STREQ(handler.FindShortcut(FourCC("work"), FourCC("MiEx"))->name.String(), "Export MIDI file...");
}

// The timeline's keys belong to its group alone: they run while the timeline has the focus, and the same keys
// in another group run nothing of the timeline's.
TEST(DefaultKeyboardShortcuts, TimelineKeysRunTheTimelineCommandsWhileItHasTheFocus)
{
    // The timeline action that ran last, or 0 for none.
    uint32_t ran = 0;
    KeyboardFocusHandler handler(
        [&](uint32_t group, uint32_t action, bool)
        {
            // The filter is on the timeline here. With the focus on work, the same key may run a
            // workspace action, and that has to read as 0.
            ran = group == FourCC("time") ? action : 0;
            return true;
        });
    for (uint32_t area : {FourCC("time"), FourCC("work")})
        handler.AddFocusArea(area, "area", true);
    RegisterDefaultShortcuts(handler);
    constexpr uint32_t kCtrl = key_modifier::kControl;
    constexpr uint32_t kShift = key_modifier::kShift;
    // Left and Right appear four times each, with no modifier, Shift, Ctrl and both, and each
    // combination has its own action. Delete and Backspace are both expected to run "Del!",
    // although the table lists only Delete for it.
    const struct
    {
        int32_t key;
        uint32_t modifiers;
        uint32_t action;
    } rows[] = {
        {'+', 0, FourCC("Ins1")},
        {'1', 0, FourCC("InsM")},
        {key_code::kDelete, 0, FourCC("Del!")},
        {key_code::kBackspace, 0, FourCC("Del!")},
        {key_code::kLeft, 0, FourCC("Movl")},
        {key_code::kRight, 0, FourCC("Movr")},
        {key_code::kLeft, kShift, FourCC("MovL")},
        {key_code::kRight, kShift, FourCC("MovR")},
        {key_code::kLeft, kCtrl, FourCC("MosL")},
        {key_code::kRight, kCtrl, FourCC("MosR")},
        {key_code::kLeft, kCtrl | kShift, FourCC("MoSL")},
        {key_code::kRight, kCtrl | kShift, FourCC("MoSR")},
        {'X', kCtrl, FourCC("Xtim")},
        {'C', kCtrl, FourCC("Ctim")},
        {'V', kCtrl, FourCC("Vtim")},
        {'V', kCtrl | kShift, FourCC("Vti2")},
        {'*', 0, FourCC("2xti")},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "key " << row.key << " modifiers " << row.modifiers);
        // Set again for every row, because the row before ended with the focus on work.
        handler.SetFocusArea(FourCC("time"), 0);
        ran = 0;
        EXPECT_TRUE(handler.HandleKey(row.key, static_cast<int32_t>(row.modifiers)));
        EXPECT_EQ(ran, row.action);
        // The second half repeats the same key with the workspace in focus. Many of these keys
        // have a meaning there too: '+' is "add!" and '1' is "Key1" in the table.
        handler.SetFocusArea(FourCC("work"), 0);
        ran = 0;
        // Whether the key was handled is not checked, as the workspace may rightly answer it. What
        // counts is that no timeline action ran.
        handler.HandleKey(row.key, static_cast<int32_t>(row.modifiers));
        EXPECT_EQ(ran, 0u);
    }
}

// Looks at the editor's own handler, without a call to RegisterDefaultShortcuts in the test. It
// thus shows that constructing the editor is enough to have the transport keys in place.
TEST(DefaultKeyboardShortcuts, TheEditorRegistersThem)
{
    TESKEditor editor(nullptr, nullptr, nullptr, nullptr);
    const KeyboardFocusHandler::action_info* play =
        editor.GetFocusHandler()->FindShortcut(FourCC("work"), FourCC("PLAY"));
    // Ends the test if the record is missing, since the lines below read its fields.
    ASSERT_NE(play, nullptr);
    // 32 is the space character, and no modifier may be set with it.
    EXPECT_EQ(play->key, 32);
    EXPECT_EQ(play->modifiers, 0);
    // Without this flag Space would start playback only while the workspace has the focus.
    EXPECT_TRUE(play->global);
    const KeyboardFocusHandler::action_info* stop =
        editor.GetFocusHandler()->FindShortcut(FourCC("work"), FourCC("STOP"));
    ASSERT_NE(stop, nullptr);
    // 13 is the carriage return, the code ParseKey gives for "Enter".
    EXPECT_EQ(stop->key, 13);
}
} // namespace
} // namespace default_keyboard_shortcuts_test
