// The chord controller, its selectors and its chord builder: what each choice, wheel step and toggle makes of
// the chord, the labels it shows and the colours that mark chords and notes outside the scale.
#include "ChordWidgetFixture.h"

#include "editor/chords/ChordVoicingEditor.h"
#include "editor/chords/UIChordController2.h"
#include "framework/PApplication.h"
#include "platform/kit/KeyCodes.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/TestWindow.h"
#include "theory/ChordDB.h"
#include "theory/ChordVoicingDB.h"
#include "theory/TheorySettings.h"
#include "theory/Voicing.h"
#include "ui/toolkit/ColorBlending.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

std::string ControllerText(const PString& text)
{
    return std::string(text.View());
}

// The note-name settings live in the application's settings: each test that changes one brings its own.
class TheorySettingsGuard
{
public:
    void Set(const TheorySetting& setting, int32_t value) { fApp.Settings().SetInt32(setting.key, value); }

private:
    PApplication fApp{"", false};
};

std::vector<int> Intervals(const BasicChord& chord)
{
    return std::vector<int>(chord.intervals.begin(), chord.intervals.end());
}

// The chord library's record on a root.
BasicChord Record(const char* name, int root)
{
    BasicChord chord;
    EXPECT_EQ(GetChordDB()->GetChordByName(name, &chord), 0) << name;
    chord.root = static_cast<int16_t>(root);
    return chord;
}

UIButton* ButtonLabelled(UIElement* tree, const char* label)
{
    return dynamic_cast<UIButton*>(tree->FindIf(
        [label](UIElement* element)
        {
            auto* button = dynamic_cast<UIButton*>(element);
            return button != nullptr && button->Label() == label;
        }));
}

std::vector<std::string> Labels(UIElement* row)
{
    std::vector<std::string> out;
    for (int i = 0; i < row->CountChildren(); ++i)
        if (auto* button = dynamic_cast<UIButton*>(row->ChildAt(i)))
            out.push_back(ControllerText(button->Label()));
    return out;
}

class ChordControllerTest : public ChordWidgetTest
{
public:
    void SetUp() override
    {
        ChordWidgetTest::SetUp();
        PFontManager::Get()->LoadEmbeddedFonts();
    }

