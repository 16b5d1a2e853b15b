#include "editor/chords/UICircleOfFifth.h"

#include "framework/PTimer.h"
#include "tests/editor/chords/ChordWidgetFixture.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// The test library without the relative minor's scale.
class MissingMinorCircleLibrary : public ScaleLibrary
{
public:
    MissingMinorCircleLibrary() { SetScaleLibrary(this); }
    ~MissingMinorCircleLibrary() override { SetScaleLibrary(fPrevious); }
    bool FindScale(const char* name, Scale* out) override
    {
        return std::string(name) != "Minor" && fFull.FindScale(name, out);
    }

private:
    TestScaleLibrary fFull; // registers itself first; this library takes over from it
    ScaleLibrary* fPrevious = GetScaleLibrary();
};

// As the real window, it refuses an alert asked on the thread that draws it; it keeps a timer thread.
class MissingMinorAlertWindow : public TestWindow
{
public:
    ~MissingMinorAlertWindow() override { fTimers.reset(); }
    bool ShowAlert(const char* title, const char* text, std::function<void()>) override
    {
        if (std::this_thread::get_id() == fDrawingThread) return false;
        std::lock_guard lock(fAlertLock);
        fAlerts.emplace_back(std::string(title) + " " + text);
        return true;
    }
    PTimer* GetTimers() override { return fTimers.get(); }
    std::vector<std::string> WaitForAlerts(size_t count)
    {
        for (int i = 0; i < 500; ++i)
        {
            {
                std::lock_guard lock(fAlertLock);
                if (fAlerts.size() >= count) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(fAlertLock);
        return fAlerts;
    }
    void StopTimers() { fTimers.reset(); }

private:
    std::thread::id fDrawingThread = std::this_thread::get_id();
    std::mutex fAlertLock;
    std::vector<std::string> fAlerts;
    std::unique_ptr<PTimer> fTimers = std::make_unique<PTimer>(10000);
};

void ShowMissingMinorCircle(UICircleOfFifth& circle, bool parallel, bool rings)
{
    Scale major(0);
    major.UpdateDegreeTable();
    circle.SetRoot(0);
    circle.SetScale(major);
    circle.showParallelMinor = parallel;
    circle.showMajorMinorRings = rings;
    circle.MarkDirty();
    circle.UpdateArcs();
}

} // namespace

// Without "Minor" the relative-minor rings show the major scale on the sixth, and the user is told in the
// window even though the rebuild runs on the window's drawing thread, where alerts are refused: once per
// rebuild of a relative-minor layout, never for the plain one.
TEST(CircleOfFifthMissingScale, IsToldInTheWindowOncePerRebuildAndTheRingsShowMajor)
{
    LoadShippedChords();
    MissingMinorCircleLibrary lacking;
    UICircleOfFifth circle;
    circle.SetFrame(PRect(0, 0, 200, 200));
    MissingMinorAlertWindow window;
    window.Adopt(&circle);

    ShowMissingMinorCircle(circle, false, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(window.WaitForAlerts(0).empty()) << "the plain layout needs no minor scale";

    ShowMissingMinorCircle(circle, true, false);
    EXPECT_EQ(std::string(circle.minorScale.name.View()), "Major");
    EXPECT_EQ(circle.minorScale.root, 9);
    bool minorRing = false;
    for (int i = 0; i < circle.arcs.CountItems(); ++i)
        minorRing = minorRing || circle.arcs.ItemAt(i)->ring == 3;
    EXPECT_TRUE(minorRing) << "the relative-minor rings are still built";
    EXPECT_EQ(window.WaitForAlerts(1),
              std::vector<std::string>{"Fatal error! Scale 'Minor' could not be located!"});

    ShowMissingMinorCircle(circle, true, true);
    EXPECT_EQ(window.WaitForAlerts(2).size(), 2u);
    window.StopTimers();
    UIElement::SetWindow(&circle, nullptr);
}
