// A phrase of the composition on the phrase editor page sounds as it does in its place in the song: a phrase
// whose lock is on shows, edits, previews and drags out its chord in the inversion the song leads into it
// from the chord before, and "Sync to DAW playback" plays the phrase over the song's chords under it.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "editor/phraseeditor/page/PhraseEditorPageTools.h"
#include "framework/PLock.h"
#include "framework/PTimer.h"
#include "library/Instrument.h"
#include "model/phrase/PitchResolution.h"
#include "model/song/Track.h"
#include "platform/kit/KitEvent.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "ui/toolkit/UIButton.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace phrase_editor_page_test;

namespace
{
using Voicing = std::vector<int>;
constexpr int32_t kBar = 1024;

// The window's loop clock while a drag runs: every sleep hands the next scripted event to the platform.
class SongPlaceDragClock final : public PTimerClock
{
public:
    int64_t now = 1000000;
    std::function<void()> onSleep;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (onSleep) onSleep();
    }
    void Wake() override {}
};

class PhrasePageSongPlace : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        PhraseEditorPageFixture::SetUp();
        instrument.name = "Piano";
        page->previewInstrument = [this] { return &instrument; };
    }

    void TearDown() override
    {
        // The renderers go under the window's lock and the renderer lock, as the preview's end and the
        // ruler's tracking read them.
        window->LockWindow();
        if (page->IsSyncedWithHost()) page->SyncWithHost(false);
        {
            PAutoLock renderers(editor.PlaybackHub()->RendererLock());
            editor.PlaybackHub()->RemoveAllRenderers();
        }
        window->UnlockWindow();
        PhraseEditorPageFixture::TearDown();
    }

    // The song's one part holds these chords (root, minor), a bar each (or slot ticks), in C major.
    void SetChords(const std::vector<std::pair<int, bool>>& chords, int32_t slot = kBar)
    {
        Song* song = editor.GetSong();
        SongFragment* part = song->GetRootFragment()->ChildAt(0);
        while (part->CountChildren() > 0)
            part->RemoveChild(part->ChildAt(0));
        for (const auto& [root, minor] : chords)
        {
            auto* fragment = new SongFragment;
            fragment->length = slot;
            fragment->chord.SetTriad(root, minor);
            part->AddChild(fragment);
        }
        song->SetStructureChanged(false);
        song->UpdateStructure();
        track = new Track(Track::kTypeMIDI, 1, nullptr, song, false, 0);
        song->AddTrack(track);
    }

    // A phrase at tick playing the three chord tones at the start of each of its bars, for the bar.
    PhraseInstance* AddChordTonePhrase(int32_t tick, int bars, int32_t lock)
    {
        auto* phrase = new PhraseInstance();
        phrase->length = bars * kBar;
        phrase->definition.length = bars * kBar;
        PhraseNoteList notes(PhraseNoteList::kEmpty);
        notes.length = bars * kBar;
        for (int bar = 0; bar < bars; ++bar)
            for (int tone = 0; tone < 3; ++tone)
            {
                PhraseNoteEvent note(bar * kBar, kBar, 60, 100);
                note.flags = PhraseNoteEvent::kChordTone;
                note.note_index = static_cast<int8_t>(tone);
                notes.AddEvent(note);
            }
        phrase->definition.notes = notes;
        phrase->edit_notes = notes;
        phrase->rendered_notes = notes;
        phrase->lock_to_scale = lock;
        EXPECT_TRUE(track->AddPhrase(phrase, tick));
        return phrase;
    }

    // A phrase at tick of these notes, in this order a quarter apart.
    PhraseInstance* AddPhrase(int32_t tick, const std::vector<PhraseNoteEvent>& notes, int32_t lock)
    {
        auto* phrase = new PhraseInstance();
        phrase->length = kBar;
        phrase->definition.length = kBar;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = kBar;
        int32_t start = 0;
        for (PhraseNoteEvent note : notes)
        {
            note.start = start;
            note.length = kBar / 4;
            list.AddEvent(note);
            start += kBar / 4;
        }
        phrase->definition.notes = list;
        phrase->edit_notes = list;
        phrase->rendered_notes = list;
        phrase->lock_to_scale = lock;
        EXPECT_TRUE(track->AddPhrase(phrase, tick));
        return phrase;
    }

    // The pitches of a list's notes in the order they start.
    static Voicing InOrder(const PhraseNoteList& list)
    {
        Voicing pitches;
        for (const PhraseNoteEvent& note : list.events)
            if (!note.IsDeleted()) pitches.push_back(note.note_rendered);
        return pitches;
    }

    // A press on the tools row's button named label, dragged up by pixels in steps of five, then released.
    void DragToolButton(const char* label, float pixels)
    {
        auto* button = dynamic_cast<UIButton*>(page->Panel()->FindChild(label));
        ASSERT_NE(button, nullptr);
        const PRect frame = button->GetFrame();
        const PPoint press((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
        std::vector<kit_event> script;
        for (float moved = 5; moved <= pixels; moved += 5)
        {
            kit_event move;
            move.type = KitEventType::MouseMoved;
            move.window = window->GetNativeWindow();
            move.where = PPoint(press.x, press.y - moved);
            move.button = 1;
            script.push_back(move);
        }
        kit_event up;
        up.type = KitEventType::MouseUp;
        up.window = window->GetNativeWindow();
        up.where = PPoint(press.x, press.y - pixels);
        up.button = 1;
        up.clicks = 1;
        script.push_back(up);
        size_t next = 0;
        SongPlaceDragClock clock;
        clock.onSleep = [&]
        {
            if (next < script.size()) platform.Post(script[next++]);
        };
        window->SetLoopClock(&clock);
        window->LockWindow();
        platform.SetMouseState(window->GetNativeWindow(), press, 1);
        button->MouseDown(press, 1, 1, 0);
        window->UnlockWindow();
        window->SetLoopClock(nullptr);
        EXPECT_EQ(next, script.size()) << "the drag ended before its release";
    }

    // What the song plays: the song view's render.
    void RenderSong()
    {
        editor.GetSong()->InvalidateAll();
        editor.GetSong()->RenderPhrases2(false);
    }

    void Open(PhraseInstance* phrase)
    {
        page->EditCompositionPhrase(phrase, track, editor.GetSong()->GetFragmentAt(phrase->start, -1));
    }

    // The pitches of a list's notes that start in each bar, low to high.
    static std::vector<Voicing> Bars(const PhraseNoteList& list, int bars)
    {
        std::vector<Voicing> result(static_cast<size_t>(bars));
        for (const PhraseNoteEvent& note : list.events)
        {
            const int bar = note.start / kBar;
            if (!note.IsDeleted() && bar >= 0 && bar < bars)
                result[static_cast<size_t>(bar)].push_back(note.note_rendered);
        }
        for (Voicing& pitches : result)
            std::sort(pitches.begin(), pitches.end());
        return result;
    }

    // The note-ons of a MIDI file as python3-mido reads it, bucketed by the bar they start in (the file has
    // 96 ticks to the quarter note), each bar low to high.
    static std::vector<Voicing> FileBars(const std::string& path, int bars)
    {
        const std::string scriptPath = path + ".py";
        {
            std::ofstream out(scriptPath);
            out << "import mido,sys\n"
                   "for t in mido.MidiFile(sys.argv[1]).tracks:\n"
                   "  now=0\n"
                   "  for m in t:\n"
                   "    now+=m.time\n"
                   "    if m.type=='note_on' and m.velocity>0: print(m.note,now)\n";
        }
        std::string output;
        const std::string command = "/usr/bin/python3 '" + scriptPath + "' '" + path + "' 2>&1";
        if (FILE* pipe = popen(command.c_str(), "r"))
        {
            char buffer[256];
            while (fgets(buffer, sizeof buffer, pipe) != nullptr)
                output += buffer;
            pclose(pipe);
        }
        std::filesystem::remove(scriptPath);
        std::vector<Voicing> result(static_cast<size_t>(bars));
        std::istringstream read(output);
        int pitch = 0;
        int64_t time = 0;
        while (read >> pitch >> time)
        {
            const int64_t bar = time / 384;
            if (bar >= 0 && bar < bars) result[static_cast<size_t>(bar)].push_back(pitch);
        }
        EXPECT_TRUE(read.eof()) << "mido could not read the file: " << output;
        for (Voicing& pitches : result)
            std::sort(pitches.begin(), pitches.end());
        return result;
    }

    // The note-ons the hub's renderers play over blocks of 512 frames, in groups of three, each low to high.
    std::vector<Voicing> HeardChords(int blocks)
    {
        std::vector<int> pitches;
        RTSongRendererHandler& hub = *editor.PlaybackHub();
        for (int block = 0; block < blocks; ++block)
        {
            std::vector<MIDIOutputEvent> events(RTSongRendererHandler::kMaxEvents);
            int32_t count = 0;
            hub.RenderMIDI(true, 0, 0, 512, &count, events.data(), static_cast<int32_t>(events.size()));
            for (int32_t i = 0; i < count; ++i)
            {
                const MIDIOutputEvent& e = events[static_cast<size_t>(i)];
                if ((e.status & 0xF0) == 0x90 && e.data2 > 0) pitches.push_back(e.data1);
            }
        }
        std::vector<Voicing> chords;
        for (size_t i = 0; i < pitches.size(); i += 3)
        {
            Voicing chord(pitches.begin() + static_cast<std::ptrdiff_t>(i),
                          pitches.begin() + static_cast<std::ptrdiff_t>(std::min(i + 3, pitches.size())));
            std::sort(chord.begin(), chord.end());
            chords.push_back(chord);
        }
        return chords;
    }

    // The host's renderer playing the composition, as the plug-in's transport drives it.
    RTSongRenderer* AddHostRenderer()
    {
        auto* host = new RTSongRenderer(editor.GetSong(), false, false);
        EXPECT_NE(editor.PlaybackHub()->AddRenderer(host, nullptr), nullptr);
        return host;
    }

    Instrument instrument;
    Track* track = nullptr;
};
} // namespace

