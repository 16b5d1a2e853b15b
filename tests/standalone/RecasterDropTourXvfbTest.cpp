// The MIDI Recaster page in a real window: a MIDI file written by an outside writer (python3-mido) is
// dropped on its piano roll by another program's drag (the X drag-and-drop protocol), a rhythm algorithm
// runs on it, runs again and Ctrl+Z takes both back; a phrase of the composition is opened in the recaster
// from its lane, recast and applied back in its place; and a library phrase opened from the phrase browser is
// recast and applied back to its record. After each step the real window shows what the headless twin draws
// for the same input.
#include "editor/phraseeditor/PhraseEditorElement2.h"
#include "editor/recaster/MIDIRecasterContext.h"
#include "editor/songview/SongEditorContext.h"
#include "editor/songview/SongView.h"
#include "editor/timeline/UITimelineView.h"
#include "framework/Context.h"
#include "generate/generators/PhraseDB.h"
#include "library/Database2.h"
#include "library/DatabaseRecord.h"
#include "model/phrase/PhraseDef.h"
#include "model/phrase/PhraseInstance.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/KeyCodes.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UIScrollbar.h"

#include "tests/standalone/WindowTwinsFileDrop.h"
#include "tests/support/Xlib.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

namespace recaster_drop_tour_xvfb_test
{
namespace
{
using namespace window_twins;

// Two bars of a melody at 120 BPM, 480 ticks a quarter.
constexpr const char* kRecasterTourMidoScript =
    "import mido,sys\n"
    "f=mido.MidiFile(ticks_per_beat=480)\n"
    "t=mido.MidiTrack();f.tracks.append(t)\n"
    "t.append(mido.MetaMessage('set_tempo',tempo=mido.bpm2tempo(120),time=0))\n"
    "for p,l in [(60,480),(64,480),(67,960),(65,240),(64,240),(62,480),(60,960)]:\n"
    "  t.append(mido.Message('note_on',note=p,velocity=100,time=0))\n"
    "  t.append(mido.Message('note_off',note=p,velocity=0,time=l))\n"
    "f.save(sys.argv[1])\n";

class RecasterDropTour : public WindowTwinsWithDrops
{
protected:
    void ClickAt(PPoint at) { Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)); }

    // Where the pointer rests: the empty end of the tab bar.
    void Rest()
    {
        const PPoint tab = TabCentre("MIDI Recaster");
        MoveTo(kRestX, static_cast<int32_t>(tab.y));
    }

    // The recaster page's first showing brings its hint ("Drop a MIDI file here..."), which fades some four
    // seconds later on each program's own clock: a step taken meanwhile could catch it faded in one window
    // and not in the other. Waits until it has ended in both.
    ::testing::AssertionResult HintEnded() { return MessageEnded(MIDIRecasterContext::kFirstHintText); }

    // A place the twin shows once it has taken the input before: asked again for up to two seconds.
    template <typename Find> static PPoint Awaited(Find find)
    {
        PPoint at = find();
        for (int i = 0; i < 100 && at.x < 0; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            at = find();
        }
        return at;
    }