    // A controller on C major showing the chord, laid out from (0, 0).
    std::unique_ptr<UIChordController2> Controller(const BasicChord& chord, uint32_t flags)
    {
        auto controller = std::make_unique<UIChordController2>(flags);
        controller->SetScale(Scale("Major", 0, nullptr), false);
        controller->SetChord(&chord, false);
        controller->onChange = [this](UIChordController2*) { ++changes; };
        LayOut(controller.get());
        return controller;
    }
    static void LayOut(UIElement* element)
    {
        element->CalculateGroupLimits();
        element->SetFrame(PRect(0, 0, element->PreferredWidth(), element->PreferredHeight()));
        element->RecalculateLayout(element->PreferredWidth(), element->PreferredHeight());
    }
    static PPoint Centre(const PRect& r) { return PPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

    int changes = 0;
};

TEST_F(ChordControllerTest, EachChoiceAndWheelStepMakesTheExpectedChord)
{
    struct row
    {
        const char* start;
        const char* script; // "root:i", "bass:i", "kind:label", "octave:label", "wheel:part:up|down"
        const char* record; // expected library record
        int root;
        int bass;
        int octave;
        const char* voicing = ""; // the voicing's name afterwards
    };
    // The voicing label's editor offers the library's voicings: a copy of the shipped ones.
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    const char* source = std::getenv("VQ_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::filesystem::copy_file(std::string(source) + "/data/ChordVoicings/DefaultVoicings.vqVOIC",
                               scratch / "DefaultVoicings.vqVOIC");
    ChordVoicingDB voicings(scratch.Path().c_str());
    const row rows[] = {
        // The voicing's lowest note becomes the slash bass: Drop 2 puts the fifth E at the bottom.
        {"Am7", "voicing:Drop 2", "Minor 7th", 9, 4, -1, "Drop 2"},
        {"C", "voicing:Open", "Major", 0, -1, -1, "Open"},
        {"C", "root:9", "Major", 9, -1, -1},
        {"Am7", "root:2", "Minor 7th", 2, -1, -1},
        {"C", "kind:Minor", "Minor", 0, -1, -1},
        {"G", "kind:Major 6th", "6th", 7, -1, -1},
        {"D", "kind:Dominant 7th", "Dominant 7th", 2, -1, -1},
        {"E/G#", "kind:Minor 7th", "Minor 7th", 4, 8, -1},
        {"F", "kind:Sus 4", "Sus 4", 5, -1, -1},
        {"C", "bass:4", "Major", 0, 4, -1},
        {"C/E", "bass:Root", "Major", 0, -1, -1},
        {"C", "octave:3", "Major", 0, -1, 4},
        {"C", "octave:Not Specified", "Major", 0, -1, -1},
        {"B", "wheel:root:up", "Major", 0, -1, -1},
        {"C", "wheel:root:down", "Major", 11, -1, -1},
        {"C/E", "wheel:bass:up", "Major", 0, 5, -1},
        {"Dmaj7", "wheel:kind:up", "Minor 7th", 2, -1, -1},
        {"Dm", "wheel:kind:down", "Major", 2, -1, -1},
        // "Minor Minor 7th" is no record: the chord stays.
        {"CmM7", "wheel:kind:up", "Minor Major 7th", 0, -1, -1},
        {"Csus4", "wheel:kind:up", "Sus 4", 0, -1, -1},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::string(r.start) + " " + r.script);
        const BasicChord start = ChordNamed(r.start);
        auto controller = Controller(start, CHORDCTRL_OCTAVE | CHORDCTRL_BASS | CHORDCTRL_VOICING);
        changes = 0;
        const std::string script = r.script;
        const std::string action = script.substr(0, script.find(':'));
        const std::string argument = script.substr(script.find(':') + 1);
        std::unique_ptr<UIElement> selector;
        if (action == "root")
        {
            selector.reset(controller->PrepareNoteSelector());
            UIElement* rootRow = selector->FindChild("rootrow");
            ASSERT_NE(rootRow, nullptr);
            dynamic_cast<UIButton*>(rootRow->ChildAt(std::stoi(argument)))->Invoke(1);
        }
        else if (action == "bass")
        {
            selector.reset(controller->PrepareBassSelector());
            const int index = argument == "Root" ? 0 : std::stoi(argument) + 1;
            dynamic_cast<UIButton*>(selector->ChildAt(index))->Invoke(1);
        }
        else if (action == "octave")
        {
            selector.reset(controller->PrepareOctaveSelector());
            ButtonLabelled(selector.get(), argument.c_str())->Invoke(1);
        }
        else if (action == "kind")
        {
            selector.reset(controller->PrepareChordSelector());
            ButtonLabelled(selector.get(), argument.c_str())->Invoke(1);
        }
        else if (action == "voicing")
        {
            selector.reset(controller->PrepareVoicingSelector());
            auto* editor = dynamic_cast<ChordVoicingEditor*>(selector->ChildAt(0));
            ASSERT_NE(editor, nullptr);
            UIPopUp* menu = editor->MenuField()->GetPopUp();
            UIMenuItem* chosen = nullptr;
            for (int i = 0; i < menu->CountItems(); ++i)
                if (menu->ItemAt(i)->Label() == argument.c_str()) chosen = menu->ItemAt(i);
            ASSERT_NE(chosen, nullptr) << argument;
            editor->ChooseVoicing(chosen->GetData()->GetString());
        }
        else
        {
            const bool up = argument.ends_with("up");
            const std::string part = argument.substr(0, argument.find(':'));
            const UIChordController2::label_part label = part == "root"   ? UIChordController2::kRootLabel
                                                         : part == "bass" ? UIChordController2::kBassLabel
                                                                          : UIChordController2::kKindLabel;
            controller->MouseWheel(Centre(controller->LabelRect(label)), up ? 1.0f : -1.0f, 0);
        }
        const BasicChord expected = Record(r.record, r.root);
        const BasicChord& shown = controller->chord;
        EXPECT_EQ(ControllerText(shown.name), ControllerText(expected.name));
        EXPECT_EQ(Intervals(shown), Intervals(expected));
        EXPECT_EQ(shown.root, r.root);
        EXPECT_EQ(shown.bass, r.bass);
        EXPECT_EQ(shown.octave, r.octave);
        EXPECT_EQ(ControllerText(GetVoicingPatternName(shown.VoicingNameText())), r.voicing);
        const bool unchanged = std::string(r.start) == "CmM7" || std::string(r.start) == "Csus4";
        EXPECT_EQ(changes, unchanged ? 0 : 1);
    }
}

