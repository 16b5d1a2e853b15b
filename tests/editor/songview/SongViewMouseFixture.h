#pragma once

// The song view as the root of a headless window, under a "songeditor" context, with a scripted pointer on a
// virtual clock: a press is fed at once, and the moves and the release of the gesture it starts arrive while
// the view's mouse loop sleeps.
#include "SongViewFixture.h"

#include "editor/KeyboardFocusHandler.h"
#include "editor/songview/SongEditorContext.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PTimer.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/KitEvent.h"
#include "tests/support/RecordingContext.h"
#include "ui/toolkit/UICursor.h"
#include "ui/window/UIKitWindow.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// A four-character code as its text.
inline std::string Code(uint32_t code)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text += static_cast<char>((code >> shift) & 0xFF);
    return text;
}

class SongViewScriptedClock final : public PTimerClock
{
public:
    int64_t now = 1000000;
    std::function<void(int64_t)> onAdvance;
    int64_t Now() override { return now; }
    void Sleep(int64_t micros) override
    {
        now += micros;
        if (onAdvance) onAdvance(now);
    }
    void Wake() override {}
};

class SongViewMouseTest : public SongViewTest
{
public:
    static constexpr float kWidth = 1200;
    static constexpr float kHeight = 700;

    void SetUp() override
    {
        SongViewTest::SetUp();
        // The cursor's shape is the process's: each case starts from a new window's arrow, whatever shape
        // the case before it left.
        UICursor::SetTo(CURSOR_ARROW, nullptr);
        app = ContextRef::Adopt(new Context(nullptr, "app"));
        context = new SongEditorContext(&editor, app.Get(), &host);
        context->SetSong(&song);
        listener = new RecordingContext(app.Get(), "listener");
        for (const char* topic : {"FragmentSelectionChanged", "SongStructureChanged", "TrackContentsChanged",
                                  "PhraseSelectionChanged", "FragmentDataChanged", "TimelineRangeChanged",
                                  "TrackSelectionChanged"})
            listener->Subscribe(topic);
        phraseInspector = new RecordingContext(app.Get(), "Phrase");
        masterInspector = new RecordingContext(app.Get(), "MasterTrack");
        window = new UIKitWindow(&platform, PRect(0, 0, kWidth, kHeight), "song view", "Test");
        v = new SongView(&editor, &host);
        v->SetContext(context);
        v->SetSong(&song);
        window->SetRootElement(v, nullptr, true, false);
        v->SetFrame(PRect{0, 0, kWidth, kHeight});
        v->pixels_per_beat = 32;
        v->UpdateLayout(false);
        window->SetLoopClock(&clock);
        clock.onAdvance = [this](int64_t now)
        {
            while (scriptNext < script.size() && script[scriptNext].first <= now - scriptStart)
                platform.Post(script[scriptNext++].second);
        };
        window->RunFrame();
        ASSERT_TRUE(host.WaitForThread());
    }

    void TearDown() override
    {
        platform.SetModifiers(0);
        // Deletes the view, which ends its thread (unless the test closed the window itself).
        if (window != nullptr) window->Quit();
        window = nullptr;
        app = ContextRef();
    }

