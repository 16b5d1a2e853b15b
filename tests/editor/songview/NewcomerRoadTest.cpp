// A newcomer's first song, headless and end to end: the editor starts as the program does (every default
// library, the sound-font roster, the window built through the panel registry with the Composition page) and
// a scripted pointer and keyboard drive the window. The composition is checked after every step: a chord
// replaced from the quick suggestions (heard on the active track's sound-font channel), a phrase dropped
// from the library and dragged one bar on, playback started and stopped by button and by key while the hub
// renders block by block, and three undo steps back to the composition as it was opened.
#include "SongViewMouseFixture.h"

#include "editor/DragSources.h"
#include "editor/EditorShutdown.h"
#include "editor/EditorTransportModel.h"
#include "editor/StartupLog.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordSettings.h"
#include "editor/songview/ChordSlots.h"
#include "editor/songview/ChordToolLayers.h"
#include "editor/timeline/UITransportInspector.h"
#include "framework/PApplication.h"
#include "framework/PEvent.h"
#include "framework/PLooper.h"
#include "generate/generators/PhraseDB.h"
#include "library/DatabaseRecord.h"
#include "library/InstrumentDB.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/CompositionHistory.h"
#include "platform/os/OsThread.h"
#include "playback/HostBlockDriver.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "playback/SynthEventQueue.h"
#include "tests/model/song/SavedSongBody.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"
#include "theory/BasicChord.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UITabGroup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int32_t kRoadRate = 48000;
constexpr int32_t kRoadBlock = 480;

// What the synthesiser's queue handed on: every event with the output frame it was due at.
struct synth_event_record
{
    int64_t frame;
    int status;
    int channel;
    int note;
};

class RecordingSynthSink final : public SynthEventSink
{
public:
    void PlayQueuedEvent(const SynthEvent& event) override
    {
        events.push_back({blockStart + event.time, event.status, event.channel, event.data1});
    }
    void ResetQueuedChannel(int32_t) override {}
    int64_t blockStart = 0;
    std::vector<synth_event_record> events;
};

// The scale degree of a roman numeral as the rules write it ("bVII7" is 7): the order the suggestions
// come in.
int NumeralDegree(const char* numeral)
{
    std::string text(numeral);
    size_t at = 0;
    while (at < text.size() && (text[at] == 'b' || text[at] == '#'))
        ++at;
    std::string letters;
    while (at < text.size() && (text[at] == 'I' || text[at] == 'V' || text[at] == 'i' || text[at] == 'v'))
        letters += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at++])));
    static const char* const kNumerals[] = {"I", "II", "III", "IV", "V", "VI", "VII"};
    for (int i = 0; i < 7; ++i)
        if (letters == kNumerals[i]) return i + 1;
    return 99;
}

class NewcomerRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        Platform::SetCurrent(&platform);
        ASSERT_EQ(application.ChooseDataFolder(), 0);
        application.LoadSettings(application.DefaultSettingsPath().String());
        application.Settings().SetInt32("updchkint", 0);
        // Neither a first start nor the first after an update: their notices would lie over the pictures.
        application.Settings().SetInt32("firsttimeV2", 0);
        application.Settings().SetString("lastver", "6.2.0");
        // As the program starts: the fonts and the colour scheme come before the editor. What the editor
        // changes for the whole process is put back afterwards, for the tests that share the process.
        PFontManager::Get()->LoadEmbeddedFonts();
        savedFontOffset = PFontManager::Get()->UserSizeOffset();
        savedPreviewOptions = ChordPaletteSettings()->PreviewOptions();
        const PMessage stored = application.Settings().Snapshot();
        UIColorManager::Acquire(&stored);

        editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
        RegisterSongEditorPanel(*editor, &host);
        editor->RunStartupJob(nullptr);
        editor->CustomLoaders().JoinCustomLoaders();
        window = dynamic_cast<UIKitWindow*>(editor->GetWindow());
        ASSERT_NE(window, nullptr);
        Drain();
        window->SetLoopClock(&clock);
        clock.onAdvance = [this](int64_t now)
        {
            while (scriptNext < script.size() && script[scriptNext].first <= now - scriptStart)
                platform.Post(script[scriptNext++].second);
        };
        Context* bus = editor->GetBusContext();
        ASSERT_NE(bus, nullptr);
        context = dynamic_cast<SongEditorContext*>(bus->FindChild("songeditor"));
        ASSERT_NE(context, nullptr);
        v = context->GetSongView();
        ASSERT_NE(v, nullptr);
        transport = dynamic_cast<UITransportInspector*>(bus->FindChild("Transport"));
        ASSERT_NE(transport, nullptr);
        Frames();

        hub = editor->GetHub();
        ASSERT_NE(hub, nullptr);
        driver = std::make_unique<HostBlockDriver>(*hub, *editor->GetAudioRenderer());
        driver->SetupProcessing(kRoadRate, kRoadBlock);
    }

    void TearDown() override
    {
        platform.SetModifiers(0);
        if (editor != nullptr && window != nullptr) Drain();
        ShutDownEditor(editor);
        // A chord preview's stop still due would otherwise fire on the next case's editor while it starts.
        ChordPreviewTiming().stopDeadline.store(0);
        RemoveStartupLogCallback();
        SF2Roster::DestroyInstance();
        application.Settings().Edit([](PMessage& settings) { UIColorManager::Release(&settings); });
        PFontManager::Get()->SetUserSizeOffset(savedFontOffset);
        ChordPaletteSettings()->SetPreviewOptions(savedPreviewOptions);
        Platform::SetCurrent(nullptr);
    }

    // Waits until the window has handled everything posted so far, and what that posted in turn (a key's
    // shortcut posts its command, a stop posts where it ended).
    void Drain()
    {
        for (int round = 0; round < 10; ++round)
        {
            PEvent done;
            window->PostLambda(
                [&](PMessage*, void*)
                {
                    done.Signal();
                    return true;
                });
            ASSERT_TRUE(done.WaitFor(10'000'000));
            // The song editor's announcements ("FragmentDataChanged") run on its own looper.
            PLooper* own = context != nullptr ? context->OwnLooper() : nullptr;
            if (own != nullptr)
            {
                PEvent heard;
                own->PostLambda(
                    [&](PMessage*, void*)
                    {
                        heard.Signal();
                        return true;
                    });
                ASSERT_TRUE(heard.WaitFor(10'000'000));
            }
            if (round >= 1 && window->CountQueued() == 0 && (own == nullptr || own->CountQueued() == 0))
                return;
        }
    }
    // The layout pass and the frames the window asked for, as the platform's loop runs them.
    void Frames()
    {
        platform.RunMainThreadJobs();
        window->RunFrame();
        platform.RunFrames();
    }

    kit_event Event(KitEventType type, PPoint where)
    {
        kit_event event;
        event.type = type;
        event.window = window->GetNativeWindow();
        event.where = where;
        return event;
    }
    kit_event Button(bool down, PPoint where, int32_t clicks = 1)
    {
        kit_event event = Event(down ? KitEventType::MouseDown : KitEventType::MouseUp, where);
        event.button = 1;
        event.clicks = clicks;
        return event;
    }
    // A press with its release 20 ms later, or with the steps given (times in µs after the press).
    void Press(PPoint where, uint32_t modifiers = 0, std::vector<std::pair<int64_t, kit_event>> steps = {})
    {
        platform.SetModifiers(modifiers);
        if (steps.empty()) steps.push_back({20000, Button(false, where)});
        script = std::move(steps);
        scriptStart = clock.now;
        scriptNext = 0;
        platform.Inject(Button(true, where));
        while (scriptNext < script.size())
            platform.Post(script[scriptNext++].second);
        platform.DeliverPostedEvents();
        platform.SetModifiers(0);
        Drain();
        Frames();
    }
    // A drag in steps of 4 pixels, released at the end.
    void Drag(PPoint from, PPoint to)
    {
        std::vector<std::pair<int64_t, kit_event>> steps;
        int64_t at = 10000;
        const int count =
            std::max(1, static_cast<int>(std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y)) / 4));
        for (int i = 1; i <= count; ++i)
        {
            const float f = static_cast<float>(i) / static_cast<float>(count);
            steps.push_back({at, Event(KitEventType::MouseMoved,
                                       PPoint{from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f})});
            at += 30000;
        }
        steps.push_back({at + 30000, Button(false, to)});
        Press(from, 0, std::move(steps));
    }
    void Key(int32_t key)
    {
        kit_event event = Event(KitEventType::KeyDown, PPoint{});
        event.key = key;
        platform.Inject(event);
        Drain();
        Frames();
    }
    // Runs work on the window's thread, where the editor's operations run.
    template <typename Work> void OnWindow(Work work)
    {
        PEvent done;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        ASSERT_TRUE(done.WaitFor(10'000'000));
        Drain();
    }
    static PPoint Centre(const PRect& frame)
    {
        return PPoint{std::floor((frame.left + frame.right) / 2), std::floor((frame.top + frame.bottom) / 2)};
    }

    // Host blocks of MIDI; what the synthesiser's queue hands on is recorded with its output frame.
    void RunBlocks(int32_t blocks)
    {
        std::vector<MIDIOutputEvent> array(RTSongRendererHandler::kMaxEvents);
        for (int32_t b = 0; b < blocks; ++b)
        {
            HostBlock block;
            block.frames = kRoadBlock;
            int32_t count = 0;
            driver->Process(block, array.data(), static_cast<int32_t>(array.size()), &count, nullptr,
                            nullptr);
            TakeSynthEvents();
            frame += kRoadBlock;
            sink.blockStart = frame;
        }
    }
    void TakeSynthEvents()
    {
        SF2Roster* roster = SF2Roster::Instance();
        ASSERT_NE(roster, nullptr);
        roster->Queue().DispatchDueEvents(std::numeric_limits<int64_t>::max() / 2, sink);
    }
    std::vector<synth_event_record> NoteOns(size_t from = 0) const
    {
        std::vector<synth_event_record> found;
        for (size_t i = from; i < sink.events.size(); ++i)
            if ((sink.events[i].status & 0xF0) == 0x90) found.push_back(sink.events[i]);
        return found;
    }

    Song* CurrentSong() const { return editor->GetSong(); }
    std::vector<SongFragment*> Slots() const
    {
        std::vector<SongFragment*> slots;
        ForEachChordSlot(CurrentSong()->rootFragment, [&](SongFragment* slot) { slots.push_back(slot); });
        return slots;
    }
    static std::string NewestHistoryLabel()
    {
        const std::vector<HistoryEntry>& entries = CompositionHistory::Get().Entries();
        return entries.size() > 1 ? std::string(entries.back().label) : std::string();
    }
    // The band of the only track, and a window point on its lane at a tick (vertically in its middle).
    const segmentinfo* LaneBand() const
    {
        for (const segmentinfo& band : v->segments)
            if (band.kind == segment_kind::SEG_TRACK && band.track == OnlyTrack()) return &band;
        return nullptr;
    }
    PPoint LanePoint(const segmentinfo& band, int32_t tick) const
    {
        const float x = static_cast<float>(band.x + 6 + v->TicksToPixels(tick - band.start)) + 1;
        const float y = static_cast<float>(band.y) + static_cast<float>(band.height) / 2;
        return v->ToWindowPoint(PPoint{x, y});
    }
    static PhraseEditorElement2* LaneOf(const segmentinfo& band) { return band.piano_roll; }
    static std::string CurrentHistoryLabel()
    {
        const CompositionHistory& history = CompositionHistory::Get();
        for (size_t i = 1; i < history.Entries().size(); ++i)
            if (history.Entries()[i].id == history.GetCurrentId()) return history.Entries()[i].label;
        return {};
    }
    Track* OnlyTrack() const { return CurrentSong()->GetTrack(0); }
    // The composition as saved, without what is only selected: the chord slots a click selects.
    std::string Composition()
    {
        std::string body;
        OnWindow(
            [&]
            {
                std::vector<std::pair<SongFragment*, bool>> selection;
                std::function<void(SongFragment*)> clear = [&](SongFragment* node)
                {
                    selection.emplace_back(node, node->selected);
                    node->selected = false;
                    for (int i = 0; i < node->CountChildren(); ++i)
                        clear(node->ChildAt(i));
                };
                clear(CurrentSong()->rootFragment);
                body = SavedSongBody(*CurrentSong());
                for (const auto& [node, selected] : selection)
                    node->selected = selected;
            });
        return body;
    }
    // Where two saved forms first differ; npos when they are equal.
    static size_t FirstDifference(const std::string& a, const std::string& b)
    {
        const auto at = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        if (at.first == a.end() && at.second == b.end()) return std::string::npos;
        return static_cast<size_t>(at.first - a.begin());
    }
    ChordToolLayers& Tools() { return v->fChordTools.Layers(); }
    UIElement* Layer(uint32_t id)
    {
        return id != 0 ? window->GetLayerElement(id, nullptr, nullptr) : nullptr;
    }
    // A point low on the lane that no chord-tool bubble covers, searched from the lane's right end.
    PPoint OutsideChordTools(const segmentinfo& band)
    {
        const float y = LanePoint(band, 0).y + static_cast<float>(band.height) / 2 - 8;
        const auto covered = [&](PPoint point)
        {
            for (uint32_t id : {Tools().topLayer, Tools().toolLayer})
            {
                PPoint topLeft;
                UIElement* element = id != 0 ? window->GetLayerElement(id, &topLeft, nullptr) : nullptr;
                if (element == nullptr) continue;
                const PRect frame = element->GetFrame();
                const PRect placed(topLeft.x, topLeft.y, topLeft.x + frame.Width(),
                                   topLeft.y + frame.Height());
                if (placed.Contains(point)) return true;
            }
            return false;
        };
        for (int32_t tick = 4000; tick > 0; tick -= 64)
        {
            const PPoint point{LanePoint(band, tick).x, y};
            if (!covered(point)) return point;
        }
        return PPoint{LanePoint(band, 3500).x, y};
    }
    std::vector<UIChordButton*> Suggestions()
    {
        std::vector<UIChordButton*> found;
        UIElement* layer = Layer(Tools().toolLayer);
        if (UIElement* all = layer != nullptr ? layer->FindChild("allchords") : nullptr)
            for (int i = 0; i < all->CountChildren(); ++i)
                if (auto* button = dynamic_cast<UIChordButton*>(all->ChildAt(i))) found.push_back(button);
        return found;
    }
    std::vector<std::string> SlotNames() const
    {
        std::vector<std::string> names;
        for (SongFragment* slot : Slots())
            names.push_back(RuleChordName(slot->chord, slot->GetScale()).String());
        return names;
    }

    int32_t savedFontOffset = 0;
    int32_t savedPreviewOptions = 0;
    ScratchFolder scratch;
    // The data folder: the scratch folder's, or the one a run of the determinism check below is given, which
    // the runs before it have already started from.
    ScopedEnv root{"VELQUOR_DATA_ROOT", std::getenv("VQ_CHORD_PHRASE_ROOT") != nullptr
                                            ? std::string(std::getenv("VQ_CHORD_PHRASE_ROOT"))
                                            : scratch / "root"};
    ScopedEnv bundle{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    HeadlessPlatform platform;
    PApplication application{"", false};
    ScriptedSongViewHost host;
    TESKEditor* editor = nullptr;
    UIKitWindow* window = nullptr;
    SongEditorContext* context = nullptr;
    SongView* v = nullptr;
    UITransportInspector* transport = nullptr;
    RTSongRendererHandler* hub = nullptr;
    std::unique_ptr<HostBlockDriver> driver;
    RecordingSynthSink sink;
    int64_t frame = 0;
    SongViewScriptedClock clock;
    std::vector<std::pair<int64_t, kit_event>> script;
    int64_t scriptStart = 0;
    size_t scriptNext = 0;
};