TEST_F(ChordControllerTest, AKindKeepsTheChordsPlaceOctaveBassAndVoicing)
{
    BasicChord start = ChordNamed("E/G#");
    start.octave = 4;
    start.start = 1024;
    start.length = 512;
    start.SetVoicing(PString("Drop 2@0;0;-1;0"));
    auto controller = Controller(start, CHORDCTRL_OCTAVE | CHORDCTRL_BASS | CHORDCTRL_VOICING);
    controller->SetChordKind("Minor 7th");
    const BasicChord& shown = controller->chord;
    EXPECT_EQ(ControllerText(shown.name), "Minor 7th");
    EXPECT_EQ(shown.root, 4);
    EXPECT_EQ(shown.bass, 8);
    EXPECT_EQ(shown.octave, 4);
    EXPECT_EQ(shown.start, 1024);
    EXPECT_EQ(shown.length, 512);
    EXPECT_EQ(ControllerText(shown.voicingPattern), "Drop 2@0;0;-1;0");
    // A record the library lacks changes nothing and says nothing.
    changes = 0;
    controller->SetChordKind("No Such Chord");
    EXPECT_EQ(ControllerText(controller->chord.name), "Minor 7th");
    EXPECT_EQ(changes, 0);
}

TEST_F(ChordControllerTest, LabelsShowOctavesShortNamesAccidentalsAndVoicings)
{
    TheorySettingsGuard unicode;
    struct row
    {
        const char* chord;
        uint32_t flags;
        int octave;
        const char* voicing; // null: none
        const char* root;
        const char* kind;
        const char* bass;
        const char* voicingLabel;
    };
    const row rows[] = {
        {"C", CHORDCTRL_OCTAVE, -1, nullptr, "C", "Major", "", ""},
        {"C", CHORDCTRL_OCTAVE, 0, nullptr, "C-1", "Major", "", ""},
        {"C", CHORDCTRL_OCTAVE, 10, nullptr, "C9", "Major", "", ""},
        {"C", CHORDCTRL_OCTAVE, 4, nullptr, "C3", "Major", "", ""},
        {"C", CHORDCTRL_SHORT_NAME, -1, nullptr, "C", "M", "", ""},
        {"C", CHORDCTRL_SHORT_NAME | CHORDCTRL_COMPACT_MAJOR, -1, nullptr, "C", "", "", ""},
        {"Am7", CHORDCTRL_SHORT_NAME, -1, nullptr, "A", "m7", "", ""},
        {"C/E", CHORDCTRL_BASS, -1, nullptr, "C", "Major", "/E", ""},
        {"C/E", 0, -1, nullptr, "C", "Major", "", ""},
        {"C", CHORDCTRL_VOICING, -1, "Drop 2@0;0;-1", "C", "Major", "", "[Drop 2]"},
        {"C", CHORDCTRL_VOICING | CHORDCTRL_VOICING_ALWAYS, -1, nullptr, "C", "Major", "", "[Closed]"},
        {"C", CHORDCTRL_VOICING, -1, nullptr, "C", "Major", "", ""},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(std::string(r.chord) + " " + std::to_string(r.flags) + " " + std::to_string(r.octave));
        BasicChord chord = ChordNamed(r.chord);
        chord.octave = r.octave;
        if (r.voicing != nullptr) chord.SetVoicing(PString(r.voicing));
        auto controller = Controller(chord, r.flags);
        EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kRootLabel)), r.root);
        EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kKindLabel)), r.kind);
        EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kBassLabel)), r.bass);
        EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kVoicingLabel)), r.voicingLabel);
    }

    // A voicing table without a pattern name is a custom voicing.
    BasicChord custom = ChordNamed("C");
    custom.SetVoicing(PString("X@1;0;0"));
    custom.voicingPattern = PString();
    auto controller = Controller(custom, CHORDCTRL_VOICING);
    EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kVoicingLabel)), "[Custom]");

    // Unicode accidentals turn every # and b of the kind into signs, inside words too.
    BasicChord sharpNine = ChordNamed("C7#9");
    sharpNine.name = "Dominant 7th #9 b13";
    auto signs = Controller(sharpNine, 0);
    EXPECT_EQ(ControllerText(signs->LabelText(UIChordController2::kKindLabel)),
              "Dominant 7th \u266F9 \u266D13");
    unicode.Set(theory_settings::kUseUnicodeAccidentals, 0);
    auto plain = Controller(sharpNine, 0);
    EXPECT_EQ(ControllerText(plain->LabelText(UIChordController2::kKindLabel)), "Dominant 7th #9 b13");
}

