// The two metronome inspectors: the settings a first start writes and a restart reads back, the signature
// rule, the channel, the switch, and the options view with its instrument controller over a small library
// (a MIDI preset enables the channel menu, a sound font disables it; each group choice counts for the menus).
#include "editor/inspectors/UIMetronomeInspector.h"

#include "editor/MenuUsage.h"
#include "editor/TESKEditor.h"
#include "editor/inspectors/InstrumentMenus.h"
#include "editor/inspectors/UIInstrumentController.h"
#include "framework/Context.h"
#include "framework/PLock.h"
#include "framework/PMessage.h"
#include "library/InstrumentDB.h"
#include "library/SoundFontRoster.h"
#include "model/controller/PhraseController.h"
#include "model/phrase/PhraseInstance.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "model/song/Track.h"
#include "playback/RTSongRenderer.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/platform/sfz/SfzTestAudio.h"
#include "tests/support/ScratchFolder.h"
#include "ui/controls/UISliderControl2.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIMenuSelector.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIProgressBar.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
// The fixture holds a small library of two groups: "VQClick.sf2" with the sound font presets Click
// and Wood, and "Out" with one MIDI instrument. The context `top` carries the stored settings, so
// an inspector built later in the same test reads what an earlier one left there. That is how the
// tests play a restart without leaving the process. Inspectors are locals of the test bodies and
// are therefore gone before TearDown runs.
class MetronomeInspectorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch.Ok());
        const std::string folder = scratch / "Instruments";
        // The folder has to exist before the list files are written, because an ofstream creates a
        // file but not its directory.
        std::filesystem::create_directories(folder);
        // The stream is a temporary, so it is flushed and closed at the end of the statement. The
        // load loop below therefore finds the whole text on disk.
        std::ofstream(folder + "/VQClick.sf2.vqINST")
            << "name=\"Click\"; kind=\"SF2\"; file=\"VQClick.sf2\"; _program=0; \r\n"
               "name=\"Wood\"; kind=\"SF2\"; file=\"VQClick.sf2\"; _program=1; \r\n";
        std::ofstream(folder + "/Out.vqINST") << "name=\"Out\"; kind=\"MIDI\"; \r\n";
        instruments = std::make_unique<InstrumentDB>(folder.c_str());
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            ASSERT_EQ(instruments->LoadListFile(folder.c_str(), entry.path().c_str(), 0), 0);
        // The usage counts belong to the process and not to the fixture. They are cleared on both
        // sides of a test, so that a group picked in one test cannot satisfy the HasItems check of
        // another.
        MenuUsage::Process().Clear();
        editor.SetSong(new Song);
    }
    void TearDown() override
    {
        MenuUsage::Process().Clear();
        // The library is released here while the editor and the context still exist, earlier than
        // the order of the members alone would do it.
        instruments.reset();
    }
    // Returns the stored settings of one inspector by value. The result of FindMessage is not
    // looked at: for a name that was never stored the message stays empty, and the caller's
    // getters then give their default values.
    PMessage StoredState(const char* name)
    {
        PMessage state;
        top.EffectiveState()->FindMessage(name, &state);
        return state;
    }
    // Searches the menu depth first and returns the first item whose message has this group name,
    // or null when there is none. A submenu is searched before the item that opens it, but that
    // item is still tested itself if nothing inside matches. Items without a message, or whose
    // message has no group string, are passed over.
    static UIMenuItem* FindGroupItem(UIPopUp* menu, const char* group)
    {
        for (UIMenuItem* item : menu->Items())
        {
            if (item->SubMenu() != nullptr)
                if (UIMenuItem* inner = FindGroupItem(item->SubMenu(), group)) return inner;
            const char* name = nullptr;
            if (item->Message() != nullptr && item->Message()->FindString("group", &name) == 0 &&
                std::string(name) == group)
                return item;
        }
        return nullptr;
    }

    ScratchFolder scratch;
    std::unique_ptr<InstrumentDB> instruments;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    Context top{nullptr, "app", 1};
};
} // namespace