TEST_F(NewcomerRoad, FromTheDefaultCompositionThroughChordsPhrasesAndPlaybackBackToIt)
{
    // ---- the default composition: C F G C over one line, one track on a sound-font preset
    Song* opened = CurrentSong();
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->GetTrackCount(), 1);
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"I", "IV", "V", "I"}));
    const Scale* scale = Slots()[0]->GetScale();
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(std::string(scale->GetName().String()), "C Major");
    // The newcomer picks the piano of the General MIDI sound font the program ships a preset file for.
    const Instrument* piano = nullptr;
    OnWindow([&] { piano = GetInstrumentDB()->FindInstrument("TimGM6mb.sf2", "Acoustic Piano"); });
    ASSERT_NE(piano, nullptr);
    ASSERT_EQ(piano->kind, InstrumentKind::kSoundFont);
    // As the instrument menu does: the change is an undo step of its own, the state the road comes back to.
    OnWindow(
        [&]
        {
            OnlyTrack()->SetInstrument(piano);
            editor->Do("Instrument changed to '%s'", piano->name.String());
        });
    ASSERT_EQ(OnlyTrack()->instrument.kind, InstrumentKind::kSoundFont);
    const int trackChannel = OnlyTrack()->channel & 0xFF;
    const std::string openedBody = Composition();

    // ---- a click on the second chord slot: the top layer and the quick suggestions
    ChordPaletteSettings()->SetPreviewOptions(chord_preview_option::kWithActiveTrack |
                                              chord_preview_option::kChordAndBass);
    SongFragment* second = Slots()[1];
    Press(v->ToWindowPoint(Centre(v->GetChordCellRect(second))));
    EXPECT_EQ(v->last_press_handler, std::string("master left"));
    ASSERT_NE(Layer(Tools().topLayer), nullptr) << "the chord options top layer";
    // No tool was used before: the newcomer opens the quick suggestions from the top layer's button.
    UIElement* suggestButton = Layer(Tools().topLayer)->FindChild("sugg");
    ASSERT_NE(suggestButton, nullptr);
    Press(Centre(suggestButton->GetFrame()));
    ASSERT_NE(Layer(Tools().toolLayer), nullptr) << "the quick suggestions";
    EXPECT_EQ(Tools().topSlot, second);
    EXPECT_EQ(v->fChordTools.active_chord_tool, chord_tool::kQuickSuggestions);

    // Their chords: the rule set's chords after C (I), by degree, the first eight.
    ChordProgressionRule* rules = nullptr;
    for (int i = 0; rules == nullptr && GetChordProgressionRuleDB()->GetRuleSet(i) != nullptr; ++i)
        if (GetChordProgressionRuleDB()->GetRuleSet(i)->name == "Default Major Scale Rules")
            rules = GetChordProgressionRuleDB()->GetRuleSet(i);
    ASSERT_NE(rules, nullptr);
    std::vector<const cprule*> afterC;
    for (const cprule* rule : rules->transition_rules)
        if (std::string(rule->cur) == "I" && rule->prev1[0] == 0) afterC.push_back(rule);
    std::stable_sort(afterC.begin(), afterC.end(),
                     [](const cprule* a, const cprule* b)
                     { return NumeralDegree(a->next) < NumeralDegree(b->next); });
    std::vector<std::string> expected;
    for (size_t i = 0; i < afterC.size() && i < 8; ++i)
        expected.push_back(afterC[i]->next);
    ASSERT_GE(expected.size(), 2u);
    std::vector<std::string> offered;
    for (UIChordButton* button : Suggestions())
        offered.push_back(RuleChordName(button->chord, scale).String());
    EXPECT_EQ(offered, expected);
    EXPECT_EQ(FirstDifference(Composition(), openedBody), std::string::npos)
        << "opening the tools changes nothing";

    // ---- a click on a suggestion: heard on the track's channel, written into the slot as one undo step
    const size_t historyBefore = CompositionHistory::Get().Entries().size();
    const std::vector<UIChordButton*> buttons = Suggestions();
    UIChordButton* picked = nullptr;
    for (UIChordButton* button : buttons)
        if (RuleChordName(button->chord, scale) == "VIm") picked = button;
    ASSERT_NE(picked, nullptr) << "A minor after C";
    BasicChord aMinor(picked->chord);
    aMinor.CalculateNotes(scale);
    TakeSynthEvents();
    sink.events.clear();
    Press(Centre(picked->GetFrame()));
    TakeSynthEvents();
    std::vector<int> heard;
    for (const synth_event_record& e : NoteOns())
    {
        EXPECT_EQ(e.channel, trackChannel) << "note " << e.note;
        heard.push_back(e.note % 12);
    }
    std::sort(heard.begin(), heard.end());
    heard.erase(std::unique(heard.begin(), heard.end()), heard.end());
    EXPECT_EQ(heard, (std::vector<int>{0, 4, 9})) << "A C E, with the bass";
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"I", "VIm", "V", "I"}));
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), historyBefore + 1);
    EXPECT_EQ(NewestHistoryLabel().rfind("Chord changed to", 0), 0u) << NewestHistoryLabel();
    EXPECT_TRUE(editor->CanUndo());
    const std::string chordBody = Composition();
    EXPECT_NE(FirstDifference(chordBody, openedBody), std::string::npos);

    // ---- a phrase of the default library dropped on the track's lane in bar 2, as the browser drags it
    PhraseDB* phrases = GetPhraseDB();
    ASSERT_NE(phrases, nullptr);
    DatabaseRecord* record = phrases->FindRecord("Whole Chord");
    ASSERT_NE(record, nullptr);
    const size_t historyBeforeDrop = CompositionHistory::Get().Entries().size();
    const segmentinfo* lane = LaneBand();
    ASSERT_NE(lane, nullptr);
    const PPoint inBar2 = LanePoint(*lane, 1024 + 40);
    PMessage drag;
    PhraseDragMessage(record, &drag, false, {});
    drag.AddPoint("drop_point", inBar2);
    // The chord tools close at a click outside them: low on the lane, where none of their bubbles lies.
    Press(OutsideChordTools(*lane));
    EXPECT_EQ(Layer(Tools().topLayer), nullptr);
    EXPECT_EQ(Layer(Tools().toolLayer), nullptr);
    EXPECT_EQ(FirstDifference(Composition(), chordBody), std::string::npos) << "the click only closed them";
    window->OnFilesDropped(drag);
    Drain();
    Frames();
    ASSERT_EQ(OnlyTrack()->phrases.CountItems(), 1) << "the drop reached the lane";
    PhraseInstance* dropped = OnlyTrack()->phrases.ItemAt(0);
    EXPECT_EQ(dropped->start, 1024) << "snapped to the beat grid";
    EXPECT_EQ(std::string(dropped->definition.name.String()), "Whole Chord");
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), historyBeforeDrop + 1);
    EXPECT_EQ(NewestHistoryLabel().rfind("Phrase 'Whole Chord' added to track", 0), 0u)
        << NewestHistoryLabel();
    EXPECT_EQ(DraggedPhrases().CountWaiting(), 0) << "the dragged copy went with the drop";
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"I", "VIm", "V", "I"}));

    // ---- dragged one bar on
    Drain();
    Frames();
    const PRect box = LaneOf(*lane)->GetPhraseBox(dropped);
    const PPoint grab = Centre(box);
    Drag(grab, PPoint{grab.x + static_cast<float>(v->TicksToPixels(1024)), grab.y});
    ASSERT_EQ(OnlyTrack()->phrases.CountItems(), 1);
    EXPECT_EQ(OnlyTrack()->phrases.ItemAt(0)->start, 2048);
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), historyBeforeDrop + 2);
    EXPECT_EQ(NewestHistoryLabel(), "Phrases moved");
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"I", "VIm", "V", "I"}));
    const std::string movedBody = Composition();

    // ---- Play: the cursor follows the scripted clock, the hub renders the phrase under its chord
    const size_t historyBeforePlay = CompositionHistory::Get().Entries().size();
    v->SetTimelinePosition(0, false, false);
    sink.events.clear();
    Press(Centre(transport->PlayButton()->GetFrame()));
    ASSERT_TRUE(editor->IsSongPlaying());
    RunBlocks(1);
    EXPECT_EQ(v->playback_running.load(), 1) << "the renderer announced its start";
    ASSERT_TRUE(host.Advance(1'000'000));
    EXPECT_EQ(v->timeline_position.load(), 512) << "one second at 120 BPM";
    // 4.7 seconds of sound: the phrase's chord sounds at bar 3 (tick 2048, four seconds in) as G major, the
    // chord of that bar, on the track's channel, in the position C4 E4 G4 take over G (the drag was
    // sideways: no transposition); nothing else plays.
    RunBlocks(47 * kRoadRate / kRoadBlock / 10 - 1);
    const std::vector<synth_event_record> played = NoteOns();
    ASSERT_EQ(played.size(), 3u);
    std::vector<int> notes;
    for (const synth_event_record& e : played)
    {
        EXPECT_EQ(e.frame, 4 * kRoadRate);
        EXPECT_EQ(e.channel, trackChannel);
        notes.push_back(e.note);
    }
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<int>{67, 71, 74}));
    EXPECT_EQ(OnlyTrack()->phrases.ItemAt(0)->transpose_amount, 0);
    ASSERT_TRUE(host.Advance(3'700'000));
    EXPECT_EQ(v->timeline_position.load(), 2406) << "4.7 seconds";

    // ---- Stop: the cursor rests on the nearest beat (2406 is 102 ticks past beat 9), and so does the
    // editor's transport cursor
    // The press reaches the transport on the editor window's looper, where the renderer's word that playback
    // ended is handled too: none of the transport's changes is made on the input thread.
    std::mutex changesMutex;
    std::vector<uint32_t> changedOn;
    const uint32_t inputThread = vq::os::OsThread::CurrentThreadId();
    EditorTransportModel& transportModel = editor->GetTransportModel();
    const int32_t changesListener = transportModel.AddListener(
        [&](TransportChange)
        {
            std::lock_guard lock(changesMutex);
            changedOn.push_back(vq::os::OsThread::CurrentThreadId());
        });
    Press(Centre(transport->StopButton()->GetFrame()));
    transportModel.RemoveListener(changesListener);
    {
        std::lock_guard lock(changesMutex);
        EXPECT_FALSE(changedOn.empty());
        EXPECT_EQ(std::count(changedOn.begin(), changedOn.end(), inputThread), 0);
    }
    EXPECT_FALSE(editor->IsSongPlaying());
    EXPECT_EQ(v->timeline_position.load(), 2304);
    EXPECT_EQ(editor->GetSongViewPort().Cursor(), 2304);

    // ---- Space plays from there; Enter stops on the next beat (153 ticks past beat 9), Enter again goes
    // back to the start
    Key(key_code::kSpace);
    EXPECT_TRUE(editor->IsSongPlaying());
    EXPECT_EQ(editor->GetPlaybackStartPosition(), 2304);
    RunBlocks(1);
    ASSERT_TRUE(host.Advance(300'000));
    EXPECT_NEAR(v->timeline_position.load(), 2304 + 153, 1) << "0.3 seconds on";
    RunBlocks(3 * kRoadRate / kRoadBlock / 10 - 1);
    Key(key_code::kReturn);
    EXPECT_FALSE(editor->IsSongPlaying());
    EXPECT_EQ(v->timeline_position.load(), 2560);
    EXPECT_EQ(editor->GetSongViewPort().Cursor(), 2560);
    Key(key_code::kReturn);
    EXPECT_EQ(v->timeline_position.load(), 0);
    EXPECT_EQ(editor->GetSongViewPort().Cursor(), 0);
    EXPECT_EQ(CompositionHistory::Get().Entries().size(), historyBeforePlay) << "playing records nothing";
    EXPECT_EQ(FirstDifference(Composition(), movedBody), std::string::npos);

    // ---- three steps back: the move, the drop, the chord; the composition is the one opened
    const std::vector<std::pair<std::string, size_t>> back = {
        {"before the move", 1}, {"before the drop", 0}, {"before the chord", 0}};
    for (const auto& [step, phraseCount] : back)
    {
        SCOPED_TRACE(step);
        window->PostMessage(FourCC("HUnd"));
        Drain();
        Frames();
        EXPECT_EQ(static_cast<size_t>(OnlyTrack()->phrases.CountItems()), phraseCount);
    }
    EXPECT_EQ(SlotNames(), (std::vector<std::string>{"I", "IV", "V", "I"}));
    EXPECT_EQ(OnlyTrack()->instrument.kind, InstrumentKind::kSoundFont);
    EXPECT_EQ(FirstDifference(Composition(), openedBody), std::string::npos);
    EXPECT_EQ(CurrentHistoryLabel().rfind("Instrument changed", 0), 0u) << CurrentHistoryLabel();
    EXPECT_TRUE(editor->CanRedo()) << "the undone states stay for redo";
}

// One process's part of the determinism check below: with VQ_CHORD_PHRASE_NOTES naming a file, the "Whole
// Chord" phrase is placed in bar 3 (under G) and played from the start; every note-on the synthesiser's
// queue hands on is written to the file as "frame channel note". VQ_CHORD_PHRASE_ROAD says how the phrase
// gets there: "drop" drops it in bar 3; "drag" drops it in bar 2 (under F) and drags it a bar on once
// the song editor has laid the lanes out for the drop; "late" drags it while that layout is still to come
// and lets the layout land in the middle of the drag, as a busy song editor's looper does. Without the
// variable it does nothing.
TEST_F(NewcomerRoad, ChordPhraseNotesOfOneProcess)
{
    const char* out = std::getenv("VQ_CHORD_PHRASE_NOTES");
    if (out == nullptr) GTEST_SKIP() << "run by ChordPhraseSoundsAlikeInEveryFreshProcess";
    const char* road = std::getenv("VQ_CHORD_PHRASE_ROAD");
    const std::string how = road != nullptr ? road : "drop";
    const Instrument* piano = nullptr;
    OnWindow([&] { piano = GetInstrumentDB()->FindInstrument("TimGM6mb.sf2", "Acoustic Piano"); });
    ASSERT_NE(piano, nullptr);
    OnWindow([&] { OnlyTrack()->SetInstrument(piano); });
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Whole Chord");
    ASSERT_NE(record, nullptr);
    const segmentinfo* lane = LaneBand();
    ASSERT_NE(lane, nullptr);
    PMessage drag;
    PhraseDragMessage(record, &drag, false, {});
    drag.AddPoint("drop_point", LanePoint(*lane, (how == "drop" ? 2048 : 1024) + 40));
    // The song editor's looper starts with the first announcement sent through it (in the newcomer's road,
    // the chord tools' clicks); once it runs, the lanes are laid out there instead of inside the drop.
    if (how != "drop") context->NotifyAsync("ChordPhraseRoadStart", nullptr, false);
    Drain();
    PLooper* own = context->OwnLooper();
    ASSERT_TRUE(how == "drop" || own != nullptr);
    PEvent layoutMayRun;
    if (how == "late")
        own->PostLambda(
            [&](PMessage*, void*)
            {
                layoutMayRun.WaitFor(20'000'000);
                return true;
            });
    window->OnFilesDropped(drag);
    if (how == "late")
    {
        // Only the window's queue: the song editor's looper stays behind its gate until the drag runs.
        PEvent handled;
        window->PostLambda(
            [&](PMessage*, void*)
            {
                handled.Signal();
                return true;
            });
        ASSERT_TRUE(handled.WaitFor(10'000'000));
        platform.RunMainThreadJobs();
        window->RunFrame();
    }
    else
    {
        Drain();
        Frames();
    }
    ASSERT_EQ(OnlyTrack()->phrases.CountItems(), 1);
    if (how != "drop")
    {
        PhraseInstance* dropped = OnlyTrack()->phrases.ItemAt(0);
        ASSERT_EQ(dropped->start, 1024);
        const PPoint grab = Centre(LaneOf(*lane)->GetPhraseBox(dropped));
        bool laidOut = how != "late";
        if (how == "late")
        {
            // A few moves into the drag the gate opens, and the drag goes on only once the song editor has
            // laid the lanes out for the drop.
            const std::function<void(int64_t)> feed = clock.onAdvance;
            clock.onAdvance = [&, feed](int64_t now)
            {
                feed(now);
                if (laidOut || scriptNext < 3) return;
                laidOut = true;
                layoutMayRun.Signal();
                PEvent done;
                own->PostLambda(
                    [&](PMessage*, void*)
                    {
                        done.Signal();
                        return true;
                    });
                EXPECT_TRUE(done.WaitFor(10'000'000)) << "the song editor's layout during the drag";
            };
        }
        Drag(grab, PPoint{grab.x + static_cast<float>(v->TicksToPixels(1024)), grab.y});
        EXPECT_TRUE(laidOut);
        ASSERT_EQ(OnlyTrack()->phrases.ItemAt(0)->start, 2048);
    }
    v->SetTimelinePosition(0, false, false);
    TakeSynthEvents();
    sink.events.clear();
    Press(Centre(transport->PlayButton()->GetFrame()));
    ASSERT_TRUE(editor->IsSongPlaying());
    RunBlocks(47 * kRoadRate / kRoadBlock / 10);
    Press(Centre(transport->StopButton()->GetFrame()));
    std::ofstream file(out);
    for (const synth_event_record& e : NoteOns())
        file << e.frame << ' ' << e.channel << ' ' << e.note << '\n';
    // As the program ends: the preferences go into the settings file the next start reads.
    OnWindow([&] { editor->StoreEditorPreferences(); });
    EXPECT_EQ(application.SaveSettings(true), 0);
}

// The same composition sounds the same in every run: twenty fresh processes (four at a time, so that their
// threads are scheduled differently) each place the chord phrase under G and play it, and every one hears
// G4, B4 and D5 at the same frames. The four side by side place it in the four ways the newcomer can (see
// above), each with a data folder of its own that later runs start from again: the first run of each is a
// first start (the libraries installed, no settings file), the others start from the libraries and the
// settings file the runs before them left.
TEST_F(NewcomerRoad, ChordPhraseSoundsAlikeInEveryFreshProcess)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "twenty started editors are compared in the normal pass";
#endif
    if (std::getenv("VQ_CHORD_PHRASE_NOTES") != nullptr) GTEST_SKIP();
    constexpr int kRuns = 20;
    static const char* const kRoads[] = {"drop", "drag", "late", "drop"};
    constexpr int kSideBySide = 4;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<ScratchFolder> roots(kSideBySide);
    const auto run = [&](int i)
    {
        const std::string notes = scratch / ("notes-" + std::to_string(i) + ".txt");
        ScratchFolder own;
        const std::string env = "VQ_CHORD_PHRASE_NOTES=" + notes;
        const std::string how = std::string("VQ_CHORD_PHRASE_ROAD=") + kRoads[i % kSideBySide];
        const std::string root =
            "VQ_CHORD_PHRASE_ROOT=" + (roots[static_cast<size_t>(i % kSideBySide)] / "root");
        std::string output;
        const int status =
            test_support::RunProgramCapturing({"/usr/bin/env", env, how, root, self,
                                               "--gtest_filter=NewcomerRoad.ChordPhraseNotesOfOneProcess"},
                                              own / "output.txt", &output);
        std::ifstream in(notes);
        std::stringstream text;
        text << in.rdbuf();
        return std::make_pair(status, status == 0 ? text.str() : output);
    };
    std::vector<std::pair<int, std::string>> results;
    for (int batch = 0; batch < kRuns; batch += kSideBySide)
    {
        std::vector<std::future<std::pair<int, std::string>>> running;
        for (int i = batch; i < batch + kSideBySide; ++i)
            running.push_back(std::async(std::launch::async, run, i));
        for (auto& f : running)
            results.push_back(f.get());
    }
    ASSERT_EQ(results[0].first, 0) << results[0].second;
    std::vector<int> notes;
    std::istringstream first(results[0].second);
    for (int64_t at = 0, channel = 0, note = 0; first >> at >> channel >> note;)
    {
        EXPECT_EQ(at, 4 * kRoadRate) << "bar 3";
        notes.push_back(static_cast<int>(note));
    }
    std::sort(notes.begin(), notes.end());
    EXPECT_EQ(notes, (std::vector<int>{67, 71, 74})) << "G4 B4 D5, as C4 E4 G4 were written over C\n"
                                                     << results[0].second;
    for (int i = 1; i < kRuns; ++i)
    {
        ASSERT_EQ(results[static_cast<size_t>(i)].first, 0) << results[static_cast<size_t>(i)].second;
        EXPECT_EQ(results[static_cast<size_t>(i)].second, results[0].second)
            << "run " << i << ", placed by " << kRoads[i % kSideBySide];
    }
}

