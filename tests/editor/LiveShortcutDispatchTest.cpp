// The editor window's key-down route and where a matched shortcut's action goes: the capture hook of the
// shortcut settings, Escape over a pop-up, Ctrl+W to the chord palette, and the action table by group and by
// the song view's editing mode. Keys arrive as '_KYD' through the window's message handler.
#include "editor/EditorCommands.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/TESKEditor.h"
#include "framework/FourCC.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIElement.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/RecordingContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace live_shortcut_dispatch_test
{

namespace
{

// The code of a four-character text held in a variable.
uint32_t Code(const char* text)
{
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 |
           uint32_t(uint8_t(text[2])) << 8 | uint32_t(uint8_t(text[3]));
}

std::string CodeText(uint32_t code)
{
    return {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
}

class LiveShortcuts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = new UIKitWindow(&platform, PRect(0, 0, 300, 200), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        window->SetRootElement(new UIElement(VERTICAL, "root", 0, 0), nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, window);
        editor->SetSong(new Song);
        // Asked before the editor's own handler: every command posted to the window is kept here instead.
        window->AddHandler(looper_code::kAnyCode, &LiveShortcuts::RecordPosted, this);
        window->RunAndOpen();
        songEditor = new RecordingContext(editor->GetBusContext(), "songeditor");

        ShortcutReceivers& to = editor->GetShortcutReceivers();
        const auto receiver = [this](const char* name) {
            return [this, name](PMessage& message)
            { delivered.push_back(name + (":" + CodeText(message.what))); };
        };
        to.trackInspector = receiver("track");
        to.timelineInspector = receiver("timeline");
        to.masterTrackInspector = receiver("master");
        to.melodyEditor = receiver("melody");
        to.recaster = receiver("recaster");
        to.chordPalette = receiver("palette");
        to.transportInspector = receiver("transport");
        to.phraseInspector = receiver("phrase");
        to.phraseEditorNotes = [this](UIElement* target, PMessage& message)
        {
            delivered.push_back("pagenotes:" + CodeText(message.what));
            noteTargets.push_back(target);
        };
        to.songViewNotes = [this](UIElement* target, PMessage& message)
        {
            delivered.push_back("viewnotes:" + CodeText(message.what));
            noteTargets.push_back(target);
        };
        to.songViewPhraseEditors = [this] { return lanes; };
    }

    void TearDown() override
    {
        editor.reset();
        window->Quit();
    }

    static bool RecordPosted(void* data, PMessage* message)
    {
        auto* self = static_cast<LiveShortcuts*>(data);
        if (message->what == looper_code::kLambda) return false;
        std::lock_guard lock(self->postedLock);
        self->posted.push_back(CodeText(message->what));
        return true;
    }

    // Runs fn on the window's thread and waits for it; what it posted has been handled by then only when
    // Flush follows.
    void OnWindowThread(const std::function<void()>& fn)
    {
        std::atomic<bool> done{false};
        window->PostLambda(
            [&](PMessage*, void*)
            {
                fn();
                done.store(true);
                return true;
            });
        while (!done.load())
            std::this_thread::yield();
    }
    std::vector<std::string> Posted()
    {
        OnWindowThread([] {});
        std::lock_guard lock(postedLock);
        return posted;
    }
    void Clear()
    {
        Posted();
        std::lock_guard lock(postedLock);
        posted.clear();
        delivered.clear();
        noteTargets.clear();
    }

    void KeyDown(int32_t key, int32_t modifiers, int32_t character)
    {
        PMessage message(FourCC("_KYD"));
        message.AddInt32("key", key);
        message.AddInt32("modifiers", modifiers);
        message.AddInt32("char", character);
        OnWindowThread([&] { mainwindow_message_handler(editor.get(), &message); });
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<TESKEditor> editor;
    RecordingContext* songEditor = nullptr; // the bus context's child, released with it

    std::mutex postedLock;
    std::vector<std::string> posted;
    std::vector<std::string> delivered;
    std::vector<UIElement*> noteTargets;
    std::vector<ShortcutReceivers::phrase_editor_entry> lanes;
};

TEST_F(LiveShortcuts, ActionsGoWhereTheirGroupSays)
{
    struct row
    {
        const char* group;
        const char* action;
        const char* delivered; // empty: nothing delivered
        const char* posted;    // empty: nothing posted
    };
    const row rows[] = {
        {"trak", "TDel", "track:TDel", ""},
        {"time", "loop", "timeline:loop", ""},
        {"mast", "Clea", "master:Clea", ""},
        {"melo", "gene", "melody:gene", ""},
        {"reca", "cast", "recaster:cast", ""},
        {"chrd", "PLAY", "palette:PLAY", ""},
        {"edit", "HUnd", "", "HUnd"},
        {"edit", "HRed", "", "HRed"},
        {"edit", "copy", "pagenotes:copy", ""},
        {"work", "HUnd", "", "HUnd"},
        {"work", "PLAY", "", "PLAY"},
        {"work", "SavI", "", "SavI"},
        {"work", "Scn8", "", "Scn8"},
        {"work", "tabI", "", "tabI"},
        {"work", "FORW", "transport:FORW", ""},
        {"work", "BACK", "transport:BACK", ""},
        // Outside lane editing the note actions are the phrase inspector's, and '2New' is nobody's.
        {"work", "copy", "phrase:copy", ""},
        {"work", "mvdn", "phrase:mvdn", ""},
        {"work", "2New", "", ""},
        {"work", "FlSe", "phrase:FlSe", ""},
        // A group the table does not know: the action is a window command, unchanged.
        {"zzzz", "Pani", "", "Pani"},
        {"glob", "COPY", "", "COPY"},
    };
    for (const row& r : rows)
    {
        Clear();
        OnWindowThread([&] { EXPECT_TRUE(editor->ExecuteShortcutAction(Code(r.group), Code(r.action))); });
        const std::vector<std::string> wantDelivered =
            *r.delivered != 0 ? std::vector<std::string>{r.delivered} : std::vector<std::string>{};
        const std::vector<std::string> wantPosted =
            *r.posted != 0 ? std::vector<std::string>{r.posted} : std::vector<std::string>{};
        EXPECT_EQ(delivered, wantDelivered) << r.group << " " << r.action;
        EXPECT_EQ(Posted(), wantPosted) << r.group << " " << r.action;
    }
    // The page's note inspector is aimed at its own element.
    Clear();
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("edit"), FourCC("remo")); });
    ASSERT_EQ(noteTargets.size(), 1u);
    EXPECT_EQ(noteTargets[0], nullptr);
    EXPECT_EQ(songEditor->Count(), 0);
}

