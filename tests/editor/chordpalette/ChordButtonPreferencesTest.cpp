// The chord buttons' preferences are the options every chord button follows: the editor's settings hold
// them, the Chord Selector's options menu changes them there, and the Chord Selector's progression row, its
// window shown with its own looper, clicked and played into, does what they say.
#include "tests/editor/EditorFilesFixture.h"
#include "tests/editor/chords/ChordWidgetFixture.h"

#include "editor/EditorPreferences.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chords/ChordPreview.h"
#include "editor/chords/UIChordButton.h"
#include "editor/chords/UIChordOptionsMenu.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/Context.h"
#include "framework/PBuffer.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
// C Am F G in the Chord Selector's progression row, the window shown.
class ChordButtonPreferences : public EditorFilesTest
{
protected:
    void SetUp() override
    {
        EditorFilesTest::SetUp();
        LoadShippedChords();
        ChordPreviewTiming().lastStart.store(0);
        ChordPreviewTiming().stopDeadline.store(0);
        paletteRoot = std::make_unique<Context>(nullptr, "chordbuttonpreferences");
        palette = std::make_unique<ChordPaletteContext>(paletteRoot.get(), editor.get());
        palette->platform = &platform;
        ASSERT_TRUE(palette->EnsureWindow());
        ChordProgression start(PString("C Am F G"));
        start.GetChord(1)->length = 768;
        OnPalette(
            [&]
            {
                palette->ShowWindow();
                palette->namingScheme = PaletteProgressionEdit::kLetters;
                palette->SetChordTarget(kTargetProgression);
                palette->Progression().Load(&start);
                palette->RebuildTargetPanel();
            });
    }
    void TearDown() override
    {
        palette.reset();
        paletteRoot.reset();
        EditorFilesTest::TearDown();
        // The settings are the process's: the next test starts from the palette's own defaults.
        UIChordSettings& settings = *ChordPaletteSettings();
        settings.SetColorMode(2);
        settings.SetPreviewOptions(9);
        settings.SetAllowNameEntry(1);
        settings.SetSelectNextForMidiIn(0);
        settings.SetAddNewAtEnd(1);
        settings.SetMidiInEnabled(0);
    }

    EditorPreferences& Prefs() { return editor->Preferences(); }

