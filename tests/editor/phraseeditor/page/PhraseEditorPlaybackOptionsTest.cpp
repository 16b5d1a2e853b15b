// The instrument targets of the phrase editor's preview: the menu of tracks and preview slots, the lookup of
// a choice, and the playback options panel that sets it.
#include "editor/phraseeditor/page/PhraseEditorPage.h"

#include "library/Instrument.h"
#include "model/song/Track.h"
#include "tests/editor/phraseeditor/page/PhraseEditorPageFixture.h"
#include "tests/support/GoldenImage.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace phrase_editor_page_test;

namespace
{
class PhrasePagePlaybackOptions : public PhraseEditorPageFixture
{
protected:
    void SetUp() override
    {
        PhraseEditorPageFixture::SetUp();
        editor.Previews().InitPreviewInstruments({});
        // Only the chord and bass slots have an instrument.
        for (int role = 0; role < kPreviewRoleCount; ++role)
            editor.Previews().GetPreviewTrack(static_cast<PreviewRole>(role))->GetInstrument().name = "";
        Instrument& chord = editor.Previews().GetPreviewTrack(PreviewRole::Chord)->GetInstrument();
        chord.name = "Piano";
        chord.kind = InstrumentKind::kSoundFont;
        chord.fileName = "VQPiano.sf2";
        Instrument& bass = editor.Previews().GetPreviewTrack(PreviewRole::Bass)->GetInstrument();
        bass.name = "Bass 1";
        bass.kind = InstrumentKind::kMIDI;

        Song* song = editor.GetSong();
        AddTrack(song, Track::kTypeMIDI, "Lead", "Strings", InstrumentKind::kVSTInstrument, "Synth");
        AddTrack(song, Track::kTypeAudio, "Vocals", "Audio", InstrumentKind::kAudio, "");
        AddTrack(song, Track::kTypeMIDI, "Empty", "", InstrumentKind::kMIDI, "");
    }

    void AddTrack(Song* song, int32_t type, const char* name, const char* preset, int32_t kind,
                  const char* file)
    {
        auto* track = new Track(type, song->GetTrackCount() + 1, nullptr, song, false, 0);
        track->SetName(name);
        track->GetInstrument().name = preset;
        track->GetInstrument().kind = kind;
        track->GetInstrument().fileName = file;
        song->tracks.AddItem(track);
    }

    // Each item as "label", "(disabled) label" and "* label" for the marked one.
    std::vector<std::string> MenuFor(int current)
    {
        UIPopUp menu;
        editor.FillInstrumentTargetMenu(&menu, current);
        std::vector<std::string> items;
        for (int i = 0; i < menu.CountItems(); ++i)
        {
            UIMenuItem* item = menu.ItemAt(i);
            std::string prefix = item->IsMarked() ? "* " : !item->IsEnabled() ? "(disabled) " : "";
            items.push_back(prefix + item->Label().String());
        }
        return items;
    }
};
} // namespace

// The MIDI tracks with an instrument, the one without disabled, no audio track, then the five slots; a
// choice of a track that is not there marks the chord preview, which is what plays then.
TEST_F(PhrasePagePlaybackOptions, TheTargetMenuListsTracksAndPreviewSlots)
{
    const std::vector<std::string> slots = {"Chord Preview: [SF2] VQPiano.sf2: Piano",
                                            "Bass Preview: [MIDI] Bass 1",
                                            "(disabled) <No scale preview instrument selected>",
                                            "(disabled) <No rhythm preview instrument selected>",
                                            "(disabled) <No guitar preview instrument selected>"};
    std::vector<std::string> expected = {"* Track 'Lead': [VSTi] Synth: Strings",
                                         "(disabled) Track 'Empty': <instrument not set>"};
    expected.insert(expected.end(), slots.begin(), slots.end());
    EXPECT_EQ(MenuFor(0), expected);

    expected[0] = "Track 'Lead': [VSTi] Synth: Strings";
    expected[2] = "* " + expected[2];
    EXPECT_EQ(MenuFor(7), expected);
    EXPECT_EQ(MenuFor(-1), expected);

    Song* song = editor.GetSong();
    EXPECT_EQ(editor.GetInstrumentTarget(0), &song->GetTrack(0)->GetInstrument());
    EXPECT_EQ(editor.GetInstrumentTarget(7),
              &editor.Previews().GetPreviewTrack(PreviewRole::Chord)->GetInstrument());
    EXPECT_EQ(editor.GetInstrumentTarget(-4),
              &editor.Previews().GetPreviewTrack(PreviewRole::Bass)->GetInstrument());
    EXPECT_EQ(editor.GetInstrumentTarget(-5),
              &editor.Previews().GetPreviewTrack(PreviewRole::Guitar)->GetInstrument());
    EXPECT_EQ(editor.GetInstrumentTarget(-99),
              &editor.Previews().GetPreviewTrack(PreviewRole::Chord)->GetInstrument());
}