TEST_F(ChordControllerTest, DegreeChordsShowAndStepTheirNumeral)
{
    TheorySettingsGuard unicode;
    BasicChord degree = ChordNamed("C");
    degree.degreeMode = 1;
    degree.root = 6;
    degree.rootAlteration = -1;
    auto controller = Controller(degree, CHORDCTRL_SCALE_CHECK);
    EXPECT_EQ(ControllerText(controller->LabelText(UIChordController2::kRootLabel)), "\u266DVII");

    // The root selector offers the seven degrees and the three alterations; a degree takes its table entry.
    std::unique_ptr<UIElement> selector(controller->PrepareNoteSelector());
    UIElement* rootRow = selector->FindChild("rootrow");
    EXPECT_EQ(Labels(rootRow), (std::vector<std::string>{"I", "II", "III", "IV", "V", "VI", "VII", "\u266D",
                                                         "\u266E", "\u266F"}));
    dynamic_cast<UIButton*>(rootRow->ChildAt(4))->Invoke(1);
    EXPECT_EQ(controller->chord.root, 4);
    EXPECT_EQ(controller->chord.rootAlteration, 0);

    // Up from I flat removes the flat; down from I goes to VII.
    BasicChord first = degree;
    first.root = 0;
    auto wheel = Controller(first, 0);
    wheel->MouseWheel(Centre(wheel->LabelRect(UIChordController2::kRootLabel)), 1, 0);
    EXPECT_EQ(wheel->chord.root, 0);
    EXPECT_EQ(wheel->chord.rootAlteration, 0);
    wheel->MouseWheel(Centre(wheel->LabelRect(UIChordController2::kRootLabel)), -1, 0);
    EXPECT_EQ(wheel->chord.root, 6);
    EXPECT_EQ(wheel->chord.rootAlteration, 0);
}

