// The virtual keyboard panel in the editor's window: keys clicked on it sound through the source track (the
// notes reach the host as MIDI, every instrument here being a MIDI output) and name the held chord; the range
// and source choices; the source track's notes lit by the renderer's note monitor and at a position; an
// all-notes-off; where it opens; and its pictures in chord mode, in each live play mode, and the play mode
// settings panel.
#include "ChordWidgetFixture.h"

#include "editor/ComputerKeyLayouts.h"
#include "editor/KeyboardAccessOptions.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KitEvent.h"
#include "playback/NoteMonitor.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/IntervalLabel.h"
#include "theory/PitchClass.h"
#include "theory/ScaleNameLists.h"
#include "ui/toolkit/IntervalColours.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UICheckBox.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
constexpr int32_t kVKeyboardRate = 48000;

struct vkeyboard_sent
{
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    bool operator==(const vkeyboard_sent&) const = default;
};

std::ostream& operator<<(std::ostream& out, const vkeyboard_sent& e)
{
    return out << "{" << std::hex << int(e.status) << std::dec << ", " << int(e.data1) << ", " << int(e.data2)
               << "}";
}

UIElement* FindVKeyboardNamed(UIElement* root, const char* name)
{
    return root == nullptr
               ? nullptr
               : root->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && std::strcmp(e->GetName(), name) == 0; });
}

// An editor on a hub that a host runs block by block, its window running, with a song of two MIDI tracks
// (channels 3 and 5) and the keyboard panel open.
class VirtualKeyboardPanelTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        LoadShippedChords();
        run.withAudio = false;
        run.Block(480);
        song = hub_test::MakeSong(4);
        song->outputSampleRate = kVKeyboardRate;
        first = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 3,
                                       {{0, 512, 60}, {0, 512, 64}, {512, 256, 67}});
        first->SetName("Piano");
        second = hub_test::AddNoteTrack(*song, InstrumentKind::kMIDI, 5, {{0, 1024, 48}});
        second->SetName("Bass");
        window = new UIKitWindow(&platform, PRect(0, 0, 1400, 700), "editorwindow", "Velquor", 0,
                                 window_behaviour::kHideOnClose);
        // A root that lets the window keep its size: the panel is kept inside the window's bounds.
        auto* root = new UIElement(VERTICAL, "root", 0, 0);
        root->SetSizeLimits(400, 64000, 300, 64000, 1, 1);
        window->SetRootElement(root, nullptr, true, false);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, window);
        editor->SetSong(song.get());
        editor->Keyboard().SetVirtualKeyboardFactory(
            [](TESKEditor& owner) { return std::make_unique<UIVirtualKeyboardPanel>(&owner); });
        // Chosen as the user would: the first track, chord mode on.
        editor->Preferences().source_track_id = first->id;
        editor->Preferences().virtual_keyboard_chord_mode = 1;
        // As the preferences of the last run left it.
        editor->Preferences().virtual_keyboard_computer_keys = computerKeysAtStart;
        window->RunAndOpen();
        OnWindowThread(
            [this]
            {
                window->ResizeTo(1400, 700, true);
                editor->Keyboard().OpenVirtualKeyboard();
            });
        panel = dynamic_cast<UIVirtualKeyboardPanel*>(editor->Keyboard().GetVirtualKeyboard(false));
        ASSERT_NE(panel, nullptr);
        Sent();
    }
    int8_t computerKeysAtStart = 0;

    void TearDown() override
    {
        editor->SetSong(nullptr);
        editor.reset();
        window->Quit();
    }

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

    // The window point of a key's lower part, where white and black keys are told apart.
    PPoint KeyPoint(int note, bool upper = false)
    {
        UIKeyboard* keys = panel->Keyboard();
        const PRect frame = keys->GetFrame();
        const float y = upper ? keys->KeyLength() * 0.3f : keys->KeyLength() * 0.9f;
        for (float x = 0; x < frame.Width(); x += 1)
            if (keys->HitTest(PPoint(x, y)) == note) return PPoint(frame.left + x + 2, frame.top + y);
        ADD_FAILURE() << "no key " << note;
        return PPoint(frame.left, frame.top);
    }
    void Click(int note)
    {
        OnWindowThread(
            [&]
            {
                const PPoint at = KeyPoint(note, (note % 12 == 1 || note % 12 == 3 || note % 12 == 6 ||
                                                  note % 12 == 8 || note % 12 == 10));
                panel->Keyboard()->MouseDown(at, 1, 1, 0);
                panel->Keyboard()->MouseUp(at);
            });
    }
    void Press(int note)
    {
        OnWindowThread([&] { panel->Keyboard()->MouseDown(KeyPoint(note), 1, 1, 0); });
    }
    void Release(int note)
    {
        OnWindowThread([&] { panel->Keyboard()->MouseUp(KeyPoint(note)); });
    }
    std::string Label()
    {
        std::string text;
        OnWindowThread([&] { text = panel->ChordLabel()->GetText().String(); });
        return text;
    }
    // What reached the host since the last call, without the velocity of note-ons (it depends on where the
    // key was hit).
    std::vector<vkeyboard_sent> Sent()
    {
        run.events.clear();
        run.Block(480);
        run.Block(480);
        std::vector<vkeyboard_sent> out;
        for (const hub_test::SentEvent& e : run.events)
            out.push_back({e.status, e.data1, (e.status & 0xF0) == 0x90 ? uint8_t(1) : e.data2});
        return out;
    }
    std::vector<int> Selected()
    {
        std::vector<int> keys;
        OnWindowThread(
            [&]
            {
                for (int note = 0; note < 128; ++note)
                    if (panel->Keyboard()->IsSelected(note)) keys.push_back(note);
            });
        return keys;
    }
    std::string KeyLabel(int note)
    {
        std::string text;
        OnWindowThread([&] { text = panel->Keyboard()->Label(note); });
        return text;
    }
    // The panel's layer drawn alone.
    PDrawSurface PanelPicture()
    {
        PDrawSurface surface;
        OnWindowThread(
            [&]
            {
                // Laid out at its natural size, as the window does after a relayout request.
                UIElement* layer = panel->displayer.root;
                layer->CalculateGroupLimits();
                layer->SetFrame(PRect(0, 0, layer->PreferredWidth(), layer->PreferredHeight()));
                layer->RecalculateLayout(layer->PreferredWidth(), layer->PreferredHeight());
                const PRect frame = layer->GetFrame();
                surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
                DrawElementTree(&surface, layer, surface.Bounds());
            });
        return surface;
    }

    ThemeScope theme{"Dark V5"};
    RTSongRendererHandler hub{nullptr, kVKeyboardRate};
    hub_test::HostRun run{hub};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    std::unique_ptr<Song> song;
    Track* first = nullptr;
    Track* second = nullptr;
    std::unique_ptr<TESKEditor> editor;
    UIVirtualKeyboardPanel* panel = nullptr;
};