// The inner scope is the first run of the program, and its end is the shutdown. The defaults must
// already be in the state right after construction, while the values changed later are checked
// through a second inspector on the same context.
TEST_F(MetronomeInspectorTest, AFirstStartWritesTheDefaultsAndARestartReadsThemBack)
{
    {
        UIMetronomeInspector song(&top, &editor);
        UIMetronomeInspectorPE phrase(&top, &editor);
        PMessage* state = song.EffectiveState();
        const char* text = nullptr;
        EXPECT_EQ(state->GetInt32("vst_channel", -1), 1);
        EXPECT_EQ(state->GetInt32("strong_note", -1), 50);
        EXPECT_EQ(state->GetInt32("weak_note", -1), 49);
        EXPECT_EQ(state->GetInt32("strong_velocity", -1), 127);
        EXPECT_EQ(state->GetInt32("weak_velocity", -1), 60);
        ASSERT_EQ(state->FindString("instr_grp", &text), 0);
        EXPECT_STREQ(text, "VQClick.sf2");
        ASSERT_EQ(state->FindString("instr_nam", &text), 0);
        EXPECT_STREQ(text, "Click");
        EXPECT_EQ(state->GetFloat("metronomegain", -1), 1.0f);
        EXPECT_EQ(phrase.EffectiveState()->GetFloat("tempo", -1), 120.0f);
        EXPECT_EQ(phrase.EffectiveState()->GetInt32("sig_num", -1), 4);
        EXPECT_EQ(phrase.EffectiveState()->GetInt32("sig_denom", -1), 4);
        EXPECT_TRUE(song.instrument.name == "Click") << "resolved from the library";
        EXPECT_EQ(editor.GetPlaybackOptions().metronomeStrongNote, 50) << "what the playback start reads";
        EXPECT_EQ(editor.GetPlaybackOptions().metronomeInstrument, &song.instrument);

        // 'Chan' keeps the low eight bits and reaches the instrument through its binding.
        PMessage channel(UIMetronomeInspectorBase::kChannelCode);
        // 260 is 256 + 4, so keeping the low eight bits leaves 4. Clamping to the top of the range
        // would give 255 instead, which the check below would catch.
        channel.AddInt32("channel", 260);
        song.MessageReceived(&channel);
        EXPECT_EQ(song.channel, 4);
        // These three members are set directly, without a message. They can reach the second
        // inspector only if the first one writes its members into the state when it is destroyed.
        song.strongNote = 60;
        song.instrumentGroup = "Out";
        song.instrumentName = "Out";
    }
    // The playback options held the address of a member of the inspector that has just gone. If
    // the destructor did not take it back, the next playback start would read freed memory.
    EXPECT_EQ(editor.GetPlaybackOptions().metronomeInstrument, nullptr) << "no pointer to a gone instrument";
    UIMetronomeInspector again(&top, &editor);
    EXPECT_EQ(again.channel, 4);
    EXPECT_EQ(again.strongNote, 60);
    EXPECT_TRUE(again.instrument.name == "Out");
    EXPECT_EQ(again.instrument.Channel(), 4)
        << "a MIDI instrument plays on the stored channel from the start";
}

// A signature is taken as a pair: if either half breaks the rule, both are replaced by 4/4. In
// 17/4 the numerator is too large, and in 3/3 the denominator is not one that is allowed. A zero
// is accepted only when both are zero, so 0/0 stays as it is while 0/4 becomes 4/4.
TEST_F(MetronomeInspectorTest, StoredSignaturesOutsideTheRuleGiveFourFour)
{
    const struct
    {
        int32_t numerator, denominator, wantNumerator, wantDenominator;
    } cases[] = {{17, 4, 4, 4}, {3, 3, 4, 4}, {0, 0, 0, 0}, {7, 8, 7, 8}, {0, 4, 4, 4}};
    for (const auto& c : cases)
    {
        PMessage stored;
        stored.AddInt32("sig_num", c.numerator);
        stored.AddInt32("sig_denom", c.denominator);
        // The entry goes in before the inspector is built, since the members are checked right
        // after construction. Each pass puts its own pair under the same name.
        top.EffectiveState()->SetMessage("PhraseEditorMetronome", &stored);
        UIMetronomeInspectorPE phrase(&top, &editor);
        EXPECT_EQ(phrase.signatureNumerator, c.wantNumerator) << c.numerator << "/" << c.denominator;
        EXPECT_EQ(phrase.signatureDenominator, c.wantDenominator) << c.numerator << "/" << c.denominator;
    }
}