// Each bar's phrase of I-vi-IV-V (and of a V-I) opens on the page with the pitches the song plays it in: the
// chord in the inversion nearest the chord before, not in root position; the page's own preview plays them.
TEST_F(PhrasePageSongPlace, ALockedPhraseShowsAndPreviewsTheInversionTheSongPlays)
{
    struct Case
    {
        std::vector<std::pair<int, bool>> chords;
        int bar;
        Voicing led;
        Voicing rootPosition;
    };
    const std::vector<Case> cases = {
        {{{0, false}, {9, true}, {5, false}, {7, false}}, 1, {60, 64, 69}, {69, 72, 76}},
        {{{0, false}, {9, true}, {5, false}, {7, false}}, 2, {60, 65, 69}, {65, 69, 72}},
        {{{0, false}, {9, true}, {5, false}, {7, false}}, 3, {59, 62, 67}, {67, 71, 74}},
        {{{7, false}, {0, false}}, 1, {67, 72, 76}, {60, 64, 67}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "bar " << c.bar << " of " << c.chords.size());
        SetChords(c.chords);
        PhraseInstance* phrase = nullptr;
        for (int bar = 0; bar < static_cast<int>(c.chords.size()); ++bar)
        {
            PhraseInstance* added = AddChordTonePhrase(bar * kBar, 1, PhraseInstance::kLockNearest);
            if (bar == c.bar) phrase = added;
        }
        RenderSong();
        ASSERT_EQ(Bars(phrase->rendered_notes, 1)[0], c.led) << "the song's own voicing";

        Open(phrase);
        EXPECT_EQ(Bars(Notes(), 1)[0], c.led) << "the page shows another inversion";
        EXPECT_EQ(Work().lock_to_scale, PhraseInstance::kLockNearest);

        // A chord change on the page (the controller's) keeps the song's lead: here the same chord again.
        page->RefreshPhraseEditorHarmony();
        EXPECT_EQ(Bars(Notes(), 1)[0], c.led);

        window->LockWindow();
        page->TogglePreview();
        window->UnlockWindow();
        // The preview's song is made for the hub away from this thread: on a loaded machine it may not be the
        // one playing yet when the first blocks are rendered.
        std::vector<Voicing> heard = HeardChords(120);
        for (int wait = 0; wait < 200 && heard.empty(); ++wait)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            heard = HeardChords(120);
        }
        ASSERT_FALSE(heard.empty());
        EXPECT_EQ(heard.front(), c.led) << "the preview plays another inversion";
        window->LockWindow();
        page->StopPreview();
        window->UnlockWindow();

        // The same phrase with its lock off is the root position chord, on the page as in the song.
        phrase->lock_to_scale = PhraseInstance::kLockOff;
        RenderSong();
        Open(phrase);
        EXPECT_EQ(Bars(Notes(), 1)[0], c.rootPosition);
        EXPECT_EQ(Bars(phrase->rendered_notes, 1)[0], c.rootPosition);

        page->ResetPhraseEditor();
        editor.GetSong()->DeleteTrack(track->GetID());
    }
}

