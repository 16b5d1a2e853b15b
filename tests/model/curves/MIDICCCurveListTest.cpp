#include "model/curves/MIDICCCurveList.h"

#include "model/curves/MIDICCCurve.h"
#include "model/curves/MIDICCDensity.h"

#include "framework/PBuffer.h"
#include "framework/RealTimeScope.h"
#include "model/song/TimedEventList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <tuple>
#include <vector>

namespace
{
std::vector<int> Controllers(const MIDICCCurveList& list)
{
    std::vector<int> controllers;
    for (int i = 0; i < list.CountCurves(); ++i)
        controllers.push_back(list.CurveAt(i)->Controller());
    return controllers;
}

TEST(MIDICCCurveList, AddCurveInsertsAtTheIndexWithTheControllersDefaults)
{
    MIDICCCurveList list;
    MIDICCCurve* volume = list.AddCurve(midicc::kVolume, 3);
    list.AddCurve(midicc::kPan, 1, -1);
    list.AddCurve(midicc::kPitchBend, 1, 0);
    list.AddCurve(64, 2, 1);
    list.AddCurve(midicc::kModulation, 1, 99); // out of range appends
    EXPECT_EQ(Controllers(list), (std::vector<int>{128, 64, 7, 10, 1}));
    EXPECT_EQ(volume->Channel(), 3);
    EXPECT_EQ(list.CurveAt(1)->Density(), ccdensity::kIndividualEvents);
    EXPECT_FLOAT_EQ(list.CurveAt(0)->Value(), 0.5f);
    EXPECT_EQ(list.CurveAt(0)->ReferenceCount(), 1);
    EXPECT_EQ(list.CurveAt(5), nullptr);
    EXPECT_EQ(list.CurveAt(-1), nullptr);

    // Not a lookup: a second curve of one controller is added alongside.
    list.AddCurve(midicc::kVolume, 1);
    EXPECT_EQ(list.CountCurves(), 6);

    // A channel argument outside a channel byte leaves the default.
    EXPECT_EQ(list.AddCurve(midicc::kVolume, -1)->Channel(), 1);
    EXPECT_EQ(list.AddCurve(midicc::kVolume, 255)->Channel(), 1);
}

TEST(MIDICCCurveList, FindCurveGivesTheFirstOfItsControllerAndSetsTheChannel)
{
    MIDICCCurveList list;
    MIDICCCurve* first = list.AddCurve(midicc::kVolume, 2);
    MIDICCCurve* second = list.AddCurve(midicc::kVolume, 5);
    EXPECT_EQ(list.FindCurve(midicc::kVolume, 255), first);
    EXPECT_EQ(first->Channel(), 2);
    EXPECT_EQ(list.FindCurve(midicc::kVolume, -1), first);
    EXPECT_EQ(first->Channel(), 2);
    EXPECT_EQ(list.FindCurve(midicc::kVolume, 9), first);
    EXPECT_EQ(first->Channel(), 9);
    EXPECT_EQ(second->Channel(), 5);
    EXPECT_EQ(list.FindCurve(midicc::kPan, 1), nullptr);
    EXPECT_EQ(MIDICCCurveList().FindCurve(midicc::kVolume, 1), nullptr);
}

TEST(MIDICCCurveList, RemoveCurveReturnsTheNeighboursController)
{
    struct Case
    {
        const char* label;
        std::vector<int> before;
        int remove;
        int result;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"the only curve", {7}, 7, 255, {}},
        {"first of three", {7, 10, 1}, 7, 10, {10, 1}},
        {"middle", {7, 10, 1}, 10, 1, {7, 1}},
        {"last", {7, 10, 1}, 1, 10, {7, 10}},
        {"first of a controller", {7, 10, 7}, 7, 10, {10, 7}},
        {"none matches", {7, 10}, 64, 255, {7, 10}},
        {"empty list", {}, 7, 255, {}},
    };
    for (const Case& c : cases)
    {
        MIDICCCurveList list;
        for (int controller : c.before)
            list.AddCurve(controller, 1);
        EXPECT_EQ(list.RemoveCurve(c.remove), c.result) << c.label;
        EXPECT_EQ(Controllers(list), c.after) << c.label;
    }
}