// Covers the two cases in which the switch must leave the track alone: a right click, and a left
// click while the song is stopped.
TEST_F(MetronomeInspectorTest, TheSwitchMutesTheTrackOnlyWhereItShould)
{
    UIMetronomeInspector song(&top, &editor);
    // The message carries state 1 together with the right button. It counts as handled, yet the
    // metronome stays off, so the button decides before the state is looked at.
    PMessage rightClick(UIMetronomeInspectorBase::kMetronomeCode);
    rightClick.AddInt32("buttons", 2);
    rightClick.AddInt32("state", 1);
    EXPECT_TRUE(song.MessageReceived(&rightClick));
    EXPECT_FALSE(song.enabled);

    Song* current = editor.GetSong();
    ASSERT_NE(current, nullptr);
    editor.PrepareMetronomeTrack(*current);
    Track* track = current->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(track, nullptr);
    // The track is muted by hand to give a known start. If the switch wrongly acted on a stopped
    // song, turning the metronome on would unmute it and the last check would fail.
    track->SetMute(true);
    PMessage on(UIMetronomeInspectorBase::kMetronomeCode);
    on.AddInt32("buttons", 1);
    on.AddInt32("state", 1);
    EXPECT_TRUE(song.MessageReceived(&on));
    EXPECT_TRUE(song.enabled);
    EXPECT_TRUE(editor.GetTransportModel().Metronome());
    EXPECT_TRUE(track->IsMuted()) << "with the song stopped nothing is muted or unmuted";
}

TEST_F(MetronomeInspectorTest, TheOptionsViewsInstrumentChoiceSetsTheChannelMenuAndCountsTheGroup)
{
    UIMetronomeInspector song(&top, &editor);
    // Channels are stored from 0 and shown from 1, so 255, the largest value eight bits can hold,
    // is the menu entry "256" checked below.
    song.channel = 255;
    // Building the view is what fills in `channelMenu` and `instrumentController`, so both are
    // read only after this call. The view is declared after the inspector and is therefore
    // destroyed before it.
    std::unique_ptr<UIElement> view(song.PrepareMetronomePropertiesView());
    ASSERT_NE(song.channelMenu, nullptr);
    EXPECT_FALSE(song.channelMenu->IsEnabled()) << "a sound font plays on its own synthesiser channel";
    UIMenuItem* marked = song.channelMenu->GetPopUp()->FindMarkedItem();
    ASSERT_NE(marked, nullptr);
    EXPECT_TRUE(marked->Label() == "256");

    UIInstrumentController* controller = song.instrumentController;
    ASSERT_NE(controller, nullptr);
    EXPECT_TRUE(controller->instrumentMenu->GetPopUp()->FindMarkedItem() != nullptr);
    UIMenuItem* midi = FindGroupItem(controller->instrumentMenu->GetPopUp(), "Out");
    ASSERT_NE(midi, nullptr);
    controller->InstrumentChosen(midi);
    EXPECT_TRUE(song.instrument.name == "Out");
    EXPECT_TRUE(song.instrumentGroup == "Out");
    EXPECT_TRUE(song.channelMenu->IsEnabled());
    // The channel was set while a sound font was chosen and had no use there. It is kept all the
    // same and given to the MIDI instrument as soon as one is picked.
    EXPECT_EQ(song.instrument.Channel(), 255);
    EXPECT_TRUE(MenuUsage::Process().HasItems(InstrumentKind::kMIDI)) << "the pick is counted";

    UIMenuItem* click = FindGroupItem(controller->instrumentMenu->GetPopUp(), "VQClick.sf2");
    ASSERT_NE(click, nullptr);
    controller->InstrumentChosen(click);
    EXPECT_FALSE(song.channelMenu->IsEnabled());
    // The preset menu now lists the group's presets; choosing one copies it.
    UIPopUp* presets = controller->presetMenu->GetPopUp();
    // The two presets come in the order of the list file, Click and then Wood, so index 1 below is
    // Wood.
    ASSERT_EQ(presets->CountItems(), 2);
    controller->PresetChosen(presets->ItemAt(1));
    EXPECT_TRUE(song.instrumentName == "Wood");
    // 'inst' takes the stored names from the preset the inspector holds.
    song.instrumentGroup = "stale";
    song.instrumentName = "stale";
    PMessage inst(UIMetronomeInspectorBase::kInstrumentCode);
    song.MessageReceived(&inst);
    EXPECT_TRUE(song.instrumentGroup == "VQClick.sf2");
    EXPECT_TRUE(song.instrumentName == "Wood");
    // This test never calls PrepareMetronomeTrack itself, so the track can exist only because a
    // change of instrument had it built.
    Track* track = editor.GetSong()->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(track, nullptr) << "an instrument change builds the metronome track";
    EXPECT_TRUE(track->IsMuted()) << "muted while the metronome is off";

    // A drop of anything but an instrument does nothing.
    PMessage drop(UIInstrumentController::kDropCode);
    // The message has the drop code but no "instrument" pointer, which is the part that a real
    // drop carries.
    controller->MessageDropped(PPoint(0, 0), &drop);
    EXPECT_TRUE(song.instrumentName == "Wood");
}

