// A user's clicks on the phrases of a track lane and a guitar tablature lane in a real X window (Xvfb, driven
// by xdotool): the magnet and mute buttons above the piano phrase switch, Alt cuts it in two, and in note
// editing a tablature note dragged a string up keeps its pitch on the new string. The same presses on the
// headless platform leave the same song and the same picture; the window's last picture is kept.
#include "SongViewMouseFixture.h"

#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/GuitarPositionWord.h"
#include "tests/support/SongPageXvfb.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace song_view_phrase_lane_xvfb_test
{
namespace
{
using namespace xvfb;
using namespace song_page_xvfb;

// Runs one series of presses twice, over two songs filled alike: first in an SDL window that
// xdotool drives, then in a headless window fed with scripted events. The points are read once
// from the real window's lanes and used again for the twin, so both windows must have the same
// size and layout. In each run the magnet, the mute and the Alt cut come before the switch to note
// editing, and the tablature drag follows it. At the end the songs are compared as text, then the
// undo labels, then the two pictures pixel by pixel.
constexpr int32_t kPhraseLaneWidth = 800;
constexpr int32_t kPhraseLaneHeight = 720;

class SongViewPhraseLaneXvfb : public WithXvfb<SongViewTest>
{
public:
    // The whole window on the screen: xwd photographs only what the screen shows.
    SongViewPhraseLaneXvfb() { server.screen = "1280x1024x24"; }

    // The fixture's tracks again in another song (over the same parts and lines), for the headless twin.
    void CopyTracksInto(Song& twin)
    {
        // The structure comes first, then the tracks in their old order, because AddLaneNotes
        // finds its tracks by position. Phrases are not copied here: the test gives each song its
        // own, so an edit in one cannot show up in the other.
        BuildStructureInto(twin);
        for (Track* track : song.tracks)
        {
            auto* copy = new Track(track->type, twin.nextTrackId++, nullptr, &twin, false);
            copy->SetName(track->GetName().String());
            copy->laneHeight = track->laneHeight;
            copy->selected = track->selected;
            copy->folderId = track->folderId;
            copy->muted = track->muted;
            copy->solo = track->solo;
            twin.AddTrack(copy);
        }
    }
};

// Four quarter notes on the piano, and on the guitar from the second quarter A on the low E string (fret 5)
// and C on the G string.
void AddLaneNotes(Song& target)
{
    // Position 0 must be the track the test knows as instrument, and position 2 the guitar it
    // reads back later.
    Track* piano = target.tracks.ItemAt(0);
    Track* guitar = target.tracks.ItemAt(2);
    auto* phrase = new PhraseInstance();
    phrase->length = 1024;
    phrase->definition.length = 1024;
    phrase->definition.name = "Riff";
    PhraseNoteList notes(PhraseNoteList::kEmpty);
    notes.length = 1024;
    // The notes start at 0, 256, 512 and 768 with pitches 60, 64, 68 and 72. A cut at tick 512
    // therefore falls on the join of the second and third note and splits none of them.
    for (int i = 0; i < 4; ++i)
        notes.AddEvent(PhraseNoteEvent(i * 256, 256, 60 + 4 * i, 100));
    // The same notes go into the three lists, so the phrase reads alike whichever of them is
    // drawn, edited or summarised.
    phrase->definition.notes = notes;
    phrase->edit_notes = notes;
    phrase->rendered_notes = notes;
    piano->AddPhrase(phrase, 0);

    const guitar_tuning standard;
    const std::pair<int, int> positions[] = {{0, 5}, {3, 5}};
    auto* tab = new PhraseInstance();
    tab->length = 1024;
    tab->definition.length = 1024;
    tab->definition.name = "Tab";
    PhraseNoteList tabNotes(PhraseNoteList::kEmpty);
    tabNotes.length = 1024;
    for (int i = 0; i < 2; ++i)
    {
        // The notes start at 256 and 768. The first is the open low E, 40, plus fret 5, which
        // gives pitch 45.
        PhraseNoteEvent note(256 + i * 512, 256, standard.notes[positions[i].first] + positions[i].second,
                             100);
        guitar_position at;
        at.string = static_cast<int8_t>(positions[i].first);
        at.fret = static_cast<int8_t>(positions[i].second);
        // The pitch alone does not say where a note is played: 45 is fret 5 on string 0 and also
        // the open string 1. The packed word holds that choice, and it is what the drag later
        // changes.
        guitar_word::Set(note, guitar_word::Pack(at));
        tabNotes.AddEvent(note);
    }
    tab->definition.notes = tabNotes;
    tab->edit_notes = tabNotes;
    tab->rendered_notes = tabNotes;
    guitar->AddPhrase(tab, 0);
    // With this flag set and the view in editing mode 1, the test expects the lane to be in
    // EM_TAB_EDIT, where its notes can be dragged between strings.
    guitar->tabEditable = 1;
}

// What the presses may change, track by track: the phrases' places and switches and their notes with their
// strings and frets.
std::string SongSummary(Song& target)
{
    std::ostringstream text;
    for (Track* track : target.tracks)
    {
        text << track->GetName().String() << ":";
        for (PhraseInstance* phrase : track->phrases)
        {
            // The braces turn the switches into int, since a byte-sized integer sent to a stream
            // comes out as a character and not as a number.
            text << " [" << phrase->start << "+" << phrase->GetLength() << " magnet " << phrase->magnet_mode
                 << " muted " << int{phrase->muted} << " sel " << int{phrase->selected};
            // The definition's notes and the edited ones are both written, so a press that changes
            // one list and not the other shows as a difference. rendered_notes is not part of the
            // summary.
            for (const PhraseNoteList* list : {&phrase->definition.notes, &phrase->edit_notes})
            {
                text << " |";
                for (const PhraseNoteEvent& note : list->events)
                {
                    const uint32_t word = guitar_word::Get(note);
                    text << " " << note.start << "/" << note.length << "/" << note.note_rendered;
                    // Notes without a string get no suffix. The dragged tablature note reads s0f5
                    // before the drag and s1f0 after it.
                    if (word != guitar_word::kNone)
                        text << "s" << guitar_word::String(word) << "f" << guitar_word::Fret(word);
                }
            }
            text << "]";
        }
        text << "\n";
    }
    return text.str();
}

PPoint Centre(const PRect& rect)
{
    // Whole pixels, because xdotool is given integers and the twin must be pressed at the same
    // point: edges 10 and 21 give 15, not 15.5.
    return PPoint{std::floor((rect.left + rect.right) / 2), std::floor((rect.top + rect.bottom) / 2)};
}

// Gives the lane of the first track band that belongs to the track, or null if the view has none.
// Look the lane up again after a change of editing mode, as the test does, since the layout may
// have been rebuilt.
PhraseEditorElement2* LaneOf(SongView* view, const Track* track)
{
    for (const segmentinfo& band : view->segments)
        if (band.kind == segment_kind::SEG_TRACK && band.track == track) return band.piano_roll;
    return nullptr;
}

// Where the user presses, read from the real window's lanes (the twin lays out alike).
struct LanePoints
{
    // The first three are filled before the first click. The last two wait until note editing is
    // on, because they depend on the layout of the tablature lane in that mode.
    PPoint magnet, mute, split, tabNote, stringUp;
};

// The page in a window of the headless platform whose mouse loops read a scripted pointer: a press is
// injected at once, and the moves and release of its gesture arrive while the loop sleeps.
struct HeadlessTwin
{
    HeadlessPlatform platform;
    SongViewScriptedClock clock;
    UIKitWindow* window = nullptr;
    std::vector<std::pair<int64_t, kit_event>> script;
    size_t next = 0;
    // The clock's time at the press. Script times count from here in microseconds: 150000 stands
    // for the 150 ms that the xdotool thread sleeps.
    int64_t start = 0;

    void Open(UIElement* page)
    {
        window = OpenPageWindow(&platform, page, "Velquor Lane Twin", kPhraseLaneWidth, kPhraseLaneHeight);
        window->SetLoopClock(&clock);
        // Each time the clock advances, the events that have come due are posted in script order,
        // several at once if need be. The callback holds this object's address, so the twin must
        // stay where it is after Open.
        clock.onAdvance = [this](int64_t now)
        {
            while (next < script.size() && script[next].first <= now - start)
                platform.Post(script[next++].second);
        };
    }
    kit_event Event(KitEventType type, PPoint at, int clicks = 1)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        event.where = at;
        event.button = 1;
        event.clicks = clicks;
        return event;
    }
    // The script and its start time must be in place before the button goes down, because the
    // mouse loop may run the whole gesture inside Inject.
    void Press(PPoint at, uint32_t modifiers, std::vector<std::pair<int64_t, kit_event>> steps = {})
    {
        platform.SetModifiers(modifiers);
        // A plain click is released 20 ms after the press.
        if (steps.empty()) steps.push_back({20000, Event(KitEventType::MouseUp, at)});
        script = std::move(steps);
        start = clock.now;
        next = 0;
        platform.Inject(Event(KitEventType::MouseDown, at));
        // A press that starts no mouse loop never advances the clock, so its release is still in
        // the script. It is posted and delivered here, or it would be lost when the next press
        // replaces the script.
        while (next < script.size())
            platform.Post(script[next++].second);
        platform.DeliverPostedEvents();
        // Cleared after the last event is delivered, so the modifiers hold for the whole gesture
        // and do not leak into the next one.
        platform.SetModifiers(0);
        // Far enough apart that no two presses make a double click.
        clock.now += 1000000;
    }
    // Past the drag threshold first, then on to the end in steps, released there.
    void Drag(PPoint from, PPoint to)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        // The moves fall at 150, 230, 310, 390 and 470 ms and the release at 670 ms, the same
        // pauses as in the xdotool thread.
        int64_t at = 150000;
        steps.push_back({at, Event(KitEventType::MouseMoved, PPoint{from.x, from.y - 8})});
        for (int i = 1; i <= 4; ++i)
        {
            at += 80000;
            const float f = static_cast<float>(i) / 4;
            // The path starts from the point 8 pixels up, not from the press: from y 100 to 84 it
            // goes 92, then 90, 88, 86 and 84.
            steps.push_back(
                {at, Event(KitEventType::MouseMoved,
                           PPoint{from.x + (to.x - from.x) * f, from.y - 8 + (to.y - from.y + 8) * f})});
        }
        steps.push_back({at + 200000, Event(KitEventType::MouseUp, to)});
        Press(from, 0, std::move(steps));
    }
};

