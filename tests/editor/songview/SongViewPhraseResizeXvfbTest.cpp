// A user drags a phrase's end in a track lane of a real X window (Xvfb, driven by xdotool): the phrase ends
// one snap step further, as the same drag leaves it headless, and the window's picture shows it longer.
#include "SongViewFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "model/phrase/PhraseInstance.h"
#include "tests/support/SongPageXvfb.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

constexpr int32_t kResizeWindowWidth = 900;
constexpr int32_t kResizeWindowHeight = 480;

class SongViewPhraseResizeXvfb : public WithXvfb<SongViewTest>
{
};

// How many pixels of a row differ between two pictures from x0 to x1.
int ChangedAlongResizedRow(const XwdImage& a, const XwdImage& b, int y, int x0, int x1)
{
    int changed = 0;
    for (int x = x0; x < x1; ++x)
    {
        const size_t at = size_t(y) * size_t(a.width) + size_t(x);
        if (a.pixels[at] != b.pixels[at]) ++changed;
    }
    return changed;
}

TEST_F(SongViewPhraseResizeXvfb, DraggingAPhrasesEndLengthensItByTheSnappedDistance)
{
    auto* phrase = new PhraseInstance();
    phrase->length = 1024;
    phrase->definition.length = 1024;
    phrase->definition.name = "Riff";
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    for (int i = 0; i < 4; ++i)
        notes.AddEvent(PhraseNoteEvent(i * 256, 256, 60 + 4 * i, 100));
    phrase->definition.notes = notes;
    phrase->edit_notes = notes;
    phrase->rendered_notes = notes;
    instrument->AddPhrase(phrase, 0);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    // Wide enough quarters that the drag's 100 pixels are a few snap steps.
    view->pixels_per_beat = 64;
    UIKitWindow* window =
        OpenPageWindow(&platform, page, "Velquor Resize", kResizeWindowWidth, kResizeWindowHeight);
    window->LockWindow();
    view->UpdateLayout(false);
    window->UnlockWindow();
    const std::string id = VisibleWindowId(platform, "Velquor Resize");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    PhraseEditorElement2* lane = nullptr;
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument) lane = band.piano_roll;
    ASSERT_NE(lane, nullptr);
    const PRect box = lane->GetPhraseBox(phrase);
    // The upper half of the end of a recorded phrase: the notes are scaled.
    const int edgeX = static_cast<int>(std::floor(box.right)) - 2;
    const int edgeY = static_cast<int>(std::floor(box.top + (box.bottom - box.top) / 4));
    ASSERT_GT(edgeX, 0);
    std::optional<XwdImage> before = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(before.has_value()) << "xwd gave no image of the window";

    // The user presses the edge, moves past the drag threshold (where the drag begins) and then 100 pixels
    // further, on a thread of their own while this one runs the window.
    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(edgeX),
                     std::to_string(edgeY)});
            Capture({"xdotool", "mousedown", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            Capture({"xdotool", "mousemove_relative", "--sync", "--", "10", "0"});
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            for (int step = 0; step < 4; ++step)
            {
                Capture({"xdotool", "mousemove_relative", "--sync", "--", "25", "0"});
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    EXPECT_TRUE(PumpUntil(platform, [&] { return done.load() && view->last_undo_label.Length() > 0; }));
    user.join();
    platform.PumpEvents(100);

    // The headless twin: 100 pixels at 64 pixels a quarter are 400 ticks, the nearest snap step 512.
    EXPECT_EQ(phrase->length, 1536);
    EXPECT_EQ(phrase->definition.notes.events.ItemAt(1)->start, 384) << "the notes were scaled";
    EXPECT_STREQ(view->last_undo_label.String(), "Phrase resized @0.00");

    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    std::optional<XwdImage> after = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(after.has_value());
    const int lengthenedFrom = static_cast<int>(std::ceil(box.right)) + 4;
    const int lengthenedTo = static_cast<int>(std::floor(lane->XForTick(1536))) - 4;
    ASSERT_LT(lengthenedFrom, lengthenedTo);
    EXPECT_GT(ChangedAlongResizedRow(*before, *after, edgeY, lengthenedFrom, lengthenedTo),
              (lengthenedTo - lengthenedFrom) / 2)
        << "the window does not show the phrase longer";
    // The shot stays beside the build's working folder for a look.
    std::ofstream("phrase_resize_xvfb.xwd", std::ios::binary) << Capture({"xwd", "-silent", "-id", id});
    window->Quit();
}
} // namespace