TEST_F(ChordControllerTest, ChordsAndNotesOutsideTheScaleTakeTheirColours)
{
    const uint32_t background = UIColorManager::Get()->GetColor(0xF00000);
    auto inScale = Controller(ChordNamed("Dm"), CHORDCTRL_SCALE_CHECK);
    EXPECT_FALSE(inScale->outOfScale);
    EXPECT_EQ(inScale->LabelColor(UIChordController2::kKindLabel), UIColorManager::Get()->GetColor(0xB20000));
    auto outside = Controller(ChordNamed("D"), CHORDCTRL_SCALE_CHECK);
    EXPECT_TRUE(outside->outOfScale);
    EXPECT_EQ(outside->LabelColor(UIChordController2::kKindLabel), UIColorManager::Get()->GetColor(0x410000));
    outside->hover[UIChordController2::kRootLabel] = true;
    EXPECT_EQ(outside->LabelColor(UIChordController2::kRootLabel), UIColorManager::Get()->GetColor(0xF10000));

    // On D, the kind buttons whose chord leaves C major are tinted, the others plain.
    std::unique_ptr<UIElement> kinds(inScale->PrepareChordSelector());
    const uint32_t tint = BlendColors(background, inScale->outOfScaleTint);
    EXPECT_EQ(ButtonLabelled(kinds.get(), "Minor")->FillToken(), 0xA30000u);
    EXPECT_EQ(ButtonLabelled(kinds.get(), "Minor 7th")->FillToken(), 0xA30000u);
    EXPECT_EQ(ButtonLabelled(kinds.get(), "Major")->FillToken(), tint);
    EXPECT_EQ(ButtonLabelled(kinds.get(), "Major")->TextToken(), inScale->outOfScaleTextColor);
    EXPECT_EQ(ButtonLabelled(kinds.get(), "Other...")->FillToken(),
              BlendColors(background, inScale->otherButtonTint));
    // ... and it can still be chosen.
    ButtonLabelled(kinds.get(), "Major")->Invoke(1);
    EXPECT_EQ(ControllerText(inScale->chord.name), "Major");

    // The root row marks the current root and tints the notes outside the scale.
    std::unique_ptr<UIElement> roots(inScale->PrepareNoteSelector());
    UIElement* rootRow = roots->FindChild("rootrow");
    EXPECT_EQ(dynamic_cast<UIButton*>(rootRow->ChildAt(2))->FillToken(),
              UIChordController2::SelectionColor());
    EXPECT_EQ(dynamic_cast<UIButton*>(rootRow->ChildAt(1))->FillToken(), tint);
    EXPECT_EQ(dynamic_cast<UIButton*>(rootRow->ChildAt(4))->FillToken(), 0xA30000u);
}

TEST_F(ChordControllerTest, ClicksOpenTheSelectorOfTheirLabelAndOtherClicksGoToTheCallbacks)
{
    auto controller = Controller(ChordNamed("C"), CHORDCTRL_SHORT_NAME | CHORDCTRL_COMPACT_MAJOR);
    int others = 0;
    int doubles = 0;
    int outside = 0;
    controller->onOtherButtonClick = [&](UIChordController2*) { ++others; };
    controller->onDoubleClick = [&](UIChordController2*) { ++doubles; };
    controller->onClickOutsideLabels = [&](UIChordController2*, PPoint, uint32_t) { ++outside; };
    const PPoint onRoot = Centre(controller->LabelRect(UIChordController2::kRootLabel));
    controller->MouseDown(onRoot, 2, 1, 0);
    controller->MouseDown(onRoot, 1, 2, 0);
    controller->MouseDown(PPoint(controller->GetFrame().right + 5, 1), 1, 1, 0);
    EXPECT_EQ(others, 1);
    EXPECT_EQ(doubles, 1);
    EXPECT_EQ(outside, 1);
    EXPECT_EQ(controller->HitLabel(onRoot), UIChordController2::kRootLabel);
    // The voicing label exists only with its flag.
    EXPECT_FALSE(controller->LabelRect(UIChordController2::kVoicingLabel).IsValid());

    controller->UpdateHelpText(PPoint(0, 0));
    EXPECT_EQ(ControllerText(controller->HelpText()),
              "[b]Chord[/b] is C Major\n\nClick on the root note or chord name to edit");
    auto full = Controller(ChordNamed("C"), 0x1FF & ~CHORDCTRL_COMPACT_MAJOR);
    full->UpdateHelpText(PPoint(0, 0));
    EXPECT_EQ(ControllerText(full->HelpText()),
              "[b]Chord[/b] is C Major\n\nClick on the root note, bass note, chord name or voicing to "
              "edit\nAlt-click to "
              "split/join chords\n\nDrop a MIDI or MusicXML file to replace the chord.\nMusicXML (.musicxml, "
              ".xml) should include harmony description.");
}

