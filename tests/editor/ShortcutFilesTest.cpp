/*
 * Exercises how a KeyboardFocusHandler keeps its shortcuts in a file, shows them as text and lists
 * them in an HTML table. Most tests fill a handler through RegisterEditorShortcuts, and the file
 * tests then compare snapshots from ValuesOf, with ChangeEveryShortcut making the values differ
 * from the registered ones. A file only changes actions that are already registered, so the
 * loading handler has to be filled before the load. The table tests cut the built HTML into rows
 * with RowsOf and compare chosen rows by index, so those expectations depend on the order of
 * groups and shortcuts.
 */
#include "editor/KeyboardFocusHandler.h"
#include "editor/KeyboardShortcut.h"
#include "editor/ShortcutFileCommands.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/FakeDesktopPrograms.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// One call of AddFocusArea: the area's code, the name shown as its group heading in the HTML
// table, and the flag passed as the last argument.
struct focus_row
{
    uint32_t code;
    const char* name;
    bool global;
};

// The editor's areas, in the editor's order.
constexpr focus_row kEditorAreas[] = {
    {FourCC("trak"), "Track Headers", true},
    {FourCC("work"), "Workspace", true},
    {FourCC("time"), "Timeline", true},
    {FourCC("mast"), "Master Track", true},
    {FourCC("edit"), "Phrase Editor", false},
    {FourCC("melo"), "Melody Editor", false},
    {FourCC("reca"), "MIDI Recaster", false},
    {FourCC("chrd"), "Chord Selector (all shortcuts must be global)", true},
};

// A handler with the editor's areas and a handful of actions spread over them.
void RegisterEditorShortcuts(KeyboardFocusHandler& handler)
{
    // An area that is not registered still gets a group in the table, but under the name Global,
    // so the areas are added here to give the groups their own headings.
    for (const focus_row& area : kEditorAreas)
        handler.AddFocusArea(area.code, area.name, area.global);
    // The order of these calls is the index order that ShortcutAt and the saved message follow.
    // The file test counts on TDel being the fourth, at index 3. The last argument holds modifier
    // bits, so 2 with '-' means Ctrl and the minus key.
    handler.AddShortcut(FourCC("work"), FourCC("2New"), true, "New composition", '-', 2);
    handler.AddShortcut(FourCC("work"), FourCC("FLME"), false, "Fill melody", 'M', 0);
    handler.AddShortcut(FourCC("work"), FourCC("Play"), true, "Play", key_code::kSpace, 0);
    handler.AddShortcut(FourCC("trak"), FourCC("TDel"), false, "Delete track", key_code::kDelete, 1);
    handler.AddShortcut(FourCC("edit"), FourCC("Undo"), false, "Undo", 'Z', 2);
}

// The four values a shortcut file stores for an action besides its two ids. The defaulted
// comparison lets whole snapshots be compared in one expectation.
struct shortcut_values
{
    int32_t key;
    int32_t modifiers;
    int32_t midiNote;
    bool global;
    bool operator==(const shortcut_values&) const = default;
};

// Takes the values by index and leaves the ids out, so two snapshots match only if both handlers
// registered their actions in the same order.
std::vector<shortcut_values> ValuesOf(const KeyboardFocusHandler& handler)
{
    std::vector<shortcut_values> values;
    for (int32_t i = 0; i < handler.CountShortcuts(); ++i)
    {
        const auto* action = handler.ShortcutAt(i);
        values.push_back({action->key, action->modifiers, action->midiNote, action->global});
    }
    return values;
}

// Gives every action other values than it was registered with.
void ChangeEveryShortcut(KeyboardFocusHandler& handler)
{
    // Each index gives its own key and note. Index 3 gets the key code kF1 + 3, modifiers 4 and
    // note 63.
    for (int32_t i = 0; i < handler.CountShortcuts(); ++i)
    {
        auto* action = handler.ShortcutAt(i);
        action->key = key_code::kF1 + i;
        // Stays within 1 to 15, so at least one of the four modifier bits is set: index 14 gives
        // 15 and index 15 starts again at 1.
        action->modifiers = (i % 15) + 1;
        // The low byte is a MIDI note-on status and the next byte the note number, so index 0
        // gives 0x3C90, which is note 60.
        action->midiNote = 0x90 | ((60 + i) << 8);
        action->global = !action->global;
    }
}

