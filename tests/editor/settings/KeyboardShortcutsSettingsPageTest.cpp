#include "editor/settings/KeyboardShortcutsSettingsPage.h"

#include "editor/EditorPreferences.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/ShortcutFileCommands.h"
#include "framework/FourCC.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/editor/settings/SettingsPageFixture.h"
#include "tests/support/WindowLockHolder.h"
#include "ui/toolkit/UIUniversalController.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int32_t kShortcutCtrl = 2;
constexpr int32_t kShortcutShift = 1;
constexpr int32_t kShortcutAlt = 4;

class ShortcutsPage : public SettingsPageFixture
{
protected:
    // The page goes before the editor it unregisters from.
    void TearDown() override
    {
        delete page;
        page = nullptr;
        shortcutEditor.reset();
        SettingsPageFixture::TearDown();
    }

    // An editor whose phrase editor area has two actions of its own, one on Ctrl+S. The fixture keeps it, so
    // that it outlives the page.
    TESKEditor* NewShortcutEditor()
    {
        shortcutEditor = NewEditor();
        TESKEditor* editor = shortcutEditor.get();
        KeyboardFocusHandler* handler = editor->GetFocusHandler();
        handler->AddShortcut(FourCC("edit"), FourCC("tSav"), false, "Save the phrase", 'S', kShortcutCtrl);
        saveRecord = handler->CountShortcuts() - 1;
        handler->AddShortcut(FourCC("edit"), FourCC("tDup"), false, "Duplicate the notes", 'D',
                             kShortcutCtrl);
        duplicateRecord = handler->CountShortcuts() - 1;
        handler->AddShortcut(FourCC("edit"), FourCC("tDu2"), false, "Duplicate the notes twice", 'D',
                             kShortcutCtrl | kShortcutShift);
        return editor;
    }
    KeyboardShortcutsSettingsPage* Build(TESKEditor& editor)
    {
        KeyboardShortcutsSettingsPage* built = GenerateKeyboardShortcutsPanel(editor);
        built->feedback = [this](const std::string& text, bool error) { notices.push_back({text, error}); };
        Place(built, 1100, 700);
        return built;
    }

    struct Notice
    {
        std::string text;
        bool error;
    };
    std::vector<Notice> notices;
    int saveRecord = -1;
    int duplicateRecord = -1;
    std::unique_ptr<TESKEditor> shortcutEditor;
};

std::vector<std::string> ShortcutHeadings(SettingsListPage* list)
{
    std::vector<std::string> headings;
    for (int i = 0; i < list->List()->CountItems(); ++i)
        if (list->List()->ItemAt(i)->parent == nullptr)
            headings.emplace_back(list->List()->ItemAt(i)->searchText.View());
    return headings;
}

std::vector<std::string> ShownShortcutRows(SettingsListPage* list)
{
    std::vector<std::string> shown;
    for (int i = 0; i < list->List()->CountItems(); ++i)
        if (list->List()->ItemAt(i)->visible) shown.emplace_back(list->List()->ItemAt(i)->searchText.View());
    return shown;
}

std::filesystem::path ShortcutScratch(const char* name)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vq-keyspage-" + std::to_string(::getpid()) + "-" + name);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}
} // namespace

