// The Chord Selector takes a chord held on a MIDI keyboard from a real MIDI port: a JACK client of the test
// plays into `jackd -d dummy`, the device manager hands its input to the process's live MIDI hub, and the
// palette, listening on the hub with "Enable MIDI In" on and its window shown, detects the held keys about
// half a second after the last key went down and writes the chord to the targeted master-track slot as one
// undo step. Letting keys go is no input: it never starts a detection of its own and never changes the
// chord the pressed keys made.
#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/chords/ChordWidgetFixture.h"

#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "platform/midi/JackMidiBackend.h"
#include "playback/RTMidiEventHandler.h"
#include "standalone/midi/MIDIDeviceManager.h"
#include "tests/support/JackMidiPeer.h"
#include "tests/support/JackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The editor's default composition (C F G C) with the Chord Selector open on its second slot.
class ChordSelectorHeldChordJack : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        if (!server.Start()) VQ_SKIP_WITHOUT_JACK_SERVER(server);
        EditorFilesTest::SetUp();
        LoadShippedChords();
        // The composition's first state, as opening it records one: the pick's step goes back to it.
        Edit("Opened", 120);
        ASSERT_TRUE(peer.Open("vqchordkeys"));
        MIDIDeviceManager::Environment environment;
        environment.applicationExists = [] { return true; };
        environment.hub = &RTMidiEventHandler::Get();
        manager = std::make_unique<MIDIDeviceManager>(std::make_unique<vq::midi::JackMidiBackend>(),
                                                      std::move(environment));
        ASSERT_EQ(manager->SetMIDIInput(peer.OutputName().c_str()), 0);
        ASSERT_TRUE(peer.WaitForOutputConnected());

        // Before the palette's own: what the hub heard, for a failure.
        ASSERT_TRUE(RTMidiEventHandler::Get().AddMIDIInputCallback(&NoteHeard, this));
        paletteRoot = std::make_unique<Context>(nullptr, "heldchordroot");
        palette = std::make_unique<ChordPaletteContext>(paletteRoot.get(), editor.get(),
                                                        &RTMidiEventHandler::Get());
        palette->platform = &platform;
        ASSERT_TRUE(palette->EnsureWindow());
        palette->Settings().SetMidiInEnabled(1);
        SongFragment* slot = Slots()[1];
        OnPalette(
            [this, slot]
            {
                PMessage open(FourCC("ModF"));
                open.AddPointer("fragment", slot);
                open.AddPoint("position", PPoint(-1, -1));
                open.AddBool("force_open", true);
                palette->HandleWindowMessage(&open);
            });
        Drain();
        ASSERT_EQ(palette->targetFragment, Slots()[1]);
        ASSERT_EQ(Names(), (std::vector<std::string>{"I", "IV", "V", "I"}));
    }
    void TearDown() override
    {
        // The palette leaves the hub before the port goes: no detection runs on a palette that is gone.
        palette.reset();
        paletteRoot.reset();
        RTMidiEventHandler::Get().RemoveMIDIInputCallback(&NoteHeard, this);
        manager.reset();
        if (editor) EditorFilesTest::TearDown();
        ChordPaletteSettings()->SetMidiInEnabled(0);
        ChordPaletteSettings()->SetSelectNextForMidiIn(0);
    }

    template <typename Work> void OnPalette(Work work)
    {
        PEvent done;
        palette->Window()->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        while (!done.WaitFor(5'000))
            platform.RunMainThreadJobs();
    }
    std::vector<SongFragment*> Slots()
    {
        SongFragment::List found;
        Current()->rootFragment->CollectByLevel(found, 3, 3);
        return std::vector<SongFragment*>(found.begin(), found.end());
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (SongFragment* slot : Slots())
            names.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
        return names;
    }
    std::string SlotName()
    {
        std::string name;
        OnWindow([&] { name = Names()[1]; });
        return name;
    }
    std::string CurrentChord()
    {
        std::string name;
        OnPalette(
            [&] {
                name = palette->currentChord.GetDisplayNamePlain(0, &palette->currentScale, true, false)
                           .String();
            });
        return name;
    }
    static int CountStates() { return static_cast<int>(CompositionHistory::Get().Entries().size()) - 1; }
    // The slot once the detection had time to run (a slow machine only takes longer): as soon as it is no
    // longer before, or after five seconds.
    std::string SlotAfterDetection(const std::string& before)
    {
        std::string name = SlotName();
        for (int i = 0; i < 50 && name == before; ++i)
        {
            std::this_thread::sleep_for(100ms);
            name = SlotName();
        }
        Drain();
        return name;
    }
    // The hub's input thread: notes in the order the hub heard them (never consumed here).
    static bool NoteHeard(void* user, uint32_t& message, int32_t, const signed char*)
    {
        auto& self = *static_cast<ChordSelectorHeldChordJack*>(user);
        const uint32_t kind = message & 0xF0;
        if (kind != 0x90 && kind != 0x80) return false;
        const std::lock_guard guard(self.heardLock);
        self.heard += (kind == 0x90 && ((message >> 16) & 0x7F) != 0 ? " +" : " -") +
                      std::to_string((message >> 8) & 0x7F);
        return false;
    }
    std::string Heard()
    {
        const std::lock_guard guard(heardLock);
        return "the hub heard:" + heard;
    }
    void Press(std::initializer_list<uint8_t> keys)
    {
        for (uint8_t key : keys)
            peer.Play({0x90, key, 100});
    }
    void Release(std::initializer_list<uint8_t> keys, bool asNoteOn = false)
    {
        for (uint8_t key : keys)
            peer.Play({static_cast<uint8_t>(asNoteOn ? 0x90 : 0x80), key, 0});
    }

    jack_test::JackServer server;
    jack_test::JackMidiPeer peer;
    std::unique_ptr<MIDIDeviceManager> manager;
    std::unique_ptr<Context> paletteRoot;
    std::unique_ptr<ChordPaletteContext> palette;
    std::mutex heardLock;
    std::string heard;
};

TEST_F(ChordSelectorHeldChordJack, AHeldTriadBecomesTheSlotsChordInOneUndoStep)
{
    const int states = CountStates();
    Press({60, 64, 67});
    // The chord is looked for half a second after the last key went down, not before.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SlotName(), "IV");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(SlotAfterDetection("IV"), "I");
    EXPECT_EQ(CurrentChord(), "C");
    EXPECT_EQ(CountStates(), states + 1);

    // Letting the keys go, as a note-off and as a note-on of velocity 0, starts no detection.
    Release({67});
    Release({64, 60}, true);
    std::this_thread::sleep_for(1200ms);
    Drain();
    EXPECT_EQ(CountStates(), states + 1);
    EXPECT_EQ(SlotName(), "I");

    Post(file_command::kUndo);
    EXPECT_EQ(Names(), (std::vector<std::string>{"I", "IV", "V", "I"}));
}

TEST_F(ChordSelectorHeldChordJack, KeysLetGoBeforeTheDetectionKeepTheChordTheyMade)
{
    struct row
    {
        const char* what;
        std::initializer_list<uint8_t> pressed;
        std::initializer_list<uint8_t> released;
        const char* slot;
    };
    // A fourth key let go leaves the seventh chord that was pressed, not the triad still held; a triad let
    // go at once (a chord struck short) is still the chord played.
    const row rows[] = {
        {"A minor seventh, its G let go", {57, 60, 64, 67}, {67}, "VIm7"},
        {"D minor struck short", {62, 65, 69}, {62, 65, 69}, "IIm"},
    };
    std::string before = "IV";
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const int states = CountStates();
        Press(r.pressed);
        std::this_thread::sleep_for(100ms);
        Release(r.released);
        EXPECT_EQ(SlotAfterDetection(before), r.slot);
        EXPECT_EQ(CountStates(), states + 1);
        Release(r.pressed);
        std::this_thread::sleep_for(900ms);
        Drain();
        EXPECT_EQ(CountStates(), states + 1) << "a release writes nothing";
        before = r.slot;
    }
}