    // The twin's composition: the middle of the first lane phrase, and the notes (start, length, pitch) of
    // every phrase of its tracks.
    struct composition_seen
    {
        PPoint phrase{-1, -1};
        std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
        int32_t phrases = 0;
    };
    composition_seen Composition()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                composition_seen seen;
                if (!window->LockWindow()) return seen;
                ContextRef context = Context::FindByName("songeditor");
                auto* songEditor = dynamic_cast<SongEditorContext*>(context.Get());
                SongView* view = songEditor != nullptr ? songEditor->GetSongView() : nullptr;
                Song* song = view != nullptr ? view->song : nullptr;
                for (int32_t t = 0; song != nullptr && t < song->GetTrackCount(); ++t)
                    for (int32_t p = 0; p < song->GetTrack(t)->GetPhraseCount(); ++p)
                    {
                        const PhraseInstance* phrase = song->GetTrack(t)->GetPhrase(p);
                        ++seen.phrases;
                        for (int32_t i = 0; i < phrase->definition.notes.CountEvents(); ++i)
                        {
                            const PhraseNoteEvent& e = phrase->definition.notes.EventAt(i);
                            if (!e.IsDeleted()) seen.notes.emplace_back(e.start, e.length, e.note_rendered);
                        }
                    }
                for (size_t i = 0; view != nullptr && i < view->segments.size() && seen.phrase.x < 0; ++i)
                {
                    const segmentinfo& band = view->segments[i];
                    if (band.kind != segment_kind::SEG_TRACK || band.piano_roll == nullptr ||
                        band.track == nullptr || band.track->GetPhraseCount() == 0)
                        continue;
                    const PRect box = band.piano_roll->GetPhraseBox(band.track->GetPhrase(0));
                    seen.phrase = PPoint(std::floor((box.left + box.right) / 2),
                                         std::floor((box.top + box.bottom) / 2));
                }
                window->UnlockWindow();
                return seen;
            });
    }

    // The tour's melody written by python3-mido to path; whether the file is there (fWriterOutput says why
    // not).
    bool MelodyWritten(const std::string& path)
    {
        fWriterOutput = xvfb::Capture({"/usr/bin/python3", "-c", kRecasterTourMidoScript, path});
        return std::ifstream(path).good();
    }
    std::string fWriterOutput;

    // The twin's recaster: how many notes its roll shows, and how many of them are selected.
    std::pair<int32_t, int32_t> RecasterNotes()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                std::pair<int32_t, int32_t> seen{-1, -1};
                if (!window->LockWindow()) return seen;
                ContextRef context = Context::FindByName(MIDIRecasterContext::kContextName);
                auto* recaster = dynamic_cast<MIDIRecasterContext*>(context.Get());
                if (recaster != nullptr && recaster->EditedPhrase() != nullptr)
                {
                    seen = {0, 0};
                    for (const PhraseNoteEvent& e : recaster->EditedPhrase()->edit_notes.events)
                    {
                        if (e.IsDeleted()) continue;
                        ++seen.first;
                        if ((e.flags & PhraseNoteEvent::kSelected) != 0) ++seen.second;
                    }
                }
                window->UnlockWindow();
                return seen;
            });
    }

    // The twin's recaster roll's scale and the thumb of the bar at the foot of its view.
    std::pair<float, PRect> RecasterZoom()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                std::pair<float, PRect> seen{0, PRect()};
                if (!window->LockWindow()) return seen;
                ContextRef context = Context::FindByName(MIDIRecasterContext::kContextName);
                auto* recaster = dynamic_cast<MIDIRecasterContext*>(context.Get());
                if (recaster != nullptr && recaster->PianoRoll() != nullptr)
                    seen.first = recaster->PianoRoll()->pixelsPerQuarter;
                if (recaster != nullptr && recaster->TimelineView() != nullptr)
                    if (auto* group = dynamic_cast<UIScrollGroup*>(recaster->TimelineView()->Parent()))
                        seen.second = group->GetScrollbar(false)->GetThumbRect();
                window->UnlockWindow();
                return seen;
            });
    }

    // The twin's recaster notes (start, length, pitch), in time order.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> RecasterNoteList()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                std::vector<std::tuple<int32_t, int32_t, int32_t>> seen;
                if (!window->LockWindow()) return seen;
                ContextRef context = Context::FindByName(MIDIRecasterContext::kContextName);
                auto* recaster = dynamic_cast<MIDIRecasterContext*>(context.Get());
                if (recaster != nullptr && recaster->EditedPhrase() != nullptr)
                    for (const PhraseNoteEvent& e : recaster->EditedPhrase()->edit_notes.events)
                        if (!e.IsDeleted()) seen.emplace_back(e.start, e.length, e.note_rendered);
                window->UnlockWindow();
                std::sort(seen.begin(), seen.end());
                return seen;
            });
    }

    // The middle of the first shown button with that caption in the twin's layers (a pop-up), or (-1, -1).
    PPoint LayerButtonCentre(const char* caption)
    {
        return OnHeadless(
            [caption](UIKitWindow* window)
            {
                PPoint centre(-1, -1);
                if (!window->LockWindow()) return centre;
                for (int32_t i = window->CountLayers() - 1; i >= 0 && centre.x < 0; --i)
                {
                    UIWindowBase::layer_info* layer = window->LayerAt(i);
                    if (layer == nullptr || layer->opacity <= 0 || layer->element == nullptr) continue;
                    UIElement* found = layer->element->FindIf(
                        [caption](UIElement* e)
                        {
                            auto* button = dynamic_cast<UIButton*>(e);
                            return button != nullptr && button->HideCount() == 0 &&
                                   button->Label().View() == caption;
                        });
                    if (found == nullptr) continue;
                    const PRect frame = found->GetFrame();
                    centre = PPoint(std::floor((frame.left + frame.right) / 2),
                                    std::floor((frame.top + frame.bottom) / 2));
                }
                window->UnlockWindow();
                return centre;
            });
    }

    // The twin's recaster: the name and group of the library phrase it holds (empty when none).
    std::pair<std::string, std::string> RecasterLibraryPhrase()
    {
        return OnHeadless(
            [](UIKitWindow* window)
            {
                std::pair<std::string, std::string> named;
                if (!window->LockWindow()) return named;
                ContextRef context = Context::FindByName(MIDIRecasterContext::kContextName);
                auto* recaster = dynamic_cast<MIDIRecasterContext*>(context.Get());
                if (recaster != nullptr && recaster->FromLibrary())
                    named = {recaster->LibraryPhraseName().String(), recaster->LibraryPhraseGroup().String()};
                window->UnlockWindow();
                return named;
            });
    }

    // The notes (start, length, pitch) the twin's phrase library holds under a name and group, in time order.
    std::vector<std::tuple<int32_t, int32_t, int32_t>> LibraryNotes(const std::string& name,
                                                                    const std::string& group)
    {
        return OnHeadless(
            [&](UIKitWindow* window)
            {
                std::vector<std::tuple<int32_t, int32_t, int32_t>> notes;
                PhraseDB* library = GetPhraseDB();
                if (library == nullptr || !window->LockWindow()) return notes;
                DatabaseRecord* record =
                    library->FindRecord(name.c_str(), group.empty() ? nullptr : group.c_str());
                const PhraseDef* def = record != nullptr ? library->GetPhraseDef(record) : nullptr;
                for (int32_t i = 0; def != nullptr && i < def->notes.CountEvents(); ++i)
                {
                    const PhraseNoteEvent& e = def->notes.EventAt(i);
                    if (!e.IsDeleted()) notes.emplace_back(e.start, e.length, e.note_rendered);
                }
                window->UnlockWindow();
                std::sort(notes.begin(), notes.end());
                return notes;
            });
    }

    // The twin's count once it differs from before, asked again for up to two seconds.
    std::pair<int32_t, int32_t> RecasterNotesOtherThan(std::pair<int32_t, int32_t> before)
    {
        std::pair<int32_t, int32_t> now = RecasterNotes();
        for (int i = 0; i < 100 && now == before; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = RecasterNotes();
        }
        return now;
    }

    static constexpr int32_t kRestX = 860;
};
} // namespace

