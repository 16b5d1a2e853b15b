// Note editing in a real X window (Xvfb, driven by xdotool): Ctrl-clicks select notes in two lanes, a rule
// picked from the "sel" menu (a menu of its own windows, chosen by its keys) selects anew in the focused
// lane, and the copy and delete keys reach the song view through the editor's shortcuts. The window's
// picture after the delete is kept.
#include "SongViewFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/toolkit/UIButton.h"
#include "ui/window/UIKitWindow.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace xvfb;

constexpr int32_t kNoteLanesWidth = 1100;
constexpr int32_t kNoteLanesHeight = 900;

class SongViewNoteLanesXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    PhraseInstance* AddLaneNotes(Track* track, const std::vector<std::array<int32_t, 3>>& notes)
    {
        auto* phrase = new PhraseInstance();
        phrase->length = 2048;
        phrase->definition.length = 2048;
        phrase->definition.name = "Notes";
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 2048;
        for (const auto& n : notes)
            list.AddEvent(PhraseNoteEvent(n[0], n[1], n[2], 100));
        phrase->definition.notes = list;
        phrase->edit_notes = list;
        phrase->rendered_notes = list;
        track->AddPhrase(phrase, 0);
        return phrase;
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
    ContextRef root;
};

std::vector<int32_t> NoteLanesSelectedStarts(const PhraseInstance* phrase)
{
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : phrase->edit_notes.events)
        if (!note.IsDeleted() && (note.flags & PhraseNoteEvent::kSelected) != 0) starts.push_back(note.start);
    return starts;
}

std::vector<int32_t> NoteLanesStarts(const PhraseInstance* phrase)
{
    std::vector<int32_t> starts;
    for (const PhraseNoteEvent& note : phrase->definition.notes.events)
        if (!note.IsDeleted()) starts.push_back(note.start);
    return starts;
}