TEST_F(VirtualKeyboardPanelTest, ChordModeSoundsEachToggledKeyOnceAndNamesTheChord)
{
    Click(60);
    EXPECT_EQ(Label(), "-") << "one key is no chord";
    Click(64);
    Click(67);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 60, 1}, {0x93, 64, 1}, {0x93, 67, 1}}));
    EXPECT_EQ(Label(), "C");

    // Untoggling one key ends that note alone; the others keep sounding.
    Click(64);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 64, 0}}));
    EXPECT_EQ(Selected(), (std::vector<int>{60, 67}));

    // A secondary press ends every note and clears the keys.
    OnWindowThread([&] { panel->Keyboard()->MouseDown(KeyPoint(72), 2, 1, 0); });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 60, 0}, {0x83, 67, 0}}));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Label(), "-");
}

TEST_F(VirtualKeyboardPanelTest, WithoutChordModeAKeySoundsWhileHeldAndShowsItsName)
{
    Click(60);
    Sent();
    // Leaving chord mode ends the toggled note: nothing keeps sounding unseen.
    OnWindowThread(
        [&]
        {
            // A toggle button flips its state before its handler runs.
            panel->ChordModeButton()->SetState(0);
            panel->ChordModeButton()->Invoke(1);
        });
    EXPECT_EQ(editor->Preferences().virtual_keyboard_chord_mode, 0);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 60, 0}}));

    Press(62);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 62, 1}}));
    EXPECT_EQ(Label(), "D4");
    Release(62);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 62, 0}}));
    EXPECT_EQ(Label(), "-");

    // A held key ends when the window loses the focus.
    Press(65);
    Sent();
    OnWindowThread([&] { panel->Keyboard()->Notify(ui_notify::kFocusLost); });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 65, 0}}));
}

TEST_F(VirtualKeyboardPanelTest, TheSourceMenuListsThePlayableTracksAndNoneSoundsNothing)
{
    std::vector<std::string> labels;
    std::vector<int> values;
    OnWindowThread(
        [&]
        {
            panel->SourceField()->MouseDown(PPoint(-100, -100), 1, 1, 0); // outside: fills, opens nothing
            UIPopUp* menu = panel->SourceField()->GetPopUp();
            for (int i = 0; i < menu->CountItems(); ++i)
            {
                UIMenuItem* item = menu->ItemAt(i);
                labels.push_back(item->IsSeparator() ? "---" : item->Label().String());
                values.push_back(item->IsSeparator() ? 0 : item->GetData()->GetInt32());
            }
        });
    // The preview tracks the editor keeps in the song are not offered.
    EXPECT_EQ(labels, (std::vector<std::string>{"Selected", "None", "---", "Piano", "Bass"}));
    EXPECT_EQ(values, (std::vector<int>{-3, -1, 0, first->id, second->id}));

    // The second track plays the keys on its channel; none plays nothing but still names the chord.
    OnWindowThread([&] { panel->ChooseSource(second->id); });
    Click(57);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x95, 57, 1}}));
    OnWindowThread([&] { panel->ChooseSource(-1); });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x85, 57, 0}})) << "the old source's note ends";
    Click(57);
    Click(60);
    Click(64);
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Label(), "Am");

    // "Selected" without a selected track plays the first track; then it follows the track selection, and
    // another selected track ends the notes of the one before.
    OnWindowThread([&] { panel->ChooseSource(-3); });
    Click(76);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 76, 1}}));
    Click(76);
    Sent();
    first->selected = 1;
    OnWindowThread([&] { panel->ChooseSource(-3); });
    Click(72);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 72, 1}}));
    first->selected = 0;
    second->selected = 1;
    Click(74);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 72, 0}, {0x95, 74, 1}}));
    // The song view's selection notice ends the notes at once, before any further click.
    second->selected = 0;
    first->selected = 1;
    OnWindowThread(
        [&]
        { editor->GetBusContext()->Broadcast("TrackSelectionChanged", nullptr, first, 0, nullptr, true); });
    OnWindowThread([] {});
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x85, 74, 0}}));
    EXPECT_TRUE(Selected().empty());
}

TEST_F(VirtualKeyboardPanelTest, TheRangeAlwaysSpansAnOctaveAndTheKeyboardFollows)
{
    const struct
    {
        const char* what;
        bool lowest;
        int note;
        int low, upper;
    } steps[] = {{"lowest 84 under 96 stays", true, 84, 84, 96},
                 {"lowest 96 gives way to 84", true, 96, 84, 96},
                 {"upper 72 over 84 gives way to 96", false, 72, 84, 96},
                 {"lowest 24", true, 24, 24, 96},
                 {"upper 48", false, 48, 24, 48}};
    for (const auto& s : steps)
    {
        SCOPED_TRACE(s.what);
        int low = 0, high = 0;
        std::string lowLabel, highLabel;
        OnWindowThread(
            [&]
            {
                if (s.lowest)
                    panel->ChooseLowest(s.note);
                else
                    panel->ChooseUpper(s.note);
                low = panel->Keyboard()->LowNote();
                high = panel->Keyboard()->HighNote();
                lowLabel = panel->LowestField()->Label().String();
                highLabel = panel->HighestField()->Label().String();
            });
        EXPECT_EQ(editor->Preferences().virtual_keyboard_minnote, s.low);
        EXPECT_EQ(editor->Preferences().virtual_keyboard_maxnote, s.upper);
        EXPECT_EQ(low, s.low);
        EXPECT_EQ(high, s.upper - 1);
        EXPECT_EQ(lowLabel, GetNoteName(s.low, true, nullptr, true).String());
        EXPECT_EQ(highLabel, GetNoteName(s.upper, true, nullptr, true).String());
    }
    // The size buttons step the key length and store it in font units.
    float before = 0, after = 0;
    OnWindowThread(
        [&]
        {
            before = static_cast<float>(panel->Keyboard()->KeyLength());
            panel->Resize(1);
            after = static_cast<float>(panel->Keyboard()->KeyLength());
        });
    EXPECT_GT(after, before);
    EXPECT_FLOAT_EQ(editor->Preferences().virtual_keyboard_size, after / PFontManager::ScaleSize(1.0f));
}