// Saves changed values from one handler and loads them into a second one that still has the
// registered values. The global flag of every action was flipped before saving, so the snapshots
// can only match if the load applied each entry.
TEST(ShortcutFile, ASavedFileRestoresEveryKeyModifierNoteAndGlobalFlag)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    KeyboardFocusHandler saved;
    RegisterEditorShortcuts(saved);
    ChangeEveryShortcut(saved);
    const std::string path = folder / "MyShortcuts.vqKEYS";
    ASSERT_TRUE(saved.SaveToFile(path.c_str()));

    // The file is the flat message and nothing else: six int32 entries per action, in registration order.
    const std::string bytes = ReadTextFile(path);
    PMessage message;
    ASSERT_EQ(message.Unflatten(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(message.what, 0u);
    // Flattening the message again must give the same length, which shows that the file holds no
    // bytes beyond the message.
    EXPECT_EQ(message.Flattened().size(), bytes.size());
    for (const char* name : {"focusID", "actionID", "global", "key", "modi", "midi"})
    {
        int32_t value = 0;
        // Finding the last index but not the one after it pins the number of entries. With five
        // actions, index 4 exists and index 5 does not.
        EXPECT_EQ(message.FindInt32(name, &value, saved.CountShortcuts() - 1), 0) << name;
        EXPECT_NE(message.FindInt32(name, &value, saved.CountShortcuts()), 0) << name;
    }
    int32_t fourth = 0;
    ASSERT_EQ(message.FindInt32("actionID", &fourth, 3), 0);
    EXPECT_EQ(static_cast<uint32_t>(fourth), FourCC("TDel"));

    KeyboardFocusHandler loaded;
    RegisterEditorShortcuts(loaded);
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str()));
    EXPECT_EQ(ValuesOf(loaded), ValuesOf(saved));
}

// Entries must be matched by their two ids and not by position. The lock action is at index 6 in
// the older handler but at index 5 in the current one, where the removed action used to be.
// Matching by position would give it the removed action's key, kF1 + 5, instead of its own, kF1 +
// 6.
TEST(ShortcutFile, EntriesOfActionsNoLongerRegisteredArePassedOver)
{
    KeyboardFocusHandler older;
    RegisterEditorShortcuts(older);
    older.AddShortcut(FourCC("time"), FourCC("Gone"), false, "Removed action", 'G', 4);
    // The removed action sits between two known ones in the message.
    older.AddShortcut(FourCC("mast"), FourCC("MLoc"), false, "Lock master", 'L', 2);
    // Has to come after both extra registrations, or their entries would be saved with the
    // registered values and the comparison of the lock action would prove nothing.
    ChangeEveryShortcut(older);
    PMessage message(0);
    older.SaveToMessage(&message);

    KeyboardFocusHandler current;
    RegisterEditorShortcuts(current);
    current.AddShortcut(FourCC("mast"), FourCC("MLoc"), false, "Lock master", 'L', 2);
    current.AddShortcut(FourCC("melo"), FourCC("NewA"), false, "Not in the file", 'N', 0);
    current.LoadFromMessage(message);

    const auto* lock = current.FindShortcut(FourCC("mast"), FourCC("MLoc"));
    const auto* oldLock = older.FindShortcut(FourCC("mast"), FourCC("MLoc"));
    EXPECT_EQ(lock->key, oldLock->key);
    EXPECT_EQ(lock->modifiers, oldLock->modifiers);
    EXPECT_EQ(lock->midiNote, oldLock->midiNote);
    // An action the file does not mention keeps what it had.
    const auto* fresh = current.FindShortcut(FourCC("melo"), FourCC("NewA"));
    EXPECT_EQ(fresh->key, 'N');
    EXPECT_EQ(fresh->midiNote, 0);
    // Loading must not create an action for an entry whose ids are not registered.
    EXPECT_EQ(current.FindShortcut(FourCC("time"), FourCC("Gone")), nullptr);
}