TEST(MIDICCCurveList, ReleasesOnlyItsOwnReference)
{
    MIDICCCurveList list;
    MIDICCCurve* curve = list.AddCurve(midicc::kVolume, 1);
    curve->AddReference(); // someone else holds it too
    list.RemoveCurve(midicc::kVolume);
    EXPECT_EQ(curve->ReferenceCount(), 1);
    curve->AddPoint(0, 0.5f); // still alive
    curve->ReleaseReference();
}

TEST(MIDICCCurveList, MakeEmptyAndHasPoints)
{
    MIDICCCurveList list;
    EXPECT_FALSE(list.HasPoints());
    list.AddCurve(midicc::kVolume, 1);
    EXPECT_FALSE(list.HasPoints());
    list.AddCurve(midicc::kPan, 1)->AddPoint(10, 0.2f);
    EXPECT_TRUE(list.HasPoints());
    list.MakeEmpty();
    EXPECT_EQ(list.CountCurves(), 0);
    EXPECT_FALSE(list.HasPoints());
}

TEST(MIDICCCurveList, CopiesAreDeepAndIndependent)
{
    MIDICCCurveList source;
    MIDICCCurve* volume = source.AddCurve(midicc::kVolume, 4);
    volume->AddPoint(0, 0.1f);
    volume->AddPoint(100, 0.9f);
    source.AddCurve(midicc::kNoteOnVelocity, 1)->AddPoint(0, 0.7f);

    volume->SetStoredSetting(-3);
    volume->SetFlags(MIDICCCurve::kShown);

    MIDICCCurveList copy(source);
    ASSERT_EQ(Controllers(copy), Controllers(source));
    // The copy stores exactly what the source stores.
    PBuffer sourceBytes;
    source.Flatten(&sourceBytes);
    PBuffer copyBytes;
    copy.Flatten(&copyBytes);
    ASSERT_EQ(copyBytes.Length(), sourceBytes.Length());
    EXPECT_EQ(std::memcmp(copyBytes.Data(), sourceBytes.Data(), static_cast<size_t>(sourceBytes.Length())),
              0);
    MIDICCCurve* copied = copy.CurveAt(0);
    EXPECT_NE(copied, volume);
    EXPECT_EQ(copied->Channel(), 4);
    EXPECT_EQ(copied->CountPoints(), 2);
    EXPECT_EQ(copied->ReferenceCount(), 1);

    copied->MutablePointAt(0)->value = 0.5f;
    copy.RemoveCurve(midicc::kNoteOnVelocity);
    copy.AddCurve(midicc::kPan, 1);
    EXPECT_FLOAT_EQ(volume->PointAt(0).value, 0.1f);
    EXPECT_EQ(Controllers(source), (std::vector<int>{7, 129}));

    MIDICCCurveList assigned;
    assigned.AddCurve(midicc::kPitchBend, 1);
    assigned = source;
    EXPECT_EQ(Controllers(assigned), (std::vector<int>{7, 129}));
    EXPECT_NE(assigned.CurveAt(0), volume);
    source.MakeEmpty();
    EXPECT_FLOAT_EQ(assigned.CurveAt(0)->GetValueAt(50), 0.5f);

    const MIDICCCurveList& same = assigned;
    assigned = same;
    EXPECT_EQ(assigned.CountCurves(), 2);
}

