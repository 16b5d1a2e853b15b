// A phrase dragged out of a real window on an X server (Xvfb) into another program's window: xdotool presses
// on the element that drags the phrase as a MIDI file, moves onto a drop target written for the test and
// releases there. The target gets the file as text/uri-list and as plain text, the file reads back with the
// phrase's notes, the item's picture follows the pointer over the other program's window with the drag arrow
// as the cursor, and the drag ends with the target's word.
#include "editor/DragSources.h"
#include "framework/PDrawSurface.h"
#include "framework/PMessage.h"
#include "model/phrase/PhraseDef.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/Xdnd.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UICursor.h"
#include "ui/toolkit/UIElement.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIKitWindow.h"

#include "tests/support/XvfbServer.h"

#include <gtest/gtest.h>

// Xlib's macros (None, Status) last, after every header that could meet them.
#include "tests/support/XdndPeer.h"

#include "tests/support/Xlib.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace xvfb;

// Drags its phrase when pressed, as the assistant's phrase results do: as a MIDI file, or as the phrase
// itself, which becomes a file only when the drag leaves our windows.
class PhraseSource : public UIElement
{
public:
    PhraseSource(const PRect& frame, const PhraseDef* phrase, PDrawSurface* picture, bool asFile = true)
        : UIElement(frame, "phrase source", UI_REQUIRES_MOUSE_DOWN_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0),
          fPhrase(phrase), fPicture(picture), fAsFile(asFile)
    {
    }
    void MouseDown(PPoint, int, int, int) override
    {
        PhraseDefDragMessage(*fPhrase, &dragged, fAsFile);
        PPoint hot(6, 6);
        Window()->StartMessageDrag(&dragged, fPicture, &hot, false);
        Window()->SetMessageDragEnded([this](bool dropped) { ended = dropped ? 1 : 0; });
    }
    PMessage dragged;
    int ended = -1;

private:
    const PhraseDef* fPhrase;
    PDrawSurface* fPicture;
    bool fAsFile;
};

// Drags a chord progression when pressed, as the chord palette's buttons do.
class ProgressionSource : public UIElement
{
public:
    ProgressionSource(const PRect& frame, ChordProgression* progression)
        : UIElement(frame, "progression source", UI_REQUIRES_MOUSE_DOWN_EVENTS, frame.Width(), frame.Width(),
                    frame.Height(), frame.Height(), 0, 0),
          fProgression(progression)
    {
    }
    void MouseDown(PPoint, int, int, int) override
    {
        MakeProgressionDragMessage(fProgression, &dragged);
        PPoint hot(6, 6);
        Window()->StartMessageDrag(&dragged, nullptr, &hot, false);
        Window()->SetMessageDragEnded([this](bool dropped) { ended = dropped ? 1 : 0; });
    }
    PMessage dragged;
    int ended = -1;

private:
    ChordProgression* fProgression;
};

// The MIDI files under a folder.
std::vector<std::string> MidiFilesUnder(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
        if (entry.path().extension() == ".mid") files.push_back(entry.path().string());
    return files;
}

class Backdrop : public UIElement
{
public:
    Backdrop() : UIElement(PRect(0, 0, 200, 100), nullptr, 0, 200, 200, 100, 100, 0, 0) {}
};