TEST_F(RecasterDropTour, ADroppedFileLoadsARhythmRunsAndCtrlZTakesItBack)
{
    const std::string path = scratch / "Melody.mid";
    ASSERT_TRUE(MelodyWritten(path)) << "mido wrote no file: " << fWriterOutput;
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("MIDI Recaster");
            ASSERT_GE(tab.x, 0);
            ClickAt(tab);
            Rest();
            EXPECT_TRUE(SameWindow("01-recaster"));
            // The steps after it come once the page's first hint has faded in both windows.
            ASSERT_TRUE(HintEnded());

            const PPoint roll = ElementCentre("midieditor");
            ASSERT_GE(roll.x, 0) << "no piano roll";
            // The pointer is where the files are let go, as with a drag from a file manager.
            MoveTo(static_cast<int32_t>(roll.x), static_cast<int32_t>(roll.y));
            ASSERT_TRUE(DropFile(roll, path));
            Rest();
            EXPECT_TRUE(SameWindow("02-dropped"));

            // The Euclidean rhythm draws nothing at random: both twins get the same notes.
            const PPoint rhythmTab = ElementCentre("rhythmgentab");
            ASSERT_GE(rhythmTab.x, 0);
            ClickAt(rhythmTab);
            // The twin shows the page once it has taken the click.
            PPoint euclidean = ElementCentre("Algo #4");
            for (int i = 0; i < 100 && euclidean.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                euclidean = ElementCentre("Algo #4");
            }
            ASSERT_GE(euclidean.x, 0) << "no Algo #4";
            const auto dropped = RecasterNoteList();
            ClickAt(euclidean);
            Rest();
            auto recast = RecasterNoteList();
            for (int i = 0; i < 100 && recast == dropped; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                recast = RecasterNoteList();
            }
            ASSERT_NE(recast, dropped) << "the rhythm changed nothing";
            EXPECT_TRUE(SameWindow("03-euclidean"));

            // A second click re-runs the rhythm on the notes it froze, not on its own result.
            ClickAt(euclidean);
            Rest();
            EXPECT_EQ(RecasterNoteList(), recast);
            EXPECT_TRUE(SameWindow("03-euclidean-rerun"));

            // Each run is a step: the first undo gives the first run's notes, the second the dropped ones.
            ControlKey("z", 'Z');
            Rest();
            EXPECT_EQ(RecasterNoteList(), recast);
            ControlKey("z", 'Z');
            Rest();
            auto undone = RecasterNoteList();
            for (int i = 0; i < 100 && undone != dropped; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                undone = RecasterNoteList();
            }
            EXPECT_EQ(undone, dropped);
            EXPECT_TRUE(SameWindow("04-undone"));

            // A drag down in the ruler's upper half zooms the roll; the bar at its foot then scrolls it.
            const PPoint band = ElementCentre("rulerband");
            ASSERT_GE(band.y, 0) << "no ruler band";
            const float fitted = RecasterZoom().first;
            const int32_t zoomX = static_cast<int32_t>(roll.x);
            const int32_t zoomY = static_cast<int32_t>(band.y) - 5;
            Drag(zoomX, zoomY, zoomX, zoomY + 150);
            Rest();
            const auto [zoomed, thumb] = RecasterZoom();
            EXPECT_GT(zoomed, 1.5f * fitted) << "the drag zooms in";
            EXPECT_TRUE(SameWindow("05-ruler-zoomed"));
            ASSERT_TRUE(thumb.IsValid()) << "no thumb to scroll by";
            const int32_t gripX = static_cast<int32_t>((thumb.left + thumb.right) / 2);
            const int32_t gripY = static_cast<int32_t>((thumb.top + thumb.bottom) / 2);
            Drag(gripX, gripY, gripX + 200, gripY);
            Rest();
            EXPECT_TRUE(SameWindow("06-foot-bar-scrolled"));
        });
}
// The page's keys reach the recaster while its page is shown: Ctrl+A selects every note of the dropped
// phrase, Delete removes them, and the real window shows what the twin draws.
TEST_F(RecasterDropTour, CtrlAAndDeleteOnThePageSelectAndRemoveTheRecastersNotes)
{
    const std::string path = scratch / "Melody.mid";
    ASSERT_TRUE(MelodyWritten(path)) << "mido wrote no file: " << fWriterOutput;
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("MIDI Recaster");
            ASSERT_GE(tab.x, 0);
            ClickAt(tab);
            const PPoint roll = Awaited([this] { return ElementCentre("midieditor"); });
            ASSERT_GE(roll.x, 0) << "no piano roll";
            ASSERT_TRUE(HintEnded());
            MoveTo(static_cast<int32_t>(roll.x), static_cast<int32_t>(roll.y));
            ASSERT_TRUE(DropFile(roll, path));
            Rest();
            const auto dropped = RecasterNotesOtherThan({0, 0});
            ASSERT_EQ(dropped, std::make_pair(7, 0)) << "the dropped melody, nothing selected";

            ControlKey("a", 'A');
            Rest();
            EXPECT_EQ(RecasterNotesOtherThan(dropped), std::make_pair(7, 7)) << "Ctrl+A selects every note";
            EXPECT_TRUE(SameWindow("21-all-selected"));

            Key("Delete", key_code::kDelete);
            Rest();
            EXPECT_EQ(RecasterNotesOtherThan({7, 7}), std::make_pair(0, 0)) << "Delete removes them";
            EXPECT_TRUE(SameWindow("22-deleted"));
        });
}

