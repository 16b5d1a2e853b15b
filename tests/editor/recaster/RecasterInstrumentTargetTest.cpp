// The recaster's "Playback Options": a right click on Preview opens the editor's instrument target menu
// instead of playing, and a choice there is the instrument the preview plays through.
#include "editor/recaster/MIDIRecasterContext.h"

#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "library/Instrument.h"
#include "model/song/Song.h"
#include "model/song/Track.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/theory/TheoryTestSupport.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/ChordDB.h"
#include "theory/ScaleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Both tests need menu entries with known text, so the fixture gives the editor one named preview
// role and one named song track, then shows the recaster's panel in a headless window.
class RecasterInstrumentTarget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(
            chordLibrary.LoadListFile(nullptr, DefaultDataFile("Chords/DefaultChords.vqCHRD").c_str(), 0), 0);
        ASSERT_EQ(
            scaleLibrary.LoadListFile(nullptr, DefaultDataFile("Scales/DefaultScales.vqSCAL").c_str(), 0), 0);
        editor.Previews().InitPreviewInstruments({});
        // Blanking every role first leaves Chord, named just below, as the one role with a named
        // instrument; the bass role then shows up as a "not selected" entry.
        for (int role = 0; role < kPreviewRoleCount; ++role)
            editor.Previews().GetPreviewTrack(static_cast<PreviewRole>(role))->GetInstrument().name = "";
        Instrument& chord = editor.Previews().GetPreviewTrack(PreviewRole::Chord)->GetInstrument();
        chord.name = "Piano";
        chord.kind = InstrumentKind::kMIDI;
        song = std::make_unique<Song>();
        // This is the song's first track, so it has index 0, the value the second test expects
        // once its entry is chosen.
        auto* lead = new Track(Track::kTypeMIDI, 1, nullptr, song.get(), false, 0);
        lead->SetName("Lead");
        lead->GetInstrument().name = "Strings";
        lead->GetInstrument().kind = InstrumentKind::kMIDI;
        song->tracks.AddItem(lead);
        editor.SetSong(song.get());
        root = new Context(nullptr, "recastertargetroot");
        recaster = new MIDIRecasterContext(root, &editor, nullptr);
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "recastertarget", "Recaster");
        window->SetRootElement(recaster->CreatePanel(), nullptr, true, false);
        recaster->StartSession();
        window->RecalculateLayout2(true);
    }
    void TearDown() override
    {
        // The window showing the panel goes first, then the recaster, then the root context it was
        // created under. The editor is given a raw song pointer, so it is detached before the song
        // is destroyed.
        window->Quit();
        recaster->Release();
        root->Release();
        editor.SetSong(nullptr);
        song.reset();
    }

    // A null search result passes through the cast as null, so callers assert on the result before
    // using it.
    static UIMenuField* FieldIn(UIElement* element)
    {
        return dynamic_cast<UIMenuField*>(
            element->FindIf([](UIElement* child) { return dynamic_cast<UIMenuField*>(child) != nullptr; }));
    }

    ChordDB chordLibrary;
    ScaleDB scaleLibrary;
    ThemeScope theme{"Dark V5"};
    HeadlessPlatform platform;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    std::unique_ptr<Song> song;
    Context* root = nullptr;
    MIDIRecasterContext* recaster = nullptr;
    UIKitWindow* window = nullptr;
};
} // namespace

TEST_F(RecasterInstrumentTarget, ARightClickOnPreviewOpensTheTargetMenuInsteadOfPlaying)
{
    ASSERT_NE(recaster->PreviewButton(), nullptr);
    // Counted before the click, so the menu must add exactly one layer, which is then the topmost
    // at index count - 1.
    const int layers = window->CountLayers();
    ASSERT_TRUE(window->LockWindow());
    recaster->PreviewButton()->Invoke(2);
    window->RecalculateLayout2(true);
    ASSERT_EQ(window->CountLayers(), layers + 1);
    UIWindowBase::layer_info* layer = window->LayerAt(window->CountLayers() - 1);
    ASSERT_NE(layer, nullptr);
    UIMenuField* field = FieldIn(layer->element);
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->Label().String(), "Chord Preview: [MIDI] Piano") << "the default choice is marked";
    window->UnlockWindow();
    EXPECT_FALSE(recaster->IsPreviewPlaying());
}

TEST_F(RecasterInstrumentTarget, AChoiceIsTheInstrumentThePreviewPlaysThrough)
{
    TestWindow layer;
    // Declared after the test window, the menu is destroyed before the window that adopted its raw
    // pointer.
    std::unique_ptr<UIElement> owned(recaster->PreparePlaybackOptionsMenu());
    layer.bounds = PRect(0, 0, 480, 60);
    layer.Adopt(owned.get());
    owned->RecalculateLayout(480, 60);
    UIMenuField* field = FieldIn(owned.get());
    ASSERT_NE(field, nullptr);
    // The pop-up's answer has to be in place before the press that opens it. It is cleared
    // afterwards because the inner lambda refers to the wanted label, which does not outlive the
    // call.
    const auto choose = [&](const std::string& wanted)
    {
        layer.popUpAnswer = [&](PPoint, UIPopUp* popUp) -> UIMenuItem*
        {
            // Labels are compared in full, and null is returned when no entry matches.
            for (UIMenuItem* item : popUp->Items())
                if (wanted == item->Label().String()) return item;
            return nullptr;
        };
        const PRect area = UIMenuField::PressArea(field);
        field->MouseDown(PPoint(area.left + 2, area.top + 2), 1, 1, 0);
        layer.popUpAnswer = nullptr;
    };
    choose("Track 'Lead': [MIDI] Strings");
    EXPECT_EQ(recaster->fPreviewInstrument, 0);
    // The previous choice was track 0, so the value staying 0 shows that this entry changed
    // nothing.
    choose("<No bass preview instrument selected>");
    EXPECT_EQ(recaster->fPreviewInstrument, 0) << "a disabled item cannot be chosen";
    // Going from 0 back to -1 shows that the chord preview is stored as -1, apart from the track
    // indexes.
    choose("Chord Preview: [MIDI] Piano");
    EXPECT_EQ(recaster->fPreviewInstrument, -1);
}