// A change of the base octave reaches the open keyboard's range menus at once: the field and every entry are
// named by the new octave, and the entries keep their notes.
TEST_F(VirtualKeyboardPanelTest, TheRangeMenusAreNamedAgainWhenTheBaseOctaveChanges)
{
    PApplication application("", false);
    std::string low, high, firstEntry, lastEntry;
    int32_t lastNote = -1;
    const auto read = [&]
    {
        OnWindowThread(
            [&]
            {
                low = panel->LowestField()->Label().String();
                high = panel->HighestField()->Label().String();
                UIPopUp* entries = panel->LowestField()->GetPopUp();
                firstEntry = entries->ItemAt(0)->Label().String();
                lastEntry = entries->ItemAt(entries->CountItems() - 1)->Label().String();
                lastNote = entries->ItemAt(entries->CountItems() - 1)->GetData()->GetInt32();
            });
    };
    const int lowest = editor->Preferences().virtual_keyboard_minnote;
    const int upper = editor->Preferences().virtual_keyboard_maxnote;
    for (const int32_t octave : {0, -2, -1})
    {
        SCOPED_TRACE(octave);
        application.Settings().SetInt32("base_octave", octave);
        UIKitWindow::NotifyLiveWindows(ui_notify::kNoteNamesChanged);
        read();
        EXPECT_EQ(low, GetNoteName(lowest, true, nullptr, true).String());
        EXPECT_EQ(high, GetNoteName(upper, true, nullptr, true).String());
        EXPECT_EQ(firstEntry, "C" + std::to_string(octave));
        EXPECT_EQ(lastEntry, "C" + std::to_string(10 + octave));
        EXPECT_EQ(lastNote, 120);
    }
}

TEST_F(VirtualKeyboardPanelTest, TheRenderersNotesOfTheSourceTrackLightTheirKeys)
{
    // The worker drains what the monitor queued and the window shows it: a chord interval, a scale degree and
    // a plain note, and another track's note that is not shown.
    const int32_t third = 2 | (3 << 16);       // kind 2, interval 3
    const int32_t fifthDegree = 1 | (4 << 16); // kind 1, degree 4
    ASSERT_EQ(GetNoteMonitor(), &UIVirtualKeyboardPanel::RendererEventHook);
    ReportToNoteMonitor(0x90, 64, 90, first->id, third);
    ReportToNoteMonitor(0x90, 67, 90, first->id, fifthDegree);
    ReportToNoteMonitor(0x90, 60, 90, first->id, 100);
    ReportToNoteMonitor(0x90, 48, 90, second->id, 100);
    ReportToNoteMonitor(0xB0, 7, 100, first->id, 100); // a controller lights nothing
    for (int tries = 0; tries < 400 && Selected().size() < 3; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Selected(), (std::vector<int>{60, 64, 67}));
    EXPECT_EQ(KeyLabel(64), GetIntervalLabel(3, 0).String());
    uint32_t thirdColour = 0;
    OnWindowThread([&] { thirdColour = panel->Keyboard()->KeyColour(64); });
    EXPECT_EQ(thirdColour, IntervalColour(3, 0)) << "a chord tone in its interval's colour";
    EXPECT_EQ(KeyLabel(67), GetRomanNumeralText(4, 0).String());
    EXPECT_EQ(KeyLabel(60), "C");
    EXPECT_EQ(Label(), "C");
    EXPECT_TRUE(Sent().empty()) << "shown notes are not played again";

    // A note-off clears its key and label; a click beside the shown notes sounds only the clicked key.
    ReportToNoteMonitor(0x80, 67, 0, first->id, fifthDegree);
    for (int tries = 0; tries < 400 && Selected().size() > 2; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(Selected(), (std::vector<int>{60, 64}));
    EXPECT_EQ(KeyLabel(67), "");
    Click(72);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 72, 1}}));

    // The source track's all-notes-off clears the shown keys and ends the keyboard's own note.
    ReportAllNotesOffToNoteMonitor(first->id);
    for (int tries = 0; tries < 400 && !Selected().empty(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Selected().empty());
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 72, 0}}));
    EXPECT_EQ(Label(), "-");
}

// The whole way from playback: the hub renders the two-track song block by block on its own clock, the song's
// renderer reports each note to the keyboard's monitor, and only the source track's notes light their keys,
// chord by chord.
TEST_F(VirtualKeyboardPanelTest, ThePlayingSongLightsTheSourceTracksNotesAsTheyAreRendered)
{
    const auto litAfter = [this](int64_t frames, const std::vector<int>& expected)
    {
        run.Run(run.frame + frames, 480);
        std::vector<int> lit = Selected();
        for (int tries = 0; tries < 400 && lit != expected; ++tries)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            lit = Selected();
        }
        return lit;
    };
    hub.SetInternalClock(true);
    int playbackKey = 0;
    RTSongRenderer* renderer = hub.AddRenderer(new RTSongRenderer(song.get(), false, false), &playbackKey);
    renderer->Prepare(0, 0, -1, false);
    // 120 BPM: a quarter note (256 ticks) is 24,000 frames.
    EXPECT_EQ(litAfter(4800, {60, 64}), (std::vector<int>{60, 64})) << "the bass track's 48 is not shown";
    EXPECT_EQ(Label(), "C(R-3)") << "the held pair is named";
    EXPECT_EQ(litAfter(48000 - 4800 + 2400, {67}), (std::vector<int>{67})) << "the second chord at tick 512";
    EXPECT_EQ(litAfter(24000, {}), (std::vector<int>{})) << "its note ended at tick 768";
    hub.RemoveRenderer(renderer);
    hub.SetInternalClock(false);
}