TEST_F(XvfbFixture, APhraseDraggedOntoAnotherProgramsWindowArrivesAsAMIDIFile)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // The drag files go into the test's own private folder.
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
    xdnd_peer::Target target;
    ASSERT_TRUE(target.Start(400, 100, 200, 200));

    PhraseDef phrase;
    phrase.name = "Hook/Line";
    phrase.length = 1024;
    phrase.notes.Clear(1024);
    for (const auto& [start, pitch] : {std::pair{0, 60}, {256, 64}, {512, 67}})
        phrase.notes.AddEvent(PhraseNoteEvent(start, 256, pitch, 100));
    PDrawSurface picture;
    ASSERT_TRUE(picture.InitFromRect(PRect(0, 0, 40, 20)));
    picture.FillRect(PRect(0, 0, 40, 20), pixel_mode::Copy, 0xFF3366CC);
    cursor_image arrow;
    ASSERT_TRUE(UICursor::GetDragArrowImage(&arrow));

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window = new UIKitWindow(&platform, PRect(20, 30, 220, 130), "xvfb drag out", "Velquor Drag Out");
    auto* root = new Backdrop();
    window->SetRootElement(root, nullptr, true, false);
    auto* source = new PhraseSource(PRect(0, 0, 200, 100), &phrase, &picture);
    root->AddChild(source, -1);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Drag Out$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));

    // The user, while the main thread runs the window; over the target the cursor and the picture under it
    // are looked at.
    std::atomic<bool> done{false};
    int cursorWidth = 0;
    int cursorHeight = 0;
    unsigned long shownPicture = 0;
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "50"});
            Capture({"xdotool", "mousedown", "1"});
            for (int x : {120, 240, 360, 450, 480})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                Capture({"xdotool", "mousemove", "--sync", std::to_string(x), "180"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (Display* display = XOpenDisplay(nullptr))
            {
                if (XFixesCursorImage* shown = XFixesGetCursorImage(display))
                {
                    cursorWidth = shown->width;
                    cursorHeight = shown->height;
                    XFree(shown);
                }
                // The picture's middle: the pointer (480, 180) less the hot spot (6, 6), plus (20, 10).
                if (XImage* screen = XGetImage(display, DefaultRootWindow(display), 480 - 6 + 20,
                                               180 - 6 + 10, 1, 1, AllPlanes, ZPixmap))
                {
                    shownPicture = XGetPixel(screen, 0, 0) & 0xFFFFFF;
                    XDestroyImage(screen);
                }
                XCloseDisplay(display);
            }
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    EXPECT_TRUE(PumpUntil(platform, [&] { return done.load() && target.Done() && source->ended >= 0; }));
    user.join();

    const char* file = source->dragged.GetString("file", 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::string(file).rfind(scratch.Path() + "/velquor-drag/", 0), 0u) << file;
    ASSERT_TRUE(target.Done()) << "the target never got the drop";
    EXPECT_EQ(target.enterVersion, 5);
    EXPECT_EQ(target.offered.at(0), "text/uri-list");
    EXPECT_GT(target.positions, 0);
    EXPECT_EQ(target.uriList, xdnd::FileUri(file) + "\r\n");
    EXPECT_EQ(target.plainText, file);
    EXPECT_EQ(source->ended, 1) << "the drag ends with the target's word that it took the file";
    EXPECT_EQ(cursorWidth, arrow.width);
    EXPECT_EQ(cursorHeight, arrow.height);
    EXPECT_EQ(shownPicture, 0x3366CCu);

    if (mido_support::Available())
    {
        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(file, scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        EXPECT_EQ(notes, (std::vector<std::string>{"note 0 96 60 100 0", "note 96 96 64 100 0",
                                                   "note 192 96 67 100 0"}));
    }
    DeleteDragFiles(source->dragged);
    window->Quit();
    unsetenv("XDG_RUNTIME_DIR");
}

// A phrase dragged as itself: inside our window it stays a message and no file is written; out to another
// program's window it arrives as a MIDI file with its notes.
TEST_F(XvfbFixture, APhraseDraggedAsItselfBecomesAFileOnlyWhenItLeavesOurWindows)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
    xdnd_peer::Target target;
    ASSERT_TRUE(target.Start(400, 100, 200, 200));
    PhraseDef phrase;
    phrase.name = "Bass Run";
    phrase.length = 1024;
    phrase.notes.Clear(1024);
    for (const auto& [start, pitch] : {std::pair{0, 40}, {512, 43}})
        phrase.notes.AddEvent(PhraseNoteEvent(start, 512, pitch, 100));

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window =
        new UIKitWindow(&platform, PRect(20, 30, 220, 130), "xvfb drag phrase", "Velquor Drag Phrase");
    auto* root = new Backdrop();
    window->SetRootElement(root, nullptr, true, false);
    auto* source = new PhraseSource(PRect(0, 0, 200, 100), &phrase, nullptr, false);
    root->AddChild(source, -1);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Drag Phrase$"});
                      return !id.empty();
                  }));
    id = id.substr(0, id.find('\n'));
    auto drag = [&](std::vector<int> xs)
    {
        source->ended = -1;
        std::atomic<bool> done{false};
        std::thread user(
            [&]
            {
                Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "50"});
                Capture({"xdotool", "mousedown", "1"});
                for (int x : xs)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(80));
                    Capture({"xdotool", "mousemove", "--sync", std::to_string(x), "100"});
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                Capture({"xdotool", "mouseup", "1"});
                done = true;
            });
        const bool ended = PumpUntil(platform, [&] { return done.load() && source->ended >= 0; });
        user.join();
        return ended;
    };

    ASSERT_TRUE(drag({100, 150, 190}));
    EXPECT_EQ(source->dragged.what, drag_code::kPhrase);
    EXPECT_EQ(MidiFilesUnder(scratch.Path()), std::vector<std::string>{})
        << "a drag inside our window writes nothing";

    ASSERT_TRUE(drag({150, 300, 450, 480}));
    EXPECT_TRUE(PumpUntil(platform, [&] { return target.Done(); }));
    ASSERT_TRUE(target.Done());
    EXPECT_EQ(source->ended, 1);
    const std::vector<std::string> written = MidiFilesUnder(scratch.Path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::filesystem::path(written[0]).filename(), "Bass Run.mid");
    EXPECT_EQ(target.uriList, xdnd::FileUri(written[0]) + "\r\n");
    if (mido_support::Available())
    {
        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(written[0], scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        EXPECT_EQ(notes, (std::vector<std::string>{"note 0 192 40 100 0", "note 192 192 43 100 0"}));
    }
    window->Quit();
    unsetenv("XDG_RUNTIME_DIR");
}