// Builds the message by hand, since SaveToMessage writes six values for every action and so cannot
// give lists of unequal length. AddInt32 appends to the list of its name: the ids end up with
// three entries, the key with two, and the other three names with one.
TEST(ShortcutFile, OldKeysOfTwoActionsMoveAndShortListsRepeatTheValueBefore)
{
    KeyboardFocusHandler handler;
    RegisterEditorShortcuts(handler);
    PMessage message(0);
    // New composition stored on M, fill melody on F: both keys belong to other actions now.
    message.AddInt32("focusID", static_cast<int32_t>(FourCC("work")));
    message.AddInt32("actionID", static_cast<int32_t>(FourCC("2New")));
    message.AddInt32("global", 1);
    message.AddInt32("key", 'M');
    message.AddInt32("modi", 2);
    message.AddInt32("midi", 0x90 | (48 << 8));
    message.AddInt32("focusID", static_cast<int32_t>(FourCC("work")));
    message.AddInt32("actionID", static_cast<int32_t>(FourCC("FLME")));
    message.AddInt32("key", 'F');
    // A third entry with only its ids: the other values repeat those of the entry before.
    message.AddInt32("focusID", static_cast<int32_t>(FourCC("edit")));
    message.AddInt32("actionID", static_cast<int32_t>(FourCC("Undo")));
    // The stored M of the first entry turns into '-', and the stored F of the second into M.
    // Modifiers, note and global flag are taken as stored or repeated.
    handler.LoadFromMessage(message);

    const auto* create = handler.FindShortcut(FourCC("work"), FourCC("2New"));
    EXPECT_EQ(create->key, '-');
    const auto* fill = handler.FindShortcut(FourCC("work"), FourCC("FLME"));
    EXPECT_EQ(fill->key, 'M');
    // Fill melody was registered without modifiers, without the global flag and without a note, so
    // these three values can only come from the first entry.
    EXPECT_EQ(fill->modifiers, 2);
    EXPECT_TRUE(fill->global);
    EXPECT_EQ(fill->midiNote, 0x90 | (48 << 8));
    const auto* undo = handler.FindShortcut(FourCC("edit"), FourCC("Undo"));
    // The repeated key is the stored F, not the moved M.
    EXPECT_EQ(undo->key, 'F');
    EXPECT_EQ(undo->modifiers, 2);
}

// Loading must be all or nothing: after every failed load the snapshot has to equal the one taken
// at the start.
TEST(ShortcutFile, AMissingOrDamagedFileChangesNothing)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    KeyboardFocusHandler handler;
    RegisterEditorShortcuts(handler);
    const auto before = ValuesOf(handler);

    KeyboardFocusHandler other;
    RegisterEditorShortcuts(other);
    // The damaged files are made from values that differ from those of the handler under test, so
    // even a partly applied file would show up in its snapshot.
    ChangeEveryShortcut(other);
    ASSERT_TRUE(other.SaveToFile((folder / "good.vqKEYS").c_str()));
    const std::string good = ReadTextFile(folder / "good.vqKEYS");
    std::string flipped = good;
    // Only the first byte differs from the good file; the length and everything after it stay the
    // same.
    flipped[0] = 'X';

    struct damaged
    {
        const char* name;
        std::string bytes;
    };
    const damaged files[] = {
        {"empty", ""},
        {"text", "focusID=1 key=65"},
        {"truncated", good.substr(0, good.size() / 2)},
        {"wrong magic", flipped},
    };
    for (const damaged& file : files)
    {
        const std::string path = folder / file.name;
        WriteTextFile(path, file.bytes);
        EXPECT_FALSE(handler.LoadFromFile(path.c_str())) << file.name;
        EXPECT_EQ(ValuesOf(handler), before) << file.name;
    }
    EXPECT_FALSE(handler.LoadFromFile((folder / "missing.vqKEYS").c_str()));
    // A path that exists but names a folder must fail in the same way as a missing file.
    EXPECT_FALSE(handler.LoadFromFile(folder.Path().c_str()));
    EXPECT_EQ(ValuesOf(handler), before);

    // A save that cannot happen leaves the old file as it was.
    ASSERT_TRUE(handler.SaveToFile((folder / "kept.vqKEYS").c_str()));
    const std::string kept = ReadTextFile(folder / "kept.vqKEYS");
    // Saving does not create the missing folder; it reports failure.
    EXPECT_FALSE(other.SaveToFile((folder / "no-such-folder/x.vqKEYS").c_str()));
    EXPECT_EQ(ReadTextFile(folder / "kept.vqKEYS"), kept);
}