// With "Select Next Chord After MIDI Input" on, chords played one after the other fill the master track's
// slots from the targeted one on: each moves the target, and the song's selection, to the next slot, as
// "Select next chord" does; after the song's last slot the target stays on it.
TEST_F(ChordSelectorHeldChordJack, WithSelectNextPlayedChordsFillTheSlotsOneAfterTheOther)
{
    palette->Settings().SetSelectNextForMidiIn(1);
    const int states = CountStates();
    struct played
    {
        std::initializer_list<uint8_t> keys;
        std::vector<std::string> names;
        int target;
    };
    const played chords[] = {
        {{62, 65, 69}, {"I", "IIm", "V", "I"}, 2},
        {{64, 67, 71}, {"I", "IIm", "IIIm", "I"}, 3},
        {{57, 60, 64}, {"I", "IIm", "IIIm", "VIm"}, 3},
    };
    std::vector<std::string> before = Names();
    for (const played& chord : chords)
    {
        SCOPED_TRACE(chord.names[static_cast<size_t>(chord.target)]);
        Press(chord.keys);
        std::vector<std::string> now = before;
        for (int i = 0; i < 50 && now == before; ++i)
        {
            std::this_thread::sleep_for(100ms);
            OnWindow([&] { now = Names(); });
        }
        Release(chord.keys);
        Drain();
        EXPECT_EQ(now, chord.names) << Heard();
        SongFragment* target = nullptr;
        OnPalette([&] { target = palette->targetFragment; });
        EXPECT_EQ(target, Slots()[static_cast<size_t>(chord.target)]);
        std::vector<int> selected;
        OnWindow(
            [&]
            {
                for (size_t i = 0; i < Slots().size(); ++i)
                    if (Slots()[i]->selected) selected.push_back(static_cast<int>(i));
            });
        EXPECT_EQ(selected, std::vector<int>{chord.target}) << "the song's selection follows the target";
        before = now;
    }
    EXPECT_EQ(CountStates(), states + 3) << "one undo step for each chord played";
}

TEST_F(ChordSelectorHeldChordJack, NothingIsTakenWithMIDIInOffOrTheWindowHidden)
{
    const int states = CountStates();
    palette->Settings().SetMidiInEnabled(0);
    Press({60, 64, 67});
    std::this_thread::sleep_for(900ms);
    Release({60, 64, 67});
    palette->Settings().SetMidiInEnabled(1);
    OnPalette([this] { palette->CloseWindow(); });
    Press({60, 64, 67});
    std::this_thread::sleep_for(900ms);
    Release({60, 64, 67});
    Drain();
    EXPECT_EQ(SlotName(), "IV");
    EXPECT_EQ(CountStates(), states);
    EXPECT_EQ(palette->MidiTimer(), nullptr);

    // Shown again, the same keys are taken: the port was heard all along.
    OnPalette([this] { palette->ShowWindow(); });
    Press({60, 64, 67});
    EXPECT_EQ(SlotAfterDetection("IV"), "I");
    EXPECT_EQ(CountStates(), states + 1);
}
} // namespace