TEST_F(LiveShortcuts, ModeAndGenerateActionsReachTheSongEditor)
{
    // The shortcut table's own codes ('mod…') and the older ones ('Mod…').
    const char* modes[] = {"Mod0", "Mod5", "Mod7", "mod1", "mod6"};
    for (const char* mode : modes)
        OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), Code(mode)); });
    // F4, the default key of phrase envelope editing, from the key handler.
    OnWindowThread([&] { editor->GetFocusHandler()->HandleKey(key_code::kF1 + 3, 0); });
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("Gen!")); });
    const std::vector<ReceivedMessage> received = songEditor->Received();
    ASSERT_EQ(received.size(), 7u);
    const int32_t wantModes[] = {0, 5, 7, 1, 6, 3};
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(received[size_t(i)].what, FourCC("EMch"));
        EXPECT_EQ(received[size_t(i)].message.GetInt32("mode"), wantModes[i]);
    }
    EXPECT_EQ(received[6].what, FourCC("Gen!"));
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(delivered.empty());
}

TEST_F(LiveShortcuts, ASongEditorDeeperInTheTreeIsFoundAndWithoutOneNothingIsSent)
{
    delete songEditor;
    songEditor = nullptr;
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("Mod2")); });
    EXPECT_TRUE(Posted().empty());
    EXPECT_TRUE(delivered.empty());

    auto* group = new RecordingContext(editor->GetBusContext(), "pages");
    auto* nested = new RecordingContext(group, "songeditor");
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("Mod3")); });
    ASSERT_EQ(nested->Count(), 1);
    EXPECT_EQ(nested->Received()[0].message.GetInt32("mode"), 3);
    EXPECT_EQ(group->Count(), 0);
}