TEST_F(SongViewNoteLanesXvfb, CtrlClicksInTwoLanesTheSelMenuCopyAndDelete)
{
    // Smaller lanes above, so that both note lanes fit the window.
    for (Track* track : {percussion, guitar, rhythm, audio})
        track->laneHeight = 24;
    // The piano's notes: a 16th, a quarter and a 16th; the lead's: two quarters.
    PhraseInstance* piano = AddLaneNotes(instrument, {{0, 64, 72}, {512, 256, 76}, {1024, 64, 79}});
    Track* lead = AddTrack(Track::kTypeMIDI, "Lead", 120);
    // Right under the piano, where the window shows it.
    song.tracks.RemoveItem(lead);
    song.tracks.AddItem(lead, 1);
    PhraseInstance* melody = AddLaneNotes(lead, {{256, 256, 67}, {768, 256, 71}});

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window = new UIKitWindow(&platform, PRect(10, 10, 10 + kNoteLanesWidth, 10 + kNoteLanesHeight),
                                   "Velquor Notes", "Velquor Notes");
    window->SetRootElement(page, nullptr, true, false);
    // The program's window hands its keys to the editor's shortcuts (the editor here holds no song of its
    // own, which the program's handler asks for); the user gave the note commands keys. The count says when
    // a key's command has run on the window's thread.
    struct key_route
    {
        TESKEditor* editor;
        UIKitWindow* window;
        std::atomic<int> handled{0};
    } route{&editor, window};
    window->AddHandler(
        FourCC("_KYD"),
        [](void* data, PMessage* message)
        {
            auto* to = static_cast<key_route*>(data);
            // This thread pumps the window's events meanwhile: the command runs under the window's lock.
            if (!to->window->LockWindow()) return true;
            to->editor->DispatchShortcut(message->GetInt32("key", 0), message->GetInt32("modifiers", 0),
                                         message->GetInt32("char", 0));
            to->window->UnlockWindow();
            to->handled.fetch_add(1, std::memory_order_release);
            return true;
        },
        &route);
    KeyboardFocusHandler* keys = editor.GetFocusHandler();
    ASSERT_NE(keys, nullptr);
    keys->AddShortcut(FourCC("work"), FourCC("copy"), true, "Copy notes", 'C',
                      static_cast<int32_t>(key_modifier::kControl));
    keys->AddShortcut(FourCC("work"), FourCC("remo"), true, "Delete notes", key_code::kDelete, 0);
    keys->SetFocusArea(FourCC("work"), 0);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kNoteLanesWidth, kNoteLanesHeight));
    page->RecalculateLayout(kNoteLanesWidth, kNoteLanesHeight);
    window->UnlockWindow();
    PMessage noteEditing(FourCC("EMch"));
    noteEditing.AddInt32("mode", 1);
    context->MessageReceived(&noteEditing);
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->editing_mode.load(), 1);
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Notes$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    auto laneOf = [&](const Track* track)
    {
        for (const segmentinfo& band : view->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track) return band.piano_roll;
        return static_cast<PhraseEditorElement2*>(nullptr);
    };
    PhraseEditorElement2* pianoLane = laneOf(instrument);
    PhraseEditorElement2* leadLane = laneOf(lead);
    ASSERT_NE(pianoLane, nullptr);
    ASSERT_NE(leadLane, nullptr);
    // The middle of a note, in window pixels.
    auto centreOf = [](PhraseEditorElement2* lane, PhraseInstance* phrase, int index)
    {
        float left = 0, top = 0, right = 0, bottom = 0;
        lane->GetNoteRect(phrase, phrase->edit_notes.EventAt(index), &left, &top, &right, &bottom);
        return PPoint{std::floor((left + right) / 2), std::floor((top + bottom) / 2)};
    };
    auto move = [&](PPoint at)
    {
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(at.x)),
                 std::to_string(static_cast<int>(at.y))});
    };
    auto ctrlClick = [&](PPoint at)
    {
        move(at);
        Capture({"xdotool", "keydown", "ctrl"});
        Capture({"xdotool", "click", "1"});
        Capture({"xdotool", "keyup", "ctrl"});
        platform.PumpEvents(300); // never a double click
    };
    for (const PPoint at :
         {centreOf(pianoLane, piano, 0), centreOf(pianoLane, piano, 1), centreOf(leadLane, melody, 1)})
    {
        ASSERT_GT(at.x, 0);
        ASSERT_LT(at.y, kNoteLanesHeight) << "a note lane lies below the window";
    }
    ctrlClick(centreOf(pianoLane, piano, 0));
    ctrlClick(centreOf(pianoLane, piano, 1));
    ctrlClick(centreOf(leadLane, melody, 1));
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              return NoteLanesSelectedStarts(piano) == std::vector<int32_t>{0, 512} &&
                                     NoteLanesSelectedStarts(melody) == std::vector<int32_t>{768};
                          }))
        << "the Ctrl-clicks did not select a note in each lane";
    EXPECT_EQ(view->focused_piano_roll, leadLane) << "the last click focuses its lane";

    // "sel": its menu is tracked in windows of its own on this thread, so the keys come from beside it.
    ASSERT_NE(view->note_selection_button, nullptr);
    const PRect sel = view->note_selection_button->GetFrame();
    ASSERT_TRUE(sel.IsValid());
    move(PPoint{std::floor((sel.left + sel.right) / 2), std::floor((sel.top + sel.bottom) / 2)});
    std::thread chooser(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            // The fifth entry: "Select all quarter notes".
            for (int i = 0; i < 5; ++i)
                Capture({"xdotool", "key", "Down"});
            Capture({"xdotool", "key", "Return"});
        });
    Capture({"xdotool", "click", "1"});
    EXPECT_TRUE(PumpUntil(platform,
                          [&]
                          {
                              return NoteLanesSelectedStarts(melody) == std::vector<int32_t>{256, 768} &&
                                     NoteLanesSelectedStarts(piano).empty();
                          }))
        << "the rule did not select the focused lane's quarter notes alone";
    chooser.join();
    EXPECT_EQ(view->note_selection_button->GetState(), 0) << "the button does not stay pressed";

    // Ctrl+C copies the selected notes into one phrase from 0; Delete takes them out of the lane. The keys
    // reach the shortcuts as messages of the window's own thread.
    window->Run();
    auto keyRan = [&](int count)
    { return PumpUntil(platform, [&] { return route.handled.load(std::memory_order_acquire) >= count; }); };
    move(PPoint{kNoteLanesWidth - 40.0f, 8});
    // The menu's windows held the keyboard: it comes back to the page as the user's click on it would.
    Capture({"xdotool", "windowfocus", "--sync", id});
    Capture({"xdotool", "key", "ctrl+c"});
    ASSERT_TRUE(keyRan(1)) << "Ctrl+C never reached the window";
    ASSERT_NE(view->note_clipboard, nullptr) << "Ctrl+C copied nothing";
    std::vector<int32_t> copied;
    for (const PhraseNoteEvent& note : view->note_clipboard->definition.notes.events)
        copied.push_back(note.start);
    EXPECT_EQ(copied, (std::vector<int32_t>{0, 512}));
    EXPECT_EQ(view->note_clipboard->definition.notes.length, 768);
    Capture({"xdotool", "key", "Delete"});
    ASSERT_TRUE(keyRan(2)) << "Delete never reached the window";
    EXPECT_EQ(lead->phrases.CountItems(), 0) << "the lead's notes, and with them its emptied phrase, stay";
    EXPECT_EQ(NoteLanesStarts(piano), (std::vector<int32_t>{0, 512, 1024}))
        << "the other lane keeps its notes";
    EXPECT_STREQ(view->last_undo_label.String(), "Notes deleted");

    window->RedrawAll();
    platform.PumpEvents(300);
    const std::string shot = Capture({"xwd", "-silent", "-id", id});
    EXPECT_TRUE(ReadXwd(shot).has_value()) << "xwd gave no image of the window";
    const std::filesystem::path folder = std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "songview-note-lanes";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "after-delete.xwd", std::ios::binary) << shot;
    window->Quit();
}
} // namespace