// ---- the chord builder

std::vector<int> OnIntervals(UIElement* builder)
{
    std::vector<int> on;
    builder->FindIf(
        [&](UIElement* element)
        {
            if (auto* button = dynamic_cast<UIButton*>(element); button != nullptr && button->GetState() != 0)
                on.push_back(button->Value().GetInt32());
            return false;
        });
    return on;
}

UIButton* IntervalButton(UIElement* builder, int semitones)
{
    return dynamic_cast<UIButton*>(builder->FindIf(
        [semitones](UIElement* element)
        {
            auto* button = dynamic_cast<UIButton*>(element);
            return button != nullptr && button->Value().GetInt32() == semitones;
        }));
}

int PitchClassMask(const std::vector<int>& intervals, int root)
{
    int mask = 0;
    for (int interval : intervals)
        mask |= 0x800 >> ((root + interval) % 12);
    return mask;
}

TEST_F(ChordControllerTest, EveryToggleFromCMajorAndC7GivesTheLibrarysChordForTheNewSet)
{
    // A set the library lacks is named, not added: toggles write no library file.
    const int records = GetChordDB()->CountRecords();
    for (const char* start : {"C", "C7"})
        for (int semitones : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20, 21, 22})
        {
            SCOPED_TRACE(std::string(start) + " toggles " + std::to_string(semitones));
            auto controller = Controller(ChordNamed(start), 0);
            changes = 0;
            auto builder = std::make_unique<UIElement>(HORIZONTAL, "builder", 0, 0.5f);
            controller->RegenerateChordBuilder(builder.get());
            ASSERT_EQ(builder->CountChildren(), 10);
            std::vector<int> expected = Intervals(controller->chord);
            UIButton* button = IntervalButton(builder.get(), semitones);
            const bool wasOn = button->GetState() != 0;
            button->MouseDown(button->GetFrame().LeftTop(), 1, 1, 0);
            if (wasOn)
                std::erase(expected, semitones);
            else
            {
                for (int other : {3, 4})
                    if ((semitones == 3 || semitones == 4) && other != semitones) std::erase(expected, other);
                for (const std::vector<int>& tone : std::vector<std::vector<int>>{
                         {6, 7, 8}, {10, 11}, {13, 14, 15}, {16, 17, 18}, {20, 21, 22}})
                    if (std::find(tone.begin(), tone.end(), semitones) != tone.end())
                        for (int other : tone)
                            if (other != semitones) std::erase(expected, other);
                expected.push_back(semitones);
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_EQ(Intervals(controller->chord), expected);
            BasicChord found;
            if (FindChordByMask(PitchClassMask(expected, 0), 0, &found) == 0 && Intervals(found) == expected)
                EXPECT_EQ(ControllerText(controller->chord.name), ControllerText(found.name));
            else
                EXPECT_FALSE(controller->chord.name.IsEmpty()) << "a new set is named at once";
            EXPECT_EQ(controller->chord.root, 0);
            EXPECT_EQ(changes, 1);
        }
    EXPECT_EQ(GetChordDB()->CountRecords(), records);
}