TEST_F(LiveShortcuts, InLaneEditingNoteActionsGoToTheSongViewsPhraseEditor)
{
    UIElement first(VERTICAL, "lane1", 0, 0);
    UIElement second(VERTICAL, "lane2", 0, 0);
    lanes = {{&first, {4}}, {&second, {7, 9}}};
    editor->GetSongViewPort().SetEditingMode(1);
    editor->SetCurrentPhraseEditor(&first, 4);

    for (const char* action :
         {"copy", "cut ", "seal", "past", "dese", "remo", "mvlt", "mvrt", "mvup", "2New"})
    {
        Clear();
        OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), Code(action)); });
        EXPECT_EQ(delivered, std::vector<std::string>{"viewnotes:" + std::string(action)});
        ASSERT_EQ(noteTargets.size(), 1u);
        EXPECT_EQ(noteTargets[0], &first);
        EXPECT_TRUE(Posted().empty()) << action;
    }

    // The remembered element went with a relayout: the one now showing its track takes its place.
    lanes = {{&second, {7, 9}}};
    editor->SetCurrentPhraseEditor(&first, 9);
    Clear();
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("past")); });
    ASSERT_EQ(noteTargets.size(), 1u);
    EXPECT_EQ(noteTargets[0], &second);
    EXPECT_EQ(editor->CurrentPhraseEditor(), &second);

    // No element shows the track any more: the inspector still gets the action, aimed at nothing.
    lanes.clear();
    Clear();
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("dese")); });
    ASSERT_EQ(noteTargets.size(), 1u);
    EXPECT_EQ(noteTargets[0], nullptr);

    // Other 'work' actions keep their rows in lane editing.
    Clear();
    OnWindowThread([&] { editor->ExecuteShortcutAction(FourCC("work"), FourCC("STOP")); });
    EXPECT_EQ(Posted(), std::vector<std::string>{"STOP"});
    EXPECT_TRUE(delivered.empty());
}