// The extension is compared with its case, so a name ending in .vqkeys gets .vqKEYS added after
// it. An empty path becomes the bare extension.
TEST(ShortcutFile, ExtensionsAreAddedOnlyWhenMissing)
{
    struct row
    {
        const char* path;
        const char* extension;
        const char* expected;
    };
    const row rows[] = {
        {"/home/u/Mine", ".vqKEYS", "/home/u/Mine.vqKEYS"},
        {"/home/u/Mine.vqKEYS", ".vqKEYS", "/home/u/Mine.vqKEYS"},
        {"/home/u/Mine.vqkeys", ".vqKEYS", "/home/u/Mine.vqkeys.vqKEYS"},
        {"table", ".html", "table.html"},
        {"table.html", ".html", "table.html"},
        {"", ".html", ".html"},
    };
    for (const row& r : rows)
        EXPECT_STREQ(WithExtension(r.path, r.extension).String(), r.expected) << r.path;
}

// The modifier bits are 1 for Shift, 2 for Ctrl, 4 for Alt and 8 for Option, but the text names
// them in the order Option, Ctrl, Alt, Shift. So 15 with A reads Option+Ctrl+Alt+Shift+A. In these
// rows the long text matters only for key 0.
TEST(KeyboardShortcutText, ModifiersInTheirOrderThenTheKeyName)
{
    struct row
    {
        int32_t key;
        int32_t modifiers;
        bool longText;
        const char* text;
    };
    const row rows[] = {
        {'A', 2 | 1, false, "Ctrl+Shift+A"},          {'A', 15, false, "Option+Ctrl+Alt+Shift+A"},
        {key_code::kPageUp, 4, false, "Alt+Page Up"}, {key_code::kDelete, 0, false, "Delete"},
        {key_code::kF1 + 4, 8, false, "Option+F5"},   {0, 0, false, "..."},
        {0, 0, true, "<['keyb'] Unassigned>"},
    };
    for (const row& r : rows)
    {
        KeyboardFocusHandler::action_info action;
        action.key = r.key;
        action.modifiers = r.modifiers;
        EXPECT_STREQ(KeyboardShortcut::GetText(action, r.longText).String(), r.text) << r.text;
    }

    // The note is the second byte, and its octave is the note divided by 12, less one: 60 gives
    // C4, and 127 is 10 times 12 plus 7, so G9. The channel in the low four bits does not show.
    // Only a value of 0 means unassigned; 0x90 is already note 0, C-1.
    const std::pair<int32_t, const char*> notes[] = {{0, "<['piaw'] Unassigned>"},
                                                     {0x90, "C-1"},
                                                     {0x91 | (1 << 8), "C#-1"},
                                                     {0x90 | (60 << 8), "C4"},
                                                     {0x9F | (127 << 8), "G9"}};
    for (const auto& [midi, text] : notes)
    {
        KeyboardFocusHandler::action_info action;
        action.midiNote = midi;
        EXPECT_STREQ(KeyboardShortcut::GetMIDIText(action).String(), text) << text;
    }
}

// --- The HTML table --------------------------------------------------------------------------------------

