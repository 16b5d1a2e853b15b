// The Phrase Editor page's piano roll in a real X window (Xvfb, driven by xdotool): a click in an empty spot
// puts a note in at the snapped tick and the pitch under the pointer, and a drag moves it by whole snap steps
// and rows, and a right click opens the page's note inspector over it. The notes are those the same edits
// leave, and the window's pictures equal the page the headless platform renders with them. The pictures are
// kept.
#include "editor/TESKEditor.h"
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/phraseeditor/page/PhraseEditorPage.h"
#include "framework/Context.h"
#include "framework/PFontManager.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/SongPageXvfb.h"
#include "tests/support/XvfbServer.h"
#include "tests/support/XwdImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kRollXvfbWidth = 1120;
constexpr int32_t kRollXvfbHeight = 600;

PhraseNoteEvent RollXvfbNote(int32_t start, int32_t length, int32_t pitch)
{
    PhraseNoteEvent note;
    note.start = start;
    note.length = length;
    note.flags = PhraseNoteEvent::kAbsoluteNote;
    note.note_index = static_cast<int8_t>(pitch);
    note.note_rendered = static_cast<int16_t>(pitch);
    note.note_fixed = static_cast<int16_t>(pitch);
    note.level = 100;
    return note;
}

// Start, length, pitch and whether it is selected, of every note in order.
using RollXvfbNotes = std::vector<std::tuple<int32_t, int32_t, int32_t, bool>>;

RollXvfbNotes RollXvfbNotesOf(const PhraseNoteList& list)
{
    RollXvfbNotes notes;
    for (const PhraseNoteEvent& note : list.events)
        if (!note.IsDeleted())
            notes.emplace_back(note.start, note.length, note.note_rendered,
                               (note.flags & PhraseNoteEvent::kSelected) != 0);
    return notes;
}

// An editor with a one-part song in C major, and its Phrase Editor page with two notes, in a window of the
// platform, drawn once.
struct RollXvfbPage
{
    RollXvfbPage(Platform* platform, const char* title, const std::vector<PhraseNoteEvent>& notes)
    {
        auto* song = new Song;
        SongFragment* root = song->GetRootFragment();
        root->scale.SetMajor();
        auto* part = new SongFragment;
        root->AddChild(part);
        auto* slot = new SongFragment;
        slot->length = 4096;
        slot->chord.SetTriad(0, false);
        part->AddChild(slot);
        song->SetStructureChanged(false);
        song->UpdateStructure();
        editor.SetSong(song);
        bus = new Context(nullptr, "rollxvfbroot");
        page = new PhraseEditorPage(bus, editor);
        UIElement* panel = page->GeneratePhraseEditorPanel(editor.GetSong());
        PutNotes(notes);
        window = OpenPageWindow(platform, panel, title, kRollXvfbWidth, kRollXvfbHeight);
    }
    ~RollXvfbPage()
    {
        window->Quit();
        page->Release();
        bus->Release();
    }
    void PutNotes(const std::vector<PhraseNoteEvent>& notes)
    {
        if (window != nullptr) window->LockWindow();
        PhraseNoteList& list = page->WorkInstance()->edit_notes;
        list.events.MakeEmpty();
        for (const PhraseNoteEvent& note : notes)
            list.AddEventCopy(note);
        list.SortEvents();
        page->AfterPianoRollEdit(true);
        if (window != nullptr) window->UnlockWindow();
    }
    void Redraw()
    {
        window->RedrawAll();
        window->RunFrame();
    }

    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context* bus = nullptr;
    PhraseEditorPage* page = nullptr;
    UIKitWindow* window = nullptr;
};

class PhraseEditorPageXvfb : public ::testing::Test
{
public:
    void SetUp() override
    {
        server.screen = "1280x800x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xwd") || !OnPath("xdotool")) GTEST_SKIP() << "xwd or xdotool is not installed";
        PFontManager::Get()->LoadEmbeddedFonts();
    }
    void TearDown() override { server.TearDown(); }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ThemeScope theme{"Dark V5"};
};