// The browsers' drag hands over a copy of the phrase; a drop that lands where nothing takes phrases frees
// it and changes nothing, and one in the song view's area reaches the view through the window's fallback.
TEST_F(NewcomerRoad, ADroppedPhraseReachesTheLaneOrIsFreedWhereNothingTakesIt)
{
    const std::string opened = Composition();
    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    const segmentinfo* lane = LaneBand();
    ASSERT_NE(lane, nullptr);
    struct drop_case
    {
        const char* where;
        PPoint point;
        int phrases;
    };
    const PRect transportRow = transport->PlayButton()->GetFrame();
    const drop_case cases[] = {
        {"on the transport row", Centre(transportRow), 0},
        {"outside the window", PPoint{-50, -50}, 0},
        {"on the lane in bar 1", LanePoint(*lane, 100), 1},
    };
    for (const drop_case& c : cases)
    {
        SCOPED_TRACE(c.where);
        PMessage drag;
        PhraseDragMessage(record, &drag, false, {});
        drag.AddPoint("drop_point", c.point);
        window->OnFilesDropped(drag);
        Drain();
        EXPECT_EQ(OnlyTrack()->phrases.CountItems(), c.phrases);
        EXPECT_EQ(DraggedPhrases().CountWaiting(), 0);
        if (c.phrases == 0)
        {
            EXPECT_EQ(FirstDifference(Composition(), opened), std::string::npos);
        }
    }
    EXPECT_EQ(OnlyTrack()->phrases.ItemAt(0)->start, 0);
    EXPECT_EQ(context->drops_taken, 1);
}