std::vector<std::string> RowsOf(const std::string& html)
{
    // Without any closing row tag the first search yields npos, the loop finds nothing from there,
    // and the result is empty.
    std::vector<std::string> rows;
    // The head's own row ends the head; every "<tr>" after it starts a row.
    size_t at = html.find("</tr>");
    while ((at = html.find("<tr>", at)) != std::string::npos)
    {
        // Relies on each row being closed, as the end position is used without a check.
        const size_t end = html.find("</tr>", at);
        // The 5 is the length of the closing tag, so each returned row includes it and can be
        // compared whole.
        rows.push_back(html.substr(at, end + 5 - at));
        at = end;
    }
    return rows;
}

// Counts matches that do not overlap. The part must not be empty, because the search moves on by
// its length and would otherwise stay in place forever.
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// xmllint's HTML parser: its exit status, with whatever it complains about in *errors.
int LintHTML(const ScratchFolder& folder, const std::string& path, std::string* errors)
{
    const std::string log = folder / "xmllint.log";
    // With --noout the parsed document is not printed, and the redirection puts the complaints
    // into the log. The quotes allow spaces in the paths, but not a single quote.
    const std::string command = "xmllint --html --noout '" + path + "' 2>'" + log + "'";
    // This is the raw value from std::system, so only a comparison with 0 is meaningful. A shell
    // that cannot find xmllint also gives a nonzero value.
    const int status = std::system(command.c_str());
    *errors = ReadTextFile(log);
    return status;
}

// Groups follow the table's own order, not that of registration: Workspace is registered second
// but listed fourth. Row shades alternate over the whole table and do not restart with a group, so
// even rows use tg-b7b8 and odd rows tg-yw4l.
TEST(ShortcutTable, GroupsInTableOrderWithUnassignedShortcutsEscaped)
{
    KeyboardFocusHandler handler;
    RegisterEditorShortcuts(handler);
    handler.AddShortcut(FourCC("time"), FourCC("Mark"), false, "Set marker", 0, 0);
    handler.AddShortcut(FourCC("chrd"), FourCC("ChC1"), true, "Chord 1", '1', 0);
    const std::string html = handler.BuildHTMLTable(false);

    // Searching backwards from position 0 can match only at the very start, so this checks what
    // the text begins with.
    EXPECT_EQ(html.rfind("<style type=\"text/css\">.tg  {border-collapse:collapse;", 0), 0u);
    EXPECT_NE(html.find(".tg .tg-b7b8{background-color:#f9f9f9;vertical-align:top}.tg "
                        ".tg-yw4l{vertical-align:top}</style><table class=\"tg\">"),
              std::string::npos);
    EXPECT_EQ(html.back(), '>');
    EXPECT_EQ(html.substr(html.size() - 5), "</tr>"); // nothing after the last row, no terminating zero
    EXPECT_EQ(html.find('\0'), std::string::npos);

    const std::vector<std::string> rows = RowsOf(html);
    // Seven groups, each a header, its shortcuts and an end row; the chord selector is not listed.
    ASSERT_EQ(rows.size(), 7u * 2 + 6u);
    EXPECT_EQ(rows[0], "<tr> \t<td class=\"tg-b7b8\"><b>Track Headers</b><br></td>     <td "
                       "class=\"tg-b7b8\"><br></td>     </tr>");
    EXPECT_EQ(rows[1], "<tr>     <td class=\"tg-yw4l\">Delete track<br></td>     <td "
                       "class=\"tg-yw4l\">Shift+Delete<br></td>     </tr>");
    EXPECT_EQ(rows[2],
              "<tr>     <td class=\"tg-b7b8\"><br></td>     <td class=\"tg-b7b8\"><br></td>     </tr>");
    EXPECT_EQ(rows[4], "<tr>     <td class=\"tg-b7b8\">Set marker<br></td>     <td "
                       "class=\"tg-b7b8\">&lt;['keyb'] Unassigned&gt;<br></td>     </tr>");
    EXPECT_EQ(html.find("Chord 1"), std::string::npos);
    const std::vector<std::string> order = {"Track Headers", "Timeline",      "Master Track", "Workspace",
                                            "Phrase Editor", "Melody Editor", "MIDI Recaster"};
    // Zero works as the first bound because the style block comes before any group name, so even
    // the first heading lies beyond it.
    size_t last = 0;
    for (const std::string& group : order)
    {
        // The bold tags tie the match to a heading, not to the same words elsewhere in the table.
        const size_t at = html.find("<b>" + group + "</b>");
        ASSERT_NE(at, std::string::npos) << group;
        EXPECT_GT(at, last) << group;
        last = at;
    }
}