// The file the Drag button writes and the page's own preview hold what the page shows: for a phrase under one
// chord, also starting in the middle of it, what the song plays (a locked phrase in the inversion the song
// leads into its chord from the chord before). A phrase over two of the song's chords is edited, previewed
// and dragged against the first of them, the page's one chord, and sounds as the song plays it there.
TEST_F(PhrasePageSongPlace, TheDragFileAndThePreviewHoldWhatThePageShows)
{
    struct Case
    {
        const char* label;
        std::vector<std::pair<int, bool>> chords;
        int32_t slot;
        int32_t at;
        int bars;
        int32_t lock;
        // The song's render and the page's notes, bar by bar: alike in the first bar, the page's chord.
        std::vector<Voicing> song;
        std::vector<Voicing> page;
    };
    const std::vector<Case> cases = {
        {"locked, over F after C",
         {{0, false}, {5, false}},
         kBar,
         kBar,
         1,
         PhraseInstance::kLockNearest,
         {{60, 65, 69}},
         {{60, 65, 69}}},
        {"lock off, over F after C",
         {{0, false}, {5, false}},
         kBar,
         kBar,
         1,
         PhraseInstance::kLockOff,
         {{65, 69, 72}},
         {{65, 69, 72}}},
        {"locked, from the middle of F after C",
         {{0, false}, {5, false}},
         2 * kBar,
         2 * kBar + kBar / 2,
         1,
         PhraseInstance::kLockNearest,
         {{60, 65, 69}},
         {{60, 65, 69}}},
        {"locked, over Am and F after C",
         {{0, false}, {9, true}, {5, false}, {7, false}},
         kBar,
         kBar,
         2,
         PhraseInstance::kLockNearest,
         {{60, 64, 69}, {60, 65, 69}},
         {{60, 64, 69}, {60, 64, 69}}},
        {"locked, from the middle of C into F",
         {{0, false}, {5, false}},
         2 * kBar,
         kBar,
         2,
         PhraseInstance::kLockNearest,
         {{60, 64, 67}, {60, 65, 69}},
         {{60, 64, 67}, {60, 64, 67}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SetChords(c.chords, c.slot);
        PhraseInstance* phrase = AddChordTonePhrase(c.at, c.bars, c.lock);
        RenderSong();
        ASSERT_EQ(Bars(phrase->rendered_notes, c.bars), c.song) << "the song's own voicing";
        Open(phrase);
        ASSERT_EQ(Bars(Notes(), c.bars), c.page);
        EXPECT_EQ(c.page.front(), c.song.front());

        const std::string path = page->WritePhraseDragFile();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(FileBars(path, c.bars), c.page) << "the dragged file holds other notes than the page shows";

        window->LockWindow();
        page->TogglePreview();
        window->UnlockWindow();
        EXPECT_EQ(HeardChords(200), c.page) << "the preview plays other notes than the page shows";
        window->LockWindow();
        page->StopPreview();
        {
            PAutoLock renderers(editor.PlaybackHub()->RendererLock());
            editor.PlaybackHub()->RemoveAllRenderers();
        }
        window->UnlockWindow();

        page->ResetPhraseEditor();
        editor.GetSong()->DeleteTrack(track->GetID());
    }
}

// A chord tone drawn with the pencil on the page over a led chord is described against that voicing:
// applied to the composition, the song plays it at the pitch it was drawn at.
TEST_F(PhrasePageSongPlace, ANoteDrawnInALockedPhrasePlaysInTheSongWhereItWasPut)
{
    SetChords({{0, false}, {5, false}});
    AddChordTonePhrase(0, 1, PhraseInstance::kLockNearest);
    PhraseInstance* phrase = AddChordTonePhrase(kBar, 1, PhraseInstance::kLockNearest);
    RenderSong();
    Open(phrase);
    ASSERT_EQ(Bars(Notes(), 1)[0], (Voicing{60, 65, 69}));

    // The C above the led chord: its root an octave up (in root position it would be the fifth).
    window->ResizeTo(1280, 720, true);
    window->RequestLayout(page->Panel(), 0, 0);
    window->RecalculateLayout2(true);
    PDrawSurface surface = WindowCanvas(1280, 720);
    DrawElementTree(&surface, page->Panel(), surface.Bounds());
    PhraseEditorElement2* roll = page->PianoRoll();
    editor.Preferences().app_note_editing_with_pencil = 1;
    const PPoint at{roll->XForTick(512 + 16), roll->RowTop(72) + 2};
    ASSERT_TRUE(roll->GetFrame().Contains(at));
    window->LockWindow();
    platform.SetMouseState(window->GetNativeWindow(), at, 0);
    roll->MouseDown(at, 1, 1, 0);
    roll->MouseUp(at);
    window->UnlockWindow();
    ASSERT_EQ(Notes().CountEvents(), 4) << "no note was drawn";
    EXPECT_EQ(Bars(Notes(), 1)[0], (Voicing{60, 65, 69, 72}));

    page->ApplyChanges();
    RenderSong();
    EXPECT_EQ(Bars(phrase->rendered_notes, 1)[0], (Voicing{60, 65, 69, 72}))
        << "the song does not play the drawn note where it was put";
}

// "Sync to DAW playback" plays a phrase that spans two of the song's chords over both of them, led as the
// song leads them; the page's own chord stands for the first. Off again, the host plays the composition.
TEST_F(PhrasePageSongPlace, DAWSyncPlaysThePhraseOverTheSongsChordsUnderIt)
{
    struct Case
    {
        int32_t lock;
        std::vector<Voicing> heard;
    };
    // C | Am | F | G, the phrase over the Am and F bars.
    for (const Case& c : {Case{PhraseInstance::kLockOff, {{69, 72, 76}, {65, 69, 72}}},
                          Case{PhraseInstance::kLockNearest, {{60, 64, 69}, {60, 65, 69}}}})
    {
        SCOPED_TRACE(testing::Message() << "lock " << c.lock);
        SetChords({{0, false}, {9, true}, {5, false}, {7, false}});
        PhraseInstance* phrase = AddChordTonePhrase(kBar, 2, c.lock);
        RenderSong();
        ASSERT_EQ(Bars(phrase->rendered_notes, 2), c.heard) << "the song's own voicing";
        Open(phrase);

        AddHostRenderer();
        window->LockWindow();
        page->SyncWithHost(true);
        window->UnlockWindow();
        ASSERT_TRUE(page->IsSyncedWithHost());
        // Two bars at 120 BPM and a little more, at 48 kHz.
        EXPECT_EQ(HeardChords(200), c.heard);

        window->LockWindow();
        page->SyncWithHost(false);
        {
            PAutoLock renderers(editor.PlaybackHub()->RendererLock());
            editor.PlaybackHub()->RemoveAllRenderers();
        }
        window->UnlockWindow();
        page->ResetPhraseEditor();
        editor.GetSong()->DeleteTrack(track->GetID());
    }

    // A new phrase has no song under it: the page's one chord, the A minor it still shows, whatever the
    // song's chords are.
    SetChords({{0, false}, {5, false}});
    PutNotes({PhrasePageNote(0, 256, 60)});
    Notes().EventAt(0).flags = PhraseNoteEvent::kChordTone;
    Notes().EventAt(0).note_index = 0;
    page->AfterPianoRollEdit(true);
    AddHostRenderer();
    window->LockWindow();
    page->SyncWithHost(true);
    window->UnlockWindow();
    const std::vector<Voicing> heard = HeardChords(60);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0], (Voicing{69}));
}