// The pictures of the README's first song are this road's window, drawn headless as the program draws it:
// a chord slot's options, its quick suggestions, and the phrase on the
// track under the chosen chord. `make docs-images` writes them (VQ_UPDATE_DOCS_IMAGES=1); otherwise the
// committed pictures must equal the render, so the README never shows a program that no longer looks like
// that.
TEST_F(NewcomerRoad, FirstSongStepsMatchTheDocumentationPictures)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    // The checking passes run this program's cases in one process, where an earlier case's editor leaves its
    // fonts behind; the normal pass compares the pictures, a process per case.
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    const auto matches = [&](const char* name)
    {
        Drain();
        Frames();
        PDrawSurface* surface = platform.GetWindowSurface(window->GetNativeWindow());
        if (surface == nullptr) return ::testing::AssertionFailure() << "the window has no surface";
        return MatchesPictureFile(*surface, "docs/images", name, "VQ_UPDATE_DOCS_IMAGES");
    };
    // The road's start (one tab, no browser) is a golden of its own: the README shows the program's real
    // first start, which the window tour renders.
    {
        Drain();
        Frames();
        PDrawSurface* surface = platform.GetWindowSurface(window->GetNativeWindow());
        ASSERT_NE(surface, nullptr);
        EXPECT_TRUE(MatchesGolden(*surface, "newcomer-road-start"));
    }

    SongFragment* second = Slots()[1];
    Press(v->ToWindowPoint(Centre(v->GetChordCellRect(second))));
    ASSERT_NE(Layer(Tools().topLayer), nullptr);
    EXPECT_TRUE(matches("step1-chord-options"));

    UIElement* suggestButton = Layer(Tools().topLayer)->FindChild("sugg");
    ASSERT_NE(suggestButton, nullptr);
    Press(Centre(suggestButton->GetFrame()));
    ASSERT_NE(Layer(Tools().toolLayer), nullptr);
    EXPECT_TRUE(matches("step2-quick-suggestions"));

    UIChordButton* picked = nullptr;
    for (UIChordButton* button : Suggestions())
        if (RuleChordName(button->chord, Slots()[1]->GetScale()) == "VIm") picked = button;
    ASSERT_NE(picked, nullptr);
    Press(Centre(picked->GetFrame()));
    const segmentinfo* lane = LaneBand();
    ASSERT_NE(lane, nullptr);
    Press(OutsideChordTools(*lane));
    ASSERT_EQ(Layer(Tools().toolLayer), nullptr);

    DatabaseRecord* record = GetPhraseDB()->FindRecord("Root Quarters");
    ASSERT_NE(record, nullptr);
    PMessage drag;
    PhraseDragMessage(record, &drag, false, {});
    drag.AddPoint("drop_point", LanePoint(*lane, 1024 + 40));
    window->OnFilesDropped(drag);
    Drain();
    ASSERT_EQ(OnlyTrack()->phrases.CountItems(), 1);
    EXPECT_TRUE(matches("step3-phrase-on-track"));

    // Two seconds into the song on the scripted clock: the cursor in bar 2.
    v->SetTimelinePosition(0, false, false);
    Press(Centre(transport->PlayButton()->GetFrame()));
    ASSERT_TRUE(editor->IsSongPlaying());
    RunBlocks(1);
    ASSERT_TRUE(host.Advance(2'000'000));
    EXPECT_TRUE(matches("step4-playing"));
    Press(Centre(transport->StopButton()->GetFrame()));
    EXPECT_FALSE(editor->IsSongPlaying());
}

} // namespace