// Two shortcuts share a row only if they follow each other in the list and belong to the same
// group. Third is followed by a trak shortcut, so it stands alone, and Fifth starts a row of its
// own although it belongs to the same group as Third.
TEST(ShortcutTable, PairedRowsTakeTwoShortcutsOfOneGroup)
{
    KeyboardFocusHandler handler;
    handler.AddFocusArea(FourCC("work"), "Workspace", true);
    handler.AddShortcut(FourCC("work"), FourCC("aaaa"), false, "First", 'A', 0);
    handler.AddShortcut(FourCC("work"), FourCC("bbbb"), false, "Second", 'B', 0);
    handler.AddShortcut(FourCC("work"), FourCC("cccc"), false, "Third", 'C', 0);
    // Next in the list is another group: the trak shortcut does not share a row with a work one.
    handler.AddShortcut(FourCC("trak"), FourCC("dddd"), false, "Fourth", 'D', 0);
    handler.AddShortcut(FourCC("work"), FourCC("eeee"), false, "Fifth", 'E', 0);
    const std::string html = handler.BuildHTMLTable(true);

    EXPECT_NE(
        html.find(".tg .tg-yw4l{vertical-align:top}.tg .tg-b7b8{background-color:#f9f9f9;vertical-align:"
                  "top}</style>"),
        std::string::npos);
    EXPECT_NE(html.find("<th class=\"tg-9hbo\">Shortcut</th>  </tr> <tr>"), std::string::npos);
    const std::vector<std::string> rows = RowsOf(html);
    // trak: header, Fourth, end; time, mast: header and end; work: header, First+Second, Third, Fifth, end;
    // edit, melo, reca: header and end.
    ASSERT_EQ(rows.size(), 3u + 4u + 5u + 6u);
    // An unregistered group is named Global.
    EXPECT_EQ(rows[0],
              "<tr> \t<td class=\"tg-b7b8\"><b>Global</b><br></td>     <td class=\"tg-b7b8\"><br></td>  "
              "   <td class=\"tg-b7b8\"></td>     <td class=\"tg-b7b8\"></td>     <td "
              "class=\"tg-b7b8\"></td>     </tr>");
    EXPECT_EQ(rows[1],
              "<tr>     <td class=\"tg-yw4l\">Fourth<br></td>     <td class=\"tg-yw4l\">D<br></td>     <td "
              "class=\"tg-yw4l\"></td>     <td class=\"tg-yw4l\"><br></td>     <td "
              "class=\"tg-yw4l\"><br></td>     </tr>");
    // Rows 0 to 2 belong to trak, 3 to 6 to time and mast, and 7 is the Workspace heading, which
    // makes 8 its first row of shortcuts.
    EXPECT_EQ(rows[8],
              "<tr>     <td class=\"tg-b7b8\">First<br></td>     <td class=\"tg-b7b8\">A<br></td>     <td "
              "class=\"tg-b7b8\"></td>     <td class=\"tg-b7b8\">Second<br></td>     <td "
              "class=\"tg-b7b8\">B<br></td>     </tr>");
    EXPECT_NE(rows[9].find(">Third<br>"), std::string::npos);
    // Four of the five cells end in a break, even where the second half is blank; the narrow cell
    // between the halves has none.
    EXPECT_EQ(CountOf(rows[9], "<br></td>"), 4u);
    EXPECT_NE(rows[10].find(">Fifth<br>"), std::string::npos);
    // Second was used up beside First and must not appear again in a row of its own.
    EXPECT_EQ(CountOf(html, ">Second<br>"), 1u);
}