int RollXvfbDiffering(const PDrawSurface& expected, const XwdImage& photo, std::string* first)
{
    int differing = 0;
    for (int32_t y = 0; y < kRollXvfbHeight; ++y)
        for (int32_t x = 0; x < kRollXvfbWidth; ++x)
        {
            const uint32_t want = expected.PixelAt(x, y) | 0xFF000000u;
            const uint32_t got = photo.pixels[size_t(y) * kRollXvfbWidth + size_t(x)];
            if (want == got) continue;
            if (differing++ == 0)
                *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                         " instead of " + std::to_string(want);
        }
    return differing;
}

TEST_F(PhraseEditorPageXvfb, AClickPutsANoteInAndADragMovesItBySnapStepsAndRows)
{
    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    // Two notes that span the rows the new note is put between.
    const std::vector<PhraseNoteEvent> first{RollXvfbNote(0, 256, 55), RollXvfbNote(1024, 256, 72)};
    RollXvfbPage shown(&platform, "Velquor Roll", first);
    const std::string id = VisibleWindowId(platform, "Velquor Roll");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    shown.Redraw();
    platform.PumpEvents(50);
    PhraseEditorElement2* roll = shown.page->PianoRoll();
    ASSERT_NE(roll, nullptr);
    const int32_t snap = roll->GetSnapTicks();
    ASSERT_GT(snap, 0);

    // An empty spot: on the row of 64, in the middle of a snap step after the first note.
    const float rowY = std::floor((roll->RowTop(64) + roll->RowBottom(64)) / 2);
    const float clickX = std::floor(roll->XForTick(512 + snap / 2));
    ASSERT_TRUE(roll->GetFrame().Contains(PPoint{clickX, rowY}));
    const int32_t steps = shown.editor.PhraseHistory().Count();

    // The user's hand, on a thread of its own while this one runs the window (and the roll's loops).
    std::atomic<bool> done{false};
    const auto user = [&](const std::function<void()>& hand)
    {
        done = false;
        std::thread thread(
            [&]
            {
                hand();
                done = true;
            });
        EXPECT_TRUE(PumpUntil(platform, [&] { return done.load(); }));
        thread.join();
        platform.PumpEvents(200);
    };
    user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(int(clickX)),
                     std::to_string(int(rowY))});
            Capture({"xdotool", "click", "1"});
        });
    RollXvfbNotes notes = RollXvfbNotesOf(shown.page->WorkInstance()->edit_notes);
    ASSERT_EQ(notes.size(), 3u) << "the click put no note in";
    const int32_t createdStart = (512 + snap / 2) / snap * snap;
    EXPECT_EQ(std::get<0>(notes[1]), createdStart);
    EXPECT_EQ(std::get<2>(notes[1]), 64);
    EXPECT_TRUE(std::get<3>(notes[1])) << "the new note is selected";
    EXPECT_EQ(shown.editor.PhraseHistory().Count(), steps + 1) << "one step of the page's history";
    const int32_t createdLength = std::get<1>(notes[1]);
    EXPECT_GT(createdLength, 0);

    // A drag from the note's middle: two snap steps right and three rows up, in small moves.
    shown.Redraw();
    platform.PumpEvents(50);
    float left = 0, top = 0, right = 0, bottom = 0;
    PhraseInstance* work = shown.page->WorkInstance();
    roll->GetNoteRect(work, work->edit_notes.EventAt(1), &left, &top, &right, &bottom);
    const int fromX = static_cast<int>(std::floor((left + right) / 2));
    const int fromY = static_cast<int>(std::floor((top + bottom) / 2));
    const int dx = static_cast<int>(std::lround(roll->XForTick(2 * snap) - roll->XForTick(0)));
    const int dy = static_cast<int>(std::lround(roll->RowTop(67) - roll->RowTop(64)));
    user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(fromX),
                     std::to_string(fromY)});
            Capture({"xdotool", "mousedown", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            for (int step = 1; step <= 4; ++step)
            {
                Capture({"xdotool", "mousemove", "--sync", "--window", id,
                         std::to_string(fromX + dx * step / 4), std::to_string(fromY + dy * step / 4)});
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            Capture({"xdotool", "mouseup", "1"});
        });
    // The pointer leaves the window, so that no hover mark stands in the picture.
    user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", std::to_string(kRollXvfbWidth + 100),
                     std::to_string(kRollXvfbHeight + 100)});
        });
    notes = RollXvfbNotesOf(work->edit_notes);
    const RollXvfbNotes expected{
        {0, 256, 55, false}, {createdStart + 2 * snap, createdLength, 67, true}, {1024, 256, 72, false}};
    EXPECT_EQ(notes, expected) << "the drag did not move the note two steps right and three rows up";
    EXPECT_EQ(shown.editor.PhraseHistory().Count(), steps + 2) << "the move is one more step";

    // The headless twin: the same page with those notes, drawn by the headless platform.
    HeadlessPlatform headless;
    RollXvfbPage twin(&headless, "Velquor Roll Offscreen", first);
    twin.Redraw();
    std::vector<PhraseNoteEvent> edited;
    for (const PhraseNoteEvent& note : work->edit_notes.events)
        if (!note.IsDeleted()) edited.push_back(note);
    twin.PutNotes(edited);
    // The rows the real roll shows are view state, as a scroll is: the twin shows the same ones.
    twin.window->LockWindow();
    PhraseEditorElement2* twinRoll = twin.page->PianoRoll();
    twinRoll->rangeLow = roll->rangeLow;
    twinRoll->rangeHigh = roll->rangeHigh;
    twinRoll->bottomVisiblePitch = roll->bottomVisiblePitch;
    twinRoll->topVisiblePitch = roll->topVisiblePitch;
    twinRoll->rowHeight = roll->rowHeight;
    twinRoll->fixedLowPitch = roll->fixedLowPitch;
    twinRoll->fixedRowHeight = roll->fixedRowHeight;
    twinRoll->verticalOffset = roll->verticalOffset;
    twin.window->UnlockWindow();
    twin.Redraw();
    const PDrawSurface* rendered = headless.GetWindowSurface(twin.window->GetNativeWindow());
    ASSERT_NE(rendered, nullptr);

    shown.Redraw();
    platform.PumpEvents(200);
    const std::string shot = Capture({"xwd", "-silent", "-id", id});
    std::optional<XwdImage> photo = ReadXwd(shot);
    ASSERT_TRUE(photo.has_value()) << "xwd gave no image of the window";
    ASSERT_EQ(photo->width, kRollXvfbWidth);
    ASSERT_EQ(photo->height, kRollXvfbHeight);
    // The shot stays beside the build's working folder for a look.
    std::ofstream("phrase_editor_roll_xvfb.xwd", std::ios::binary) << shot;
    std::string differs;
    EXPECT_EQ(RollXvfbDiffering(*rendered, *photo, &differs), 0) << "first at " << differs;

    // A right click on the moved note opens the page's note inspector over the window at the click; the twin
    // opens it with a right press at the same point.
    roll->GetNoteRect(work, work->edit_notes.EventAt(1), &left, &top, &right, &bottom);
    const PPoint menuAt{std::floor((left + right) / 2), std::floor((top + bottom) / 2)};
    const int32_t layers = shown.window->CountLayers();
    user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(int(menuAt.x)),
                     std::to_string(int(menuAt.y))});
            Capture({"xdotool", "click", "3"});
            Capture({"xdotool", "mousemove", "--sync", std::to_string(kRollXvfbWidth + 100),
                     std::to_string(kRollXvfbHeight + 100)});
        });
    ASSERT_TRUE(PumpUntil(platform, [&] { return shown.window->CountLayers() == layers + 1; }))
        << "the right click opened no note inspector";
    EXPECT_EQ(RollXvfbNotesOf(work->edit_notes), expected) << "a right click edits nothing";
    twin.window->LockWindow();
    twinRoll->MouseDown(menuAt, 2, 1, 0);
    twin.window->UnlockWindow();
    ASSERT_EQ(twin.window->CountLayers(), layers + 1);
    twin.Redraw();
    shown.Redraw();
    platform.PumpEvents(200);
    const std::string panelShot = Capture({"xwd", "-silent", "-id", id});
    std::optional<XwdImage> panelPhoto = ReadXwd(panelShot);
    ASSERT_TRUE(panelPhoto.has_value());
    std::ofstream("phrase_editor_roll_note_inspector_xvfb.xwd", std::ios::binary) << panelShot;
    rendered = headless.GetWindowSurface(twin.window->GetNativeWindow());
    ASSERT_NE(rendered, nullptr);
    EXPECT_EQ(RollXvfbDiffering(*rendered, *panelPhoto, &differs), 0) << "first at " << differs;
}
} // namespace