// Follows the settings from the controls through the playback options into the track. The controls
// are changed before PrepareMetronomeTrack runs, because the track takes the values that hold at
// that moment.
TEST_F(MetronomeInspectorTest, TheOptionsSettingsFeedTheNextMetronomeTrack)
{
    UIMetronomeInspector song(&top, &editor);
    std::unique_ptr<UIElement> view(song.PrepareMetronomePropertiesView());
    // The slider is found by its element name. The null test has to come first, since an element
    // may have no name and a std::string cannot be made from a null pointer.
    auto* strong = dynamic_cast<UISliderControl2*>(view->FindIf(
        [](UIElement* element)
        { return element->GetName() != nullptr && std::string(element->GetName()) == "strong velocity"; }));
    ASSERT_NE(strong, nullptr);
    // The slider shows whole numbers: a position of 100.7 is the velocity 101.
    strong->SetValue(100.7f);
    ASSERT_TRUE(strong->changeCallback);
    // The callback is called by hand, as the control would do after a user moved it. The velocity
    // is rounded to the nearest whole number: 100.7 gives 101, where cutting off the fraction
    // would give 100.
    strong->changeCallback(strong, ui_action{});
    EXPECT_EQ(song.strongVelocity, 101);
    // Unlike the slider above, no change callback is run here for the selector. The notes checked
    // at the end are accordingly still the default 50 and 49, and not 62.
    song.strongSelector->SetIntValue(62);
    EXPECT_EQ(editor.GetPlaybackOptions().metronomeStrongVelocity, 101);

    // One part of one line with two one-bar slots.
    Song* current = editor.GetSong();
    auto* part = new SongFragment;
    current->rootFragment->AddChild(part);
    auto* line = new SongFragment;
    part->AddChild(line);
    for (int i = 0; i < 2; ++i)
    {
        // The fragments form a tree of root, part, line and slot. Each slot is 1024 ticks long,
        // which is one bar, so the line is two bars and gives the track both strong and weak
        // beats.
        auto* slot = new SongFragment;
        slot->length = 1024;
        line->AddChild(slot);
    }
    current->SetStructureChanged(false);
    current->UpdateStructure();
    editor.PrepareMetronomeTrack(*current);
    Track* track = current->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(track, nullptr);
    // This program has no variations: the track's "Expression" processor, which would take the velocities,
    // exists only where the generators are linked in.
    if (!track->processors.IsEmpty() && track->processors.ItemAt(0)->name == "Expression")
    {
        // Parameter 1 takes the strong velocity, here the 101 set through the slider, and
        // parameter 3 the weak one, which is still the default 60.
        EXPECT_EQ(track->processors.ItemAt(0)->GetParamValue(1), 101.0f);
        EXPECT_EQ(track->processors.ItemAt(0)->GetParamValue(3), 60.0f);
    }
    // The click notes: the strong one on each bar's first beat, the weak one on the others.
    std::set<int> pitches;
    // A set drops duplicates, so this checks which pitches occur in all the phrases of the track
    // and not how many clicks there are or where they lie.
    for (PhraseInstance* phrase : track->phrases)
        for (const PhraseNoteEvent& note : phrase->definition.notes.events)
            pitches.insert(note.note_index);
    EXPECT_EQ(pitches, (std::set<int>{49, 50}));
}

