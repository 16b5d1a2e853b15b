// The MIDI Recaster page in a real window: a MIDI file written by an outside writer (python3-mido) is
// dropped on its piano roll by another program's drag (the X drag-and-drop protocol), a rhythm algorithm
// runs on it and Ctrl+Z takes that back. After each step the real window shows what the headless twin
// draws for the same input.
#include "tests/standalone/WindowTwins.h"

#include "platform/kit/Xdnd.h"
#include "tests/support/XdndPeer.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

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

class RecasterDropTour : public WindowTwins
{
protected:
    void ClickAt(PPoint at) { Click(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y)); }

    // Where the pointer rests: the empty end of the tab bar.
    void Rest()
    {
        const PPoint tab = TabCentre("MIDI Recaster");
        MoveTo(kRestX, static_cast<int32_t>(tab.y));
    }

    // The file dropped at a point of the window: on the real one by another program's drag, on the twin as
    // the platform reports a drop.
    ::testing::AssertionResult DropFile(PPoint at, const std::string& path)
    {
        Display* display = XOpenDisplay(nullptr);
        if (display == nullptr) return ::testing::AssertionFailure() << "no display";
        const Window window = static_cast<Window>(std::stoul(WindowId()));
        int rootX = 0;
        int rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
        XCloseDisplay(display);
        xdnd_peer::Source source;
        if (!source.Start(window, rootX + static_cast<int>(at.x), rootY + static_cast<int>(at.y),
                          xdnd::FileUri(path) + "\r\n"))
            return ::testing::AssertionFailure() << "the drag did not start";
        for (int i = 0; i < 200 && source.Outcome() == xdnd_peer::Source::outcome::Running; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (source.Outcome() != xdnd_peer::Source::outcome::Taken)
            return ::testing::AssertionFailure()
                   << "the real window did not take the drop: " << static_cast<int>(source.Outcome());
        DropOnHeadless(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y), {PString(path.c_str())});
        return ::testing::AssertionSuccess();
    }

    static constexpr int32_t kRestX = 860;
};
} // namespace

TEST_F(RecasterDropTour, ADroppedFileLoadsARhythmRunsAndCtrlZTakesItBack)
{
    const std::string path = scratch / "Melody.mid";
    const std::string written = xvfb::Capture({"/usr/bin/python3", "-c", kRecasterTourMidoScript, path});
    ASSERT_TRUE(std::ifstream(path).good()) << "mido wrote no file: " << written;
    RunTour(
        [&]
        {
            const PPoint tab = TabCentre("MIDI Recaster");
            ASSERT_GE(tab.x, 0);
            ClickAt(tab);
            Rest();
            EXPECT_TRUE(SameWindow("01-recaster"));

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
            ClickAt(euclidean);
            Rest();
            EXPECT_TRUE(SameWindow("03-euclidean"));

            ControlKey("z", 'Z');
            Rest();
            EXPECT_TRUE(SameWindow("04-undone"));
        });
}
} // namespace recaster_drop_tour_xvfb_test