// A chord progression dragged out to another program's window arrives as a MIDI file of its chords.
TEST_F(XvfbFixture, AProgressionDraggedOutArrivesAsAMIDIFileOfItsChords)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    setenv("XDG_RUNTIME_DIR", scratch.Path().c_str(), 1);
    xdnd_peer::Target target;
    ASSERT_TRUE(target.Start(400, 100, 200, 200));
    ChordProgression progression;
    progression.SetName("Cadence");
    for (const int root : {0, 5, 7})
    {
        BasicChord chord;
        chord.SetTriad(root, false);
        chord.length = 1024;
        progression.InsertChord(chord, -1);
    }

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* window =
        new UIKitWindow(&platform, PRect(20, 30, 220, 130), "xvfb drag chords", "Velquor Drag Chords");
    auto* root = new Backdrop();
    window->SetRootElement(root, nullptr, true, false);
    auto* source = new ProgressionSource(PRect(0, 0, 200, 100), &progression);
    root->AddChild(source, -1);
    window->OpenWindow();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor Drag Chords$"});
                      return !id.empty();
                  }));
    id = id.substr(0, id.find('\n'));
    std::atomic<bool> done{false};
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id, "50", "50"});
            Capture({"xdotool", "mousedown", "1"});
            for (int x : {150, 300, 450, 480})
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                Capture({"xdotool", "mousemove", "--sync", std::to_string(x), "100"});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    EXPECT_TRUE(PumpUntil(platform, [&] { return done.load() && target.Done() && source->ended >= 0; }));
    user.join();
    ASSERT_TRUE(target.Done());
    EXPECT_EQ(source->ended, 1);
    const std::vector<std::string> written = MidiFilesUnder(scratch.Path());
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(std::filesystem::path(written[0]).filename(), "Cadence.mid");
    EXPECT_EQ(target.uriList, xdnd::FileUri(written[0]) + "\r\n");
    if (mido_support::Available())
    {
        std::vector<std::string> notes;
        for (const std::string& line : mido_support::Dump(written[0], scratch.Path()))
            if (line.rfind("note ", 0) == 0) notes.push_back(line);
        EXPECT_EQ(notes, (std::vector<std::string>{
                             "note 0 384 60 100 0", "note 0 384 64 100 0", "note 0 384 67 100 0",
                             "note 384 384 65 100 0", "note 384 384 69 100 0", "note 384 384 72 100 0",
                             "note 768 384 67 100 0", "note 768 384 71 100 0", "note 768 384 74 100 0"}));
    }
    window->Quit();
    unsetenv("XDG_RUNTIME_DIR");
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