// Two renderers sit in one hub under different keys: the preview, whose click track is muted or
// unmuted, and the recording metronome, which is removed altogether when the switch goes off.
TEST_F(MetronomeInspectorTest, ThePhraseEditorSwitchMutesOnlyAPlayingPreviewAndOffEndsTheRecordingClicks)
{
    UIMetronomeInspectorPE phrase(&top, &editor);
    RTSongRendererHandler hub{nullptr, 48000};
    editor.AttachWindowAndHub(nullptr, &hub);
    int previewButton = 0; // stands for the page's Preview button, the preview renderer's key
    phrase.previewKey = &previewButton;

    // A preview song with its click track, and the recording metronome's song.
    const auto songWithClicks = []
    {
        // Each call builds a new song, so the two renderers share no track. The clicks start
        // muted, which makes an unmute by the switch visible.
        auto* song = new Song;
        auto* clicks = new Track(Track::kTypeMIDI, Track::kPreviewTrackId, nullptr, song, false);
        song->AddTrack(clicks);
        clicks->SetMute(true);
        return song;
    };
    Song* previewSong = songWithClicks();
    Track* previewClicks = previewSong->GetTrackByID(Track::kPreviewTrackId);
    ASSERT_NE(previewClicks, nullptr);
    auto* preview = new RTSongRenderer(previewSong, true, true);
    // AddRenderer hands back the renderer that is in the hub, so comparing it with the argument
    // shows that this very one was accepted.
    ASSERT_EQ(hub.AddRenderer(preview, &previewButton), preview);
    auto* recording = new RTSongRenderer(songWithClicks(), true, true);
    ASSERT_EQ(hub.AddRenderer(recording, phrase.RecordingKey()), recording);

    // Sends one click on the metronome button and expects it to be handled, which must hold even
    // for the clicks that change nothing.
    const auto send = [&phrase](int32_t buttons, int32_t state)
    {
        PMessage click(UIMetronomeInspectorBase::kMetronomeCode);
        click.AddInt32("buttons", buttons);
        click.AddInt32("state", state);
        EXPECT_TRUE(phrase.MessageReceived(&click));
    };
    send(1, 1);
    EXPECT_TRUE(phrase.enabled);
    EXPECT_TRUE(previewClicks->IsMuted()) << "a preview that does not play is left alone";

    // Prepare is what makes the renderer count as playing. Without it the next left click would
    // take the same path as the one above and leave the clicks muted.
    preview->Prepare(0, 0, -1, false);
    ASSERT_TRUE(preview->IsPlaying());
    // The state is 0 here while the metronome is on, so a right click that was treated like a left
    // one would switch it off.
    send(2, 0);
    EXPECT_TRUE(phrase.enabled) << "a right click opens the options and switches nothing";
    send(1, 1);
    EXPECT_FALSE(previewClicks->IsMuted());
    EXPECT_TRUE(hub.HasRenderer(recording)) << "on, the recording keeps its clicks";

    send(1, 0);
    EXPECT_FALSE(phrase.enabled);
    EXPECT_TRUE(previewClicks->IsMuted());
    // Once the metronome is off, the test uses `recording` only as an address to ask the hub about
    // and does not follow the pointer.
    EXPECT_FALSE(hub.HasRenderer(recording)) << "off, the recording metronome stops";
    EXPECT_TRUE(hub.HasRenderer(preview));

    // A busy renderer lock (playback being torn down on another thread) leaves all but the flag.
    send(1, 1);
    ASSERT_FALSE(previewClicks->IsMuted());
    // The two promises fix the order of the threads. `held` makes the test wait until the other
    // thread really has the lock, and `release` keeps the lock taken until the click has been
    // handled. Without the first, the click could arrive before the lock was busy.
    std::promise<void> held, release;
    std::thread teardown(
        [&]
        {
            PAutoLock lock(hub.RendererLock());
            held.set_value();
            release.get_future().wait();
        });
    held.get_future().wait();
    // The handler must try the lock and not wait for it. The lock is released only after this call
    // returns, so a handler that waited would hang the test here. What is left is the flag:
    // `enabled` goes off while the track keeps its unmuted state.
    send(1, 0);
    release.set_value();
    teardown.join();
    EXPECT_FALSE(phrase.enabled);
    EXPECT_FALSE(previewClicks->IsMuted());
    hub.RemoveAllRenderers();
    // The editor belongs to the fixture and outlives the hub, which is a local. It must let go of
    // the pointer before the hub is destroyed, and the hub goes before `phrase`, whose destructor
    // still has the editor.
    editor.AttachWindowAndHub(nullptr, nullptr);
}