// The file menu, then every focus area in the page's order with its actions' keys and notes; the page in two
// themes.
TEST_F(ShortcutsPage, ListsEveryAreaWithItsShortcuts)
{
    TESKEditor* editor = NewShortcutEditor();
    KeyboardShortcutsSettingsPage* keys = Build(*editor);
    EXPECT_EQ(
        ShortcutHeadings(keys),
        (std::vector<std::string>{"Shortcuts", "Track Headers     * = (+Shift: Ghosts, +Ctrl: Magnet)",
                                  "Timeline", "Master Track", "Workspace", "Phrase Editor", "Melody Editor",
                                  "MIDI Recaster", "Chord Selector (all shortcuts must be global)"}));
    auto* files = RowControl<UIMenuField>(keys, "Import or export keyboard shortcuts");
    ASSERT_NE(files, nullptr);
    std::vector<std::string> items;
    for (UIMenuItem* item : files->GetPopUp()->Items())
        items.emplace_back(item->Label().View());
    EXPECT_EQ(items, (std::vector<std::string>{"Import...", "Export...", "Export HTML...",
                                               "Open HTML In Browser (1 Column)",
                                               "Open HTML In Browser (2 Columns)"}));
    ASSERT_TRUE(Choose(files, "Export..."));
    EXPECT_STREQ(files->Label().String(), "Select... ");
    ASSERT_EQ(window.posted.size(), 1u);
    EXPECT_EQ(window.posted[0]->what, FourCC("ShCE"));
    window.posted.clear();

    // Every action of a listed area has its row, under its area.
    KeyboardFocusHandler* handler = editor->GetFocusHandler();
    for (int i = 0; i < handler->CountShortcuts(); ++i)
        EXPECT_NE(keys->KeyButton(i), nullptr) << handler->ShortcutAt(i)->name.String();
    EXPECT_EQ(std::string(keys->KeyButton(saveRecord)->Label().View()), "Ctrl+S");
    EXPECT_EQ(std::string(keys->MIDIButton(saveRecord)->Label().View()), "<['piaw'] Unassigned>");
    UIListItem* save = Row(keys, "Save the phrase");
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(std::string(save->parent->searchText.View()), "Phrase Editor");

    // The "Global" toggle edits the record.
    keys->GlobalToggle(saveRecord)->ChooseValue(1);
    EXPECT_TRUE(handler->ShortcutAt(saveRecord)->global);
    keys->GlobalToggle(saveRecord)->ChooseValue(0);
    EXPECT_FALSE(handler->ShortcutAt(saveRecord)->global);

    {
        ThemeScope dark("Dark V5");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_keyboard_shortcuts_dark_v5"));
    }
    {
        ThemeScope light("OS Y Light");
        EXPECT_TRUE(MatchesGolden(Draw(), "settings_keyboard_shortcuts_os_y_light"));
    }
}