// Markup characters are put into both names and keys, because the table has to escape the two
// separately filled columns.
TEST(ShortcutTable, BothTablesAreValidHTMLEvenWithMarkupInNames)
{
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    KeyboardFocusHandler handler;
    RegisterEditorShortcuts(handler);
    handler.AddShortcut(FourCC("melo"), FourCC("Amp1"), false, "Notes <& rests>", '&', 2);
    handler.AddShortcut(FourCC("melo"), FourCC("Lt01"), false, "Smaller", '<', 1);
    handler.AddShortcut(FourCC("reca"), FourCC("Gone"), false, "Unassigned", 0, 0);

    for (const bool paired : {false, true})
    {
        SCOPED_TRACE(paired ? "paired" : "single");
        const std::string path = folder / (paired ? "paired.html" : "single.html");
        ASSERT_TRUE(paired ? handler.ExportHTMLTablePaired(path.c_str())
                           : handler.ExportHTMLTable(path.c_str()));
        const std::string html = ReadTextFile(path);
        // The exported file must hold exactly the built text, so the checks on the built tables
        // also apply to the files.
        EXPECT_EQ(html, handler.BuildHTMLTable(paired));
        EXPECT_NE(html.find("Notes &lt;&amp; rests&gt;"), std::string::npos);
        EXPECT_NE(html.find("Ctrl+&amp;"), std::string::npos);
        EXPECT_NE(html.find("Shift+&lt;"), std::string::npos);
        std::string errors;
        EXPECT_EQ(LintHTML(folder, path, &errors), 0) << errors;
        // The log is checked as well, so a complaint that leaves the status at 0 still fails the
        // test.
        EXPECT_EQ(errors, "");
    }
}

// The table is limited to 128000 bytes. A single row takes about a hundred, so 2000 shortcuts
// would need around 200000, and pairing them does not bring that below the limit.
TEST(ShortcutTable, AVeryLongListEndsAfterTheLastWholeRowThatFits)
{
    KeyboardFocusHandler handler;
    handler.AddFocusArea(FourCC("work"), "Workspace", true);
    // Adding the index to the code gives every action an id of its own.
    for (int i = 0; i < 2000; ++i)
        handler.AddShortcut(FourCC("work"), FourCC("abcd") + static_cast<uint32_t>(i), false,
                            ("Action number " + std::to_string(i)).c_str(), 'A', 2);
    for (const bool paired : {false, true})
    {
        const std::string html = handler.BuildHTMLTable(paired);
        EXPECT_LE(html.size(), 128000u);
        // The lower bound shows that the table is filled up to nearly the limit and not cut far
        // too early.
        EXPECT_GT(html.size(), 127000u);
        EXPECT_EQ(html.substr(html.size() - 5), "</tr>");
        EXPECT_EQ(CountOf(html, "<tr>"), CountOf(html, "</tr>"));
    }
}

// The opened path is compared in resolved form, with symbolic links followed, and as a plain file
// path without a URL scheme in front.
TEST(ShortcutTable, ShowingTheTableWritesItIntoTheSettingsFolderAndOpensThePlainPath)
{
    // Stands in for the desktop's programs and records their calls, so it has to exist before the
    // table is shown.
    FakeDesktopPrograms fakes;
    ScratchFolder folder;
    ASSERT_TRUE(folder.Ok());
    KeyboardFocusHandler handler;
    RegisterEditorShortcuts(handler);
    ASSERT_TRUE(ShowShortcutTable(handler, folder.Path().c_str(), false));

    char resolved[PATH_MAX];
    ASSERT_NE(realpath(folder.Path().c_str(), resolved), nullptr);
    const std::string written = folder / "Settings/VQShortcuts.html";
    EXPECT_EQ(ReadTextFile(written), handler.BuildHTMLTable(false));
    const auto calls = fakes.Calls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, "xdg-open");
    ASSERT_EQ(calls[0].args.size(), 1u);
    EXPECT_EQ(calls[0].args[0], std::string(resolved) + "/Settings/VQShortcuts.html");

    // Without a settings folder there is nowhere to write the table, and the call reports failure.
    EXPECT_FALSE(ShowShortcutTable(handler, "", false));
}

} // namespace
