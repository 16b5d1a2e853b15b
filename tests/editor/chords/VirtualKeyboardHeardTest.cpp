// The virtual keyboard as it is heard: keys clicked on the panel play through the source track's sound font
// in the FluidSynth synthesiser the hub renders with, block by block as a host runs it. A click starts its
// note in the block after it, its release lets the note die away, and with no source track nothing sounds.
#include "ChordWidgetFixture.h"

#include "editor/TESKEditor.h"
#include "editor/chords/UIVirtualKeyboardPanel.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "playback/RTSongRendererHandler.h"
#include "playback/SF2Roster.h"
#include "tests/playback/HubTestSupport.h"
#include "tests/playback/SynthTestSupport.h"
#include "ui/toolkit/UIString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace
{
constexpr int32_t kHeardKeysRate = 48000;
constexpr int32_t kHeardKeysBlock = 480;

class VirtualKeyboardHeardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(kGeneralMidiFont.c_str(), R_OK) != 0) GTEST_SKIP() << "the General MIDI font is missing";
        LoadShippedChords();
        song = hub_test::MakeSong(2);
        song->outputSampleRate = kHeardKeysRate;
        piano = hub_test::AddNoteTrack(*song, InstrumentKind::kSoundFont, 0, {});
        font = roster.Load(kGeneralMidiFont.c_str());
        ASSERT_GE(font, 0);
        piano->instrument.fontId = font;
        piano->instrument.program = 0;
        roster.SetChannelProgram(font, 0, 0, 0);
        editor = std::make_unique<TESKEditor>(nullptr, &hub, nullptr, nullptr);
        editor->SetSong(song.get());
        editor->Preferences().source_track_id = piano->id;
        editor->Preferences().virtual_keyboard_chord_mode = 0;
        panel = std::make_unique<UIVirtualKeyboardPanel>(editor.get());
        // Without a window the panel is built but not shown; its view is laid out here as the window would.
        panel->Open();
        UIElement* view = panel->View();
        view->CalculateGroupLimits();
        view->SetFrame(PRect(0, 0, view->PreferredWidth(), view->PreferredHeight()));
        view->RecalculateLayout(view->PreferredWidth(), view->PreferredHeight());
        run.Block(kHeardKeysBlock);
    }
    void TearDown() override
    {
        panel.reset();
        if (editor != nullptr) editor->SetSong(nullptr);
        editor.reset();
        if (font >= 0) roster.Unload(font);
    }

    PPoint WhiteKeyPoint(int note) const
    {
        UIKeyboard* keys = panel->Keyboard();
        const PRect frame = keys->GetFrame();
        const float y = keys->KeyLength() * 0.9f;
        for (float x = 0; x < frame.Width(); x += 1)
            if (keys->HitTest(PPoint(x, y)) == note) return PPoint(frame.left + x + 2, frame.top + y);
        ADD_FAILURE() << "no key " << note;
        return PPoint(frame.left, frame.top);
    }
    void RenderFor(int64_t frames) { run.Run(run.frame + frames, kHeardKeysBlock); }
    float PeakBetween(int64_t from, int64_t to) const
    {
        return std::max(PeakOf(run.left, static_cast<size_t>(from), static_cast<size_t>(to)),
                        PeakOf(run.right, static_cast<size_t>(from), static_cast<size_t>(to)));
    }
    int64_t OnsetAfter(int64_t from) const
    {
        SynthOutput audio{run.left, run.right};
        return FirstOnset(audio, static_cast<size_t>(from), 1e-3f);
    }

    SF2Roster roster{0.5f, false, false, nullptr, kHeardKeysRate};
    RTSongRendererHandler hub{&roster, kHeardKeysRate};
    hub_test::HostRun run{hub};
    std::unique_ptr<Song> song;
    Track* piano = nullptr;
    int32_t font = -1;
    std::unique_ptr<TESKEditor> editor;
    std::unique_ptr<UIVirtualKeyboardPanel> panel;
};

TEST_F(VirtualKeyboardHeardTest, AClickedKeySoundsFromTheNextBlockAndDiesAwayAfterItsRelease)
{
    RenderFor(kHeardKeysRate / 4);
    ASSERT_LT(PeakBetween(0, run.frame), 1e-4f) << "silence before any key";

    // Two presses a quarter of a second apart, each held for a quarter of a second.
    for (int note : {60, 67})
    {
        SCOPED_TRACE(note);
        const int64_t pressed = run.frame;
        const PPoint at = WhiteKeyPoint(note);
        panel->Keyboard()->MouseDown(at, 1, 1, 0);
        RenderFor(kHeardKeysRate / 4);
        const int64_t onset = OnsetAfter(pressed);
        ASSERT_GE(onset, pressed);
        EXPECT_LE(onset - pressed, 2 * kHeardKeysBlock) << "heard within two blocks of the click";
        EXPECT_GT(PeakBetween(pressed, run.frame), 0.01f);
        panel->Keyboard()->MouseUp(at);
        EXPECT_TRUE(panel->HeldKeys().empty());
        RenderFor(kHeardKeysRate / 4);
    }
    // A second after the last release the notes are gone.
    RenderFor(kHeardKeysRate);
    const int64_t end = run.frame;
    EXPECT_LT(PeakBetween(end - kHeardKeysRate / 10, end), 0.2f * PeakBetween(0, end));
}

TEST_F(VirtualKeyboardHeardTest, WithoutASourceTrackAClickIsSilent)
{
    panel->ChooseSource(-1);
    const PPoint at = WhiteKeyPoint(64);
    panel->Keyboard()->MouseDown(at, 1, 1, 0);
    RenderFor(kHeardKeysRate / 2);
    EXPECT_EQ(std::string(panel->ChordLabel()->GetText().String()), "E4") << "the key is still named";
    EXPECT_TRUE(panel->Keyboard()->IsSelected(64));
    panel->Keyboard()->MouseUp(at);
    RenderFor(kHeardKeysRate / 4);
    EXPECT_LT(PeakBetween(0, run.frame), 1e-4f);
}

} // namespace