// Choosing in the panel's menu sets the page's choice, which the next preview plays through.
TEST_F(PhrasePagePlaybackOptions, ThePanelSetsThePreviewChoice)
{
    // The window outlives the panel it shows.
    TestWindow layer;
    std::unique_ptr<UIElement> owned(page->PreparePlaybackOptionsMenu());
    UIElement* panel = owned.get();
    layer.bounds = PRect(0, 0, 480, 60);
    layer.Adopt(panel);
    panel->RecalculateLayout(480, 60);
    auto* field = dynamic_cast<UIMenuField*>(
        panel->FindIf([](UIElement* element) { return dynamic_cast<UIMenuField*>(element) != nullptr; }));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label().String(), "Chord Preview: [SF2] VQPiano.sf2: Piano");
    const auto choose = [&](const char* label)
    {
        const std::string wanted = label;
        layer.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            for (UIMenuItem* item : popUp->Items())
                if (wanted == item->Label().String()) return item;
            return nullptr;
        };
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
        layer.popUpAnswer = nullptr;
    };
    choose("Track 'Lead': [VSTi] Synth: Strings");
    EXPECT_EQ(page->previewInstrumentChoice, 0);
    choose("Bass Preview: [MIDI] Bass 1");
    EXPECT_EQ(page->previewInstrumentChoice, -4);
    // A disabled item cannot be chosen.
    choose("Track 'Empty': <instrument not set>");
    EXPECT_EQ(page->previewInstrumentChoice, -4);
}

TEST_F(PhrasePagePlaybackOptions, ThePanelLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    UIElement* shown = page->PreparePlaybackOptionsMenu();
    auto* layer = new UIKitWindow(&platform, PRect(0, 0, 480, 60), "playbackoptions", "Playback Options");
    layer->SetRootElement(shown, nullptr, true, false);
    layer->RecalculateLayout2(true);
    PDrawSurface surface = WindowCanvas(480, 60);
    DrawElementTree(&surface, shown, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "phrase_editor_playback_options"));
    layer->Quit();
}

// Opened as the right click opens it, in a bubble over the page, the field gets a row of its own: its caption
// and its choice have the room to show (a field laid out as a tab stop in the panel's column had none).
TEST_F(PhrasePagePlaybackOptions, ThePanelOverThePageGivesItsFieldARow)
{
    ASSERT_TRUE(window->LockWindow());
    window->OpenStandardModalLayer(PRect(100, 40, 130, 70), 1, page->PreparePlaybackOptionsMenu(),
                                   "Playback Options", 0, 0, nullptr);
    window->RecalculateLayout2(true);
    UIWindowBase::layer_info* layer = window->LayerAt(window->CountLayers() - 1);
    ASSERT_NE(layer, nullptr);
    auto* field = dynamic_cast<UIMenuField*>(layer->element->FindIf(
        [](UIElement* element) { return dynamic_cast<UIMenuField*>(element) != nullptr; }));
    ASSERT_NE(field, nullptr);
    const PRect frame = field->GetFrame();
    EXPECT_GE(frame.bottom - frame.top, field->PreferredHeight());
    EXPECT_GT(frame.bottom - frame.top, 12);
    EXPECT_GT(frame.right - frame.left, 300) << "the choice is not cut short over the page";
    window->UnlockWindow();
}

// "Sync to DAW playback" is offered only when the settings' experimental switch is on; without a renderer
// the host drives there is nothing to sync, and the box stays clear.
TEST_F(PhrasePagePlaybackOptions, TheDAWSyncBoxIsOfferedOnlyWhenTheSettingsAllowIt)
{
    for (const int32_t allowed : {0, 1})
    {
        SCOPED_TRACE(allowed);
        editor.Preferences().enable_sync_with_host = allowed;
        std::unique_ptr<UIElement> panel(page->PreparePlaybackOptionsMenu());
        auto* box = dynamic_cast<UIButton*>(panel->FindChild("Sync to DAW playback"));
        ASSERT_EQ(box != nullptr, allowed != 0);
        if (box == nullptr) continue;
        EXPECT_EQ(box->HelpText(),
                  "Important! When this is enabled the DAW will render the phrase in the Phrase "
                  "Editor.\nDisable this feature if you need to play back the composition!");
        box->Invoke(1);
        EXPECT_FALSE(page->IsSyncedWithHost());
        EXPECT_EQ(box->GetState(), 0);
    }
    editor.Preferences().enable_sync_with_host = 0;
}