// Counts the pixels that differ and describes the first in reading order; with no difference the
// text is left as it was. The loops run over the photo's size, so the caller must check that the
// surface is equally large.
int Differing(const PDrawSurface& expected, const XwdImage& photo, std::string* first)
{
    int differing = 0;
    for (int32_t y = 0; y < photo.height; ++y)
        for (int32_t x = 0; x < photo.width; ++x)
        {
            // The surface's alpha is forced to opaque, so that its value cannot make equal colours
            // differ.
            const uint32_t want = expected.PixelAt(x, y) | 0xFF000000u;
            const uint32_t got = photo.At(x, y);
            if (want == got) continue;
            if (differing++ == 0)
                *first = std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(got) +
                         " instead of " + std::to_string(want);
        }
    return differing;
}

TEST_F(SongViewPhraseLaneXvfb, MagnetMuteAltCutAndATabNoteDraggedAStringUpAsOnTheHeadlessTwin)
{
    AddLaneNotes(song);
    Song twinSong;
    CopyTracksInto(twinSong);
    AddLaneNotes(twinSong);
    // If the songs already differed here, the comparison at the end would say nothing about the
    // presses.
    ASSERT_EQ(SongSummary(song), SongSummary(twinSong));

    SdlPlatform platform;
    ASSERT_TRUE(platform.IsAvailable());
    auto* context = new SongEditorContext(&editor, root.Get(), &host);
    context->SetSong(&song);
    UIKitWindow* window = OpenPageWindow(&platform, context->CreatePanel(), "Velquor Lane", kPhraseLaneWidth,
                                         kPhraseLaneHeight);
    const std::string id = VisibleWindowId(platform, "Velquor Lane");
    ASSERT_FALSE(id.empty()) << "the window never became visible";
    SongView* view = context->GetSongView();
    ASSERT_NE(view, nullptr);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(50);

    Track* guitarTrack = song.tracks.ItemAt(2);
    PhraseInstance* phrase = instrument->phrases.ItemAt(0);
    PhraseEditorElement2* lane = LaneOf(view, instrument);
    ASSERT_NE(lane, nullptr);
    LanePoints at;
    at.magnet = Centre(lane->GetMagnetButtonRect(phrase));
    at.mute = Centre(lane->GetMuteButtonRect(phrase));
    const PRect box = lane->GetPhraseBox(phrase);
    // One pixel past the floored position keeps the press from landing left of tick 512, where
    // rounding down could put it.
    at.split = PPoint{std::floor(lane->XForTick(512)) + 1, std::floor((box.top + box.bottom) / 2)};
    ASSERT_GT(at.magnet.x, 0);

    std::optional<XwdImage> before = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(before.has_value()) << "xwd gave no image of the window";
    auto click = [&](PPoint point, bool alt)
    {
        // With sync, xdotool returns after the pointer has moved, so the click cannot overtake the
        // move.
        Capture({"xdotool", "mousemove", "--sync", "--window", id, std::to_string(static_cast<int>(point.x)),
                 std::to_string(static_cast<int>(point.y))});
        if (alt) Capture({"xdotool", "keydown", "alt"});
        Capture({"xdotool", "click", "1"});
        if (alt) Capture({"xdotool", "keyup", "alt"});
    };
    click(at.magnet, false);
    // The click reaches the window through the X server some time later, so events are pumped
    // until the phrase changes or the wait gives up.
    EXPECT_TRUE(PumpUntil(platform, [&] { return phrase->magnet_mode == 1; }))
        << "the magnet click did nothing";
    platform.PumpEvents(600); // not a double click
    click(at.mute, false);
    EXPECT_TRUE(PumpUntil(platform, [&] { return phrase->muted != 0; })) << "the mute click did not mute";
    EXPECT_STREQ(view->last_undo_label.String(), "Mute edited");
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    std::optional<XwdImage> muted = ReadXwd(Capture({"xwd", "-silent", "-id", id}));
    ASSERT_TRUE(muted.has_value());
    EXPECT_GT(ChangedAround(*before, *muted, at.mute, 4), 0) << "the mute button does not show muted";

    platform.PumpEvents(600);
    click(at.split, true);
    EXPECT_TRUE(PumpUntil(platform, [&] { return instrument->phrases.CountItems() == 2; }))
        << "the Alt click did not cut the phrase";
    EXPECT_STREQ(view->last_undo_label.String(), "Phrase split");
    ASSERT_EQ(instrument->phrases.CountItems(), 2);
    EXPECT_EQ(instrument->phrases.ItemAt(1)->start, 512);

    // Note editing: the guitar lane edits its notes on the strings.
    view->SetEditingMode(1);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(100);
    PhraseEditorElement2* tabLane = LaneOf(view, guitarTrack);
    ASSERT_NE(tabLane, nullptr);
    ASSERT_EQ(tabLane->mode, EM_TAB_EDIT);
    PhraseInstance* tab = guitarTrack->phrases.ItemAt(0);
    ASSERT_NE(tab, nullptr);
    at.tabNote = PPoint{std::floor(tabLane->XForTick(256)) + 1, std::floor(tabLane->StringLineY(0))};
    at.stringUp = PPoint{at.tabNote.x, std::floor(tabLane->StringLineY(1))};
    ASSERT_LT(at.stringUp.y, at.tabNote.y) << "the A string lies above the low E string";
    std::atomic<bool> done{false};
    // The gesture needs its own thread: from press to release the view's mouse loop holds the main
    // thread, which could not send the moves as well.
    std::thread user(
        [&]
        {
            Capture({"xdotool", "mousemove", "--sync", "--window", id,
                     std::to_string(static_cast<int>(at.tabNote.x)),
                     std::to_string(static_cast<int>(at.tabNote.y))});
            Capture({"xdotool", "mousedown", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            Capture({"xdotool", "mousemove_relative", "--sync", "--", "0", "-8"});
            // The way left after the first 8 pixels up. From y 500 to 484 it is -8, and the steps
            // go to 490, 488, 486 and 484. Integer division may shift a step in between by a
            // fraction, but the last one is exact.
            const int rest = static_cast<int>(at.stringUp.y - at.tabNote.y) + 8;
            for (int step = 0; step < 4; ++step)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                Capture({"xdotool", "mousemove", "--sync", "--window", id,
                         std::to_string(static_cast<int>(at.tabNote.x)),
                         std::to_string(static_cast<int>(at.tabNote.y) - 8 + rest * (step + 1) / 4)});
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            Capture({"xdotool", "mouseup", "1"});
            done = true;
        });
    // The string may change while the button is still down, so the wait also asks for done, which
    // is set after the release was sent. This is an EXPECT because an ASSERT would leave the test
    // before the join, and destroying a joinable thread ends the process.
    EXPECT_TRUE(PumpUntil(
        platform, [&]
        { return done.load() && guitar_word::String(guitar_word::Get(tab->edit_notes.EventAt(0))) == 1; }))
        << "the dragged note did not move a string up: pressed at " << at.tabNote.x << "," << at.tabNote.y
        << " in the lane " << tabLane->GetFrame().left << "," << tabLane->GetFrame().top << " to "
        << tabLane->GetFrame().right << "," << tabLane->GetFrame().bottom << ", handler "
        << view->last_press_handler;
    user.join();
    platform.PumpEvents(100);
    const PhraseNoteEvent& moved = tab->edit_notes.EventAt(0);
    EXPECT_EQ(guitar_word::Fret(guitar_word::Get(moved)), 0) << "A on the open A string";
    EXPECT_EQ(moved.note_rendered, 45);
    // The phrase's start is added so that the check is on the note's place in the song, even if
    // the edit moved the phrase's own start.
    EXPECT_EQ(tab->start + moved.start, 256) << "no sideways move";
    EXPECT_EQ(guitar_word::String(guitar_word::Get(tab->edit_notes.EventAt(1))), 3) << "the other stays";

    // The pointer leaves the window, so that nothing under it is marked in the picture.
    Capture({"xdotool", "mousemove", "--sync", "0", "0"});
    platform.PumpEvents(100);
    window->RedrawAll();
    window->RunFrame();
    platform.PumpEvents(200);
    const std::string shot = Capture({"xwd", "-silent", "-id", id});
    std::optional<XwdImage> after = ReadXwd(shot);
    ASSERT_TRUE(after.has_value());
    const std::filesystem::path folder =
        std::filesystem::path(VQ_TEST_ARTIFACTS_DIR) / "songview-phrase-lane";
    std::filesystem::create_directories(folder);
    // The bytes written are the ones the image was read from, and they are saved before the
    // comparison, so the picture is there to look at when that fails.
    std::ofstream(folder / "after-tab-drag.xwd", std::ios::binary) << shot;

    // The headless twin: the same presses at the same points.
    HeadlessTwin twin;
    auto* twinContext = new SongEditorContext(&editor, root.Get(), &host);
    twinContext->SetSong(&twinSong);
    twin.Open(twinContext->CreatePanel());
    SongView* twinView = twinContext->GetSongView();
    ASSERT_NE(twinView, nullptr);
    twin.Press(at.magnet, 0);
    twin.Press(at.mute, 0);
    twin.Press(at.split, key_modifier::kAlt);
    twinView->SetEditingMode(1);
    // A frame runs after the mode change so that the tablature lane is laid out for editing before
    // the drag presses on it.
    twin.window->RunFrame();
    twin.Drag(at.tabNote, at.stringUp);
    // As the real pointer did, the twin's leaves the window.
    twin.platform.Inject(twin.Event(KitEventType::MouseLeft, PPoint{-10, -10}));
    EXPECT_EQ(SongSummary(song), SongSummary(twinSong)) << "the real window's song differs from the twin's";
    EXPECT_STREQ(twinView->last_undo_label.String(), view->last_undo_label.String());

    twin.window->RedrawAll();
    twin.window->RunFrame();
    const PDrawSurface* expected = twin.platform.GetWindowSurface(twin.window->GetNativeWindow());
    // An EXPECT with a null check, not an ASSERT, so that both windows are still told to quit
    // below.
    EXPECT_NE(expected, nullptr);
    if (expected != nullptr)
    {
        EXPECT_EQ(after->width, expected->Width()) << "the windows differ in size";
        EXPECT_EQ(after->height, expected->Height());
        std::string first;
        if (after->width == expected->Width() && after->height == expected->Height())
        {
            EXPECT_EQ(Differing(*expected, *after, &first), 0) << "first at " << first;
        }
    }

    twin.window->Quit();
    window->Quit();
}
} // namespace
} // namespace song_view_phrase_lane_xvfb_test