TEST_F(VirtualKeyboardPanelTest, AFloodOfRenderedNotesFromTheRenderThreadLeavesNoKeyLit)
{
    // A thousand note-ons in one block from the renderer's thread, then their note-offs: more than the queue
    // holds, so words are dropped; the monitor never waits, and no key stays lit once the worker is done.
    std::thread render(
        [&]
        {
            for (int i = 0; i < 1000; ++i)
                ReportToNoteMonitor(0x90, static_cast<uint8_t>(24 + i % 80), 100, first->id, 100);
            for (int note = 24; note < 104; ++note)
                ReportToNoteMonitor(0x80, static_cast<uint8_t>(note), 0, first->id, 100);
        });
    render.join();
    // The worker shows a word a millisecond: the thousand take a while.
    for (int tries = 0; tries < 1000 && !UIVirtualKeyboardPanel::DisplayIdle(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(UIVirtualKeyboardPanel::DisplayIdle());
    OnWindowThread([] {}); // the worker's last showing has run
    const std::vector<int> lit = Selected();
    EXPECT_TRUE(lit.empty()) << lit.size() << " keys still lit";
    EXPECT_TRUE(Sent().empty()) << "shown notes are never played";
}

TEST_F(VirtualKeyboardPanelTest, LiveInputNotesLightTheirKeysOnlyWhileTheMIDIInputButtonIsOn)
{
    // Off: an incoming note shows nothing.
    OnWindowThread([&] { editor->Live().ShowIncomingNoteOnKeyboard(62, 90); });
    EXPECT_TRUE(Selected().empty());
    OnWindowThread(
        [&]
        {
            panel->MIDIInputButton()->SetState(1);
            panel->MIDIInputButton()->Invoke(1);
        });
    EXPECT_EQ(editor->Preferences().enable_midi_in_for_keyboard, 1);
    OnWindowThread(
        [&]
        {
            editor->Live().ShowIncomingNoteOnKeyboard(62, 90);
            editor->Live().ShowIncomingNoteOnKeyboard(65, 90);
            editor->Live().ShowIncomingNoteOnKeyboard(69, 90);
        });
    EXPECT_EQ(Selected(), (std::vector<int>{62, 65, 69}));
    EXPECT_EQ(Label(), "Dm");
    // The input's notes are the player's: a click beside them sounds only the clicked key.
    Click(72);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 72, 1}}));
    OnWindowThread([&] { editor->Live().ShowIncomingNoteOnKeyboard(65, 0); });
    EXPECT_EQ(Selected(), (std::vector<int>{62, 69, 72}));
    // The input thread heard of the switch too: a note arriving there lights its key.
    uint32_t arriving = 0x90u | 60u << 8 | 90u << 16;
    editor->Live().OnMIDIInput(arriving, 0, nullptr);
    OnWindowThread([] {}); // the note it handed on has been shown
    EXPECT_EQ(Selected(), (std::vector<int>{60, 62, 69, 72}));
}

TEST_F(VirtualKeyboardPanelTest, TheSourceTracksNotesAtAPositionAreShown)
{
    const struct
    {
        int32_t tick;
        std::vector<int> keys;
    } rows[] = {{0, {60, 64}}, {256, {60, 64}}, {600, {67}}, {800, {}}, {2000, {}}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.tick);
        OnWindowThread([&] { panel->ShowSourceTrackNotes(row.tick); });
        EXPECT_EQ(Selected(), row.keys) << "the bass track's note is not the source's";
    }

    // The song view's position notice while the song stands shows the notes there; the keyboard's own note
    // ends as its key is cleared.
    Click(84);
    Sent();
    OnWindowThread(
        [&] {
            editor->GetBusContext()->Broadcast("TimelinePositionChanged", nullptr, nullptr, 600, nullptr,
                                               true);
        });
    OnWindowThread([] {}); // the posted showing has run
    EXPECT_EQ(Selected(), (std::vector<int>{67}));
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 84, 0}}));
}

TEST_F(VirtualKeyboardPanelTest, ItOpensAtItsStoredPlaceOrAt100AndClosesFromItsButton)
{
    PPoint at(-1, -1);
    OnWindowThread([&] { window->GetLayerElement(panel->displayer.layerId, &at, nullptr); });
    EXPECT_EQ(at.x, 100) << window->GetBounds().Width();
    EXPECT_EQ(at.y, 100);
    EXPECT_TRUE(editor->Keyboard().IsKeyboardOpen());

    // The close button hides it, ends its notes and tells the opener.
    Click(60);
    Sent();
    int closed = 0;
    panel->onShownChanged = [&](bool shown) { closed += shown ? 0 : 1; };
    OnWindowThread([&] { panel->SendMessage(FourCC("Clos"), false, 0); });
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(editor->Keyboard().IsKeyboardOpen());
    EXPECT_FALSE(panel->IsShown());
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 60, 0}}));
    // Hidden, it shows no notes of the renderer.
    ReportToNoteMonitor(0x90, 62, 90, first->id, 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_TRUE(Selected().empty());

    // Opened again, the same panel comes back where it was.
    OnWindowThread([&] { editor->Keyboard().OpenVirtualKeyboard(); });
    EXPECT_EQ(editor->Keyboard().GetVirtualKeyboard(false), panel);
    EXPECT_TRUE(panel->IsShown());
}