// The page's note tools on a locked phrase over F after C (the song plays F as C4 F4 A4, not F4 A4 C5) work
// out each note from the pitch the page shows and describe the result against that voicing: the page shows
// the pitches the tool makes of the ones shown, and after "Apply changes to phrase in composition" the song
// plays them.
TEST_F(PhrasePageSongPlace, TheNoteToolsOnALockedPhraseWorkInTheInversionTheSongPlays)
{
    const auto chordTone = [](int index)
    {
        PhraseNoteEvent note(0, 0, 60, 100);
        note.flags = PhraseNoteEvent::kChordTone;
        note.note_index = static_cast<int8_t>(index);
        return note;
    };
    const auto scaleNote = [](int pitch, bool selected = false)
    {
        Scale scale;
        scale.SetMajor();
        BasicChord chord;
        chord.SetTriad(0, false);
        PhraseNoteEvent note(0, 0, pitch, 100);
        phrase_note_tools::Redescribe(note, pitch_encoding::kScaleRelative, pitch, chord, scale);
        if (selected) note.flags |= PhraseNoteEvent::kSelected;
        return note;
    };
    struct Case
    {
        const char* label;
        std::vector<PhraseNoteEvent> notes;
        Voicing shown;
        std::function<void(PhraseEditorPage&)> tool;
        Voicing after;
    };
    const std::vector<Case> cases = {
        {"two diatonic steps up from the led root",
         {chordTone(0)},
         {60},
         [](PhraseEditorPage& p)
         {
             p.WheelTranspose(1, false);
             p.WheelTranspose(1, false);
         },
         {64}},
        {"two diatonic steps down from the led root",
         {chordTone(0)},
         {60},
         [](PhraseEditorPage& p)
         {
             p.WheelTranspose(-1, false);
             p.WheelTranspose(-1, false);
         },
         {57}},
        {"three semitones up from the led third",
         {chordTone(2)},
         {69},
         [](PhraseEditorPage& p)
         {
             for (int step = 0; step < 3; ++step)
                 p.WheelTranspose(1, true);
         },
         {72}},
        {"chromatic Mirror V of the led root and an E",
         {chordTone(0), scaleNote(64)},
         {60, 64},
         [](PhraseEditorPage& p) { p.MirrorSelectionVertically(true); },
         {64, 60}},
        {"a selected E mapped to Chord relative",
         {chordTone(1), scaleNote(64, true)},
         {65, 64},
         [](PhraseEditorPage& p) { p.ChangeNoteMapping(pitch_encoding::kChordRelativeAlt); },
         {65, 64}},
        {"a dragged Transpose: 25 pixels up, two scale steps",
         {chordTone(0), chordTone(1)},
         {60, 65},
         [this](PhraseEditorPage&) { DragToolButton("Transpose", 25); },
         {64, 69}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        SetChords({{0, false}, {5, false}});
        AddChordTonePhrase(0, 1, PhraseInstance::kLockNearest);
        PhraseInstance* phrase = AddPhrase(kBar, c.notes, PhraseInstance::kLockNearest);
        RenderSong();
        Open(phrase);
        ASSERT_EQ(InOrder(Notes()), c.shown);

        c.tool(*page);
        EXPECT_EQ(InOrder(Notes()), c.after) << "the tool worked in another inversion than the one shown";
        page->ApplyChanges();
        RenderSong();
        EXPECT_EQ(InOrder(phrase->rendered_notes), InOrder(Notes())) << "the song plays other notes";

        page->ResetPhraseEditor();
        editor.GetSong()->DeleteTrack(track->GetID());
    }
}