// The piano roll's right-click menu in the real window: "Select all" chosen with the keys selects every note
// of the dropped phrase, and "Delete" from the menu opened again removes them; each time the real window, its
// menu closed, shows what the twin draws.
TEST_F(RecasterDropTour, TheRollsRightClickMenuSelectsAllAndDeletesTheNotes)
{
    const std::string path = scratch / "Melody.mid";
    ASSERT_TRUE(MelodyWritten(path)) << "mido wrote no file: " << fWriterOutput;
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("MIDI Recaster");
            ASSERT_GE(tab.x, 0);
            ClickAt(tab);
            const PPoint roll = Awaited([this] { return ElementCentre("midieditor"); });
            ASSERT_GE(roll.x, 0) << "no piano roll";
            ASSERT_TRUE(HintEnded());
            MoveTo(static_cast<int32_t>(roll.x), static_cast<int32_t>(roll.y));
            ASSERT_TRUE(DropFile(roll, path));
            Rest();
            const auto dropped = RecasterNotesOtherThan({0, 0});
            ASSERT_EQ(dropped, std::make_pair(7, 0)) << "the dropped melody, nothing selected";

            // Near the roll's top right corner, above the melody's notes (the right end the window shows: the
            // page is wider than the window and scrolls in it).
            const PPoint empty = OnHeadless(
                [](UIKitWindow* window)
                {
                    PPoint at(-1, -1);
                    if (!window->LockWindow()) return at;
                    ContextRef context = Context::FindByName(MIDIRecasterContext::kContextName);
                    auto* recaster = dynamic_cast<MIDIRecasterContext*>(context.Get());
                    if (recaster != nullptr && recaster->PianoRoll() != nullptr)
                    {
                        const PRect frame = recaster->PianoRoll()->GetFrame();
                        const float right = std::min(frame.right, window->GetBounds().right - 20);
                        at = PPoint(std::floor(right - 30), std::floor(frame.top + 20));
                    }
                    window->UnlockWindow();
                    return at;
                });
            ASSERT_GE(empty.x, 0);
            const auto shownWindows = []
            {
                const std::string ids =
                    xvfb::Capture({"xdotool", "search", "--onlyvisible", "--class", "Velquor"});
                return std::count(ids.begin(), ids.end(), '\n');
            };
            // Opens the menu there and chooses its entry at the position with the keys.
            const auto choose = [&](int position)
            {
                MoveTo(static_cast<int32_t>(empty.x), static_cast<int32_t>(empty.y));
                Click(static_cast<int32_t>(empty.x), static_cast<int32_t>(empty.y), 3);
                for (int i = 0; i < 30 && shownWindows() < 2; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                EXPECT_GE(shownWindows(), 2) << "no edit menu opened for entry " << position;
                for (int i = 0; i < position; ++i)
                    Key("Down", key_code::kDown);
                Key("Return", key_code::kReturn);
                for (int i = 0; i < 30 && shownWindows() > 1; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                Rest();
            };

            choose(1); // "Select all"
            EXPECT_EQ(RecasterNotesOtherThan(dropped), std::make_pair(7, 7))
                << "Select all selects every note";
            EXPECT_TRUE(SameWindow("31-menu-select-all"));

            choose(6); // "Delete", past "Deselect all", "Cut", "Copy" and "Paste to current time"
            EXPECT_EQ(RecasterNotesOtherThan({7, 7}), std::make_pair(0, 0)) << "Delete removes them";
            EXPECT_TRUE(SameWindow("32-menu-delete"));
        });
}