    kit_event Event(KitEventType type, float x, float y)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        event.where = PPoint(x, y);
        return event;
    }
    kit_event Button(bool down, float x, float y, uint32_t button = 1, int32_t clicks = 1)
    {
        kit_event event = Event(down ? KitEventType::MouseDown : KitEventType::MouseUp, x, y);
        event.button = button;
        event.clicks = clicks;
        return event;
    }
    kit_event Moved(float x, float y) { return Event(KitEventType::MouseMoved, x, y); }

    // A press at (x, y) with the modifiers; its release follows 20 ms later (a click) unless steps are
    // given, which then carry the gesture (times in µs after the press).
    void Press(float x, float y, uint32_t modifiers = 0, uint32_t button = 1, int32_t clicks = 1,
               std::vector<std::pair<int64_t, kit_event>> steps = {})
    {
        platform.SetModifiers(modifiers);
        if (steps.empty()) steps.push_back({20000, Button(false, x, y, button, clicks)});
        script = std::move(steps);
        scriptStart = clock.now;
        scriptNext = 0;
        platform.Inject(Button(true, x, y, button, clicks));
        // Whatever the gesture left unread (a release after a plain click) is delivered now.
        while (scriptNext < script.size())
            platform.Post(script[scriptNext++].second);
        platform.DeliverPostedEvents();
        platform.SetModifiers(0);
    }

    // The window counts a second press at the same spot as a double click.
    void DoubleClick(float x, float y, uint32_t modifiers = 0)
    {
        Press(x, y, modifiers);
        Press(x, y, modifiers, 1, 2);
    }

    // A drag from (x0, y0) to (x1, y1) in steps of 4 pixels, released there.
    void Drag(float x0, float y0, float x1, float y1, uint32_t modifiers = 0)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 10000;
        const int count = std::max(1, static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)) / 4));
        for (int i = 1; i <= count; ++i)
        {
            steps.push_back({at, Moved(x0 + (x1 - x0) * static_cast<float>(i) / static_cast<float>(count),
                                       y0 + (y1 - y0) * static_cast<float>(i) / static_cast<float>(count))});
            at += 30000;
        }
        steps.push_back({at + 30000, Button(false, x1, y1)});
        Press(x0, y0, modifiers, 1, 1, std::move(steps));
    }

    // The window owns the view here, so the base fixture's lookups cannot be used.
    const segmentinfo* BandOf(const Track* track) const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track) return &band;
        return nullptr;
    }
    const segmentinfo& Band(int32_t kind) const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == kind) return band;
        static segmentinfo none;
        return none;
    }
    // The window point of a tick on a band's lane, at the band's vertical middle (unscrolled).
    PPoint At(const segmentinfo& band, int32_t tick, float dy = -1) const
    {
        const float x = static_cast<float>(band.x + 6 + v->TicksToPixels(tick - band.start)) + 1;
        const float y = static_cast<float>(band.y) + (dy < 0 ? static_cast<float>(band.height) / 2 : dy);
        return PPoint{x, y};
    }
    // A phrase of quarter notes C4 E4 G4 ... on the track, the lane's layout refreshed.
    PhraseInstance* AddPhrase(Track* track, int32_t start, int32_t length, const char* name = "Phrase")
    {
        auto* instance = new PhraseInstance();
        instance->length = length;
        instance->definition.length = length;
        instance->definition.name = name;
        PhraseNoteList list(PhraseNoteList::kEmpty);
        list.length = length;
        const int pitches[] = {60, 64, 67, 72};
        for (int32_t at = 0, i = 0; at < length; at += 256, ++i)
            list.AddEvent(PhraseNoteEvent(at, 256, pitches[i % 4], 100));
        instance->definition.notes = list;
        instance->edit_notes = list;
        instance->rendered_notes = list;
        instance->edit_lowest = instance->rendered_lowest = 60;
        instance->edit_highest = instance->rendered_highest = 72;
        track->AddPhrase(instance, start);
        v->UpdateLayout(false);
        return instance;
    }
    PhraseEditorElement2* LaneOf(const Track* track) const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == track) return band.piano_roll;
        return nullptr;
    }
    // The middle of a phrase's box in its lane, in window coordinates.
    PPoint Middle(const Track* track, PhraseInstance* instance) const
    {
        const PRect box = LaneOf(track)->GetPhraseBox(instance);
        return PPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    }
    uint32_t FocusArea() const { return editor.GetFocusHandler()->CurrentArea(); }
    std::vector<std::string> Broadcasts() const
    {
        std::vector<std::string> names;
        for (const ReceivedMessage& received : listener->Received())
            names.push_back(received.Name());
        return names;
    }
    bool Broadcast(const char* name) const
    {
        for (const std::string& topic : Broadcasts())
            if (topic == name) return true;
        return false;
    }

    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    SongView* v = nullptr;
    ContextRef app;
    SongEditorContext* context = nullptr;
    RecordingContext* listener = nullptr;
    RecordingContext* phraseInspector = nullptr;
    RecordingContext* masterInspector = nullptr;
    SongViewScriptedClock clock;
    std::vector<std::pair<int64_t, kit_event>> script;
    int64_t scriptStart = 0;
    size_t scriptNext = 0;
};