TEST_F(ChordControllerTest, BuilderColumnsAreRadioGroupsUnlessShiftIsHeldAndTheRootStaysOn)
{
    auto controller = Controller(Record("Dominant 7th", 0), 0);
    TestWindow window;
    auto builder = std::make_unique<UIElement>(HORIZONTAL, "builder", 0, 0.5f);
    window.Adopt(builder.get());
    controller->RegenerateChordBuilder(builder.get());
    EXPECT_EQ(OnIntervals(builder.get()), (std::vector<int>{0, 4, 7, 10}));

    // The sharp nine joins the nine with Shift; the flat nine without a modifier replaces both, and off it
    // removes itself alone.
    auto click = [&](int semitones, int modifiers)
    {
        UIButton* button = IntervalButton(builder.get(), semitones);
        button->MouseDown(button->GetFrame().LeftTop(), 1, 1, modifiers);
    };
    click(14, 0);
    click(15, key_modifier::kShift);
    EXPECT_EQ(Intervals(controller->chord), (std::vector<int>{0, 4, 7, 10, 14, 15}));
    EXPECT_EQ(OnIntervals(builder.get()), (std::vector<int>{0, 4, 7, 10, 14, 15}));
    click(13, 0);
    EXPECT_EQ(Intervals(controller->chord), (std::vector<int>{0, 4, 7, 10, 13}));
    EXPECT_EQ(OnIntervals(builder.get()), (std::vector<int>{0, 4, 7, 10, 13}));
    click(13, 0);
    EXPECT_EQ(Intervals(controller->chord), (std::vector<int>{0, 4, 7, 10}));
    // A new kind is shown at once, the builder following it when rebuilt.
    click(3, key_modifier::kShift);
    EXPECT_EQ(Intervals(controller->chord), (std::vector<int>{0, 3, 4, 7, 10}));
    controller->RegenerateChordBuilder(builder.get());
    EXPECT_EQ(OnIntervals(builder.get()), (std::vector<int>{0, 3, 4, 7, 10}));

    // The root refuses to go off, with its help text at its bottom-left corner.
    changes = 0;
    UIButton* root = IntervalButton(builder.get(), 0);
    root->MouseDown(root->GetFrame().LeftTop(), 1, 1, 0);
    EXPECT_EQ(root->GetState(), 1);
    EXPECT_EQ(changes, 0);
    ASSERT_EQ(window.helpShown.size(), 1u);
    EXPECT_EQ(
        window.helpShown[0].text,
        "The root note must always be turned on.\nUsing rootless chords is possible by editing the voicing.");
    EXPECT_EQ(window.helpShown[0].point.y, root->GetFrame().bottom);
    window.Adopt(nullptr);
    UIElement::SetWindow(builder.get(), nullptr);
}

TEST_F(ChordControllerTest, BuilderEdgesAreGreenInsideTheScaleAndRedOutside)
{
    auto controller = Controller(ChordNamed("C"), 0);
    auto builder = std::make_unique<UIElement>(HORIZONTAL, "builder", 0, 0.5f);
    controller->RegenerateChordBuilder(builder.get());
    // The flat eleventh is the third an octave up.
    const std::vector<int> inMajor = {0, 2, 4, 5, 7, 9, 11, 14, 16, 17, 21};
    for (int semitones : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17, 18, 20, 21, 22})
    {
        const bool in = std::find(inMajor.begin(), inMajor.end(), semitones) != inMajor.end();
        EXPECT_EQ(IntervalButton(builder.get(), semitones)->EdgeToken(), in ? 0xff00ff00u : 0xffff0000u)
            << semitones;
    }
    // A degree chord is resolved first: II of C major is D, whose minor third F lies in the scale.
    BasicChord second = ChordNamed("C");
    second.degreeMode = 1;
    second.root = 1;
    auto degree = Controller(second, 0);
    degree->RegenerateChordBuilder(builder.get());
    EXPECT_EQ(IntervalButton(builder.get(), 3)->EdgeToken(), 0xff00ff00u);
    EXPECT_EQ(IntervalButton(builder.get(), 4)->EdgeToken(), 0xffff0000u);
}

} // namespace