// A note drawn on the Phrase Editor page goes into the composition; Shift and a double click on its lane
// phrase open it in the recaster, the Euclidean rhythm recasts it and "Apply changes" puts the result back
// in its place, which the Composition page then shows; Ctrl+Z there takes the apply back.
TEST_F(RecasterDropTour, AComposedPhraseIsRecastAndAppliedBackToTheComposition)
{
    RunTour(
        [&]
        {
            const PPoint editorTab = TabCentre("Phrase Editor");
            ASSERT_GE(editorTab.x, 0);
            ClickAt(editorTab);
            // The twin shows the page once it has taken the click.
            const PPoint roll = Awaited([this] { return ElementCentre("manualeditor"); });
            ASSERT_GE(roll.y, 0) << "no piano roll";
            Drag(static_cast<int32_t>(roll.x) - 200, static_cast<int32_t>(roll.y),
                 static_cast<int32_t>(roll.x) + 100, static_cast<int32_t>(roll.y));
            const PPoint add = Awaited([this] { return ButtonCentre("Add to composition"); });
            ASSERT_GE(add.y, 0) << "no Add to composition button";
            ClickAt(add);
            const PPoint compositionTab = TabCentre("Composition");
            ClickAt(compositionTab);
            Rest();
            composition_seen before = Composition();
            for (int i = 0; i < 100 && before.phrase.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                before = Composition();
            }
            ASSERT_EQ(before.phrases, 1);
            ASSERT_FALSE(before.notes.empty());
            ASSERT_GE(before.phrase.x, 0) << "the added phrase shows in no lane";
            EXPECT_TRUE(SameWindow("11-phrase-in-lane"));

            ShiftDoubleClick(static_cast<int32_t>(before.phrase.x), static_cast<int32_t>(before.phrase.y));
            // The recaster shows itself once it has the phrase.
            PPoint rhythmTab = ElementCentre("rhythmgentab");
            for (int i = 0; i < 100 && rhythmTab.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                rhythmTab = ElementCentre("rhythmgentab");
            }
            ASSERT_GE(rhythmTab.x, 0) << "the recaster did not open";
            Rest();
            EXPECT_TRUE(SameWindow("12-opened-in-recaster"));
            ASSERT_TRUE(HintEnded());

            ClickAt(rhythmTab);
            PPoint euclidean = ElementCentre("Algo #4");
            for (int i = 0; i < 100 && euclidean.x < 0; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                euclidean = ElementCentre("Algo #4");
            }
            ASSERT_GE(euclidean.x, 0) << "no Algo #4";
            ClickAt(euclidean);
            const PPoint apply = Awaited([this] { return ButtonCentre("Apply changes"); });
            ASSERT_GE(apply.x, 0) << "no Apply changes";
            ClickAt(apply);
            // Apply shows the Composition page with the recast phrase in place of the one it came from.
            Rest();
            const composition_seen after = Composition();
            EXPECT_EQ(after.phrases, 1) << "the recast phrase replaces the one it came from";
            EXPECT_NE(after.notes, before.notes) << "the composition holds the recast notes";
            EXPECT_TRUE(SameWindow("13-applied"));

            // The apply is one step of the composition's history.
            ControlKey("z", 'Z');
            Rest();
            EXPECT_EQ(Composition().notes, before.notes);
            EXPECT_TRUE(SameWindow("14-apply-undone"));
        });
}
// A phrase of the library, chosen in the phrase browser beside the composition: its properties' "Open in MIDI
// Recaster" opens it in the recaster under its own name, the Euclidean rhythm recasts it and "Apply changes"
// writes the result back to that record.
TEST_F(RecasterDropTour, ALibraryPhraseOpenedFromThePhraseBrowserIsRecastAndAppliedBackToItsRecord)
{
    RunTour(
        [&]
        {
            const PPoint phrases = Awaited([this] { return TabCentre("Phr"); });
            ASSERT_GE(phrases.x, 0) << "no phrase browser tab";
            ClickAt(phrases);
            Rest();
            // The built-in generators' group comes first and fills the list: it is folded away and the
            // "Melody" group of the library's files unfolded.
            const auto groupExpander = [this](const std::string& name)
            {
                return FindShownPoint(
                    [name](UIElement* element)
                    {
                        PPoint found(-1, -1);
                        if (auto* list = dynamic_cast<UIList*>(element))
                            for (int i = 0; i < list->CountItems() && found.x < 0; ++i)
                            {
                                UIListItem* item = list->ItemAt(i);
                                if (item->data != nullptr || item->text == nullptr || !item->visible ||
                                    name != item->text)
                                    continue;
                                const PRect frame = item->RowElement()->GetFrame();
                                found = PPoint(frame.left + 6, std::floor((frame.top + frame.bottom) / 2));
                            }
                        return found;
                    });
            };
            const PPoint generators = groupExpander("Generators");
            ASSERT_GE(generators.x, 0) << "the phrase browser shows no generators' group";
            ClickAt(generators);
            Rest();
            const PPoint melody = Awaited([&] { return groupExpander("Melody"); });
            ASSERT_GE(melody.x, 0) << "the phrase browser shows no \"Melody\" group";
            ClickAt(melody);
            Rest();
            EXPECT_TRUE(SameWindow("20-phrase-browser"));
            // Phrases of notes from the library's files (a built-in generator cannot be written back).
            const std::vector<const DatabaseRecord*> candidates = OnHeadless(
                [](UIKitWindow* window)
                {
                    std::vector<const DatabaseRecord*> found;
                    PhraseDB* library = GetPhraseDB();
                    if (library == nullptr || !window->LockWindow()) return found;
                    for (DatabaseRecord* record : library->Records())
                    {
                        if (record->HasFlag(record_flag::kBuiltIn)) continue;
                        const PhraseDef* def = library->GetPhraseDef(record);
                        if (def != nullptr && !def->IsGenerated() && def->notes.CountEvents() >= 4)
                            found.push_back(record);
                    }
                    window->UnlockWindow();
                    return found;
                });
            ASSERT_FALSE(candidates.empty()) << "the library holds no phrase of notes";
            // The first of them whose row the browser shows as it opens.
            PPoint row(-1, -1);
            for (size_t i = 0; i < candidates.size() && row.x < 0; ++i)
                row = RowCentre(candidates[i]);
            ASSERT_GE(row.x, 0) << "the browser shows none of the library's phrases of notes";
            ClickAt(row);
            Rest();
            Click(static_cast<int32_t>(row.x), static_cast<int32_t>(row.y), 3);
            const PPoint open = Awaited([this] { return LayerButtonCentre("Open in MIDI Recaster"); });
            ASSERT_GE(open.x, 0) << "the properties show no \"Open in MIDI Recaster\"";
            EXPECT_TRUE(SameWindow("21-phrase-properties"));
            ClickAt(open);
            std::pair<std::string, std::string> named = RecasterLibraryPhrase();
            for (int i = 0; i < 100 && named.first.empty(); ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                named = RecasterLibraryPhrase();
            }
            ASSERT_FALSE(named.first.empty()) << "the recaster did not take the phrase";
            const auto loaded = RecasterNoteList();
            ASSERT_FALSE(loaded.empty());
            ASSERT_GE(Awaited([this] { return ElementCentre("rhythmgentab"); }).x, 0) << "no recaster page";
            Rest();
            EXPECT_TRUE(SameWindow("22-library-phrase-in-recaster"));
            ASSERT_TRUE(HintEnded());

            ClickAt(ElementCentre("rhythmgentab"));
            const PPoint euclidean = Awaited([this] { return ElementCentre("Algo #4"); });
            ASSERT_GE(euclidean.x, 0) << "no Algo #4";
            ClickAt(euclidean);
            Rest();
            auto recast = RecasterNoteList();
            for (int i = 0; i < 100 && recast == loaded; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                recast = RecasterNoteList();
            }
            ASSERT_NE(recast, loaded) << "the rhythm changed nothing";
            const PPoint apply = Awaited([this] { return ButtonCentre("Apply changes"); });
            ASSERT_GE(apply.x, 0) << "no Apply changes";
            ClickAt(apply);
            Rest();
            auto written = LibraryNotes(named.first, named.second);
            for (int i = 0; i < 100 && written != recast; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                written = LibraryNotes(named.first, named.second);
            }
            EXPECT_EQ(written, recast) << "the record does not hold the recast notes";
            EXPECT_TRUE(SameWindow("23-library-phrase-applied"));
        });
}
} // namespace recaster_drop_tour_xvfb_test

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
