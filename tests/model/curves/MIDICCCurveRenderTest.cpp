#include "model/curves/MIDICCCurve.h"

#include "framework/TimeRange.h"
#include "model/curves/MIDICCCurveList.h"
#include "model/curves/MIDICCDensity.h"
#include "model/song/TimedEventList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace
{
using RenderEvent = std::tuple<int32_t, int, int, int>; // tick, status, data1, data2

MIDICCCurve Curve(uint8_t controller, uint8_t density,
                  std::initializer_list<std::pair<int32_t, float>> points)
{
    MIDICCCurve curve(controller);
    curve.SetDensity(density);
    for (const auto& [tick, value] : points)
        curve.AddPoint(tick, value);
    return curve;
}

std::vector<RenderEvent> RenderEvents(const TimedEventList& list)
{
    std::vector<RenderEvent> events;
    for (const TimedEvent& e : list.events)
        events.emplace_back(e.tick, e.status, e.data1, e.data2);
    return events;
}

TEST(MIDICCCurveRender, DensityNames)
{
    const std::pair<uint8_t, const char*> cases[] = {
        {0, "Curves - 1/1024"},
        {3, "Curves - 1/128"},
        {5, "Curves - 1/32"},
        {6, "Invalid density!"},
        {16, "Curves - Automatic (low-density)"},
        {17, "Curves - Automatic (medium-density)"},
        {18, "Curves - Automatic (high-density)"},
        {19, "Invalid density!"},
        {128, "Individual events"},
        {130, "Individual events"},
        {192, "Individual events (fixed positions)"},
        {255, "Individual events (fixed positions)"},
    };
    for (const auto& [code, name] : cases)
        EXPECT_STREQ(GetCCDensityName(code).String(), name) << int(code);
}

TEST(MIDICCCurveRender, TimeRangeIntersection)
{
    struct Case
    {
        TimeRange<int> a, b, expected;
    };
    const Case cases[] = {
        {{0, 100}, {50, 200}, {50, 100}},   // other starts inside
        {{50, 200}, {0, 100}, {50, 100}},   // other ends inside
        {{10, 20}, {0, 100}, {10, 20}},     // other encloses
        {{0, 100}, {100, 200}, {0, -1}},    // other starts at the end: no overlap
        {{0, 100}, {200, 300}, {0, -1}},    // apart
        {{100, 100}, {0, 200}, {100, 100}}, // one tick inside
        {{200, 200}, {0, 200}, {0, -1}},    // one tick at the other's end
    };
    for (const Case& c : cases)
    {
        const TimeRange<int> r = c.a.Intersect(c.b);
        EXPECT_EQ(r.start, c.expected.start) << c.a.start << ".." << c.a.end;
        EXPECT_EQ(r.end, c.expected.end) << c.a.start << ".." << c.a.end;
    }
}

TEST(MIDICCCurveRender, GridCacheSendsChangedValuesOnItsGrid)
{
    MIDICCCurve curve = Curve(midicc::kVolume, 5, {{0, 0.0f}, {1024, 1.0f}});
    curve.BuildRenderCache(0);
    const auto cache = curve.RenderCache();
    ASSERT_EQ(cache.size(), 1024u / 32 + 1);
    for (size_t i = 0; i < cache.size(); ++i)
    {
        EXPECT_EQ(cache[i].tick, static_cast<int32_t>(i * 32));
        if (i > 0)
        {
            EXPECT_NE(cache[i].value, cache[i - 1].value);
        }
    }
    EXPECT_FLOAT_EQ(cache.back().value, 1.0f);

    // An owner off the grid sends its first point first, then the grid of song ticks.
    curve.BuildRenderCache(8);
    const auto shifted = curve.RenderCache();
    ASSERT_GE(shifted.size(), 3u);
    EXPECT_EQ(shifted[0].tick, 0);
    EXPECT_EQ(shifted[1].tick, 24); // song tick 32
    EXPECT_EQ(shifted.back().tick, 1024);
}

TEST(MIDICCCurveRender, AutomaticCacheFollowsTheSlopeAndSkipsFlatStretches)
{
    MIDICCCurve ramp = Curve(midicc::kVolume, ccdensity::kAutomaticLow, {{0, 0.0f}, {1024, 1.0f}});
    ramp.BuildRenderCache(0);
    const auto cache = ramp.RenderCache();
    // About one entry per 0.01 of change.
    EXPECT_GE(cache.size(), 80u);
    EXPECT_LE(cache.size(), 130u);
    for (size_t i = 1; i < cache.size(); ++i)
        EXPECT_GE(cache[i].tick - cache[i - 1].tick, 2);
    EXPECT_EQ(cache.back().tick, 1024);
    EXPECT_FLOAT_EQ(cache.back().value, 1.0f);

    MIDICCCurve flat = Curve(midicc::kVolume, ccdensity::kAutomaticLow, {{0, 0.5f}, {4096, 0.5f}});
    flat.BuildRenderCache(0);
    ASSERT_EQ(flat.RenderCache().size(), 2u);
    EXPECT_EQ(flat.RenderCache()[0].tick, 0);
    EXPECT_EQ(flat.RenderCache()[1].tick, 4096);
    EXPECT_FLOAT_EQ(flat.RenderCache()[1].value, 0.5f);

    // Points sharing a tick never stall the walk.
    MIDICCCurve jump =
        Curve(midicc::kVolume, ccdensity::kAutomaticHigh, {{0, 0.0f}, {256, 0.2f}, {256, 0.9f}});
    jump.BuildRenderCache(0);
    EXPECT_EQ(jump.RenderCache().back().tick, 256);
    EXPECT_FLOAT_EQ(jump.RenderCache().back().value, 0.9f);
}

TEST(MIDICCCurveRender, ValuesBecomeTheControllersMessages)
{
    struct Case
    {
        uint8_t controller;
        float value;
        std::vector<RenderEvent> expected;
    };
    const Case cases[] = {
        {1, 1.0f, {{0, 0xB0, 1, 127}, {0, 0xB0, 33, 127}}},
        {7, 0.5f, {{0, 0xB0, 7, 63}, {0, 0xB0, 39, 127}}},
        {64, 1.0f, {{0, 0xB0, 64, 127}}},
        {midicc::kPitchBend, 0.5f, {{0, 0xE0, 0, 64}}},
        {midicc::kPitchBend, 1.0f, {{0, 0xE0, 127, 127}}},
        {midicc::kPitchBend, 0.0f, {{0, 0xE0, 0, 0}}},
        {midicc::kPitchBend, std::nanf(""), {{0, 0xE0, 0, 0}}},
        {midicc::kChannelAftertouch, 1.0f, {{0, 0xD0, 127, 0}}},
        {midicc::kKeyPressure, 0.5f, {{0, 0xA0, 0, 63}}},
        {midicc::kNoteNumber, 0.5f, {}},
    };
    for (const Case& c : cases)
    {
        TimedEventList list;
        MIDICCCurve::AddValueEvents(c.controller, c.value, 0, &list);
        EXPECT_EQ(RenderEvents(list), c.expected) << int(c.controller) << " " << c.value;
    }
}

TEST(MIDICCCurveRender, WindowsSendTheCacheInsideThemAndTheStartValueOnRequest)
{
    MIDICCCurve curve = Curve(64, 128, {{100, 0.0f}, {200, 1.0f}, {300, 0.0f}});
    TimedEventList list;
    curve.Render(0, 0, 150, &list);
    // From 0: the start value, then the point at 100.
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{0, 0xB0, 64, 0}, {100, 0xB0, 64, 0}}));

    list.MakeEmpty();
    curve.Render(0, 151, 400, &list);
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{200, 0xB0, 64, 127}, {300, 0xB0, 64, 0}}));

    // After the last point nothing, unless the values are asked for again.
    list.MakeEmpty();
    curve.Render(0, 500, 600, &list);
    EXPECT_TRUE(RenderEvents(list).empty());
    curve.SetFlags(curve.Flags() | MIDICCCurve::kResend);
    curve.Render(0, 500, 600, &list);
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{500, 0xB0, 64, 0}}));
    EXPECT_EQ(curve.Flags() & MIDICCCurve::kResend, 0);

    // A window that starts on the last point still sends it.
    list.MakeEmpty();
    curve.Render(0, 300, 400, &list);
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{300, 0xB0, 64, 0}}));

    // An owner's offset moves the whole curve.
    list.MakeEmpty();
    curve.Render(1000, 1100, 1250, &list);
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{1100, 0xB0, 64, 0}, {1200, 0xB0, 64, 127}}));
}

