/*
 * Opens the song view's chord tools on the fixture's slots, feeds them typed names, MIDI keys,
 * clicks or direct handler calls, and compares the chord or scale the slot then holds. The live
 * entry works across threads: input arrives on a thread of its own and a timer thread polls a
 * clock the tests move, so slot state is read under the window's lock wherever such a thread may
 * be writing. Work put off until a click or key has been handled runs when the test calls the
 * platform's main-thread jobs. Tests that lend the view a context close the layers first and then
 * take the pointer back.
 */
#include "ChordToolsFixture.h"

#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/chords/UICircleOfFifth.h"
#include "editor/chords/UIKeyboard.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/songview/MIDIEntryState.h"
#include "editor/songview/RelatedList.h"
#include "editor/songview/SongEditorContext.h"
#include "platform/kit/KeyCodes.h"
#include "playback/RTMidiEventHandler.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/toolkit/UIURLString.h"
#include "ui/widgets/UITonnetz.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

namespace
{
// The entry's delayed action runs on this clock, which only the test moves.
std::atomic<int64_t> gEntryNow{1000000000};
// Installed through midi_entry_clock as a plain function, so it carries no state and reads the
// global. The value is atomic because the timer's thread reads it while the test's thread moves
// it.
int64_t EntryClock()
{
    return gEntryNow.load();
}

// A null root gives null, so a layer that did not open can be passed straight in and shows up at
// the caller's null check. Elements without a name are skipped before strcmp, which may not be
// given a null pointer. Where several elements share a name, as the scale links do, one of them is
// returned.
UIElement* Named(UIElement* root, const char* name)
{
    return root == nullptr
               ? nullptr
               : root->FindIf([name](UIElement* e)
                              { return e->GetName() != nullptr && !std::strcmp(e->GetName(), name); });
}

// The text without its markup tags.
std::string Plain(const PString& text)
{
    // The brackets are dropped along with what stands between them: "[b]C Major[/b]" becomes "C
    // Major". Tags are not counted for nesting, and a bracket that is never closed swallows the
    // rest of the text.
    std::string plain;
    bool inTag = false;
    for (const char c : std::string(text.String()))
        if (c == '[')
            inTag = true;
        else if (c == ']')
            inTag = false;
        else if (!inTag)
            plain += c;
    return plain;
}

// Reduces a slot's chord to the set of its notes without octave, order or doubling, so that an
// expected {7, 10, 2} may be written in chord order and still compare equal.
std::set<int> PitchClasses(SongFragment* slot)
{
    // The notes are worked out on a copy, so looking at a slot does not write to the chord under
    // test.
    BasicChord chord(slot->chord);
    const Scale* scale = slot->GetScale();
    chord.CalculateNotes(scale);
    std::set<int> classes;
    // In C++ the remainder keeps the sign of the pitch, so a plain % 12 would give -1 for pitch
    // -1. Adding 12 and reducing again gives 11, and leaves pitches of zero and above as they
    // were.
    for (int16_t pitch : chord.notes)
        classes.insert(((pitch % 12) + 12) % 12);
    return classes;
}

// Adds to the chord tools fixture what the entries depend on from outside: a loaded scale list, a
// clock that stands still until Advance is called, and a platform whose modifier keys the test
// sets.
class ChordEntry : public ChordTools
{
public:
    void SetUp() override
    {
        // The base goes first because the lines below use the view it provides.
        ChordTools::SetUp();
        ASSERT_EQ(scales.LoadListFile(nullptr, SourceFile("data/Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        shown->fChordTools.midi_entry_clock = EntryClock;
        // The modifier keys the entries read are this platform's.
        previousPlatform = Platform::Current();
        Platform::SetCurrent(&platform);
    }
    // Undoes SetUp from the inside out. The layers are closed while the view, the window and the
    // test's platform are still in place, and the previous platform is back before the base tears
    // down.
    void TearDown() override
    {
        shown->fChordTools.CloseChordLayers();
        platform.SetModifiers(0);
        Platform::SetCurrent(previousPlatform);
        ChordTools::TearDown();
    }

    // Live input as the MIDI thread delivers it: the keys held after one note-on or note-off.
    void Hold(std::initializer_list<int> notes)
    {
        // One flag for each of the 128 MIDI keys, so notes must lie in 0 to 127. The count goes
        // along separately and is raised once per listed note, so a note listed twice would make
        // it disagree with the table.
        signed char keys[128] = {};
        int held = 0;
        for (int note : notes)
        {
            keys[note] = 1;
            ++held;
        }
        // The message is the same for each call, 0x3C90: status 0x90 in the low byte and key 60 in
        // the next. What differs between calls, even for an empty list, is the count and the key
        // table.
        uint32_t message = 0x90 | (60u << 8);
        // A separate thread makes the handler run off the test's thread, as it does in use, and
        // the join means the event has been delivered when Hold returns. Do not call Hold with the
        // window locked: the entry writes under that lock on this other thread, and the join would
        // then wait on a thread that waits for the caller.
        std::thread live([&] { RTMidiEventHandler::Get().HandleSingleEvent(message, held, keys); });
        live.join();
    }
    // What the slot holds, read under the window lock the entry's threads write under.
    std::set<int> Read(SongFragment* slot)
    {
        // The lock can be refused, so the result is kept and the unlock is done only for a lock
        // that was obtained.
        const bool locked = window->LockWindow();
        std::set<int> classes = PitchClasses(slot);
        if (locked) window->UnlockWindow();
        return classes;
    }
    // Moves the clock, then waits for the timer's thread to have polled it twice.
    void Advance(int64_t micros)
    {
        // The clock must move before the sleep begins, or the polls waited for could still see the
        // old time. The sleep is real time, while the amount added is the entry's own time in
        // microseconds.
        gEntryNow.fetch_add(micros);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    ScaleDB scales;
    // Kept so that TearDown can put back whichever platform was current before the test.
    Platform* previousPlatform = nullptr;
};

// Calls the commit directly, without the window's editor, to pin down where each text goes and
// which slot the entry continues on. The rows share the slots, and the chords they left behind are
// checked together after the loop, so a new row must not write to a slot that an earlier one is
// checked by.
TEST_F(ChordEntry, TabCommitsTheNameToItsSlotAndReopensTheEntryOnTheNextSlot)
{
    SongView& v = *shown;
    struct row
    {
        const char* what;
        size_t slot;
        const char* text;
        bool shift;
        size_t moved;
    };
    const size_t last = slots.size() - 1;
    const row rows[] = {
        {"Tab moves on", 1, "Dm", false, 2},
        {"Shift+Tab moves back", 3, "Em", true, 2},
        {"the last slot keeps the entry", last, "Am", false, last},
        {"Shift+Tab on the first slot keeps it", 0, "G", true, 0},
        {"a scale and two chords all go to the one slot, the last chord winning", 2, "(d minor) F Gm", false,
         3},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // Clearing the whole selection first means a slot found selected after the commit was
        // selected by this row or by the commit itself.
        for (SongFragment* slot : slots)
            slot->selected = false;
        slots[r.slot]->selected = true;
        v.fChordTools.named_slot = slots[r.slot];
        EXPECT_EQ(v.fChordTools.CommitChordNamesAndMoveOn(r.text, r.shift), slots[r.moved]);
        EXPECT_TRUE(slots[r.moved]->selected);
        // At either end of the song the entry stays where it is, so its slot remains selected and
        // the opposite check would be wrong there.
        if (r.moved != r.slot)
        {
            EXPECT_FALSE(slots[r.slot]->selected);
        }
        EXPECT_EQ(v.fChordTools.last_entry, PString(r.text));
    }
    // Dm is D, F and A: 2, 5 and 9.
    EXPECT_EQ(PitchClasses(slots[1]), (std::set<int>{2, 5, 9}));
    EXPECT_EQ(PitchClasses(slots[3]), (std::set<int>{4, 7, 11}));
    // The text held F and then Gm. Had the first chord won, this would be {5, 9, 0}; Gm gives G, B
    // flat and D.
    EXPECT_EQ(PitchClasses(slots[2]), (std::set<int>{7, 10, 2}));
    EXPECT_EQ(slots[2]->scale.name, PString("Minor"));
    EXPECT_EQ(slots[2]->scale.root, 2);
    EXPECT_EQ(PitchClasses(slots[0]), (std::set<int>{7, 11, 2}));
    // An empty text changes nothing and moves nowhere.
    v.fChordTools.named_slot = slots[4];
    EXPECT_EQ(v.fChordTools.CommitChordNamesAndMoveOn("", false), slots[4]);
}

// The same commit as above, this time through key events, which adds the edit's own end and the
// closing and reopening of the layer.
TEST_F(ChordEntry, TheTabKeyInTheNameFieldReachesTheEntryThroughTheWindowsEditor)
{
    SongView& v = *shown;
    v.fChordTools.OpenKeyboardLayer(slots[1], Cell(slots[1]));
    // The id is remembered before Tab is pressed, so the closed layer can later be told from the
    // one opened for the next slot.
    const uint32_t first = Tools().toolLayer;
    auto* field = dynamic_cast<UITextControl*>(Named(Layer(first), "labl"));
    ASSERT_NE(field, nullptr);
    window->StartFieldEdit(field);
    ASSERT_EQ(window->EditState(), 1);
    // Control+A selects the name already in the field, so the typed text replaces it instead of
    // being joined to it.
    window->OnKeyDown('A', key_modifier::kControl, false);
    window->OnTextInput("Em7");
    window->OnKeyDown(key_code::kTab, 0, false);
    // Checked straight after the key, before any main-thread job has run: the commit belongs to
    // the handling of Tab, and just the change of layer is put off. Em7 is E, G, B and D.
    EXPECT_EQ(Read(slots[1]), (std::set<int>{4, 7, 11, 2}));
    // The entry closes and opens again for the next slot once the key has been handled, on the window's
    // thread under its lock: what it changes is read under that lock too.
    struct entry_seen
    {
        SongFragment* named = nullptr;
        bool firstOpen = true;
        uint32_t layer = 0;
        bool haveField = false;
        std::string text;
        int32_t editState = -1;
    };
    // Takes everything in one hold of the lock, so the fields belong to the same moment. The text
    // is copied into a string because the field may be gone once the lock is released.
    auto look = [&]
    {
        entry_seen seen;
        const bool locked = window->LockWindow();
        seen.named = v.fChordTools.named_slot;
        seen.firstOpen = window->HasLayer(first);
        seen.layer = Tools().toolLayer;
        if (auto* field = dynamic_cast<UITextControl*>(Named(Layer(seen.layer), "labl")))
        {
            seen.haveField = true;
            const char* text = field->GetText();
            seen.text = text != nullptr ? text : "";
        }
        seen.editState = window->EditState();
        if (locked) window->UnlockWindow();
        return seen;
    };
    entry_seen seen = look();
    // Waits for both conditions, since the slot may be named before its layer is there. The 300
    // rounds of 10 milliseconds bound the wait at about three seconds, after which the checks
    // below report what was last seen. The jobs run with the lock released.
    for (int i = 0; i < 300 && (seen.named != slots[2] || seen.layer == 0); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.RunMainThreadJobs();
        seen = look();
    }
    EXPECT_EQ(seen.named, slots[2]);
    EXPECT_FALSE(seen.firstOpen);
    EXPECT_NE(seen.layer, 0u);
    ASSERT_TRUE(seen.haveField);
    // The reopened field shows the chord slot 2 already has, F, and not the text just typed for
    // slot 1.
    EXPECT_EQ(seen.text, "F");
    EXPECT_EQ(seen.editState, 0) << "the edit ended without committing a second time";
}

// Scripted live input: the keys held after each event, the clock moved, and the pitch classes the slot holds
// then. The slot starts as A minor.
TEST_F(ChordEntry, LiveNotesSetTheChordTheyFormIntoTheSlot)
{
    SongView& v = *shown;
    // One moment of a script. The advance is in microseconds and is applied after the event, so
    // the expected notes are those found once the time has passed.
    struct step
    {
        std::vector<int> held;
        int64_t advance;
        std::set<int> slot;
    };
    struct script
    {
        const char* what;
        int32_t jump;
        std::vector<step> steps;
        size_t target; // where the entry points at the end
    };
    const std::set<int> aMinor{9, 0, 4};
    const std::set<int> cMajor{0, 4, 7};
    // Adding a key writes the chord at once, from two keys on. Letting go of some keys does not:
    // in the second script E and G remain, C major is still there after 999999 microseconds, and
    // the one microsecond more that completes the second writes {4, 7}. In the third the last keys
    // go up after 500000, so nothing is left to write even two seconds later.
    const script scripts[] = {
        {"C, E, G one after the other: C and E, then C major",
         0,
         {{{60}, 0, aMinor}, {{60, 64}, 0, {0, 4}}, {{60, 64, 67}, 0, cMajor}},
         1},
        {"C released and E, G held a second: the chord of E and G",
         0,
         {{{60, 64, 67}, 0, cMajor},
          {{64, 67}, 0, cMajor},
          {{64, 67}, 999999, cMajor},
          {{64, 67}, 1, {4, 7}}},
         1},
        {"every key released within the second: C major stays",
         0,
         {{{60, 64, 67}, 0, cMajor}, {{64, 67}, 500000, cMajor}, {{}, 0, cMajor}, {{}, 2000000, cMajor}},
         1},
        {"one key alone is named but never written", 0, {{{62}, 0, aMinor}, {{}, 2000000, aMinor}}, 1},
        {"with the jump on, the next chord played goes to the next slot",
         1,
         {{{60, 64, 67}, 0, cMajor}, {{}, 0, cMajor}, {{62, 65}, 0, {2, 5}}, {{62, 65, 69}, 0, {2, 5, 9}}},
         2},
    };
    for (const script& s : scripts)
    {
        SCOPED_TRACE(s.what);
        // Each script starts from the same song: A minor (root 9) in slot 1 and F major (root 5)
        // in the others. Otherwise the chord left by one script could satisfy the next.
        for (SongFragment* slot : slots)
        {
            slot->selected = false;
            slot->chord = SongViewTriad(slot == slots[1] ? 9 : 5, slot == slots[1], slot->length);
        }
        slots[1]->selected = true;
        OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
        context->jump_to_next_chord = s.jump;
        v.chord_context = context.get();
        v.fChordTools.OpenMIDIKeyboardLayer(slots[1], Cell(slots[1]));
        ASSERT_NE(v.fChordTools.midi_entry, nullptr);
        EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kMIDIKeyboard);
        std::vector<int> previous;
        for (size_t i = 0; i < s.steps.size(); ++i)
        {
            SCOPED_TRACE(i);
            const step& st = s.steps[i];
            // A step holding the keys of the one before it is the clock moving, not a MIDI event.
            const bool event = i == 0 || st.held != previous;
            previous = st.held;
            // Hold takes an initializer list, which cannot be made from a vector at run time, so
            // each size is written out. The 99 matches no case and sends nothing. A step with four
            // or more keys would also reach the default and send nothing, so a longer chord needs
            // its own case here.
            switch (event ? st.held.size() : 99)
            {
            case 0:
                Hold({});
                break;
            case 1:
                Hold({st.held[0]});
                break;
            case 2:
                Hold({st.held[0], st.held[1]});
                break;
            case 3:
                Hold({st.held[0], st.held[1], st.held[2]});
                break;
            default:
                break;
            }
            if (st.advance != 0) Advance(st.advance);
            // Fitted to the one script with the jump on: steps 0 and 1 play and release the first
            // chord in slot 1, and from step 2 on the notes go to slot 2. Another jumping script
            // would have to keep this shape.
            const size_t written = s.jump != 0 && i >= 2 ? 2 : 1;
            EXPECT_EQ(Read(slots[written]), st.slot);
        }
        // The target and the selection are moved by the entry's own threads, so they are read
        // under the lock as well.
        const bool locked = window->LockWindow();
        EXPECT_EQ(v.fChordTools.midi_entry->target, slots[s.target]);
        EXPECT_EQ(slots[s.target]->selected, true);
        if (s.target != 1)
        {
            EXPECT_FALSE(slots[1]->selected);
        }
        if (locked) window->UnlockWindow();
        v.fChordTools.CloseChordLayers();
        // The context is owned by this pass of the loop and is destroyed at its end, so the view
        // must let go of it here. The layers are closed before that because closing one may still
        // write to the context.
        v.chord_context = nullptr;
    }
}

TEST_F(ChordEntry, TheEntryShowsTheHeldKeysAndItsChordAndListensOnlyWhileOpen)
{
    SongView& v = *shown;
    // Compared as a difference, because callbacks that have nothing to do with this entry may
    // already be registered.
    const int32_t before = RTMidiEventHandler::Get().CountInputCallbacks();
    v.fChordTools.OpenMIDIKeyboardLayer(slots[0], Cell(slots[0]));
    const uint32_t layer = Tools().toolLayer;
    ASSERT_NE(layer, 0u);
    EXPECT_EQ(RTMidiEventHandler::Get().CountInputCallbacks(), before + 1);
    auto* keyboard = dynamic_cast<UIKeyboard*>(Named(Layer(layer), "UIKeyboard"));
    auto* label = dynamic_cast<UIString*>(Named(Layer(layer), "chordname"));
    ASSERT_NE(keyboard, nullptr);
    ASSERT_NE(label, nullptr);
    // Keys 36 to 95 are 60 keys, five full octaves from a C up to a B.
    EXPECT_EQ(keyboard->LowNote(), 36);
    EXPECT_EQ(keyboard->HighNote(), 95);
    // The slot's chord is marked where it sounds.
    BasicChord chord(slots[0]->chord);
    // The notes are compared as full pitches here, not as pitch classes, because a key is marked
    // in one octave.
    chord.CalculateNotes(slots[0]->GetScale());
    for (int16_t pitch : chord.notes)
        EXPECT_TRUE(keyboard->IsSelected(pitch)) << pitch;

    EXPECT_EQ(Named(Layer(layer), "possiblescales")->CountChildren(), 0) << "folded by default";
    Hold({57, 60, 64});
    EXPECT_TRUE(keyboard->IsSelected(57));
    // Key 67 is a G, which belongs to the C major the slot began with but not to the A minor now
    // held: the held keys replace the earlier marks and are not added to them.
    EXPECT_FALSE(keyboard->IsSelected(67));
    EXPECT_EQ(Plain(label->GetText()), "Am");
    Hold({});
    EXPECT_EQ(label->GetText(), PString("-"));

    v.fChordTools.CloseChordLayers();
    EXPECT_EQ(v.fChordTools.midi_entry, nullptr);
    // Input after the close changes nothing.
    const std::set<int> kept = PitchClasses(slots[0]);
    Hold({62, 65, 69});
    EXPECT_EQ(PitchClasses(slots[0]), kept);
    // (The removed callback stays a gap of the input table, counted, until the input thread compacts it.)
}

// A view that was never put in a window has nowhere to open a layer. The entry must then not
// register for MIDI input either, or notes would go to a slot with nothing on screen to show or
// stop it.
TEST_F(ChordEntry, AViewOutsideAWindowOpensNoEntryAndIgnoresLiveInput)
{
    SongView lone(&editor, &host);
    lone.SetSong(&song);
    const int32_t before = RTMidiEventHandler::Get().CountInputCallbacks();
    lone.fChordTools.OpenMIDIKeyboardLayer(slots[1], Cell(slots[1]));
    EXPECT_EQ(lone.fChordTools.midi_entry, nullptr);
    EXPECT_EQ(RTMidiEventHandler::Get().CountInputCallbacks(), before);
    const std::set<int> kept = PitchClasses(slots[1]);
    Hold({60, 64, 67});
    EXPECT_EQ(PitchClasses(slots[1]), kept);
    // Zero is the answer for no layer opened.
    EXPECT_EQ(lone.fChordTools.OpenCircleOfFifthLayer(slots[1], Cell(slots[1])), 0u);
    EXPECT_EQ(lone.fChordTools.circle_builder_section, nullptr);
}

TEST_F(ChordEntry, TheSlotTheLiveInputGoesIntoIsMarkedAsRecordingUntilTheEntryCloses)
{
    SongView& v = *shown;
    OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
    context->jump_to_next_chord = 1;
    v.chord_context = context.get();
    // Returns the marks of all slots, so comparing with the expected list also proves that no
    // second slot is marked.
    const auto recording = [&]
    {
        const bool locked = window->LockWindow();
        std::vector<bool> marks;
        for (SongFragment* slot : slots)
            marks.push_back(slot->recording);
        if (locked) window->UnlockWindow();
        return marks;
    };
    std::vector<bool> expected(slots.size(), false);

    // The mark is there as soon as the entry opens, before a note has been played.
    v.fChordTools.OpenMIDIKeyboardLayer(slots[0], Cell(slots[0]));
    expected[0] = true;
    EXPECT_EQ(recording(), expected);
    // A chord played and released moves the entry, and its mark, to the next slot.
    Hold({57, 60, 64});
    Hold({});
    expected[0] = false;
    expected[1] = true;
    EXPECT_EQ(recording(), expected);
    // Opening the entry on another slot ends the first entry and its mark.
    v.fChordTools.OpenMIDIKeyboardLayer(slots[3], Cell(slots[3]));
    expected[1] = false;
    expected[3] = true;
    EXPECT_EQ(recording(), expected);

    v.fChordTools.CloseChordLayers();
    EXPECT_EQ(v.fChordTools.midi_entry, nullptr);
    EXPECT_EQ(recording(), std::vector<bool>(slots.size(), false));
    v.chord_context = nullptr;
}

TEST_F(ChordEntry, AClickOnTheOnScreenKeyboardRewritesTheSlotsChord)
{
    SongView& v = *shown;
    v.fChordTools.OpenMIDIKeyboardLayer(slots[0], Cell(slots[0]));
    auto* keyboard = dynamic_cast<UIKeyboard*>(Named(Layer(Tools().toolLayer), "UIKeyboard"));
    ASSERT_NE(keyboard, nullptr);
    // Find E4 (64) by hit testing along the keys' lower half, then click it off.
    const PRect frame = keyboard->GetFrame();
    float x = 0;
    // HitTest takes a point relative to the keyboard's own corner, while MouseDown below takes one
    // in the coordinates of the frame, hence the added frame.left and frame.bottom there. The row
    // two units above the bottom edge is still inside the keys.
    while (x < frame.Width() && keyboard->HitTest(PPoint(x, frame.Height() - 2)) != 64)
        ++x;
    // Running out of width would mean that key 64 was never hit, and the click below would land
    // beside the keyboard.
    ASSERT_LT(x, frame.Width());
    keyboard->MouseDown(PPoint(frame.left + x, frame.bottom - 2), 1, 1, 0);
    EXPECT_FALSE(keyboard->IsSelected(64));
    // C major without its E leaves C and G.
    EXPECT_EQ(PitchClasses(slots[0]), (std::set<int>{0, 7}));
    auto* label = dynamic_cast<UIString*>(Named(Layer(Tools().toolLayer), "chordname"));
    ASSERT_NE(label, nullptr);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // label begins with "C". What follows is left open, since the name of a bare fifth is not the
    // point here.
    EXPECT_EQ(Plain(label->GetText()).rfind("C", 0), 0u) << label->GetText().String();
}

TEST_F(ChordEntry, PossibleScalesListTheCommonestFirstAndSetTheScaleInForce)
{
    SongView& v = *shown;
    OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
    // The section is folded by default, and folded it has no children. State 1 opens it, and this
    // must be set before the layer is built.
    context->scale_suggestions_group_state = 1;
    v.chord_context = context.get();
    v.fChordTools.OpenMIDIKeyboardLayer(slots[0], Cell(slots[0])); // C major
    UIElement* layer = Layer(Tools().toolLayer);
    auto* heading = dynamic_cast<UIString*>(Named(layer, "scalesheading"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(std::string(heading->GetText().String()).rfind("Possible scales for C (", 0), 0u)
        << heading->GetText().String();
    std::vector<std::string> links;
    // The search is used as a walk: the predicate never accepts an element, so the whole layer is
    // visited and the links are collected on the way.
    layer->FindIf(
        [&](UIElement* e)
        {
            if (auto* link = dynamic_cast<UIURLString*>(e);
                link != nullptr && e->GetName() != nullptr && !std::strcmp(e->GetName(), "scalelink"))
                links.push_back(link->GetText().String());
            return false;
        });
    ASSERT_EQ(links.size(), 18u) << "more than eighteen scales hold a major triad";
    // A C major triad lies in three major scales, those of C, F and G, and in three minor ones,
    // those of A, D and E. These six are expected ahead of the rarer kinds, the major ones first.
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NE(links[i].find(" Major[/b]"), std::string::npos) << links[i];
    for (size_t i = 3; i < 6; ++i)
        EXPECT_NE(links[i].find(" Minor[/b]"), std::string::npos) << links[i];
    EXPECT_GT(Named(layer, "possiblescales")->CountChildren(), 0);

    // A link makes its scale the one in force where the slot takes it from: the composition.
    auto* link = dynamic_cast<UIURLString*>(Named(layer, "scalelink"));
    ASSERT_NE(link, nullptr);
    // The name is copied out before the click, because the click leads to the closing of the layer
    // that owns the link.
    const std::string chosen = Plain(link->GetText());
    link->onClick(link);
    // The slot has no scale of its own, so the choice goes to the root fragment and the slot sees
    // it through GetScale.
    EXPECT_EQ(song.rootFragment->scale.GetName(), PString(chosen.c_str()));
    EXPECT_EQ(slots[0]->GetScale()->GetName(), PString(chosen.c_str()));
    // The layer closes once the click has been handled, on the window's thread.
    const uint32_t entry = Tools().toolLayer;
    EXPECT_TRUE(window->HasLayer(entry)) << "the link's layer stays while its click is handled";
    // The close is queued and not done in the click, so the main-thread jobs are run until it
    // happens, for about three seconds at most.
    for (int i = 0; i < 300 && window->HasLayer(entry); ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.RunMainThreadJobs();
    }
    EXPECT_FALSE(window->HasLayer(entry));
    EXPECT_EQ(v.fChordTools.midi_entry, nullptr);
    v.fChordTools.CloseChordLayers();
    v.chord_context = nullptr;
}

TEST_F(ChordEntry, TonnetzClicksRewriteTheSlotsChordNoteByNote)
{
    SongView& v = *shown;
    OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
    v.chord_context = context.get();
    v.fChordTools.active_chord_tool = chord_tool::kTonnetz;
    v.fChordTools.OpenChordOptionsTopLayer(slots[0], Cell(slots[0]));
    v.fChordTools.OpenChordTool(chord_tool::kTonnetz, slots[0], Cell(slots[0]));
    EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kTonnetz);
    auto* tonnetz = dynamic_cast<UITonnetz*>(Named(Layer(Tools().toolLayer), "tonnetz"));
    ASSERT_NE(tonnetz, nullptr);
    // The zoom control writes into the shared palette settings and not into the widget, so the
    // mode outlives the layer.
    EXPECT_EQ(tonnetz->fZoomTarget, &ChordPaletteSettings()->tonnetzMode);
    EXPECT_TRUE(tonnetz->fShowDegrees) << "no naming scheme is set: degrees";

    struct row
    {
        const char* what;
        int pitchClass;
        bool add;
        bool clear;
        uint32_t modifiers;
        std::set<int> after;
    };
    // Each row starts from the chord the one before it left, so their order matters: {0, 4, 7}
    // loses 4, gains 3, is replaced by 2 alone under Control, and then loses that too.
    const row rows[] = {
        {"a note of the chord without modifiers goes", 4, false, false, 0, {0, 7}},
        {"a note outside it is added", 3, true, false, 0, {0, 3, 7}},
        {"Ctrl makes a one-note chord", 2, true, false, key_modifier::kControl, {2}},
        {"removing the last note leaves an empty chord", 2, false, false, 0, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        platform.SetModifiers(r.modifiers);
        // The handler is not passed any modifiers; it gets them from the platform, which is why
        // they are set there first.
        v.fChordTools.TonnetzNoteClicked(tonnetz, slots[0], r.pitchClass, r.add, r.clear);
        EXPECT_EQ(PitchClasses(slots[0]), r.after);
    }
    platform.SetModifiers(0);
    // The empty set above could also come from notes that were not worked out, so the stored
    // intervals are checked themselves.
    EXPECT_EQ(slots[0]->chord.intervals.Count(), 0);

    // A triangle's chord replaces the slot's, keeping the slot's voicing; the clear flag empties it.
    BasicChord minor;
    minor.SetTriad(9, true);
    v.fChordTools.TonnetzChordClicked(tonnetz, slots[0], minor, false);
    EXPECT_EQ(PitchClasses(slots[0]), (std::set<int>{9, 0, 4}));
    v.fChordTools.TonnetzChordClicked(tonnetz, slots[0], minor, true);
    EXPECT_EQ(slots[0]->chord.name, PString("-"));

    // The size the layer was left at is the size the next one opens at.
    tonnetz->SetFrame(PRect(0, 0, 520, 260));
    // Closing the layer is what stores its size. It must happen while the context is still
    // attached to the view, and afterwards the old tonnetz pointer must not be used, so it is
    // fetched again below.
    v.fChordTools.CloseChordLayers();
    EXPECT_FLOAT_EQ(context->last_tonnetz_width, 520);
    EXPECT_FLOAT_EQ(context->last_tonnetz_height, 260);
    // Opened on another slot on purpose: the remembered size belongs to the context and not to the
    // slot.
    v.fChordTools.OpenTonnetzLayer(slots[1], Cell(slots[1]));
    tonnetz = dynamic_cast<UITonnetz*>(Named(Layer(Tools().toolLayer), "tonnetz"));
    ASSERT_NE(tonnetz, nullptr);
    EXPECT_FLOAT_EQ(tonnetz->fWantedWidth, 520);
    EXPECT_FLOAT_EQ(tonnetz->PreferredWidth(), 520);
    v.fChordTools.CloseChordLayers();
    v.chord_context = nullptr;
}

// Tries the field's Enter for a good name and calls ApplyEnteredName directly for the two it turns
// down, an unknown one and an empty one.
TEST_F(ChordEntry, TheChordButtonsNameEntryTakesAKnownNameAndRefusesAnUnknownOne)
{
    UIChordGroup group;
    group.settings = ChordPaletteSettings();
    BasicChord c;
    c.SetTriad(0, false);
    auto* button = new UIChordButton(&c, &group, CB_SELECTABLE | CB_NAME_ENTRY);
    button->SetFrame(PRect(100, 100, 160, 130));
    window->GetRootElement()->AddChild(button);
    button->OpenNameEntry();
    UIElement* layer = Layer(button->NameEntryLayer());
    ASSERT_NE(layer, nullptr);
    auto* field = dynamic_cast<UITextControl*>(Named(layer, "labl"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetText(), "C");
    EXPECT_EQ(field->placeholder, PString("Chord name"));

    // Enter in the field is OK: the name becomes the button's chord and the layer closes.
    field->SetText("Am7");
    // onEnter is called by hand here, without an edit run by the window, so the flag for an
    // accepted edit has to be set by hand too.
    field->lastEditAccepted = true;
    field->onEnter(field);
    EXPECT_FALSE(window->HasLayer(button->NameEntryLayer()));
    EXPECT_EQ(button->chord.GetDisplayNamePlain(15, nullptr, true, false), PString("Am7"));
    const PString label = button->LabelText();

    // Counted before the refusal. The unknown name adds one layer; the empty one is turned down as
    // well but adds none, so the count stays at one more than this.
    const int layers = window->CountLayers();
    EXPECT_FALSE(button->ApplyEnteredName("qqq", window));
    EXPECT_EQ(button->LabelText(), label);
    EXPECT_EQ(window->CountLayers(), layers + 1) << "the refusal is shown";
    EXPECT_FALSE(button->ApplyEnteredName("", window));
    EXPECT_EQ(window->CountLayers(), layers + 1) << "an empty name does nothing";
}

// The intervals in semitones above the root, in the order they are stored. Unlike the pitch class
// set this also shows a wrong order, a doubled tone, or a ninth (14) stored as a second (2).
std::vector<int> Intervals(SongFragment* slot)
{
    BasicChord chord(slot->chord);
    return std::vector<int>(chord.intervals.begin(), chord.intervals.end());
}

// Clicks a button of an open layer where the user would.
void Click(UIButton* button)
{
    const PRect frame = button->GetFrame();
    const PPoint middle((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    // Press and release go to the same point, so both count as being on the button. The modifiers
    // are not part of the click and have to be set on the platform around it.
    button->MouseDown(middle, 1, 1, 0);
    button->MouseUp(middle);
}

TEST_F(ChordEntry, TheChordBuildersTogglesAddAndRemoveIntervalsByTheirColumns)
{
    SongView& v = *shown;
    struct row
    {
        const char* what;
        int root;
        std::vector<int> start;
        const char* button;
        uint32_t modifiers;
        std::vector<int> after;
    };
    // A toggle clears the other tones of its column first: sharp five removes 6 and 7 and puts in
    // 8, and nine removes 13 and 15 and puts in 14. The expected lists are in rising order, so a
    // new tone must be sorted in and not appended. The row with root 7 shows that the intervals
    // count from the chord's root and not from C.
    const row rows[] = {
        {"flat three in a major triad replaces the three", 0, {0, 4, 7}, "\u266D3", 0, {0, 3, 7}},
        {"with Shift both thirds stay", 0, {0, 4, 7}, "\u266D3", key_modifier::kShift, {0, 3, 4, 7}},
        {"with Ctrl both thirds stay", 0, {0, 4, 7}, "\u266D3", key_modifier::kControl, {0, 3, 4, 7}},
        {"sharp five takes out both other fifths", 0, {0, 4, 6, 7}, "\u266F5", 0, {0, 4, 8}},
        {"nine takes out the other ninths", 7, {0, 4, 7, 10, 13, 15}, "9", 0, {0, 4, 7, 10, 14}},
        {"a tone of no column adds itself", 0, {0, 4, 7}, "6", 0, {0, 4, 7, 9}},
        {"a tone that is on goes", 0, {0, 4, 7, 11}, "7", 0, {0, 4, 7}},
        {"the root cannot be turned off", 0, {0, 4, 7}, "R", 0, {0, 4, 7}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        BasicChord start("", static_cast<int>(r.start.size()), nullptr);
        // The constructor is given the number of tones, so the list is emptied to make sure the
        // chord holds the row's intervals and nothing else.
        start.intervals.Clear();
        for (int i : r.start)
            start.intervals.Add(static_cast<int16_t>(i));
        start.root = static_cast<int16_t>(r.root);
        slots[0]->chord.Assign(start, true);
        // The builder is closed and opened again for each row, so its buttons start from the chord
        // just assigned.
        v.fChordTools.CloseChordLayers();
        v.fChordTools.OpenChordBuilderLayer(slots[0], Cell(slots[0]));
        EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kChordBuilder);
        auto* button = dynamic_cast<UIButton*>(Named(Layer(Tools().toolLayer), r.button));
        ASSERT_NE(button, nullptr);
        platform.SetModifiers(r.modifiers);
        Click(button);
        platform.SetModifiers(0);
        EXPECT_EQ(Intervals(slots[0]), r.after);
        EXPECT_EQ(slots[0]->chord.root, r.root);
        // A click on the root builds nothing new, so there is no name to expect. What matters
        // there is that the button still shows as on after the click.
        if (std::string(r.button) == "R")
        {
            EXPECT_EQ(button->GetState(), 1);
        }
        else
        {
            EXPECT_FALSE(slots[0]->chord.name.IsEmpty()) << "the library names what was built";
        }
    }
}

TEST_F(ChordEntry, TheChordBuilderColoursTonesByTheScaleAndShowsTheChordsIntervals)
{
    SongView& v = *shown;
    // This group is never put in a window, so the test owns it and deletes it.
    auto* group = new UIElement(HORIZONTAL, "builder", 0, 0.5f);
    v.fChordTools.UpdateChordBuilder(slots[0], group, true, false); // C major in C major
    // Captures the pointer by reference, so after the group is replaced below the same lambda
    // searches the new one.
    auto button = [&](const char* name) { return dynamic_cast<UIButton*>(Named(group, name)); };
    ASSERT_NE(button("Root"), nullptr);
    EXPECT_EQ(group->CountChildren(), 10);
    EXPECT_EQ(button("\u266D3")->GetState(), 0);
    EXPECT_EQ(button("3")->GetState(), 1);
    EXPECT_EQ(button("5")->GetState(), 1);
    // Taken as a number now, since the button goes with the group on the next line.
    const float wide = button("Root")->PreferredWidth();
    delete group;
    group = new UIElement(HORIZONTAL, "builder", 0, 0.5f);
    v.fChordTools.UpdateChordBuilder(slots[0], group, true, true);
    ASSERT_NE(button("R"), nullptr) << "the compact root";
    EXPECT_EQ(button("Root"), nullptr);
    EXPECT_LT(button("R")->PreferredWidth(), wide);
    delete group;
}

TEST_F(ChordEntry, CircleOfFifthsModeClicksSetTheScaleAsTheOptionAndModifiersSay)
{
    SongView& v = *shown;
    OwnedSongContext context(new SongEditorContext(&editor, nullptr, &host));
    v.chord_context = context.get();
    struct row
    {
        const char* what;
        int32_t option;
        int modifiers;
        bool original;  // the scale in force becomes C Dorian
        bool temporary; // the slot gets its own
    };
    // The option decides what a plain click does. At 0 a modifier is needed: Control sets the
    // scale in force, Alt the slot's own. At 1 the scale in force is set without one. At 2 the
    // choice stays with the slot even under Control. The modifiers are passed as an argument here,
    // not read from the platform.
    const row rows[] = {
        {"option 0 without modifiers changes nothing", 0, 0, false, false},
        {"option 0 with Ctrl sets the scale in force", 0, SongView::kCtrlKey, true, false},
        {"option 0 with Alt gives the slot its own scale", 0, SongView::kAltKey, false, true},
        {"option 1 sets the scale in force", 1, 0, true, false},
        {"option 2 with Ctrl still sets only the slot's scale", 2, SongView::kCtrlKey, false, true},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        // Both scales are reset, since either may have been set by the row before. An empty Scale
        // on the slot makes GetScale fall back to the composition's.
        song.rootFragment->scale = SongFragment::DefaultScale();
        slots[2]->scale = Scale();
        context->co5th_set_scale_option = r.option;
        v.fChordTools.CloseChordLayers();
        v.fChordTools.OpenCircleOfFifthLayer(slots[2], Cell(slots[2]));
        EXPECT_EQ(v.fChordTools.active_chord_tool, chord_tool::kCircleOfFifths);
        auto* circle = dynamic_cast<UICircleOfFifth*>(Named(Layer(Tools().toolLayer), "circle"));
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->mode, 0) << "the slot's scale is major";
        v.fChordTools.CircleModeClicked(slots[2], circle, 1, r.modifiers);
        // The circle turns to the clicked mode in all rows, including the one where no scale is
        // changed.
        EXPECT_EQ(circle->mode, 1);
        EXPECT_EQ(song.rootFragment->scale.name == PString("Dorian"), r.original);
        EXPECT_EQ(slots[2]->scale.name == PString("Dorian"), r.temporary);
        // The slot plays in Dorian whichever of the two scales was set, its own or the one it
        // falls back to.
        EXPECT_EQ(slots[2]->GetScale()->name == PString("Dorian"), r.original || r.temporary);
    }
    v.fChordTools.CloseChordLayers();
    v.chord_context = nullptr;
}

TEST_F(ChordEntry, ACircleSectorClickSetsTheSlotsChord)
{
    SongView& v = *shown;
    v.fChordTools.OpenCircleOfFifthLayer(slots[0], Cell(slots[0]));
    auto* circle = dynamic_cast<UICircleOfFifth*>(Named(Layer(Tools().toolLayer), "circle"));
    ASSERT_NE(circle, nullptr);
    // The sectors are searched by ring and pitch class below without the circle having been drawn,
    // so they are laid out explicitly first.
    circle->UpdateArcs();
    // The slot's scale is major and the parallel minor is shown: key notes outside, relative-minor notes
    // inside.
    auto sector = [&](int ring, int pitchClass) -> circle_arc_rendering*
    {
        for (int i = 0; i < circle->arcs.CountItems(); ++i)
            if (circle->arcs.ItemAt(i)->ring == ring && circle->arcs.ItemAt(i)->pitchClass == pitchClass)
                return circle->arcs.ItemAt(i);
        return nullptr;
    };
    struct row
    {
        int ring;
        int pitchClass;
        std::set<int> chord;
    };
    // An outer sector gives a major chord and an inner one a minor chord: ring 1 at 7 is G major,
    // ring 3 at 4 is E minor and ring 1 at 10 is B flat major.
    for (const row& r : {row{1, 7, {7, 11, 2}}, row{3, 4, {4, 7, 11}}, row{1, 10, {10, 2, 5}}})
    {
        SCOPED_TRACE(r.pitchClass);
        circle_arc_rendering* arc = sector(r.ring, r.pitchClass);
        ASSERT_NE(arc, nullptr);
        // The middle of the sector both in radius and in angle, the point farthest from its edges,
        // so that rounding cannot push the click into a neighbour.
        const PPoint centre = circle->PolarToPoint((arc->innerRadius + arc->outerRadius) / 2,
                                                   (arc->startAngle + arc->endAngle) / 2);
        ASSERT_EQ(circle->FindArcAt(centre), arc);
        circle->MouseDown(centre, 1, 1, 0);
        circle->MouseUp(centre);
        EXPECT_EQ(PitchClasses(slots[0]), r.chord);
        // The sectors are laid out again after the click, and the next pass looks its own up
        // afresh instead of keeping a pointer across the update.
        circle->UpdateArcs();
    }
    // The key sits at the top, the keys a fifth apart follow clockwise.
    const PPoint c = circle->Centre();
    // Screen y grows downwards, so subtracting from it moves towards the top.
    circle_arc_rendering* top = circle->FindArcAt(PPoint(c.x, c.y - circle->radius * 0.7f));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->pitchClass, 0);
    circle_arc_rendering* right = circle->FindArcAt(PPoint(c.x + circle->radius * 0.7f, c.y));
    ASSERT_NE(right, nullptr);
    // Twelve sectors of 30 degrees put three fifths in a quarter turn: 0, 7, 2, 9.
    EXPECT_EQ(right->pitchClass, 9) << "a quarter turn: three fifths up";

    // A slot whose scale is no church mode: no mode marked, the circle in mode 1.
    slots[3]->scale = Scale("Chromatic", 0, nullptr);
    v.fChordTools.CloseChordLayers();
    v.fChordTools.OpenCircleOfFifthLayer(slots[3], Cell(slots[3]));
    circle = dynamic_cast<UICircleOfFifth*>(Named(Layer(Tools().toolLayer), "circle"));
    ASSERT_NE(circle, nullptr);
    EXPECT_EQ(circle->mode, 1);
    UIElement* modes = Named(Layer(Tools().toolLayer), "modes");
    ASSERT_NE(modes, nullptr);
    for (int i = 0; i < modes->CountChildren(); ++i)
        EXPECT_EQ(dynamic_cast<UIButton*>(modes->ChildAt(i))->GetState(), 0);
}

// The circle's scale selector turns the circle to the chosen key and scale and marks its mode; the
// composition keeps its scales until a mode or a sector is clicked.
TEST_F(ChordEntry, TheCirclesScaleSelectorTurnsTheCircleOnly)
{
    SongView& v = *shown;
    v.fChordTools.OpenCircleOfFifthLayer(slots[0], Cell(slots[0]));
    UIElement* layer = Layer(Tools().toolLayer);
    auto* circle = dynamic_cast<UICircleOfFifth*>(Named(layer, "circle"));
    auto* selector = dynamic_cast<UIScaleController2*>(Named(layer, "root"));
    UIElement* modes = Named(layer, "modes");
    ASSERT_NE(circle, nullptr);
    ASSERT_NE(selector, nullptr);
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(std::string(selector->GetScale().name.View()), std::string(slots[0]->GetScale()->name.View()));
    // A copy, not a reference, so that a change to the composition's scale would show up as a
    // difference below.
    const Scale inForce = *slots[0]->GetScale();
    // Gives the positions of the lit mode buttons. A position equals the mode number, so {5} means
    // that mode 5 alone is marked, and an empty list that none is.
    const auto marked = [&]
    {
        std::vector<int> on;
        for (int i = 0; i < modes->CountChildren(); ++i)
            if (dynamic_cast<UIButton*>(modes->ChildAt(i))->GetState() != 0) on.push_back(i);
        return on;
    };
    struct row
    {
        const char* what;
        std::function<void()> choose;
        int root;
        int mode;
        std::vector<int> marked;
    };
    // The rows build on one another: the root 2 chosen first stays in force while the kinds
    // change. A scale that is no church mode leaves the circle in mode 1, the same number as
    // Dorian, and only the missing mark tells the two apart.
    const row rows[] = {
        {"a root keeps the kind", [&] { selector->ChooseRoot(2); }, 2, 0, {0}},
        {"a church mode", [&] { selector->ChooseScaleName("Dorian"); }, 2, 1, {1}},
        {"the minor kind", [&] { selector->ChooseScaleName("Minor"); }, 2, 5, {5}},
        {"a scale that is no church mode", [&] { selector->ChooseScaleName("Harmonic Minor"); }, 2, 1, {}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        r.choose();
        EXPECT_EQ(circle->root, r.root);
        EXPECT_EQ(circle->mode, r.mode);
        EXPECT_EQ(marked(), r.marked);
        EXPECT_EQ(slots[0]->GetScale()->root, inForce.root) << "the composition is not changed";
        EXPECT_EQ(std::string(slots[0]->GetScale()->name.View()), std::string(inForce.name.View()));
    }
    // The mode buttons then build on the chosen key.
    v.fChordTools.CircleModeClicked(slots[0], circle, 4, SongView::kAltKey);
    // Mode 4 is Mixolydian, built on the D chosen in the selector and not on the composition's C.
    // Alt sends it to the slot's own scale.
    EXPECT_EQ(slots[0]->scale.root, 2);
    EXPECT_EQ(std::string(slots[0]->scale.name.View()), "Mixolydian");
    v.fChordTools.CloseChordLayers();
}

TEST_F(ChordEntry, TheColourLegendsNameEachColourOfTheirMode)
{
    struct row
    {
        const char* what;
        // The three openers share one signature, so a plain function pointer is enough to run them
        // through the same checks.
        uint32_t (*open)(UIWindowBase*, PPoint);
        std::vector<std::string> lines; // a line ending in " : …" is matched from its colon on
    };
    const row rows[] = {
        {"consonance",
         UIChordButton::OpenColorByHarmonyHelp,
         {"[c:5BEF71]['circ'][/c] : Consonant", "[c:FFE800]['circ'][/c] : Less Consonant",
          "[c:FF0000]['circ'][/c] : Dissonant", "(Continuous color gradient)"}},
        {"tonality",
         UIChordButton::OpenColorByTonalityHelp,
         {" : Major quality", " : Minor quality", " : Diminished quality", " : Augmented quality",
          " : Suspended quality", "(Colors are mixed)"}},
        {"distance",
         UIChordButton::OpenColorByDistanceFromTonalCenterHelp,
         {"[c:5BEF71]['circ'][/c] : Close to tonal center",
          "[c:FFE800]['circ'][/c] : Farther from tonal center",
          "[c:FF0000]['circ'][/c] : Very far from tonal center", "(Continuous color gradient)"}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        const uint32_t id = r.open(window, PPoint(200, 200));
        UIElement* legend = Named(Layer(id), "legend");
        ASSERT_NE(legend, nullptr);
        ASSERT_EQ(legend->CountChildren(), static_cast<int>(r.lines.size()));
        for (size_t i = 0; i < r.lines.size(); ++i)
        {
            const std::string text =
                dynamic_cast<UIString*>(legend->ChildAt(static_cast<int>(i)))->GetText().String();
            const std::string& expected = r.lines[i];
            // For the tonality legend the exact colours are left open: the line must begin with a
            // colour tag and end with the expected words. The other lines are compared whole,
            // colours included.
            if (expected.rfind(" : ", 0) == 0)
            {
                EXPECT_EQ(text.rfind("[c:", 0), 0u) << text;
                EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
            }
            else
                EXPECT_EQ(text, expected);
        }
        window->CloseLayer(id, true, true);
    }
    // Without a window there is nothing to open a layer in, and the answer is 0.
    EXPECT_EQ(UIChordButton::OpenColorByHarmonyHelp(nullptr, PPoint(0, 0)), 0u);
}

TEST_F(ChordEntry, TheChordsOfTheScaleFillOneColumnPerDegreeEndingInASlashChord)
{
    SongView& v = *shown;
    v.fChordTools.OpenQuickSuggestionLayer(slots[0], Cell(slots[0])); // C major in C major
    UIElement* columns = Named(Layer(Tools().toolLayer), "scalechordcolumns");
    ASSERT_NE(columns, nullptr);
    ASSERT_EQ(columns->CountChildren(), 7);
    const std::vector<std::vector<std::string>> expected = {
        {"I", "Imaj7"}, {"IIm", "IIm7"}, {"IIIm", "IIIm7"},    {"IV", "IVmaj7"},
        {"V", "V7"},    {"VIm", "VIm7"}, {"VIIdim", "VIIm7b5"}};
    const Scale* scale = slots[0]->GetScale();
    for (int d = 0; d < 7; ++d)
    {
        SCOPED_TRACE(d);
        UIElement* column = columns->ChildAt(d);
        // The tests below rely on these positions: child 0 is the triad, child 1 the seventh chord
        // and child 2 the slash chord.
        ASSERT_EQ(column->CountChildren(), 3) << "triad, seventh, slash chord";
        std::vector<std::string> names;
        for (int i = 0; i < 2; ++i)
            names.push_back(
                RuleChordName(dynamic_cast<UIChordButton*>(column->ChildAt(i))->chord, scale).String());
        EXPECT_EQ(names, expected[static_cast<size_t>(d)]);
        EXPECT_EQ(dynamic_cast<UIChordButton*>(column->ChildAt(0))->IsSelected(), d == 0)
            << "the slot's chord";
    }
    // The slash chord of the fifth degree puts G under the slot's chord; pressing it again takes it away.
    auto* overG = dynamic_cast<UIChordButton*>(columns->ChildAt(4)->ChildAt(2));
    ASSERT_NE(overG, nullptr);
    overG->MouseDown(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2), 1, 1, 0);
    overG->MouseUp(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2));
    // The bass is a pitch class here, because the chord is written with note names. G is already
    // in C major, so the set of notes stays the same and the bass field alone shows the change.
    EXPECT_EQ(slots[0]->chord.bass, 7);
    EXPECT_EQ(PitchClasses(slots[0]), (std::set<int>{0, 4, 7}));
    overG->MouseDown(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2), 1, 1, 0);
    overG->MouseUp(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2));
    // -1 stands for no separate bass.
    EXPECT_EQ(slots[0]->chord.bass, -1);

    // A chord of the section replaces the slot's, and the slash buttons show it over their basses.
    auto* second = dynamic_cast<UIChordButton*>(columns->ChildAt(1)->ChildAt(0));
    second->onClick(second);
    EXPECT_EQ(PitchClasses(slots[0]), (std::set<int>{2, 5, 9}));
    auto* overE = dynamic_cast<UIChordButton*>(columns->ChildAt(2)->ChildAt(2));
    BasicChord shownChord(overE->chord);
    // The bass is taken off a copy so that the name compared is that of the chord above it.
    shownChord.bass = -1;
    EXPECT_EQ(RuleChordName(shownChord, scale), PString("IIm"));
    EXPECT_EQ(overE->chord.bass, 2) << "the third degree, as the degree chord names its bass";
}

// A pick that changes how the slot's chord is written, note names or scale degrees, moves every slash button
// to the same note in the new form: the row keeps reading the scale's degrees and a press gives that bass.
TEST_F(ChordEntry, SlashButtonsKeepTheirNotesWhenAPickSwitchesBetweenNoteNamesAndDegrees)
{
    // Reads the text from the inner button and strips the markup, which leaves plain labels such
    // as "/V" to compare.
    auto labels = [](UIElement* columns)
    {
        std::vector<std::string> shown;
        for (int d = 0; d < columns->CountChildren(); ++d)
        {
            auto* slash = dynamic_cast<UIChordButton*>(columns->ChildAt(d)->ChildAt(2));
            shown.push_back(Plain(slash->InnerButton()->Label()));
        }
        return shown;
    };
    struct row
    {
        const char* what;
        int32_t naming; // the composition's chord naming scheme
        bool degreeChordFirst;
        std::vector<std::string> before;
        std::vector<std::string> after;
    };
    const std::vector<std::string> degrees = {"/I", "/II", "/III", "/IV", "/V", "/VI", "/VII"};
    const std::vector<std::string> notes = {"/C", "/D", "/E", "/F", "/G", "/A", "/B"};
    // The two rows are mirror images: the slot starts in one form and the naming scheme of the
    // composition makes the pick come out in the other. The scheme is therefore set before the
    // layer is opened.
    const row rows[] = {
        {"note-name chord, degree pick", -1, false, notes, degrees},
        {"degree chord, note-name pick", 0, true, degrees, notes},
    };
    const Scale* scale = slots[2]->GetScale();
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        song.rootFragment->chordNaming = r.naming;
        SongFragment* slot = slots[2];
        slot->chord = SongViewTriad(5, false, 1024); // F
        if (r.degreeChordFirst)
        {
            ASSERT_TRUE(slot->chord.ConvertToScaleDegree(scale));
        }
        shown->fChordTools.OpenQuickSuggestionLayer(slot, Cell(slot));
        UIElement* columns = Named(Layer(Tools().toolLayer), "scalechordcolumns");
        ASSERT_NE(columns, nullptr);
        ASSERT_EQ(columns->CountChildren(), 7);
        EXPECT_EQ(labels(columns), r.before);

        auto* sixth = dynamic_cast<UIChordButton*>(columns->ChildAt(5)->ChildAt(0));
        sixth->onClick(sixth);
        // The slot's form must have flipped, or the unchanged labels would not say anything about
        // the switch.
        ASSERT_EQ(slot->chord.degreeMode != 0, !r.degreeChordFirst);
        EXPECT_EQ(labels(columns), r.after);

        // The fifth degree's button puts G under the sixth degree's chord.
        auto* overG = dynamic_cast<UIChordButton*>(columns->ChildAt(4)->ChildAt(2));
        overG->MouseDown(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2), 1, 1, 0);
        overG->MouseUp(PPoint(overG->GetFrame().left + 2, overG->GetFrame().top + 2));
        // The same G in two notations: pitch class 7 in a note-name chord, and 4 in a degree
        // chord, where degrees count from 0 and the fifth is 4.
        EXPECT_EQ(slot->chord.bass, r.degreeChordFirst ? 7 : 4);
        EXPECT_EQ(slot->chord.bassAlteration, 0);
        EXPECT_EQ(std::string(slot->chord.GetDisplayNamePlain(15, scale, true, false).String()),
                  r.degreeChordFirst ? "Am/G" : "VIm/V");
        shown->fChordTools.CloseChordLayers();
    }
}

// The texts and first entries of the related-chord lists.
TEST_F(ChordEntry, RelatedChordListsSayWhyTheyAreEmptyAndPutTheNextChordsDominantFirst)
{
    SongView& v = *shown;
    // A list without the explaining text gives an empty string, so an empty expectation in the
    // rows means that chords were offered.
    auto text = [](UIElement* list)
    {
        UIElement* found = Named(list, "emptytext");
        return found != nullptr ? std::string(dynamic_cast<UIString*>(found)->GetText().String())
                                : std::string();
    };
    // An entry is a column whose child 0 is the chord button and child 1 its label.
    auto firstLabel = [](UIElement* list)
    {
        UIElement* entry = Named(list, "entry");
        return entry != nullptr ? std::string(dynamic_cast<UIString*>(entry->ChildAt(1))->GetText().String())
                                : std::string();
    };
    struct row
    {
        const char* what;
        size_t slot;
        int kind;
        std::string empty;
    };
    const size_t last = slots.size() - 1;
    const row rows[] = {
        {"passing chords on the last slot", last, related_list::kPassing, "There is no next chord!"},
        {"passing chords on the first slot", 0, related_list::kPassing, "There is no previous chord!"},
        {"bass pedal chords on the first slot", 0, related_list::kBassPedal, "There is no previous chord!"},
        {"passing chords between two chords", 1, related_list::kPassing, ""},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        std::unique_ptr<UIElement> list(new UIElement(HORIZONTAL, "list", 0, 0.5f));
        v.fChordTools.FillRelatedList(slots[r.slot], list.get(), r.kind);
        EXPECT_EQ(text(list.get()), r.empty);
        // The group holds pointers to the buttons just made, and the list that owns them is freed
        // at the end of this pass, so the group is emptied before that.
        Tools().quickGroup.buttons.MakeEmpty();
    }

    // The next chord (F) is a triad: its secondary dominant, C7, comes first, named in the slot's scale.
    std::unique_ptr<UIElement> substitutions(new UIElement(HORIZONTAL, "list", 0, 0.5f));
    // The dominant lies a fifth above its target: 5 + 7 = 12, pitch class 0. C7 is then C, E, G
    // and B flat, the set checked below.
    v.fChordTools.FillRelatedList(slots[1], substitutions.get(), related_list::kSubstituted);
    EXPECT_EQ(firstLabel(substitutions.get()), "(Sec.dominant for next I)");
    auto* dominant = dynamic_cast<UIChordButton*>(Named(substitutions.get(), "entry")->ChildAt(0));
    BasicChord seventh(dominant->chord);
    seventh.CalculateNotes(slots[1]->GetScale());
    std::set<int> classes;
    for (int16_t pitch : seventh.notes)
        classes.insert(pitch % 12);
    EXPECT_EQ(classes, (std::set<int>{0, 4, 7, 10}));
    // A suspended next chord gets none.
    BasicChord sus;
    sus.SetFromName("Csus4");
    slots[2]->chord.Assign(sus, true);
    // The same list element is filled a second time, so the first entry must now come from the new
    // fill and not be the C7 left from the one before.
    v.fChordTools.FillRelatedList(slots[1], substitutions.get(), related_list::kSubstituted);
    EXPECT_NE(firstLabel(substitutions.get()), "(Sec.dominant for next I)");
    // The lists' buttons joined the quick group; these lists go with the test.
    Tools().quickGroup.buttons.MakeEmpty();
}

TEST_F(ChordEntry, ABorrowedChordReplacesTheSlotsChordKeepingItsVoicingAndTheSubstitutionsFollow)
{
    SongView& v = *shown;
    slots[1]->chord.SetVoicingPattern(PString("1-3-5"));
    // Read back from the chord instead of repeating the literal, so the comparison holds whatever
    // form the chord stores the pattern in.
    const PString voicing = slots[1]->chord.voicingPattern;
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIElement* borrowed = v.fChordTools.related_lists[related_list::kBorrowed];
    UIElement* substitutions = v.fChordTools.related_lists[related_list::kSubstituted];
    ASSERT_NE(borrowed, nullptr);
    ASSERT_NE(substitutions, nullptr);
    auto* first = dynamic_cast<UIChordButton*>(Named(borrowed, "entry")->ChildAt(0));
    ASSERT_NE(first, nullptr);
    // Copied before the click, because the pick refills lists and the button's own chord may not
    // stay as it was.
    const BasicChord chosen(first->chord);
    first->onClick(first);
    BasicChord expected(chosen);
    const Scale* scale = slots[1]->GetScale();
    // The names are compared and not the whole chords, since the slot is meant to differ from the
    // button in its voicing.
    EXPECT_EQ(RuleChordName(slots[1]->chord, scale), RuleChordName(expected, scale));
    EXPECT_EQ(slots[1]->chord.voicingPattern, voicing) << "the slot keeps its voicing";
    // The substitutions list stays in the layer, refilled for the new chord.
    EXPECT_EQ(v.fChordTools.related_lists[related_list::kSubstituted], substitutions);
    EXPECT_GT(substitutions->CountChildren(), 0);
}

TEST_F(ChordEntry, AClickedSubstitutionRefillsItsOwnListOnlyOnTheWindowsThreadAfterThePress)
{
    SongView& v = *shown;
    v.fChordTools.OpenQuickSuggestionLayer(slots[1], Cell(slots[1]));
    UIElement* substitutions = v.fChordTools.related_lists[related_list::kSubstituted];
    ASSERT_NE(substitutions, nullptr);
    UIElement* entries = Named(substitutions, "entry");
    ASSERT_NE(entries, nullptr);
    auto* first = dynamic_cast<UIChordButton*>(entries->ChildAt(0));
    ASSERT_NE(first, nullptr);
    // Marked, so a refill shows even where the new column lands at the old one's address.
    entries->SetName("before");
    // The press picks the chord; the button it came through must live on until the window has handed it the
    // release, so nothing of its list is replaced from another thread meanwhile.
    first->onClick(first);
    // Leaves time for a refill from some other thread to happen, if there were one. The
    // main-thread jobs are deliberately not run yet, so the list has to be untouched after this
    // pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        const bool locked = window->LockWindow();
        EXPECT_EQ(Named(substitutions, "before"), entries) << "the pressed button's column is still there";
        if (locked) window->UnlockWindow();
    }
    // Then the window's thread refills the list for the new chord.
    for (int i = 0; i < 300 && Named(substitutions, "before") != nullptr; ++i)
    {
        // Up to 300 rounds of 10 milliseconds, running the queued work each time, until the marked
        // column is gone.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        platform.RunMainThreadJobs();
    }
    EXPECT_EQ(Named(substitutions, "before"), nullptr) << "the list was refilled";
    // Without this an emptied list would pass as a refilled one.
    EXPECT_NE(Named(substitutions, "entry"), nullptr);
}

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_songview_tests
TEST_F(ChordEntry, TheChordToolLayersMatchTheirPictures)
{
#if defined(__SANITIZE_THREAD__)
    // The thread-checking pass runs this program's cases in one process, where the newcomer road's started
    // editor leaves its fonts behind; the normal pass compares the pictures, a process per case.
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    SongView& v = *shown;
    const struct
    {
        const char* name;
        std::function<void()> open;
    } pictures[] = {
        {"midi_chord_entry", [&] { v.fChordTools.OpenMIDIKeyboardLayer(slots[0], Cell(slots[0])); }},
        {"tonnetz_layer", [&] { v.fChordTools.OpenTonnetzLayer(slots[1], Cell(slots[1])); }},
        {"chord_builder_layer", [&] { v.fChordTools.OpenChordBuilderLayer(slots[1], Cell(slots[1])); }},
        {"circle_of_fifths_layer", [&] { v.fChordTools.OpenCircleOfFifthLayer(slots[1], Cell(slots[1])); }}};
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        // Each picture starts with no tool open, so the layer drawn is the one this entry opens.
        v.fChordTools.CloseChordLayers();
        picture.open();
        UIElement* layer = Layer(Tools().toolLayer);
        ASSERT_NE(layer, nullptr);
        // The canvas is exactly as large as the layer, so the layer is moved to the origin; left
        // where it opened it would be drawn partly or wholly outside.
        layer->MoveTo(PPoint(0, 0), false);
        const PRect frame = layer->GetFrame();
        PDrawSurface surface =
            WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
        DrawElementTree(&surface, layer, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, picture.name));
    }
}

} // namespace