namespace
{
// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_chords_tests
TEST_F(ChordControllerTest, ControllersAndSelectorsMatchTheirPictures)
{
    auto draw = [](UIElement* element, const char* golden)
    {
        LayOut(element);
        const PRect frame = element->GetFrame();
        PDrawSurface surface = WindowCanvas(std::max(static_cast<int>(frame.Width()), 1),
                                            std::max(static_cast<int>(frame.Height()), 1));
        DrawElementTree(&surface, element, surface.Bounds());
        EXPECT_TRUE(MatchesGolden(surface, golden)) << golden;
    };

    // Three controllers in a column: compact, with octave and voicing, with short names out of the scale.
    auto column = std::make_unique<UIElement>(VERTICAL, "controllers", 0, 0);
    BasicChord compact = ChordNamed("C");
    auto* first = new UIChordController2(CHORDCTRL_SHORT_NAME | CHORDCTRL_COMPACT_MAJOR);
    first->SetChord(&compact, false);
    BasicChord voiced = ChordNamed("Am7/G");
    voiced.octave = 4;
    voiced.SetVoicing(PString("Drop 2@0;0;-1;0"));
    auto* second = new UIChordController2(CHORDCTRL_OCTAVE | CHORDCTRL_VOICING | CHORDCTRL_BASS);
    second->SetChord(&voiced, false);
    BasicChord outside = ChordNamed("E7");
    auto* third = new UIChordController2(CHORDCTRL_SHORT_NAME | CHORDCTRL_SCALE_CHECK);
    third->SetScale(Scale("Major", 0, nullptr), false);
    third->SetChord(&outside, false);
    for (UIChordController2* c : {first, second, third})
        column->AddChild(c);
    draw(column.get(), "chord_controllers");

    auto controller = Controller(ChordNamed("Dm7"), CHORDCTRL_OCTAVE | CHORDCTRL_BASS);
    std::unique_ptr<UIElement> notes(controller->PrepareNoteSelector());
    draw(notes.get(), "chord_selector_root");
    std::unique_ptr<UIElement> bass(controller->PrepareBassSelector());
    draw(bass.get(), "chord_selector_bass");
    std::unique_ptr<UIElement> kinds(controller->PrepareChordSelector());
    draw(kinds.get(), "chord_selector_kind");
    auto builder = std::make_unique<UIElement>(HORIZONTAL, "builder", 0, 0.5f);
    controller->RegenerateChordBuilder(builder.get());
    draw(builder.get(), "chord_builder");
}
} // namespace

namespace
{
TEST_F(ChordControllerTest, ANewKeySpellsTheChordAnewAndThePlayedChordHasAnOctave)
{
    TheorySettingsGuard unicode;
    unicode.Set(theory_settings::kUseUnicodeAccidentals, 0);
    BasicChord chord = ChordNamed("A#");
    auto controller = Controller(chord, 0);
    Scale fMajor("Major", 0, nullptr);
    fMajor.root = 5;
    fMajor.UpdateDegreeTable();
    changes = 0;
    controller->SetScale(fMajor, true);
    EXPECT_EQ(std::string(controller->LabelText(UIChordController2::kRootLabel).View()), "Bb");
    EXPECT_EQ(changes, 1);
    // A scale of the same accidentals leaves the chord alone.
    Scale bbMajor("Major", 0, nullptr);
    bbMajor.root = 10;
    bbMajor.UpdateDegreeTable();
    controller->SetScale(bbMajor, true);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(controller->ActiveScale()->root, 10);

    EXPECT_EQ(controller->GetChordWithOctave()->octave, 5);
    EXPECT_EQ(controller->chord.octave, -1);
    BasicChord placed = controller->chord;
    placed.octave = 3;
    controller->SetChord(&placed, false);
    EXPECT_EQ(controller->GetChordWithOctave(), &controller->chord);
    // A null chord is ignored.
    controller->SetChord(nullptr, true);
    EXPECT_EQ(controller->chord.octave, 3);
}
} // namespace

namespace
{
TEST_F(ChordControllerTest, TheBuilderPointerFollowsTheKindSelectorsLife)
{
    auto controller = Controller(ChordNamed("C"), 0);
    std::unique_ptr<UIElement> kinds(controller->PrepareChordSelector());
    ASSERT_NE(controller->chordBuilder, nullptr);
    EXPECT_TRUE(kinds->HasDescendant(controller->chordBuilder));
    kinds.reset();
    EXPECT_EQ(controller->chordBuilder, nullptr);
    // A selector that outlives its controller lets go of it (the sanitizer pass would see a reach back).
    std::unique_ptr<UIElement> again(controller->PrepareChordSelector());
    controller.reset();
    again.reset();
}
} // namespace