TEST(MIDICCCurveRender, BypassSendsTheResetOnceThenNothing)
{
    MIDICCCurve curve = Curve(midicc::kVolume, 128, {{0, 0.3f}, {100, 0.6f}});
    curve.SetFlags(MIDICCCurve::kBypassRequested);
    TimedEventList list;
    curve.Render(0, 40, 200, &list);
    EXPECT_EQ(RenderEvents(list), (std::vector<RenderEvent>{{40, 0xB0, 7, 100}, {40, 0xB0, 39, 0}}));
    EXPECT_EQ(curve.Flags(), MIDICCCurve::kBypassed);
    list.MakeEmpty();
    curve.Render(0, 0, 200, &list);
    EXPECT_TRUE(RenderEvents(list).empty());
}

TEST(MIDICCCurveRender, SingleValueCurvesSendOnlyAtTheStartOrOnRequest)
{
    MIDICCCurve curve(midicc::kPan);
    curve.SetFlags(MIDICCCurve::kSingleValue);
    curve.SetValue(0.5f);
    TimedEventList list;
    curve.Render(0, 256, 512, &list);
    EXPECT_TRUE(RenderEvents(list).empty());
    curve.Render(0, 0, 256, &list);
    ASSERT_EQ(list.CountEvents(), 2); // pan is a 14-bit pair
    EXPECT_EQ(RenderEvents(list)[0], (RenderEvent{0, 0xB0, 10, 63}));
}

TEST(MIDICCCurveRender, ALaterCurveReplacesEarlierEventsOverItsSpan)
{
    MIDICCCurveList track;
    MIDICCCurve* trackCurve = track.AddCurve(64, 0);
    trackCurve->SetDensity(128);
    trackCurve->AddPoint(0, 0.0f);
    trackCurve->AddPoint(100, 1.0f);
    trackCurve->AddPoint(400, 0.0f);

    MIDICCCurveList phrase;
    MIDICCCurve* phraseCurve = phrase.AddCurve(64, 0);
    phraseCurve->SetDensity(128);
    phraseCurve->AddPoint(0, 0.5f);
    phraseCurve->AddPoint(100, 0.5f);
    // Note-on velocity curves act on notes and never become events.
    phrase.AddCurve(midicc::kNoteOnVelocity, 0)->AddPoint(0, 1.0f);

    TimedEventList list;
    track.Render(0, 10, 1000, &list);
    phrase.Render(50, 10, 1000, &list); // the phrase spans 50..150
    EXPECT_EQ(RenderEvents(list),
              (std::vector<RenderEvent>{{50, 0xB0, 64, 63}, {150, 0xB0, 64, 63}, {400, 0xB0, 64, 0}}));
}

} // namespace