namespace
{
UIElement* FindNamed(UIElement* element, const char* name)
{
    if (element == nullptr) return nullptr;
    if (element->GetName() != nullptr && std::string(element->GetName()) == name) return element;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UIElement* found = FindNamed(element->ChildAt(i), name)) return found;
    return nullptr;
}

UITabGroup* MainTabs(UIElement* element)
{
    if (element == nullptr) return nullptr;
    if (auto* tabs = dynamic_cast<UITabGroup*>(element); tabs != nullptr && tabs->FindTab("Composition") >= 0)
        return tabs;
    for (int i = 0; i < element->CountChildren(); ++i)
        if (UITabGroup* found = MainTabs(element->ChildAt(i))) return found;
    return nullptr;
}
} // namespace

// The Composition page's header is as tall as its rows, whatever was laid out before: at the first layout,
// and again at the same size after other pages and other window sizes (the song view's preferred height
// changes in between, and the header once took a share of the page in proportion to it: an empty band of up
// to 150 pixels above the song view at one start and not at the next).
TEST_F(NewcomerRoad, TheCompositionPageHeaderKeepsItsHeightWhateverWasLaidOutBefore)
{
    UIElement* root = window->GetRootElement();
    UIElement* header = FindNamed(root, "songeditor header");
    UIElement* toolbar = FindNamed(root, "toolbar");
    UIElement* tracksButton = FindNamed(root, "Tracks");
    ASSERT_NE(header, nullptr);
    ASSERT_NE(toolbar, nullptr);
    ASSERT_NE(tracksButton, nullptr);
    const PRect firstHeader = header->GetFrame();
    EXPECT_EQ(toolbar->GetFrame().Height(), tracksButton->GetFrame().Height()) << "the toolbar's buttons";
    EXPECT_EQ(firstHeader.bottom, toolbar->GetFrame().bottom) << "nothing below the toolbar";

    UITabGroup* tabs = MainTabs(root);
    ASSERT_NE(tabs, nullptr);
    for (const char* page : {"MIDI Import", "Settings", "Composition"})
    {
        OnWindow([&] { tabs->SelectTab(tabs->FindTab(page), false); });
        Frames();
    }
    for (const auto& [width, height] : {std::pair{1600, 1000}, {900, 700}, {1200, 800}})
    {
        kit_event resized = Event(KitEventType::Resized, PPoint{});
        resized.width = width;
        resized.height = height;
        platform.Inject(resized);
        Drain();
        Frames();
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_EQ(header->GetFrame().Height(), firstHeader.Height());
    }
    EXPECT_EQ(header->GetFrame(), firstHeader) << "at the first size again";
}