TEST_F(VirtualKeyboardPanelTest, ACompositionsSavedStateOpensOrClosesThePanelWithItsSettings)
{
    // Saved open with a narrower range; the panel is closed, then the state read back.
    OnWindowThread([&] { panel->ChooseLowest(48); });
    OnWindowThread([&] { editor->WriteEditorState(song.get()); });
    OnWindowThread([&] { editor->Keyboard().CloseVirtualKeyboard(); });
    ASSERT_FALSE(panel->IsShown());
    editor->Preferences().virtual_keyboard_minnote = 36;
    OnWindowThread([&] { editor->ReadEditorState(song.get()); });
    OnWindowThread([] {}); // the posted opening has run
    EXPECT_TRUE(panel->IsShown());
    EXPECT_TRUE(editor->Keyboard().IsKeyboardOpen());
    EXPECT_EQ(editor->Preferences().virtual_keyboard_minnote, 48);

    // Saved closed: reading it hides the panel.
    OnWindowThread([&] { editor->Keyboard().CloseVirtualKeyboard(); });
    OnWindowThread([&] { editor->WriteEditorState(song.get()); });
    OnWindowThread([&] { editor->Keyboard().OpenVirtualKeyboard(); });
    ASSERT_TRUE(panel->IsShown());
    OnWindowThread([&] { editor->ReadEditorState(song.get()); });
    OnWindowThread([] {});
    EXPECT_FALSE(panel->IsShown());
    EXPECT_FALSE(editor->Keyboard().IsKeyboardOpen());
}

TEST_F(VirtualKeyboardPanelTest, TheComputerKeyboardPlaysTheKeysWhileItsSwitchIsOn)
{
    // As the window posts them: through the editor window's message handler.
    auto type = [&](int32_t key, bool down, int32_t modifiers = 0)
    {
        PMessage message(FourCC(down ? "_KYD" : "_KYU"));
        message.AddInt32("key", key);
        message.AddInt32("char", key);
        message.AddInt32("modifiers", modifiers);
        window->PostMessage(&message);
        OnWindowThread([] {});
    };
    type('Z', true);
    type('Z', false);
    EXPECT_TRUE(Sent().empty()) << "with the switch off the letters stay shortcuts";

    OnWindowThread(
        [&]
        {
            panel->ComputerKeysButton()->SetState(1);
            panel->ComputerKeysButton()->Invoke(1);
        });
    EXPECT_EQ(editor->Preferences().virtual_keyboard_computer_keys, 1) << "kept for the next run";
    // The lower row from C3; a key held down repeats its press but sounds once.
    type('Z', true);
    type('Z', true);
    type('C', true);
    type('B', true);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 48, 1}, {0x93, 52, 1}, {0x93, 55, 1}}));
    EXPECT_EQ(Selected(), (std::vector<int>{48, 52, 55}));
    EXPECT_EQ(Label(), "C");
    type('Z', true, 0x4);
    EXPECT_TRUE(Sent().empty()) << "Alt+Z is a shortcut's";

    // After an octave up the upper row starts at C5; a key released ends the note its press started.
    type('=', true);
    type('Z', false);
    type('Q', true);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 48, 0}, {0x93, 72, 1}}));
    type('C', false);
    type('B', false);
    type('Q', false);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 52, 0}, {0x83, 55, 0}, {0x83, 72, 0}}));
    EXPECT_TRUE(Selected().empty());

    // The shift stops at the last C the keyboard shows (C6 of 36 … 95); keys past its end sound nothing.
    for (int i = 0; i < 5; ++i)
        type('=', true);
    EXPECT_EQ(panel->TypedBase(), 84);
    type('M', true);
    type(',', true);
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 95, 1}}));
    // The window losing the focus ends the note; the key's later release sends nothing more.
    OnWindowThread([&] { panel->Keyboard()->Notify(ui_notify::kFocusLost); });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 95, 0}}));
    type('M', false);
    EXPECT_TRUE(Sent().empty());
    for (int i = 0; i < 9; ++i)
        type('-', true);
    EXPECT_EQ(panel->TypedBase(), 36);

    // Switched off with a key down: the note ends at once.
    type('X', true);
    OnWindowThread(
        [&]
        {
            panel->ComputerKeysButton()->SetState(0);
            panel->ComputerKeysButton()->Invoke(1);
        });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 38, 1}, {0x83, 38, 0}}));
    EXPECT_EQ(editor->Preferences().virtual_keyboard_computer_keys, 0);
}

// A run after one that left the switch on: the panel opens with it on, and the letters play at once.
class VirtualKeyboardPanelComputerKeysOnTest : public VirtualKeyboardPanelTest
{
public:
    VirtualKeyboardPanelComputerKeysOnTest() { computerKeysAtStart = 1; }
};

TEST_F(VirtualKeyboardPanelComputerKeysOnTest, TheSwitchLeftOnIsOnInTheNextRun)
{
    bool pressed = false;
    OnWindowThread([&] { pressed = panel->ComputerKeysButton()->GetState() != 0; });
    EXPECT_TRUE(pressed);
    for (bool down : {true, false})
    {
        PMessage message(FourCC(down ? "_KYD" : "_KYU"));
        message.AddInt32("key", 'Z');
        message.AddInt32("char", 'Z');
        message.AddInt32("modifiers", 0);
        window->PostMessage(&message);
        OnWindowThread([] {});
    }
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 48, 1}, {0x83, 48, 0}}));
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_chords_tests
TEST_F(VirtualKeyboardPanelTest, ThePanelInChordModeAndInEachPlayModeMatchesItsPicture)
{
    OnWindowThread([&] { panel->ChooseLowest(48); });
    OnWindowThread([&] { panel->ChooseUpper(84); });
    Click(60);
    Click(64);
    Click(67);
    EXPECT_TRUE(MatchesGolden(PanelPicture(), "virtual_keyboard_chord_mode"));

    // Live mode: split at C4 over a base key of C3 with three trigger keys and one melody phrase.
    song->triggerKeyLimit = 60;
    song->liveTriggerOctave = 3;
    song->liveKeyMap.MakeEmpty();
    for (uint8_t key : {48, 49, 50})
        song->liveKeyMap.Add(LiveTrigger{nullptr, 0, 1024, key, nullptr});
    song->liveInputTrackId = second->id;
    song->UpdateLivePhraseRuns();
    OnWindowThread([&] { editor->GetSongViewPort().SetEditingMode(7); });
    const struct
    {
        int mode;
        const char* picture;
    } modes[] = {{0, "virtual_keyboard_live_normal"},
                 {1, "virtual_keyboard_live_scale"},
                 {6, "virtual_keyboard_live_scale_from_chord"},
                 {7, "virtual_keyboard_live_phrase"}};
    for (const auto& m : modes)
    {
        SCOPED_TRACE(m.picture);
        editor->Preferences().virtual_keyboard_play_mode = static_cast<int8_t>(m.mode);
        OnWindowThread([&] { editor->Keyboard().RefreshVirtualKeyboardColours(); });
        EXPECT_TRUE(MatchesGolden(PanelPicture(), m.picture));
    }
    OnWindowThread([&] { editor->GetSongViewPort().SetEditingMode(0); });
}