// A sample-based (SFZ) font chosen from the instrument menu, or dropped, loads with a bar below the menus
// that follows the load to its end. The bar goes when the load is done, but for an owner that rebuilds its
// page on 'TRIn', which takes the bar with the page.
TEST_F(MetronomeInspectorTest, AnSfzFontChosenOrDroppedLoadsWithAProgressBar)
{
    const std::string samples = scratch / "Samples";
    std::filesystem::create_directories(samples);
    // The tone is 440 Hz, which is MIDI key 69, the key that the region below names as its centre.
    sfz_test::WriteWav(samples + "/a440.wav", sfz_test::SineFrames({{440.0, 1.0}}, 48000), 48000);
    std::ofstream(samples + "/sine.sfz") << "<region> sample=a440.wav pitch_keycenter=69\n";
    const std::string folder = scratch / "Instruments";
    std::ofstream(folder + "/sine.sfz.vqINST")
        << "name=\"Sine\"; kind=\"SF2\"; file=\"" << samples << "/sine.sfz\"; _program=0; \r\n";
    // SetUp has already gone through the folder, so a list file written afterwards has to be
    // loaded by hand. Its file entry is a full path, because the samples lie outside the
    // instruments folder.
    ASSERT_EQ(instruments->LoadListFile(folder.c_str(), (folder + "/sine.sfz.vqINST").c_str(), 0), 0);
    // The roster is a local that is registered for the whole process. The inner scope makes the
    // inspector and its view go first, then the registration is taken back, and only then is the
    // roster destroyed.
    SF2Roster roster(1.0f, false, false, nullptr, 48000);
    SetSoundFontRoster(&roster);
    {
        UIMetronomeInspector song(&top, &editor);
        std::unique_ptr<UIElement> view(song.PrepareMetronomePropertiesView());
        UIInstrumentController* controller = song.instrumentController;
        ASSERT_NE(controller, nullptr);
        // Collects the progress bars among the direct children of the row that holds the preset
        // menu. It looks afresh at each call, because a load adds a bar and may take it away
        // again.
        const auto bars = [controller]
        {
            std::vector<UIProgressBar*> found;
            UIElement* row = controller->presetMenu->Parent();
            for (int i = 0; row != nullptr && i < row->CountChildren(); ++i)
                if (auto* bar = dynamic_cast<UIProgressBar*>(row->ChildAt(i))) found.push_back(bar);
            return found;
        };

        UIMenuItem* sine = FindGroupItem(controller->instrumentMenu->GetPopUp(), "sine.sfz");
        ASSERT_NE(sine, nullptr);
        controller->InstrumentChosen(sine);
        EXPECT_TRUE(song.instrument.name == "Sine") << roster.LastError();
        EXPECT_GE(song.instrument.fontId, sound_font_id::kFirstSfzId) << "the font did not load";
        EXPECT_TRUE(bars().empty()) << "the bar stayed after the load";
        EXPECT_TRUE(controller->presetMenu->IsEnabled());

        // Another group lets the font go; dropped again, it loads anew for an owner of 'TRIn'.
        controller->InstrumentChosen(FindGroupItem(controller->instrumentMenu->GetPopUp(), "Out"));
        ASSERT_TRUE(song.instrument.name == "Out");
        controller->messageCode = instrument_menu_code::kGroup;
        PMessage drop(UIInstrumentController::kDropCode);
        // The drop carries a plain pointer to an instrument of the library, which lives until
        // TearDown. With a null name the search goes by group alone, and "sine.sfz" has a single
        // entry.
        drop.AddPointer("instrument", instruments->FindInstrument("sine.sfz", nullptr));
        controller->MessageDropped(PPoint(0, 0), &drop);
        EXPECT_TRUE(song.instrument.name == "Sine");
        const std::vector<UIProgressBar*> kept = bars();
        ASSERT_EQ(kept.size(), 1u) << "no bar followed the dropped font's load";
        EXPECT_FLOAT_EQ(kept[0]->Progress(), 1.0f);

        // Without 'TRIn' the bar of a load goes with it again: only the kept one is left.
        controller->messageCode = 0;
        controller->MessageDropped(PPoint(0, 0), &drop);
        EXPECT_EQ(bars().size(), 1u);
    }
    SetSoundFontRoster(nullptr);
}