// 'ChdP' names a chord cell of the master track by its record: the song view opens the Chord Selector on
// its slot; a record that is no cell of the current layout (a message that outlived its layout) opens
// nothing.
TEST_F(NewcomerRoad, TheChordSelectorCommandOpensOnTheCellItNamesAndOnNoOther)
{
    const segmentphrase* cell = nullptr;
    for (const segmentinfo& band : v->segments)
        if (band.kind == segment_kind::SEG_MASTER_TRACK && band.phrases)
            for (const segmentphrase& each : *band.phrases)
                if (cell == nullptr && each.fragment == Slots().at(1)) cell = &each;
    ASSERT_NE(cell, nullptr);
    segmentphrase stranger = *cell;
    for (const void* named : {static_cast<const void*>(&stranger), static_cast<const void*>(nullptr)})
    {
        PMessage message(FourCC("ChdP"));
        message.AddPointer("dph", const_cast<void*>(named));
        message.AddPointer("foundsi", nullptr);
        window->PostMessage(&message);
        Drain();
        EXPECT_EQ(v->fChordTools.chord_selector_target, nullptr);
    }
    PMessage message(FourCC("ChdP"));
    message.AddPointer("dph", const_cast<segmentphrase*>(cell));
    window->PostMessage(&message);
    Drain();
    EXPECT_EQ(v->fChordTools.chord_selector_target, Slots().at(1));
}