    template <typename Work> void OnPalette(Work work)
    {
        PEvent done;
        palette->Window()->PostLambda(
            [&](PMessage*, void*)
            {
                work();
                done.Signal();
                return true;
            });
        while (!done.WaitFor(5'000))
            platform.RunMainThreadJobs();
    }
    // The progression row's buttons as the chord settings list them (window thread).
    std::vector<UIChordButton*> RowButtons()
    {
        std::vector<UIChordButton*> buttons;
        UIChordSettings& settings = palette->Settings();
        for (int r = 0; r < settings.CountRegistrations(); ++r)
            if (const chord_button_info* info = settings.RegistrationAt(r);
                info->code == chord_list_code::kProgression && info->list != nullptr)
                for (UIChordButton* button : *info->list)
                    buttons.push_back(button);
        return buttons;
    }
    // Where the user clicks a chord button: the middle of its name, once the window has laid the row out.
    static PPoint Middle(UIChordButton* button)
    {
        const PRect frame = button->InnerButton()->GetFrame();
        EXPECT_GT(frame.Width(), 4) << "the row is laid out";
        return PPoint((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    }
    // Clicks button i of the row, rebuilt from the progression with nothing selected first.
    void ClickOnFreshRow(size_t i, int clicks = 1)
    {
        OnPalette(
            [&]
            {
                palette->Progression().Select(-1);
                palette->RebuildTargetPanel();
            });
        ClickRow(i, clicks);
    }
    void ClickRow(size_t i, int clicks = 1)
    {
        OnPalette(
            [&]
            {
                // The layout the window's looper would make before the user sees the row.
                palette->Window()->RequestLayout(nullptr, 1, 0);
                palette->Window()->RecalculateLayout2(true);
                UIChordButton* button = RowButtons().at(i);
                const PPoint at = Middle(button);
                button->MouseDown(at, 1, clicks, 0);
                button->MouseUp(at);
            });
    }
    // The chords of the progression and its selected index.
    std::pair<std::string, int32_t> Row()
    {
        std::string names;
        int32_t selected = -2;
        OnPalette(
            [&]
            {
                for (int32_t i = 0; i < palette->Progression().Count(); ++i)
                    names += std::string(i > 0 ? " " : "") +
                             palette->Progression().Chords().GetChord(i)->name.String();
                selected = palette->Progression().Selected();
            });
        return {names, selected};
    }
    static std::string Names(std::initializer_list<const char*> chords)
    {
        std::string out;
        for (const char* chord : chords)
            out += std::string(out.empty() ? "" : " ") + BasicChord(chord).name.String();
        return out;
    }
    // Holds the keys on the live MIDI input, lets them go once the detection had time to run (the row
    // changed, or five seconds passed), and gives the row.
    std::pair<std::string, int32_t> Play(std::initializer_list<int> held)
    {
        const auto before = Row();
        std::array<signed char, 128> keys{};
        for (int key : held)
            keys[static_cast<size_t>(key)] = 1;
        uint32_t message = 0;
        taken = ChordPaletteContext::MidiInputCallback(palette.get(), message,
                                                       static_cast<int32_t>(held.size()), keys.data());
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        auto row = Row();
        for (int i = 0; i < 44 && row == before; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            row = Row();
        }
        const std::array<signed char, 128> none{};
        ChordPaletteContext::MidiInputCallback(palette.get(), message, 0, none.data());
        return row;
    }

    std::unique_ptr<Context> paletteRoot;
    std::unique_ptr<ChordPaletteContext> palette;
    bool taken = false;
};

// A settings file's values are what the buttons read, and the palette's own state block carries the same
// values.
TEST_F(ChordButtonPreferences, TheSettingsFileHoldsTheOptionsEveryChordButtonReads)
{
    // The keys as the settings file holds them, cut to 31 characters.
    application->Settings().Edit(
        [](PMessage& settings)
        {
            settings.SetInt32("midi_chord_buttons_color_scheme", 3);
            settings.SetInt32("midi_chord_buttons_preview_opti", 0x8000 | 0x4 | 0x2);
            settings.SetInt32("midi_allow_name_editing_for_dou", 1);
            settings.SetInt32("midi_must_select_next_button_fo", 1);
            settings.SetInt32("midi_must_add_new_button_at_the", 1);
            settings.SetInt32("midi_midi_in_is_enabled", 1);
        });
    OnWindow([this] { editor->LoadEditorPreferences(); });
    UIChordSettings& settings = palette->Settings();
    EXPECT_EQ(settings.ColorMode(), 3);
    EXPECT_EQ(settings.PreviewOptions(), 0x8000 | 0x4 | 0x2);
    EXPECT_EQ(settings.AllowNameEntry(), 1);
    EXPECT_EQ(settings.SelectNextForMidiIn(), 1);
    EXPECT_EQ(settings.AddNewAtEnd(), 1);
    EXPECT_EQ(settings.MidiInEnabled(), 1);

    PBuffer block(64);
    settings.Flatten(&block);
    PBuffer reading = PBuffer::Borrow(block.Data(), block.Length());
    UIChordSettings restored;
    ASSERT_EQ(restored.Unflatten(&reading), 0);
    EXPECT_EQ(restored.colorMode, 3);
    EXPECT_EQ(restored.previewOptions, 0x8000 | 0x4 | 0x2);
    EXPECT_EQ(restored.addNewAtEnd, 1);
}

// A choice in the Chord Selector's options menu is the preference: the buttons show it at once and the
// settings store it.
TEST_F(ChordButtonPreferences, TheOptionsMenusChoicesAreThePreferencesTheSettingsStore)
{
    uint32_t coloured = 0;
    uint32_t byTonality = 0;
    OnPalette(
        [&]
        {
            // The chord list page's own "Options" button.
            auto* menu = dynamic_cast<UIChordOptionsMenu*>(palette->PageRoot()->FindIf(
                [](UIElement* e) { return dynamic_cast<UIChordOptionsMenu*>(e) != nullptr; }));
            ASSERT_NE(menu, nullptr);
            menu->Choose(FourCC("col1"));
            menu->Choose(FourCC("midi"));
            menu->Choose(FourCC("pAct"));
            UIChordButton* am = RowButtons().at(1);
            coloured = am->InnerButton()->FillToken();
            UIChordSettings own;
            own.colorMode = 2;
            UIChordGroup group;
            group.settings = &own;
            group.scale = am->group->scale;
            UIChordButton alone(&am->chord, &group, CB_SELECTABLE);
            alone.UpdateColor();
            byTonality = alone.InnerButton()->FillToken();
        });
    EXPECT_EQ(Prefs().midi_chord_buttons_color_scheme, 1);
    EXPECT_EQ(Prefs().midi_midi_in_is_enabled, 1);
    EXPECT_EQ(Prefs().midi_chord_buttons_preview_option, 0x8 | 0x2);
    EXPECT_NE(coloured, byTonality) << "recoloured by consonance";

    OnWindow([this] { editor->StoreEditorPreferences(); });
    EXPECT_EQ(application->Settings().GetInt32("midi_chord_buttons_color_scheme"), 1);
    EXPECT_EQ(application->Settings().GetInt32("midi_midi_in_is_enabled"), 1);
    EXPECT_EQ(application->Settings().GetInt32("midi_chord_buttons_preview_opti"), 0x8 | 0x2);
}

// One set of options serves the process: a second editor's Chord Selector takes them into its preferences,
// and once it closes the first editor's preferences hold them again.
TEST_F(ChordButtonPreferences, WithTwoEditorsTheOneOpenedLastHoldsTheOptionsUntilItCloses)
{
    Prefs().midi_chord_buttons_color_scheme = 1;
    auto second = std::make_unique<TESKEditor>(nullptr, nullptr, nullptr, nullptr);
    second->Preferences().midi_chord_buttons_color_scheme = 3;
    Context secondRoot(nullptr, "secondeditor");
    auto other = std::make_unique<ChordPaletteContext>(&secondRoot, second.get());
    UIChordSettings& settings = *ChordPaletteSettings();
    EXPECT_EQ(settings.ColorMode(), 3);
    settings.SetColorMode(4);
    EXPECT_EQ(second->Preferences().midi_chord_buttons_color_scheme, 4);
    EXPECT_EQ(Prefs().midi_chord_buttons_color_scheme, 1);
    other.reset();
    EXPECT_EQ(settings.ColorMode(), 1) << "the first editor's preference again";
    settings.SetColorMode(0);
    EXPECT_EQ(Prefs().midi_chord_buttons_color_scheme, 0);
    second.reset();
}

// The colour scheme: the row's buttons take the colour a button of that mode has.
TEST_F(ChordButtonPreferences, TheRowsButtonsTakeThePreferredColourScheme)
{
    for (int32_t mode : {0, 1, 2, 5})
    {
        SCOPED_TRACE(mode);
        Prefs().midi_chord_buttons_color_scheme = mode;
        std::vector<uint32_t> shown, expected;
        OnPalette(
            [&]
            {
                palette->RebuildTargetPanel();
                UIChordSettings own;
                own.colorMode = mode;
                for (UIChordButton* button : RowButtons())
                {
                    shown.push_back(button->InnerButton()->FillToken());
                    UIChordGroup group;
                    group.settings = &own;
                    group.scale = button->group->scale;
                    UIChordButton alone(&button->chord, &group, CB_SELECTABLE);
                    alone.UpdateColor();
                    expected.push_back(alone.InnerButton()->FillToken());
                }
            });
        ASSERT_EQ(shown.size(), 4u);
        EXPECT_EQ(shown, expected);
        if (mode == 0)
        {
            EXPECT_EQ(shown[0], 0xFFFFFFFFu);
        }
        else if (mode != 1)
        {
            EXPECT_NE(shown[0], shown[1]) << "C and Am differ by tonality and by distance";
        }
    }
}

// The preview choice: a press sounds the chord as the preference says, or not at all.
TEST_F(ChordButtonPreferences, APressPreviewsAsThePreviewChoiceSays)
{
    struct row
    {
        int32_t options;
        bool sounds;
    };
    for (const row r : {row{0, false}, row{0x8, false}, row{9, true}, row{0x4 | 0x2, true}})
    {
        SCOPED_TRACE(r.options);
        Prefs().midi_chord_buttons_preview_option = r.options;
        ChordPreviewTiming().lastStart.store(0);
        ChordPreviewTiming().stopOptions.store(0);
        ClickOnFreshRow(2);
        EXPECT_EQ(ChordPreviewTiming().lastStart.load() != 0, r.sounds);
        if (r.sounds)
        {
            EXPECT_EQ(ChordPreviewTiming().stopOptions.load(), static_cast<uint32_t>(r.options));
        }
        OnPalette([] { StopChordPreview(0xFFF); });
    }
}

// Name editing on a double click: off, the double click does nothing; on, the name entered there becomes
// the progression's chord, keeping its length.
TEST_F(ChordButtonPreferences, ADoubleClickRenamesAProgressionChordOnlyWhenAllowed)
{
    for (int32_t allowed : {0, 1})
    {
        SCOPED_TRACE(allowed);
        Prefs().midi_allow_name_editing_for_doubleclick = allowed;
        ClickOnFreshRow(1);
        // The first click's rebuild runs before the second click, which meets the new button.
        ClickRow(1, 2);
        uint32_t layer = 0;
        UITextControl* field = nullptr;
        OnPalette(
            [&]
            {
                layer = RowButtons().at(1)->NameEntryLayer();
                if (UIElement* shown =
                        layer != 0 ? palette->Window()->GetLayerElement(layer, nullptr, nullptr) : nullptr)
                    field = dynamic_cast<UITextControl*>(shown->FindIf(
                        [](UIElement* e)
                        { return e->GetName() != nullptr && !std::strcmp(e->GetName(), "labl"); }));
            });
        if (allowed == 0)
        {
            EXPECT_EQ(layer, 0u);
            EXPECT_EQ(Row().first, Names({"C", "Am", "F", "G"}));
            continue;
        }
        ASSERT_NE(field, nullptr);
        OnPalette(
            [&]
            {
                field->SetText("Dm7");
                field->lastEditAccepted = true;
                field->onEnter(field);
            });
        EXPECT_EQ(Row().first, Names({"C", "Dm7", "F", "G"}));
        int32_t length = 0;
        std::string label;
        OnPalette(
            [&]
            {
                length = palette->Progression().Chords().GetChord(1)->length;
                label = RowButtons().at(1)->chord.GetDisplayNamePlain(15, nullptr, true, false).String();
            });
        EXPECT_EQ(length, 768);
        EXPECT_EQ(label, "Dm7") << "the rebuilt row shows the new chord";
    }
}

// The MIDI input switch: off, played keys are not taken; on, they replace the selected chord.
TEST_F(ChordButtonPreferences, PlayedChordsReachTheRowOnlyWithMIDIInputOn)
{
    OnPalette([this] { palette->Progression().Select(2); });
    Prefs().midi_midi_in_is_enabled = 0;
    EXPECT_EQ(Play({62, 65, 69}), std::make_pair(Names({"C", "Am", "F", "G"}), 2));
    EXPECT_FALSE(taken);
    EXPECT_EQ(palette->MidiTimer(), nullptr);
    Prefs().midi_midi_in_is_enabled = 1;
    EXPECT_EQ(Play({62, 65, 69}), std::make_pair(Names({"C", "Am", "Dm", "G"}), 2));
    EXPECT_TRUE(taken);
}

// Selecting the next button and adding new buttons at the end, alone and together.
TEST_F(ChordButtonPreferences, PlayedChordsMoveOnAndAreAddedAtTheEndAsThePreferencesSay)
{
    Prefs().midi_midi_in_is_enabled = 1;
    struct step
    {
        std::initializer_list<int> keys;
        std::initializer_list<const char*> row;
        int32_t selected;
    };
    struct row
    {
        const char* what;
        int32_t selectNext;
        int32_t addAtEnd;
        int32_t selectedFirst;
        std::vector<step> steps;
    };
    const row rows[] = {
        {"nothing selected, neither option: nothing is written",
         0,
         0,
         -1,
         {{{62, 65, 69}, {"C", "Am", "F", "G"}, -1}}},
        {"nothing selected, new at the end: each played chord is appended",
         0,
         1,
         -1,
         {{{62, 65, 69}, {"C", "Am", "F", "G", "Dm"}, -1},
          {{64, 67, 71}, {"C", "Am", "F", "G", "Dm", "Em"}, -1}}},
        {"select next alone: the last chord keeps the selection",
         1,
         0,
         3,
         {{{62, 65, 69}, {"C", "Am", "F", "Dm"}, 3}, {{64, 67, 71}, {"C", "Am", "F", "Em"}, 3}}},
        {"both: past the last chord the next one played is appended",
         1,
         1,
         2,
         {{{62, 65, 69}, {"C", "Am", "Dm", "G"}, 3},
          {{64, 67, 71}, {"C", "Am", "Dm", "Em"}, -1},
          {{55, 59, 62}, {"C", "Am", "Dm", "Em", "G"}, -1}}},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        Prefs().midi_must_select_next_button_for_midi_in = r.selectNext;
        Prefs().midi_must_add_new_button_at_the_end = r.addAtEnd;
        OnPalette(
            [&]
            {
                ChordProgression start(PString("C Am F G"));
                palette->Progression().Load(&start);
                palette->Progression().Select(r.selectedFirst);
                palette->RebuildTargetPanel();
            });
        for (const step& s : r.steps)
        {
            EXPECT_EQ(Play(s.keys), std::make_pair(Names(s.row), s.selected));
            int32_t buttons = 0;
            OnPalette([&] { buttons = static_cast<int32_t>(RowButtons().size()); });
            EXPECT_EQ(buttons, static_cast<int32_t>(s.row.size())) << "the row shows every chord";
        }
    }
}
} // namespace