TEST_F(VirtualKeyboardPanelTest, ThePlayModeSettingsSetTheirOptionsAndRecolourThePhraseKeys)
{
    song->triggerKeyLimit = 60;
    editor->Preferences().virtual_keyboard_play_mode = 7;
    OnWindowThread([&] { editor->GetSongViewPort().SetEditingMode(7); });
    OnWindowThread([&] { editor->Keyboard().RefreshVirtualKeyboardColours(); });
    // No melody track: the split key alone, marked "?".
    EXPECT_EQ(KeyLabel(60), "?");
    uint32_t tint61 = 0;
    OnWindowThread([&] { tint61 = panel->Keyboard()->Tint(61); });
    EXPECT_EQ(tint61, 0xA0AAAAAAu);

    // The panel in a window of its own, its menus answered as the user would.
    TestWindow settingsWindow;
    settingsWindow.bounds = PRect(0, 0, 700, 600);
    UIElement* settings = nullptr;
    OnWindowThread([&] { settings = PreparePlayModeSettings(*editor); });
    settingsWindow.Adopt(settings);
    settings->CalculateGroupLimits();
    settings->SetFrame(PRect(0, 0, 700, 600));
    settings->RecalculateLayout(700, 600);
    auto* menu = dynamic_cast<UIMenuField*>(FindVKeyboardNamed(settings, "melody track"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetPopUp()->FindMarkedItem(), nullptr) << "no melody track is chosen";
    settingsWindow.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
    {
        for (UIMenuItem* item : popUp->Items())
            if (std::string(item->Label().String()) == "Bass") return item;
        return nullptr;
    };
    OnWindowThread(
        [&]
        {
            const PRect area = UIMenuField::PressArea(menu);
            menu->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
        });
    EXPECT_EQ(song->liveInputTrackId, second->id);
    EXPECT_EQ(song->livePhraseList.CountItems(), 1);
    // One phrase: one phrase key, without the "?"; the next key is grey.
    EXPECT_EQ(KeyLabel(60), "");
    OnWindowThread([&] { tint61 = panel->Keyboard()->Tint(61); });
    EXPECT_EQ(tint61, 0xA0AAAAAAu);
    uint32_t tint60 = 0;
    OnWindowThread([&] { tint60 = panel->Keyboard()->Tint(60); });
    EXPECT_EQ(tint60, 0x80FD8EFFu);

    // The nearest-note option is the editor's, not stored: it starts off.
    auto* nearest = dynamic_cast<UIButton*>(FindVKeyboardNamed(settings, "nearest scale note"));
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->GetState(), 0);
    OnWindowThread(
        [&]
        {
            nearest->SetState(1);
            nearest->Invoke(1);
        });
    EXPECT_EQ(editor->Live().LiveScaleMode(), 1);

    EXPECT_TRUE(MatchesGolden(
        [&]
        {
            PDrawSurface surface = WindowCanvas(700, static_cast<int>(settings->PreferredHeight()));
            DrawElementTree(&surface, settings, surface.Bounds());
            return surface;
        }(),
        "play_mode_settings"));
    OnWindowThread([&] { editor->GetSongViewPort().SetEditingMode(0); });
    delete settings;
}

} // namespace

// ---- the computer keys' layouts and the toolbar's exclusive keyboard access

namespace
{
// A key as the window posts it, through the editor window's message handler.
void TypeOnVKeyboardWindow(UIKitWindow* window, int32_t key, bool down)
{
    PMessage message(FourCC(down ? "_KYD" : "_KYU"));
    message.AddInt32("key", key);
    message.AddInt32("char", key);
    message.AddInt32("modifiers", 0);
    window->PostMessage(&message);
}

// The options as a new process starts with them.
void ResetKeyboardAccessFlags()
{
    keyboard_access_flags& flags = KeyboardAccessFlags();
    flags.exclusive.store(false);
    flags.onClick.store(1);
    flags.onEnter.store(0);
    flags.offOnExit.store(1);
}
} // namespace

TEST_F(VirtualKeyboardPanelTest, EachComputerKeyLayoutPlaysItsOwnKeysAndShiftsWithItsOwnOctaveKeys)
{
    struct typed
    {
        int32_t key;
        int note; // -1: the key plays nothing in this layout
    };
    struct layout_case
    {
        int layout;
        std::vector<typed> keys;
        int32_t up;
        int32_t down;
    };
    // The lower run from C3 (48), the upper from C4; after an octave up the first key plays C4.
    const std::vector<layout_case> cases = {
        {0, {{'Z', 48}, {'S', 49}, {'/', 64}, {'Q', 60}, {'P', 76}, {'A', -1}}, '=', '-'},
        {1, {{'A', 48}, {'W', 49}, {'K', 60}, {'\'', 65}, {'Q', -1}, {'/', -1}}, 'X', 'Z'},
        {2, {{'Y', 48}, {'S', 49}, {0xF6, 63}, {'-', 64}, {'Z', 69}, {'/', -1}}, 0xB4, 0xDF},
        {3, {{'W', 48}, {'S', 49}, {',', 59}, {'!', 64}, {0xE9, 61}, {'-', 68}, {'Q', -1}}, '=', ')'},
    };
    OnWindowThread([&] { panel->SetComputerKeys(true); });
    for (const layout_case& c : cases)
    {
        SCOPED_TRACE(vkeyboard::TypedLayoutName(c.layout));
        OnWindowThread([&] { editor->Keyboard().SetComputerKeyLayout(c.layout); });
        EXPECT_EQ(editor->Preferences().virtual_keyboard_key_layout, c.layout) << "kept for the next run";
        std::vector<vkeyboard_sent> expected;
        for (const typed& t : c.keys)
        {
            TypeOnVKeyboardWindow(window, t.key, true);
            TypeOnVKeyboardWindow(window, t.key, false);
            if (t.note < 0) continue;
            expected.push_back({0x93, static_cast<uint8_t>(t.note), 1});
            expected.push_back({0x83, static_cast<uint8_t>(t.note), 0});
        }
        OnWindowThread([] {});
        EXPECT_EQ(Sent(), expected);

        TypeOnVKeyboardWindow(window, c.up, true);
        TypeOnVKeyboardWindow(window, c.keys.front().key, true);
        TypeOnVKeyboardWindow(window, c.keys.front().key, false);
        TypeOnVKeyboardWindow(window, c.down, true);
        OnWindowThread([] {});
        EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 60, 1}, {0x83, 60, 0}}));
        EXPECT_EQ(panel->TypedBase(), 48) << "the octave down key went back";
    }
}