TEST(MIDICCCurveList, CopyingWhileAnotherThreadChangesTheListIsSafe)
{
    MIDICCCurveList list;
    std::thread writer(
        [&list]
        {
            for (int i = 0; i < 2000; ++i)
            {
                // An editor changes a curve under the list's lock, as the copy reads it under that lock.
                PAutoLock lock(list.Lock());
                list.AddCurve(i % 128, 1)->AddPoint(i, 0.5f);
                if (i % 3 == 0) list.RemoveCurve(i % 128);
            }
        });
    for (int i = 0; i < 200; ++i)
    {
        MIDICCCurveList copy(list);
        EXPECT_LE(copy.CountCurves(), 2000);
    }
    writer.join();
    EXPECT_GT(list.CountCurves(), 0);
}
} // namespace

namespace
{
using CurveEvent = std::tuple<int32_t, int, int, int>; // tick, status, data1, data2

std::vector<CurveEvent> CurveEvents(const TimedEventList& list)
{
    std::vector<CurveEvent> events;
    for (const TimedEvent& e : list.events)
        events.emplace_back(e.tick, e.status, e.data1, e.data2);
    return events;
}

// An editor on another thread that holds the list's lock until told to let go.
class HeldLock
{
public:
    explicit HeldLock(MIDICCCurveList& list)
        : fThread(
              [this, &list]
              {
                  list.Lock().Lock();
                  fHeld.store(true);
                  while (!fRelease.load())
                      std::this_thread::sleep_for(std::chrono::milliseconds(1));
                  list.Lock().Unlock();
              })
    {
        while (!fHeld.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldLock() { Release(); }
    void Release()
    {
        fRelease.store(true);
        if (fThread.joinable()) fThread.join();
    }

private:
    std::atomic<bool> fHeld{false};
    std::atomic<bool> fRelease{false};
    std::thread fThread;
};

TEST(MIDICCCurveList, AWindowAnEditorHoldsIsPlayedAtTheStartOfTheNextOne)
{
    // A sustain pedal pressed and let go inside the held windows.
    MIDICCCurveList curves;
    MIDICCCurve* pedal = curves.AddCurve(64, 0);
    pedal->SetDensity(ccdensity::kIndividualEvents);
    pedal->AddPoint(99, 0.0f);
    pedal->AddPoint(100, 1.0f);
    pedal->AddPoint(120, 0.0f);
    pedal->AddPoint(300, 1.0f);
    TimedEventList list;
    {
        const RealTimeScope realTime;
        curves.Render(0, 0, 50, &list);
        EXPECT_EQ(CurveEvents(list), (std::vector<CurveEvent>{{0, 0xB0, 64, 0}}));

        list.MakeEmpty();
        HeldLock editor(curves);
        curves.Render(0, 51, 100, &list); // returns at once, without the press at 100
        curves.Render(0, 101, 150, &list);
        EXPECT_TRUE(CurveEvents(list).empty());
        editor.Release();

        // Late but whole: the points at 99, 100 and 120, in order, at the start of the window that follows.
        curves.Render(0, 151, 250, &list);
        EXPECT_EQ(CurveEvents(list),
                  (std::vector<CurveEvent>{{151, 0xB0, 64, 0}, {151, 0xB0, 64, 127}, {151, 0xB0, 64, 0}}));

        // After a jump the held window is not due any more: the next window starts with the value there.
        list.MakeEmpty();
        HeldLock again(curves);
        curves.Render(0, 251, 299, &list);
        again.Release();
        curves.Render(0, 110, 200, &list);
        EXPECT_EQ(CurveEvents(list), (std::vector<CurveEvent>{{110, 0xB0, 64, 63}, {120, 0xB0, 64, 0}}));
    }

    // Any other thread waits for the editor: an export must not lose the curve's events.
    list.MakeEmpty();
    HeldLock editor(curves);
    std::atomic<bool> done{false};
    std::thread exporter(
        [&]
        {
            curves.Render(0, 251, 400, &list);
            done.store(true);
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(done.load());
    editor.Release();
    exporter.join();
    EXPECT_EQ(CurveEvents(list), (std::vector<CurveEvent>{{300, 0xB0, 64, 127}}));
}
} // namespace