// The default table's keys, pressed in their focus areas, reach the action and receiver they name: the same
// key means another action in each area, a global key works from other areas, and the keys of actions that
// no panel carries out yet are not taken.
TEST_F(LiveShortcuts, DefaultKeysReachTheirAreasReceivers)
{
    constexpr int32_t kCtrl = 2;
    constexpr int32_t kShift = 1;
    constexpr int32_t kAlt = 4;
    struct row
    {
        const char* area;
        int32_t key;
        int32_t modifiers;
        const char* delivered; // empty: nothing delivered
        const char* posted;    // empty: nothing posted
    };
    const row rows[] = {
        // Ctrl+X in each area.
        {"trak", 'X', kCtrl, "track:Xtrk", ""},
        {"time", 'X', kCtrl, "timeline:Xtim", ""},
        {"mast", 'X', kCtrl, "master:Xmas", ""},
        {"work", 'X', kCtrl, "phrase:cut ", ""},
        {"edit", 'X', kCtrl, "pagenotes:cut ", ""},
        // The track headers.
        {"trak", '+', 0, "track:AdTr", ""},
        {"trak", '*', kCtrl, "track:2xT2", ""},
        {"trak", key_code::kUp, kCtrl, "track:MUTr", ""},
        {"trak", key_code::kDown, 0, "track:MDsT", ""},
        {"trak", key_code::kDelete, 0, "track:ReTr", ""},
        // Global: the composite track from the workspace, the structure set-up from the timeline.
        {"work", 'C', kShift, "track:Cmps", ""},
        {"time", 'E', 0, "master:Stru", ""},
        // The master track's chord selection.
        {"mast", key_code::kRight, 0, "master:nexC", ""},
        {"mast", key_code::kLeft, kShift, "master:extL", ""},
        {"mast", 'G', 0, "master:genP", ""},
        // The workspace.
        {"work", 'S', kCtrl | kAlt, "", "SavI"},
        {"work", 'G', kAlt, "phrase:ReGr", ""},
        {"work", '\\', 0, "phrase:Splt", ""},
        {"work", 'A', kCtrl, "phrase:seal", ""},
        {"work", key_code::kReturn, kShift, "", "STO2"},
        {"work", key_code::kTab, 0, "", "focu"},
        {"work", ' ', kShift, "", "PLLO"},
        {"mast", 'N', kCtrl, "", "New!"},
        // F10 opens the chord selector.
        {"work", key_code::kF1 + 9, 0, "", "PAL!"},
        // The phrase editor: its own Space previews the phrase rather than playing the composition.
        {"edit", ' ', 0, "pagenotes:PE>>", ""},
        {"edit", key_code::kUp, kCtrl, "pagenotes:MVup", ""},
        {"edit", 'H', 0, "pagenotes:MirH", ""},
        {"edit", 'Z', kCtrl, "", "HUnd"},
        // The melody editor.
        {"melo", 'G', 0, "melody:GEN!", ""},
        {"melo", ' ', 0, "melody:ME>>", ""},
        {"melo", 'Y', kCtrl, "melody:HRed", ""},
        {"melo", '-', 0, "melody:RemS", ""},
        {"melo", key_code::kUp, 0, "melody:mvup", ""},
        // The MIDI recaster's own history and playback.
        {"reca", 'Z', kCtrl, "recaster:HUnd", ""},
        {"reca", ' ', 0, "recaster:ME>>", ""},
        {"reca", ' ', kCtrl, "recaster:ME2>", ""},
        {"reca", 'L', 0, "recaster:MElo", ""},
        // The track fills reach the track inspector, with whatever modifiers for the one-phrase fills.
        {"trak", 'H', 0, "track:Fill", ""},
        {"trak", 'F', 0, "track:FlSe", ""},
        {"trak", 'B', kShift | kCtrl, "track:FlBa", ""},
        // The recaster's edit keys.
        {"reca", 'K', 0, "recaster:Lock", ""},
        // Taken and ignored by the master track inspector, so not registered: its region playback.
        {"mast", 'P', 0, "", ""},
    };
    for (const row& r : rows)
    {
        Clear();
        OnWindowThread([&] { editor->GetFocusHandler()->SetFocusArea(Code(r.area), 0); });
        KeyDown(r.key, r.modifiers, r.key);
        const std::vector<std::string> wantDelivered =
            *r.delivered != 0 ? std::vector<std::string>{r.delivered} : std::vector<std::string>{};
        const std::vector<std::string> wantPosted =
            *r.posted != 0 ? std::vector<std::string>{r.posted} : std::vector<std::string>{};
        EXPECT_EQ(delivered, wantDelivered) << r.area << " " << r.key << " " << r.modifiers;
        EXPECT_EQ(Posted(), wantPosted) << r.area << " " << r.key << " " << r.modifiers;
    }
}

// The held modifiers go with the action: Shift tells the mute key's clearing from a plain mute.
TEST_F(LiveShortcuts, TheMuteKeyWithShiftReachesTheTrackHeadersWithItsModifiers)
{
    std::vector<int32_t> modifiers;
    editor->GetShortcutReceivers().trackInspector = [&](PMessage& message)
    {
        if (message.what == FourCC("Mute")) modifiers.push_back(message.GetInt32("modi"));
    };
    OnWindowThread(
        [&]
        {
            editor->GetFocusHandler()->FindShortcut(FourCC("trak"), FourCC("Mute"))->key = 'Q';
            editor->GetFocusHandler()->SetFocusArea(FourCC("trak"), 0);
        });
    KeyDown('Q', 0, 'Q');
    KeyDown('Q', 1, 'Q');
    KeyDown('Q', 2, 'Q');
    EXPECT_EQ(modifiers, (std::vector<int32_t>{0, 1}));
}

struct captured_key
{
    int32_t key = 0;
    int32_t modifiers = 0;
    int32_t character = 0;
    int count = 0;
};

void CaptureKey(void* data, int32_t key, int32_t modifiers, int32_t character)
{
    auto* captured = static_cast<captured_key*>(data);
    *captured = {key, modifiers, character, captured->count + 1};
}

