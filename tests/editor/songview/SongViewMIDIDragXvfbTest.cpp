// A track and the composition's chords dragged by their header handles out of the song page's real window
// (Xvfb, the pointer driven by xdotool) into another program's window, and a lane's selected phrase pressed
// with Shift, Ctrl and Alt: the drop target written for the tests gets a text/uri-list of a MIDI file, which
// python3-mido reads back with the track's (or the phrase's) rendered notes, the song's tempo and
// signature, and the chords of the master track. A drag whose whole gesture, press to release, is over before
// the window reads the press (a busy window) still lands where the pointer let go.
#include "SongViewFixture.h"

#include "editor/songview/MiniElementInfo.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/SdlPlatform.h"
#include "platform/kit/Xdnd.h"
#include "tests/fileio/MidoSupport.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/XvfbServer.h"
#include "ui/window/UIKitWindow.h"

// Xlib's macros last, after every header that could meet them.
#include "tests/support/XdndPeer.h"
#include "tests/support/Xlib.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace xvfb;

constexpr int32_t kMIDIDragPageWidth = 600;
constexpr int32_t kMIDIDragPageHeight = 420;
// How long a drag may take to reach the other program and to be dropped there on a busy machine.
constexpr std::chrono::seconds kMIDIDragPatience{20};

class SongViewMIDIDragXvfb : public SongViewTest
{
public:
    void SetUp() override
    {
        server.screen = "1024x800x24";
        server.SetUp();
        if (server.IsSkipped() || HasFatalFailure()) return;
        if (!OnPath("xdotool")) GTEST_SKIP() << "xdotool is not installed";
        SongViewTest::SetUp();
        root = ContextRef::Adopt(new Context(nullptr, "app"));
    }
    void TearDown() override
    {
        // The editor would delete the song it was given, which is the fixture's, had the test ended early.
        editor.SetSong(nullptr);
        root = ContextRef();
        SongViewTest::TearDown();
        server.TearDown();
    }

    // The centre of the MIDI handle of a track's header (the master track's for null), as the last paint
    // placed it.
    static PPoint MIDIHandleCentre(SongView& view, const Track* track)
    {
        const TObjectList<mini_element_info*>* list = &view.header_items_1;
        if (track != nullptr)
        {
            list = nullptr;
            for (const segmentinfo& band : view.segments)
                if (band.kind == segment_kind::SEG_TRACK && band.track == track && band.controls)
                    list = band.controls.get();
        }
        if (list != nullptr)
            for (const mini_element_info* control : *list)
                if (control->id == FourCC("drgM"))
                    return PPoint(control->x + control->width / 2, control->y + control->height / 2);
        return PPoint(-1, -1);
    }

    struct Server : XvfbFixture
    {
        void TestBody() override {}
        using XvfbFixture::SetUp;
        using XvfbFixture::TearDown;
    } server;
    ContextRef root;
};

// The notes of a mido dump without their channel: "note start length pitch velocity".
std::vector<std::string> MIDIDragNotes(const std::vector<std::string>& dump)
{
    std::vector<std::string> notes;
    for (const std::string& line : dump)
        if (line.rfind("note ", 0) == 0) notes.push_back(line.substr(0, line.rfind(' ')));
    return notes;
}

std::string PathOfUriList(const std::string& list)
{
    std::vector<std::string> paths;
    std::string reason;
    return xdnd::ParseUriList(list, &paths, &reason) && paths.size() == 1 ? paths[0] : std::string();
}