TEST_F(VirtualKeyboardPanelTest, ANewLayoutEndsTheNotesTheOldKeysHeldAndTheSwitchsHelpNamesItsKeys)
{
    OnWindowThread([&] { panel->SetComputerKeys(true); });
    TypeOnVKeyboardWindow(window, 'Z', true);
    OnWindowThread([] {});
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 48, 1}}));
    OnWindowThread([&] { editor->Keyboard().SetComputerKeyLayout(1); });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x83, 48, 0}}));
    // Its release, now the home row's octave down key, ends nothing more and shifts nothing.
    TypeOnVKeyboardWindow(window, 'Z', false);
    OnWindowThread([] {});
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(Selected().empty());
    std::string help;
    OnWindowThread([&] { help = panel->ComputerKeysButton()->HelpText().String(); });
    EXPECT_EQ(help,
              "Play the keyboard from your computer keyboard\nA to K and the row above play an octave and "
              "a half, Z and X shift them by an octave");
    // A layout the options do not offer is refused.
    OnWindowThread([&] { editor->Keyboard().SetComputerKeyLayout(vkeyboard::kTypedLayoutCount); });
    EXPECT_EQ(editor->Preferences().virtual_keyboard_key_layout, 1);
}

TEST_F(VirtualKeyboardPanelTest, ExclusiveKeyboardAccessTakesTheKeysAsNotesUntilTheMouseLetsThemGo)
{
    ResetKeyboardAccessFlags();
    UIButton* button = nullptr;
    OnWindowThread(
        [&]
        {
            editor->Keyboard().CloseVirtualKeyboard();
            UIElement* corner = editor->Keyboard().CreateToolbarCorner();
            window->GetRootElement()->AddChild(corner);
            button = dynamic_cast<UIButton*>(corner->FindChild("Keyboard"));
        });
    ASSERT_NE(button, nullptr);
    ASSERT_EQ(button, editor->Keyboard().ToolbarKeyboardButton());
    auto typeZ = [&]
    {
        TypeOnVKeyboardWindow(window, 'Z', true);
        TypeOnVKeyboardWindow(window, 'Z', false);
        OnWindowThread([] {});
        return Sent();
    };
    const std::vector<vkeyboard_sent> played{{0x93, 48, 1}, {0x83, 48, 0}};
    EXPECT_TRUE(typeZ().empty()) << "the panel's switch is off: the letters are shortcuts";
    // The keyboard focus the window asked the desktop for since the last call.
    int32_t askedBefore = 0;
    auto focusAsked = [&]
    {
        const int32_t asked = platform.CountKeyboardFocusRequests(window->GetNativeWindow());
        return asked - std::exchange(askedBefore, asked);
    };

    // A left click switches the access on: the keyboard opens and takes the letters, and the window asks
    // for the keyboard focus.
    OnWindowThread(
        [&]
        {
            button->SetState(1);
            button->Invoke(1);
        });
    EXPECT_TRUE(KeyboardAccessFlags().exclusive.load());
    EXPECT_TRUE(panel->IsShown());
    EXPECT_TRUE(editor->Keyboard().KeysPlayNotes());
    EXPECT_EQ(typeZ(), played);
    EXPECT_EQ(focusAsked(), 1);

    // The mouse as the window reports it: leaving lets the keys go, a press takes them again.
    auto pointer = [&](KitEventType type)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        event.where = PPoint(5, 690);
        event.button = type == KitEventType::MouseMoved ? 0 : 1;
        event.clicks = 1;
        platform.Inject(event);
        OnWindowThread([] {});
    };
    pointer(KitEventType::MouseLeft);
    EXPECT_FALSE(editor->Keyboard().KeysPlayNotes());
    EXPECT_TRUE(typeZ().empty());
    pointer(KitEventType::MouseMoved);
    EXPECT_FALSE(editor->Keyboard().KeysPlayNotes()) << "entering takes nothing by default";
    EXPECT_EQ(focusAsked(), 0) << "neither leaving nor entering asks for the focus by default";
    pointer(KitEventType::MouseDown);
    pointer(KitEventType::MouseUp);
    EXPECT_EQ(typeZ(), played);
    EXPECT_EQ(focusAsked(), 1) << "the press asks for the focus as the button does";

    // Each option as the pop-up sets it: what takes the keys asks for the focus too.
    struct option_case
    {
        const char* what;
        uint8_t onClick;
        uint8_t onEnter;
        uint8_t offOnExit;
        KitEventType event;
        bool taken;
        int32_t asked; // focus requests of the event
    };
    for (const option_case& c : {
             option_case{"no focus for a click", 0, 0, 1, KitEventType::MouseDown, false, 0},
             option_case{"focus when the mouse enters", 0, 1, 1, KitEventType::MouseMoved, true, 1},
             option_case{"kept when the mouse exits", 1, 0, 0, KitEventType::MouseLeft, true, 0},
         })
    {
        SCOPED_TRACE(c.what);
        // From keys let go (the mouse outside), or taken when leaving is what is tried.
        ResetKeyboardAccessFlags();
        KeyboardAccessFlags().exclusive.store(true);
        if (c.event != KitEventType::MouseLeft)
            pointer(KitEventType::MouseLeft);
        else
            pointer(KitEventType::MouseDown);
        KeyboardAccessFlags().onClick.store(c.onClick);
        KeyboardAccessFlags().onEnter.store(c.onEnter);
        KeyboardAccessFlags().offOnExit.store(c.offOnExit);
        focusAsked();
        pointer(c.event);
        if (c.event == KitEventType::MouseDown) pointer(KitEventType::MouseUp);
        EXPECT_EQ(focusAsked(), c.asked);
        EXPECT_EQ(editor->Keyboard().KeysPlayNotes(), c.taken);
        EXPECT_EQ(typeZ(), c.taken ? played : std::vector<vkeyboard_sent>{});
    }
    ResetKeyboardAccessFlags();
    KeyboardAccessFlags().exclusive.store(true);
    pointer(KitEventType::MouseDown);
    pointer(KitEventType::MouseUp);

    // Switched off with a key down: its note ends, and the letters are shortcuts again.
    TypeOnVKeyboardWindow(window, 'X', true);
    OnWindowThread(
        [&]
        {
            button->SetState(0);
            button->Invoke(1);
        });
    EXPECT_EQ(Sent(), (std::vector<vkeyboard_sent>{{0x93, 50, 1}, {0x83, 50, 0}}));
    EXPECT_FALSE(KeyboardAccessFlags().exclusive.load());
    EXPECT_FALSE(editor->Keyboard().KeysPlayNotes());
    EXPECT_TRUE(typeZ().empty());
    EXPECT_TRUE(panel->IsShown()) << "the keyboard stays open";
    focusAsked();
    KeyboardAccessFlags().onEnter.store(1);
    pointer(KitEventType::MouseLeft);
    pointer(KitEventType::MouseMoved);
    pointer(KitEventType::MouseDown);
    pointer(KitEventType::MouseUp);
    EXPECT_EQ(focusAsked(), 0) << "without the access the pointer asks for nothing";
    ResetKeyboardAccessFlags();
}