// A modal pop-up that closes on an outside click, as the menus and choosers are.
layer_id OpenPopUp(UIKitWindow& window)
{
    PPoint at(10, 10);
    return window.AddLayer(new UIElement(VERTICAL, "popup", 0, 0), at, 1.0f,
                           layer_flag::kModal | layer_flag::kCloseOnOutsideClick, 0, false);
}

TEST_F(LiveShortcuts, TheCaptureHookTakesEveryKeyWithItsModifiersMasked)
{
    editor->GetFocusHandler()->AddShortcut(FourCC("work"), FourCC("PLAY"), true, "Play", ' ', 0);
    captured_key captured;
    editor->SetKeyCaptureHook(CaptureKey, &captured);
    layer_id popUp = 0;
    OnWindowThread([&] { popUp = OpenPopUp(*window); });

    KeyDown(27, 0x30 | 0x2, 27);
    EXPECT_EQ(captured.count, 1);
    EXPECT_EQ(captured.key, 27);
    EXPECT_EQ(captured.modifiers, 0x2);
    EXPECT_TRUE(window->HasLayer(popUp)) << "the hook keeps Escape from closing the pop-up";
    KeyDown(' ', 0, ' ');
    KeyDown(87, 0x2, 'w');
    EXPECT_EQ(captured.count, 3);
    EXPECT_TRUE(Posted().empty()) << "no shortcut ran while capturing";
    EXPECT_TRUE(delivered.empty()) << "Ctrl+W did not close the palette";

    editor->SetKeyCaptureHook(nullptr, nullptr);
    KeyDown(' ', 0, ' ');
    EXPECT_EQ(Posted(), std::vector<std::string>{"PLAY"});
    EXPECT_EQ(captured.count, 3);
}

TEST_F(LiveShortcuts, EscapeAndCtrlWActAndAreStillOfferedToTheShortcuts)
{
    KeyboardFocusHandler& shortcuts = *editor->GetFocusHandler();
    shortcuts.AddShortcut(FourCC("work"), FourCC("dese"), true, "Deselect", 27, 0);
    shortcuts.AddShortcut(FourCC("work"), FourCC("Clos"), true, "Close", 87, 0x2);

    layer_id popUp = 0;
    OnWindowThread([&] { popUp = OpenPopUp(*window); });
    KeyDown(27, 0, 27);
    EXPECT_FALSE(window->HasLayer(popUp));
    EXPECT_EQ(delivered, std::vector<std::string>{"phrase:dese"});

    // A pop-up that says what giving it up means is given up so, and not closed as by a click beside it.
    bool cancelled = false;
    bool closed = false;
    OnWindowThread(
        [&]
        {
            popUp = OpenPopUp(*window);
            window->SetHandlerById(popUp, [&](layer_id) { closed = true; });
            window->SetCancelHandlerById(popUp,
                                         [&](layer_id id)
                                         {
                                             cancelled = true;
                                             window->CloseLayer(id, true, false);
                                         });
        });
    Clear();
    KeyDown(27, 0, 27);
    EXPECT_TRUE(cancelled);
    EXPECT_FALSE(closed);
    EXPECT_FALSE(window->HasLayer(popUp));

    // A layer that is not a transient pop-up stays.
    PPoint at(0, 0);
    layer_id panel = 0;
    OnWindowThread(
        [&] { panel = window->AddLayer(new UIElement(VERTICAL, "panel", 0, 0), at, 1.0f, 0, 0, false); });
    Clear();
    KeyDown(27, 0, 27);
    EXPECT_TRUE(window->HasLayer(panel));
    EXPECT_EQ(delivered, std::vector<std::string>{"phrase:dese"});

    Clear();
    KeyDown(87, 0x2, 'w');
    EXPECT_EQ(delivered, (std::vector<std::string>{"palette:Clo!", "phrase:Clos"}));
    Clear();
    KeyDown(87, 0, 'w');
    EXPECT_TRUE(delivered.empty()) << "W without Ctrl leaves the palette open";
}

} // namespace
} // namespace live_shortcut_dispatch_test