TEST_F(SongViewMIDIDragXvfb, ATrackTheChordsAndAPhraseDraggedOutArriveAsMIDIFilesOfTheirNotes)
{
    if (server.IsSkipped()) GTEST_SKIP();
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    ScopedEnv runtime("XDG_RUNTIME_DIR", scratch.Path());
    instrument->SetName("Lead: \"Hook\"");
    // Quarter notes C4 E4 G4 C5 over the first bar, and the same a bar later.
    for (const int32_t start : {0, 2048})
    {
        auto* phrase = new PhraseInstance();
        phrase->length = 1024;
        phrase->definition.length = 1024;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = 1024;
        for (const auto& [at, pitch] : {std::pair{0, 60}, {256, 64}, {512, 67}, {768, 72}})
            list.AddEvent(PhraseNoteEvent(at, 256, pitch, 100));
        phrase->definition.notes = list;
        phrase->edit_notes = list;
        phrase->rendered_notes = list;
        instrument->AddPhrase(phrase, start);
    }

    xdnd_peer::Target trackTarget;
    ASSERT_TRUE(trackTarget.Start(700, 40, 250, 200));
    xdnd_peer::Target chordsTarget;
    ASSERT_TRUE(chordsTarget.Start(700, 320, 250, 200));
    xdnd_peer::Target songTarget;
    ASSERT_TRUE(songTarget.Start(700, 560, 250, 200));
    // Beside the others, for the lane's phrase.
    xdnd_peer::Target phraseTarget;
    ASSERT_TRUE(phraseTarget.Start(960, 40, 60, 200));
    song.name.SetTo("Xvfb Tune");
    // The composition the editor's own commands (the Drag button) work on.
    editor.SetSong(&song);

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIElement* page = context->CreatePanel();
    auto* window =
        new UIKitWindow(&platform, PRect(10, 10, 10 + kMIDIDragPageWidth, 10 + kMIDIDragPageHeight),
                        "Velquor MIDI Drag", "Velquor MIDI Drag");
    window->SetRootElement(page, nullptr, true, false);
    window->LockWindow();
    page->SetFrame(PRect(0, 0, kMIDIDragPageWidth, kMIDIDragPageHeight));
    page->RecalculateLayout(kMIDIDragPageWidth, kMIDIDragPageHeight);
    window->UnlockWindow();
    window->OpenWindow();
    window->RedrawAll();
    window->RunFrame();
    std::string id;
    ASSERT_TRUE(
        PumpUntil(platform,
                  [&]
                  {
                      id = Capture({"xdotool", "search", "--onlyvisible", "--name", "^Velquor MIDI Drag$"});
                      return !id.empty();
                  }))
        << "the window never became visible";
    id = id.substr(0, id.find('\n'));
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    // The user presses on a handle and drags onto the other program's window, on a thread of its own while
    // the main thread runs the window.
    auto dragOut = [&](PPoint handle, int targetY, xdnd_peer::Target& target,
                       std::vector<int> path = {200, 400, 650, 760, 800}, const char* keys = nullptr)
    {
        std::atomic<bool> done{false};
        std::thread user(
            [&]
            {
                Capture({"xdotool", "mousemove", "--sync", "--window", id,
                         std::to_string(static_cast<int>(handle.x)),
                         std::to_string(static_cast<int>(handle.y))});
                if (keys != nullptr)
                {
                    Capture({"xdotool", "keydown", keys});
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                }
                Capture({"xdotool", "mousedown", "1"});
                for (int x : path)
                {
                    std::this_thread::sleep_for(std::chrono::milliseconds(80));
                    Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(targetY)});
                }
                // The user lets go once the drag has reached the other program (its window heard where the
                // drag is), however long a busy window takes to follow the pointer.
                const auto until = std::chrono::steady_clock::now() + kMIDIDragPatience;
                while (target.positions.load() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                Capture({"xdotool", "mouseup", "1"});
                if (keys != nullptr) Capture({"xdotool", "keyup", keys});
                done = true;
            });
        const auto until = std::chrono::steady_clock::now() + kMIDIDragPatience;
        while (!(done.load() && target.Done()) && std::chrono::steady_clock::now() < until)
            platform.PumpEvents(10);
        EXPECT_TRUE(done.load() && target.Done()) << "the drop did not arrive within the time allowed";
        user.join();
        platform.PumpEvents(100);
    };

    const PPoint trackHandle = MIDIHandleCentre(*view, instrument);
    ASSERT_GT(trackHandle.x, 0);
    dragOut(trackHandle, 140, trackTarget);
    ASSERT_TRUE(trackTarget.Done()) << "the target never got the track; the press: "
                                    << view->last_press_handler << ", " << view->last_feedback.String();
    EXPECT_STREQ(view->last_feedback.String(), "Dragging track as MIDI (from start to end)");
    const std::string trackFile = PathOfUriList(trackTarget.uriList);
    ASSERT_FALSE(trackFile.empty()) << trackTarget.uriList;
    EXPECT_EQ(std::filesystem::path(trackFile).filename(), "Lead_ _Hook_.mid");
    EXPECT_EQ(trackTarget.plainText, trackFile);
    EXPECT_TRUE(std::filesystem::exists(trackFile)) << "the file stays for a program that reads it late";
    EXPECT_EQ(instrument->phrases.CountItems(), 2) << "the drag out left the track as it was";

    {
        SCOPED_TRACE("a window too busy to follow the pointer");
        // The whole gesture, press to release, is over before the window reads the press: the track still
        // lands where the pointer let go.
        xdnd_peer::Target busyTarget;
        ASSERT_TRUE(busyTarget.Start(100, 600, 250, 150));
        std::thread user(
            [&]
            {
                Capture({"xdotool", "mousemove", "--sync", "--window", id,
                         std::to_string(static_cast<int>(trackHandle.x)),
                         std::to_string(static_cast<int>(trackHandle.y))});
                Capture({"xdotool", "mousedown", "1"});
                for (const int y : {300, 500, 650, 660})
                    Capture({"xdotool", "mousemove", "--sync", "200", std::to_string(y)});
                Capture({"xdotool", "mouseup", "1"});
            });
        user.join();
        const auto until = std::chrono::steady_clock::now() + kMIDIDragPatience;
        while (!busyTarget.Done() && std::chrono::steady_clock::now() < until)
            platform.PumpEvents(10);
        ASSERT_TRUE(busyTarget.Done()) << "the drop was lost; the press: " << view->last_press_handler;
        const std::string busyFile = PathOfUriList(busyTarget.uriList);
        EXPECT_EQ(std::filesystem::path(busyFile).filename(), "Lead_ _Hook_.mid") << busyTarget.uriList;
        EXPECT_TRUE(std::filesystem::exists(busyFile));
        platform.PumpEvents(100);
    }

    const PPoint chordsHandle = MIDIHandleCentre(*view, nullptr);
    ASSERT_GT(chordsHandle.x, 0);
    const int tracksBefore = song.tracks.CountItems();
    dragOut(chordsHandle, 420, chordsTarget);
    ASSERT_TRUE(chordsTarget.Done()) << "the target never got the chords";
    EXPECT_STREQ(view->last_feedback.String(), "Dragging chords as MIDI (from start to end)");
    const std::string chordsFile = PathOfUriList(chordsTarget.uriList);
    ASSERT_FALSE(chordsFile.empty()) << chordsTarget.uriList;
    EXPECT_EQ(std::filesystem::path(chordsFile).filename(), "chords.mid");
    EXPECT_EQ(song.tracks.CountItems(), tracksBefore);

    // The transport row's Drag button: the whole composition, one MIDI track per track.
    auto* dragButton = page->FindChild("Drag");
    ASSERT_NE(dragButton, nullptr);
    const PRect buttonFrame = dragButton->GetFrame();
    dragOut(PPoint((buttonFrame.left + buttonFrame.right) / 2, (buttonFrame.top + buttonFrame.bottom) / 2),
            660, songTarget);
    ASSERT_TRUE(songTarget.Done()) << "the target never got the composition; the button at "
                                   << buttonFrame.left << "," << buttonFrame.top;
    const std::string songFile = PathOfUriList(songTarget.uriList);
    ASSERT_FALSE(songFile.empty()) << songTarget.uriList;
    EXPECT_EQ(std::filesystem::path(songFile).filename(), "Velquor-Xvfb Tune.mid");

    // The lane's first phrase, selected, pressed with Shift, Ctrl and Alt held and dragged out: the other
    // program gets the selected phrase alone as a MIDI file named after it.
    PhraseInstance* first = instrument->phrases.ItemAt(0);
    ASSERT_NE(first, nullptr);
    first->definition.name.SetTo("Hook: A/B?");
    first->selected = 1;
    window->LockWindow();
    view->Invalidate();
    window->UnlockWindow();
    window->RunFrame();
    PPoint onPhrase(-1, -1);
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == instrument)
            onPhrase =
                PPoint(view->GetFrame().left + static_cast<float>(band.x + 6 + view->TicksToPixels(512)) -
                           view->RoundedScroll().x,
                       view->GetFrame().top + static_cast<float>(band.y + band.height / 2) -
                           view->RoundedScroll().y);
    ASSERT_GT(onPhrase.x, 0) << "the lane is not shown";
    dragOut(onPhrase, 140, phraseTarget, {static_cast<int>(onPhrase.x) + 60, 500, 700, 980, 990},
            "shift+ctrl+alt");
    ASSERT_TRUE(phraseTarget.Done()) << "the target never got the phrase; " << view->last_press_handler;
    EXPECT_STREQ(view->last_feedback.String(), "Dragging MIDI Phrases");
    const std::string phraseFile = PathOfUriList(phraseTarget.uriList);
    ASSERT_FALSE(phraseFile.empty()) << phraseTarget.uriList;
    EXPECT_EQ(std::filesystem::path(phraseFile).filename(), "Hook_ A_B_.mid");
    EXPECT_EQ(instrument->phrases.CountItems(), 2) << "the drag out left the lane as it was";
    EXPECT_EQ(first->start, 0) << "the phrase did not move";

    if (mido_support::Available())
    {
        // The selected phrase's rendered notes, from its start, in the file's 96 ticks a quarter note; one
        // that lasts to the phrase's end, where the file ends, closes on the last tick before it.
        std::vector<std::string> phraseNotes;
        const int32_t phraseEnd = first->GetLength();
        for (const PhraseNoteEvent& note : first->rendered_notes.events)
        {
            const int32_t end = std::min(note.start + note.length, phraseEnd - 1);
            std::ostringstream line;
            line << "note " << note.start * 96 / 256 << ' ' << (end * 3 >> 3) - (note.start * 3 >> 3) << ' '
                 << static_cast<int>(note.note_rendered) << ' ' << note.MidiVelocity();
            phraseNotes.push_back(line.str());
        }
        ASSERT_EQ(phraseNotes.size(), 4u);
        EXPECT_EQ(MIDIDragNotes(mido_support::Dump(phraseFile, scratch.Path())), phraseNotes);

        // The track's rendered notes, in the file's 96 ticks a quarter note.
        std::vector<std::string> expected;
        for (const PhraseInstance* phrase : instrument->phrases)
            for (const PhraseNoteEvent& note : phrase->rendered_notes.events)
            {
                std::ostringstream line;
                line << "note " << (phrase->start + note.start) * 96 / 256 << ' ' << note.length * 96 / 256
                     << ' ' << static_cast<int>(note.note_rendered) << ' ' << note.MidiVelocity();
                expected.push_back(line.str());
            }
        ASSERT_EQ(expected.size(), 8u);
        const std::vector<std::string> dump = mido_support::Dump(trackFile, scratch.Path());
        EXPECT_EQ(MIDIDragNotes(dump), expected);
        auto has = [&](const std::string& line)
        { return std::find(dump.begin(), dump.end(), line) != dump.end(); };
        EXPECT_TRUE(has("tempo 0 500000")) << "the song's 120 beats a minute";
        EXPECT_TRUE(has("signature 0 4 4"));
        EXPECT_TRUE(has("name Lead: \"Hook\"")) << "the track keeps its own name inside the file";

        // Every chord of the master track sounds in its slot with its own pitch classes.
        const std::vector<std::pair<int, std::set<int>>> slots = {
            {0, {0, 4, 7}},     {384, {9, 0, 4}},  {768, {5, 9, 0}},  {1152, {1, 5, 8}},
            {1536, {7, 11, 2}}, {1872, {0, 4, 7}}, {2208, {2, 5, 9}}, {2544, {7, 11, 2}}};
        std::map<int, std::set<int>> heard;
        const std::vector<std::string> chordsDump = mido_support::Dump(chordsFile, scratch.Path());
        for (const std::string& line : MIDIDragNotes(chordsDump))
        {
            std::istringstream fields(line.substr(5));
            int start = 0;
            int length = 0;
            int pitch = 0;
            fields >> start >> length >> pitch;
            int slot = 0;
            for (size_t i = 0; i < slots.size(); ++i)
                if (start >= slots[i].first) slot = static_cast<int>(i);
            heard[slot].insert(pitch % 12);
        }
        ASSERT_EQ(heard.size(), slots.size()) << ::testing::PrintToString(chordsDump);
        for (size_t i = 0; i < slots.size(); ++i)
            EXPECT_EQ(heard[static_cast<int>(i)], slots[i].second) << "slot " << i;

        // The composition: its tempo and signature changes (the 7/8 chorus at 96 beats a minute from bar 5)
        // in the conductor track, then the tracks in order, the dragged track's notes in its own.
        const std::vector<std::string> whole = mido_support::Dump(songFile, scratch.Path());
        auto wholeHas = [&](const std::string& line)
        { return std::find(whole.begin(), whole.end(), line) != whole.end(); };
        EXPECT_TRUE(wholeHas("tempo 0 500000"));
        EXPECT_TRUE(wholeHas("signature 0 4 4"));
        EXPECT_TRUE(wholeHas("tempo 1536 625000"));
        EXPECT_TRUE(wholeHas("signature 1536 7 8"));
        std::vector<std::string> names;
        std::vector<std::string> leadNotes;
        bool inLead = false;
        for (const std::string& line : whole)
        {
            if (line.rfind("chunk ", 0) == 0) inLead = false;
            if (line.rfind("name ", 0) == 0)
            {
                names.push_back(line.substr(5));
                inLead = line == "name Lead: \"Hook\"";
            }
            if (inLead && line.rfind("note ", 0) == 0) leadNotes.push_back(line.substr(0, line.rfind(' ')));
        }
        ASSERT_FALSE(names.empty());
        EXPECT_EQ(std::vector<std::string>(names.begin() + 1, names.end()),
                  (std::vector<std::string>{"Lead: \"Hook\"", "Drums", "Rhythm", "Strings", "Bass"}));
        EXPECT_EQ(leadNotes, expected);
    }
    window->Quit();
}
} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