TEST_F(VirtualKeyboardPanelTest, ARightClickOnTheKeyboardButtonOpensItsOptionsAndChangesNothingElse)
{
    ResetKeyboardAccessFlags();
    UIButton* button = nullptr;
    int32_t layers = 0;
    OnWindowThread(
        [&]
        {
            UIElement* corner = editor->Keyboard().CreateToolbarCorner();
            window->GetRootElement()->AddChild(corner);
            window->RecalculateLayout2(true);
            button = editor->Keyboard().ToolbarKeyboardButton();
            layers = window->CountLayers();
            // The press toggled the button before its handler ran, as a right press does.
            button->SetState(1);
            button->Invoke(2);
        });
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(KeyboardAccessFlags().exclusive.load());
    EXPECT_EQ(button->GetState(), 0);
    UIElement* options = nullptr;
    OnWindowThread(
        [&]
        {
            ASSERT_EQ(window->CountLayers(), layers + 1);
            options =
                FindVKeyboardNamed(window->LayerAt(window->CountLayers() - 1)->element, "keyboard options");
        });
    ASSERT_NE(options, nullptr);

    auto box = [&](const char* name) { return dynamic_cast<UICheckBox*>(FindVKeyboardNamed(options, name)); };
    const char* const flags[] = {"Enable keyboard focus for mouse click",
                                 "Enable keyboard focus when mouse enters window",
                                 "Disable keyboard focus when mouse exits window"};
    OnWindowThread(
        [&]
        {
            // In this order, as the process starts with them.
            for (int i = 0; i < 3; ++i)
            {
                ASSERT_NE(box(flags[i]), nullptr) << flags[i];
                EXPECT_EQ(options->ChildAt(i), box(flags[i]));
            }
            EXPECT_EQ(box(flags[0])->GetState(), 1);
            EXPECT_EQ(box(flags[1])->GetState(), 0);
            EXPECT_EQ(box(flags[2])->GetState(), 1);
            for (const char* name : flags)
                box(name)->MouseDown(PPoint(2, 2), 1, 1, 0);
        });
    EXPECT_EQ(KeyboardAccessFlags().onClick.load(), 0);
    EXPECT_EQ(KeyboardAccessFlags().onEnter.load(), 1);
    EXPECT_EQ(KeyboardAccessFlags().offOnExit.load(), 0);

    // The layouts, one at a time; the chosen one is kept.
    OnWindowThread(
        [&]
        {
            UIElement* layouts = FindVKeyboardNamed(options, "computer key layouts");
            ASSERT_NE(layouts, nullptr);
            ASSERT_EQ(layouts->CountChildren(), vkeyboard::kTypedLayoutCount);
            for (int i = 0; i < vkeyboard::kTypedLayoutCount; ++i)
                EXPECT_STREQ(layouts->ChildAt(i)->GetName(), vkeyboard::TypedLayoutName(i));
            EXPECT_EQ(box("QWERTY: Z and Q rows")->GetState(), 1);
            box("AZERTY: W and A rows")->MouseDown(PPoint(2, 2), 1, 1, 0);
            EXPECT_EQ(box("QWERTY: Z and Q rows")->GetState(), 0);
        });
    EXPECT_EQ(editor->Preferences().virtual_keyboard_key_layout, 3);
    ResetKeyboardAccessFlags();
}

TEST_F(VirtualKeyboardPanelTest, TheKeyboardOptionsPopUpLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    ResetKeyboardAccessFlags();
    editor->Preferences().virtual_keyboard_key_layout = 1;
    PDrawSurface surface;
    OnWindowThread(
        [&]
        {
            // As a right click on the toolbar's Keyboard button shows it: a modal layer at the button.
            const layer_id layer = window->OpenStandardModalLayer(PRect(1300, 4, 1326, 30), 1,
                                                                  PrepareKeyboardHijackOptionsView(*editor),
                                                                  "Keyboard Options", 0, 0, nullptr);
            UIElement* shown = window->GetLayerElement(layer, nullptr, nullptr);
            ASSERT_NE(shown, nullptr);
            window->RecalculateLayout2(true);
            window->RunFrame();
            surface = WindowCanvas(1400, 700);
            DrawElementTree(&surface, shown, surface.Bounds());
            window->CloseLayer(layer, true, true);
        });
    EXPECT_TRUE(MatchesGolden(surface, "keyboard_options"));
}