// Keys pressed while the capture waits go to the page, not to the shortcuts; the same key again and a key
// another action of the area has are refused with their texts and change nothing.
TEST_F(ShortcutsPage, KeyCaptureTakesAFreeKeyAndRefusesTheSameOrATakenOne)
{
    TESKEditor* editor = NewShortcutEditor();
    KeyboardShortcutsSettingsPage* keys = Build(*editor);
    KeyboardFocusHandler* handler = editor->GetFocusHandler();
    const KeyboardFocusHandler::action_info* duplicate = handler->ShortcutAt(duplicateRecord);

    struct Case
    {
        int32_t key;
        int32_t modifiers;
        const char* error; // null: taken
        const char* shown;
    };
    const Case cases[] = {
        {'D', kShortcutCtrl, kShortcutUnchangedError, "Ctrl+D"},
        {'S', kShortcutCtrl, "Shortcut already exists in same focus group!", "Ctrl+D"},
        {'D', kShortcutCtrl | kShortcutShift, "Shortcut already exists in same focus group!", "Ctrl+D"},
        {'D', kShortcutShift, nullptr, "Shift+D"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        notices.clear();
        Click(keys->KeyButton(duplicateRecord));
        EXPECT_TRUE(keys->CaptureOpen());
        editor->HandleKeyDown(c.key, c.modifiers, 0);
        EXPECT_FALSE(keys->CaptureOpen());
        if (c.error != nullptr)
        {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_TRUE(notices[0].error);
            EXPECT_EQ(notices[0].text, c.error);
        }
        else
        {
            EXPECT_TRUE(notices.empty());
        }
        EXPECT_EQ(std::string(keys->KeyButton(duplicateRecord)->Label().View()), c.shown);
    }
    EXPECT_EQ(duplicate->key, 'D');
    EXPECT_EQ(duplicate->modifiers, kShortcutShift);

    // After the capture the keys run shortcuts again: the hook is gone.
    notices.clear();
    editor->HandleKeyDown('D', kShortcutCtrl, 0);
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(duplicate->modifiers, kShortcutShift);

    keys->StartKeyCapture(duplicateRecord);
    keys->ClearCaptured();
    EXPECT_EQ(duplicate->key, 0);
    EXPECT_EQ(duplicate->modifiers, 0);
    EXPECT_EQ(std::string(keys->KeyButton(duplicateRecord)->Label().View()), "<['keyb'] Unassigned>");
}

// The MIDI capture listens while it is open: a note-off passes, a note-on of any velocity is taken (its
// status and note), one another action of the area has is refused.
TEST_F(ShortcutsPage, MIDICaptureTakesANoteOnOnly)
{
    TESKEditor* editor = NewShortcutEditor();
    KeyboardShortcutsSettingsPage* keys = Build(*editor);
    KeyboardFocusHandler* handler = editor->GetFocusHandler();
    const int32_t listening = RTMidiEventHandler::Get().CountInputCallbacks();

    keys->StartMIDICapture(saveRecord);
    EXPECT_EQ(RTMidiEventHandler::Get().CountInputCallbacks(), listening + 1);
    editor->HandleKeyDown('S', kShortcutCtrl, 0); // keys are ignored meanwhile
    EXPECT_TRUE(keys->CaptureOpen());
    EXPECT_FALSE(keys->MIDICaptured(0x403C80)); // note-off of middle C
    EXPECT_TRUE(keys->CaptureOpen());
    EXPECT_TRUE(keys->MIDICaptured(0x003C90)); // note-on, velocity 0
    EXPECT_FALSE(keys->CaptureOpen());
    EXPECT_EQ(handler->ShortcutAt(saveRecord)->midiNote, 0x3C90);
    EXPECT_EQ(std::string(keys->MIDIButton(saveRecord)->Label().View()), "C4");

    keys->StartMIDICapture(duplicateRecord);
    EXPECT_TRUE(keys->MIDICaptured(0x643C90));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_TRUE(notices[0].error);
    EXPECT_EQ(handler->ShortcutAt(duplicateRecord)->midiNote, 0);

    keys->StartMIDICapture(saveRecord);
    keys->ClearCaptured();
    EXPECT_EQ(handler->ShortcutAt(saveRecord)->midiNote, 0);
    EXPECT_EQ(std::string(keys->MIDIButton(saveRecord)->Label().View()), "<['piaw'] Unassigned>");
}

// Filtering by a key shows every action on it whatever its modifiers, and nothing else: no heading, no menu
// row; it opens the headings for good, and switching it off shows every row again.
TEST_F(ShortcutsPage, FilterByKeyShowsTheKeysShortcutsWithAnyModifiers)
{
    TESKEditor* editor = NewShortcutEditor();
    editor->Preferences().keyboard_list_phraseeditor_state = 0;
    KeyboardShortcutsSettingsPage* keys = Build(*editor);

    Click(keys->FilterButton());
    EXPECT_TRUE(keys->CaptureOpen());
    editor->HandleKeyDown('D', kShortcutAlt, 0);
    EXPECT_FALSE(keys->CaptureOpen());
    EXPECT_EQ(keys->FilterKey(), 'D');
    EXPECT_EQ(std::string(keys->FilterButton()->Label().View()), "Filter by key: D");
    EXPECT_EQ(editor->Preferences().keyboard_list_phraseeditor_state, 1);
    std::vector<std::string> rows;
    for (const std::string& row : ShownShortcutRows(keys))
        if (Row(keys, row)->parent != nullptr) rows.push_back(row);
    for (int i = 0; i < keys->List()->CountItems(); ++i)
    {
        const UIListItem* item = keys->List()->ItemAt(i);
        EXPECT_FALSE(item->visible && item->parent == nullptr) << "heading " << item->searchText.String();
    }
    // D with any modifiers, in every area: the workspace's, the phrase editor's, the melody editor's and the
    // MIDI recaster's.
    EXPECT_EQ(rows, (std::vector<std::string>{"Deselect all (phrase and note editing)",
                                              "Duplicate phrases to unmuted tracks", "Deselect all",
                                              "Detect tempo and adjust", "Duplicate the notes",
                                              "Duplicate the notes twice", "Deselect all",
                                              "Duplicate whole melody", "Deselect all"}));

    Click(keys->FilterButton());
    EXPECT_EQ(keys->FilterKey(), 0);
    EXPECT_EQ(std::string(keys->FilterButton()->Label().View()), kFilterByKeyText);
    for (int i = 0; i < keys->List()->CountItems(); ++i)
        EXPECT_TRUE(keys->List()->ItemAt(i)->visible) << keys->List()->ItemAt(i)->searchText.String();

    // A cancelled prompt leaves the button off and no filter.
    Click(keys->FilterButton());
    keys->CancelCapture();
    EXPECT_EQ(keys->FilterButton()->GetState(), 0);
    EXPECT_EQ(keys->FilterKey(), 0);
}

// Export and import round trip; the import rebuilds the area rows behind the menu; a file that is no shortcut
// file changes nothing.
TEST_F(ShortcutsPage, ImportAndExportRoundTripAndRebuildTheRows)
{
    TESKEditor* editor = NewShortcutEditor();
    KeyboardShortcutsSettingsPage* keys = Build(*editor);
    KeyboardFocusHandler* handler = editor->GetFocusHandler();
    const std::filesystem::path folder = ShortcutScratch("files");

    handler->ShortcutAt(saveRecord)->key = 'W';
    EXPECT_TRUE(ExportShortcutFile(*editor, (folder / "mine").string().c_str()));
    ASSERT_TRUE(std::filesystem::exists(folder / "mine.vqKEYS"));
    EXPECT_TRUE(ExportShortcutTable(*editor, (folder / "table").string().c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder / "table.html"));

    handler->ShortcutAt(saveRecord)->key = 'Q';
    UIListItem* menuRow = keys->List()->ItemAt(1);
    const int rows = keys->List()->CountItems();
    EXPECT_TRUE(ImportShortcutFile(*editor, (folder / "mine.vqKEYS").string().c_str()));
    EXPECT_EQ(handler->ShortcutAt(saveRecord)->key, 'W');
    EXPECT_EQ(keys->List()->ItemAt(1), menuRow);
    EXPECT_EQ(keys->List()->CountItems(), rows);
    EXPECT_EQ(std::string(keys->KeyButton(saveRecord)->Label().View()), "Ctrl+W");

    std::ofstream(folder / "notes.vqKEYS") << "no shortcuts in here";
    std::ofstream(folder / "empty.vqKEYS");
    for (const char* name : {"notes.vqKEYS", "empty.vqKEYS", "missing.vqKEYS"})
    {
        EXPECT_FALSE(ImportShortcutFile(*editor, (folder / name).string().c_str())) << name;
        EXPECT_EQ(handler->ShortcutAt(saveRecord)->key, 'W') << name;
    }
    std::filesystem::remove_all(folder);

    EXPECT_EQ(std::filesystem::path(ShortcutSettingsFolder()),
              std::filesystem::path(DataFolder()) / "Settings");
}

// An import made while another of the window's threads holds the window's lock for a moment waits for it to
// rebuild the rows: they show the imported shortcuts at once.
TEST_F(ShortcutsPage, AnImportWaitsForAnotherThreadHoldingTheWindowsLock)
{
    TESKEditor* editor = NewShortcutEditor();
    KeyboardShortcutsSettingsPage* keys = Build(*editor);
    KeyboardFocusHandler* handler = editor->GetFocusHandler();
    const std::filesystem::path folder = ShortcutScratch("held");
    handler->ShortcutAt(saveRecord)->key = 'W';
    ASSERT_TRUE(ExportShortcutFile(*editor, (folder / "mine").string().c_str()));
    handler->ShortcutAt(saveRecord)->key = 'Q';
    ASSERT_EQ(std::string(keys->KeyButton(saveRecord)->Label().View()), "Ctrl+S");

    bool imported = false;
    const window_lock_hold hold = GestureWhileAnotherThreadHoldsTheWindowLock(
        window, [&] { imported = ImportShortcutFile(*editor, (folder / "mine.vqKEYS").string().c_str()); });
    ASSERT_TRUE(hold.held) << "the other thread could not take the window's lock";
    EXPECT_TRUE(hold.waited) << "the rebuild did not wait for the window's lock";
    EXPECT_TRUE(imported);
    EXPECT_EQ(handler->ShortcutAt(saveRecord)->key, 'W');
    ASSERT_NE(keys->KeyButton(saveRecord), nullptr);
    EXPECT_EQ(std::string(keys->KeyButton(saveRecord)->Label().View()), "Ctrl+W");
    std::filesystem::remove_all(folder);
}