// The standalone's hooks get the stored state and gain once the instrument is resolved, and what they hand
// back is stored when the inspector goes; an instrument they do not host leaves the stored values alone.
TEST_F(MetronomeInspectorTest, AHostedInstrumentGetsItsStoredStateAndGainBack)
{
    // Records what the apply hook receives. The gain starts at -1, which no stored value here
    // uses, so a call that never came cannot look like a valid one.
    struct applied_state
    {
        std::vector<uint8_t> state;
        float gain = -1;
        int calls = 0;
    } applied;
    bool hosts = true;
    UIMetronomeInspectorBase::hosted_instrument_hooks hooks;
    hooks.apply = [&applied](Instrument&, int64_t role, const void* state, int32_t size, float gain)
    {
        ++applied.calls;
        EXPECT_EQ(role, -61435);
        const auto* bytes = static_cast<const uint8_t*>(state);
        // The size counts only when there is a state. With a null pointer the range is empty and
        // the recorded vector is cleared.
        applied.state.assign(bytes, bytes + (state != nullptr ? size : 0));
        applied.gain = gain;
        return true;
    };
    hooks.collect = [&hosts](const Instrument&, std::vector<uint8_t>* state, float* gain)
    {
        // When the instrument is not hosted, the hook returns false before it touches either
        // output, so the caller has nothing to store.
        if (!hosts) return false;
        *state = {9, 8, 7};
        *gain = 0.5f;
        return true;
    };
    UIMetronomeInspectorBase::SetHostedInstrumentHooks(hooks);

    PMessage stored;
    const uint8_t bytes[] = {1, 2, 3, 4};
    stored.AddData("metronomestate", message_type::Raw, bytes, 4);
    stored.AddFloat("metronomegain", 0.25f);
    top.EffectiveState()->SetMessage("Metronome", &stored);
    {
        UIMetronomeInspector song(&top, &editor);
        EXPECT_EQ(applied.calls, 1);
        EXPECT_EQ(applied.state, (std::vector<uint8_t>{1, 2, 3, 4}));
        EXPECT_EQ(applied.gain, 0.25f);
    }
    // This is read after the scope has ended, because the state and gain from the collect hook are
    // stored by the destructor of the inspector.
    PMessage after = StoredState("Metronome");
    const void* data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(after.FindData("metronomestate", &data, &size), 0);
    EXPECT_EQ(
        std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
        (std::vector<uint8_t>{9, 8, 7}));
    EXPECT_EQ(after.GetFloat("metronomegain", -1), 0.5f);

    // A sound font, say: nothing of the plug-in's is stored over what was there.
    hosts = false;
    {
        UIMetronomeInspector song(&top, &editor);
        // The apply hook still runs and gets 9, 8, 7, the bytes collected from the first
        // inspector, which closes the round trip. At the end of this scope collect returns false,
        // and the gain of 0.5 must survive that.
        EXPECT_EQ(applied.state, (std::vector<uint8_t>{9, 8, 7}));
    }
    EXPECT_EQ(StoredState("Metronome").GetFloat("metronomegain", -1), 0.5f);
    // The hooks are static and hold references to `applied` and `hosts`. They have to be emptied
    // before those locals go out of scope, or an inspector in a later test would call into a dead
    // stack frame.
    UIMetronomeInspectorBase::SetHostedInstrumentHooks({});
}
