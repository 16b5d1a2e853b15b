/*
 * Drives the chord rules page in a headless window and compares what it shows, what its sets hold
 * in memory and what the library writes into a scratch folder. The base fixture replaces the
 * page's questions, errors and infos with lists the tests read, and the fixtures derived from it
 * add a composition or the program's scale library. A test adds a set, shows it by message, finds
 * chord buttons by row and index, and compares the rows as text. Edits can rebuild the rows, so a
 * button has to be looked up again after each one. Tests at the end work without the fixture, on
 * the menus and on the editor's fully built window.
 */
#include "editor/rules/ProgressionRulesEditorContext.h"

#include "editor/EditorPanelRegistry.h"
#include "editor/EditorShutdown.h"
#include "editor/TESKEditor.h"
#include "editor/chords/ChordRuleQueries.h"
#include "editor/chords/UIChordController2.h"
#include "editor/chords/UIScaleController2.h"
#include "editor/rules/RuleSetEditing.h"
#include "framework/Context.h"
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PMessage.h"
#include "framework/PRandom.h"
#include "generate/generators/GeneratorRegistry.h"
#include "generate/generators/RhythmLabPresets.h"
#include "model/phrase/PhraseDef.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "tests/ui/toolkit/ThemedCanvas.h"
#include "theory/BasicChord.h"
#include "theory/ChordDB.h"
#include "theory/ChordProgression.h"
#include "theory/ScaleDB.h"
#include "theory/ScaleLibrary.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "theory/progression/ChordProgressionRuleFile.h"
#include "ui/controls/UISliderControl.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"
#include "ui/toolkit/UIString.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/widgets/LibraryMenus.h"
#include "ui/window/UIKitWindow.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A set and non-empty environment variable wins. Otherwise the root is found from this source
// file's own path, going up from the file to rules, editor, tests and then the root, which takes
// four parent steps. Moving this file to another depth means changing their number.
std::string RulesPageSourceFile(const char* relative)
{
    const char* source = std::getenv("VQ_SOURCE_DIR");
    const std::filesystem::path root =
        source != nullptr && *source != 0
            ? std::filesystem::path(source)
            : std::filesystem::path(__FILE__).parent_path().parent_path().parent_path().parent_path();
    return (root / relative).string();
}

// A file that cannot be opened gives an empty string, not an error, so a caller that compares
// contents should first check that the text is not empty.
std::string RulesPageReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One row of the page as text: labels as they read, each chord "label" or "label@slider", the add button "+".
std::string RulesPageRowText(UIElement* row)
{
    // The hint shown when no set is chosen is a bare string in place of a row, so it is read
    // before looking for children.
    if (auto* line = dynamic_cast<UIString*>(row)) return std::string(line->GetText().View());
    std::string text;
    for (int i = 0; i < row->CountChildren(); ++i)
    {
        UIElement* child = row->ChildAt(i);
        std::string part;
        if (auto* label = dynamic_cast<UIString*>(child))
            part = std::string(label->GetText().View());
        else if (child->GetName() != nullptr && std::string(child->GetName()) == "chord")
        {
            // A chord is an element named "chord" with its button first and, where the rule has a
            // weight, a slider second. Source chords come out as a plain label, such as "I", and
            // next chords as "V@10". A chord element without a button reads "?!", which matches no
            // expected row.
            auto* button = dynamic_cast<UIButton*>(child->ChildAt(0));
            part = button != nullptr ? std::string(button->Label().View()) : "?!";
            if (auto* slider =
                    child->CountChildren() > 1 ? dynamic_cast<UISliderControl*>(child->ChildAt(1)) : nullptr)
            {
                char value[16];
                std::snprintf(value, sizeof value, "@%.0f", slider->GetValue());
                part += value;
            }
        }
        else if (auto* button = dynamic_cast<UIButton*>(child))
            part = std::string(button->Label().View()) == "X" ? "+" : std::string(button->Label().View());
        else
            continue; // spacers
        if (!text.empty()) text += ' ';
        text += part;
    }
    return text;
}

// The rules of a set as sorted texts, weights as the files keep them (hundredths).
std::vector<std::string> RulesPageRules(const ChordProgressionRule& set)
{
    std::vector<std::string> rules;
    // The text holds the kind, both chords and the weight, but not the previous chords: two rules
    // that differ just in those read the same here.
    auto add = [&](const char* kind, const TObjectList<cprule*>& list)
    {
        // The cast cuts off decimals, so the small addition keeps a product that falls a hair
        // below a whole number from losing a hundredth. A weight of 0.25 reads 25.
        for (const cprule* rule : list)
            rules.push_back(std::string(kind) + " " + rule->cur + ">" + rule->next + " " +
                            std::to_string(static_cast<int>(rule->weight * 100 + 0.001f)));
    };
    add("start", set.start_rules);
    add("trans", set.transition_rules);
    add("end", set.end_rules);
    // Sorted, so that two sets compare equal whatever order their rules were added in.
    std::sort(rules.begin(), rules.end());
    return rules;
}

// The text of a library file: packed files are one compressed block.
std::string RulesPageFileText(const std::string& path)
{
    PBuffer file;
    // An unreadable file gives an empty text. One that does not unpack is taken as plain text and
    // read again as it stands, so callers need not know which form the library wrote.
    if (file.ReadFile(path.c_str()) != 0) return {};
    PBuffer raw;
    if (raw.Decompress(file) != 0) return RulesPageReadFile(path);
    return std::string(reinterpret_cast<const char*>(raw.Data()), static_cast<size_t>(raw.Capacity()));
}

// The set that the library's reader makes of a written file.
std::unique_ptr<ChordProgressionRule> RulesPageReadBack(const std::string& path)
{
    auto set = std::make_unique<ChordProgressionRule>();
    // The text goes through the library's own reader, so comparing the result with the set in
    // memory covers writing and reading together.
    rule_file::ReadRules(RulesPageFileText(path), *set, nullptr);
    return set;
}

std::vector<std::string> RulesPageGenerate(const ChordProgressionRule& source)
{
    // Generates from a copy, so the set under test is left as it was. The global random state is
    // set to the same value before each run; without that, two equal sets could not be expected to
    // give the same chords.
    ChordProgressionRule set(source);
    SetGlobalRandomState(RandomState{0x1234, 0x5678});
    ChordProgression progression;
    set.GenerateProgression(progression, 8, false, 0.0f, 0.5f, nullptr, nullptr, 0);
    std::vector<std::string> chords;
    for (int i = 0; i < progression.CountChords(); ++i)
        chords.emplace_back(progression.GetChord(i)->GetDisplayNamePlain(1, nullptr, false, false).View());
    return chords;
}

// The base of the page's tests. The helpers below turn the page into text and back into rules, so
// that the cases can be written as tables of rows. The window and the page are plain pointers that
// TearDown has to end; the other members clean up after themselves.
class RulesPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.Ok());
        // The chord table comes from the source tree and is loaded before the page is built.
        // Without it the checks of chord names would have nothing to go by.
        ASSERT_EQ(
            chords.LoadListFile(nullptr, RulesPageSourceFile("data/Chords/DefaultChords.vqCHRD").c_str(), 0),
            0);
        library = std::make_unique<ChordProgressionRuleDB>(folder.Path().c_str());
        page = new ProgressionRulesEditorContext(&editor, editor.GetBusContext());
        // Questions are recorded and answered from the "answer" member, and errors and infos are
        // just recorded, so no dialog waits for a user. The handlers are set before the panel is
        // made.
        page->askOKCancel = [this](const char*, const char* text)
        {
            questions.emplace_back(text);
            return answer;
        };
        page->showError = [this](const char* text) { errors.emplace_back(text); };
        page->showInfo = [this](const char* text) { infos.emplace_back(text); };
        window = new UIKitWindow(&platform, PRect(0, 0, 1280, 720), "rulespage", "Rules");
        window->SetRootElement(page->CreatePanel(nullptr), nullptr, true, false);
    }
    void TearDown() override
    {
        // The window holds the page's panel as its root element, so it is ended first and the page
        // released after it.
        window->Quit();
        page->Release();
    }

    // Each rule is a list of texts: {"s", chord, weight} for a start, {"e", chord, weight} for an
    // end and {"t", source, next, weight} for a transition. With more than four texts the fourth
    // is the previous chord. The weight is read from the last text, so in {"t", "V", "VIm", "IIm",
    // "x", "0.75"} the "x" is passed over.
    ChordProgressionRule* Add(const char* name, const std::vector<std::vector<const char*>>& rules)
    {
        auto* set = new ChordProgressionRule;
        set->name = name;
        for (const auto& rule : rules)
        {
            const std::string kind = rule[0];
            // The tables' weights are read without the locale: the tests also run under de_DE.
            float weight = 0;
            const char* text = rule.back();
            std::from_chars(text, text + std::strlen(text), weight);
            if (kind == "s")
                set->AddStartRule(rule[1], weight);
            else if (kind == "e")
                set->AddEndRule(rule[1], weight);
            else
            {
                cprule* added = set->AddTransitionRule(rule[1], rule[2], weight);
                if (rule.size() > 4) cprule::SetText(added->prev1, rule[3]);
            }
        }
        // A name the library holds already (a built-in set's) takes a copy: this one stays ours.
        ChordProgressionRule* held = library->AddRuleSet(set);
        // When the library returns another pointer it has not taken this set, which is then
        // deleted here. Callers must go on with the returned pointer, since the one made above may
        // be gone.
        if (held != set) delete set;
        return held;
    }
    // Chooses a set by the same message a menu entry sends, so the lookup by name and the stored
    // setting are tested along with the page.
    void Show(const char* name)
    {
        PMessage message(FourCC("rul2"));
        message.AddString("rulename", name);
        ruleseditor_message_handler(page, &message);
    }
    // With a set shown, row 0 holds the start chords, row 1 the end chords, then comes one row per
    // source chord, and the last is the lone "+" that adds a source. The row numbers in the tests
    // rely on this order.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int i = 0; i < page->RulesView()->CountChildren(); ++i)
            rows.push_back(RulesPageRowText(page->RulesView()->ChildAt(i)));
        return rows;
    }
    // The chord element of the row's index-th chord (the source chord counts first in a transition row).
    UIButton* ChordButton(int row, int index)
    {
        // Counts just the children named "chord", so labels and spacers do not shift the index.
        // ChordButton(2, 0) is the source of the first transition row and ChordButton(2, 1) its
        // first next chord, while in rows 0 and 1 index 0 is already a weighted chord. Null comes
        // back when the row or the chord does not exist.
        UIElement* line = page->RulesView()->ChildAt(row);
        int seen = 0;
        for (int i = 0; line != nullptr && i < line->CountChildren(); ++i)
        {
            UIElement* child = line->ChildAt(i);
            if (child->GetName() == nullptr || std::string(child->GetName()) != "chord") continue;
            if (seen++ == index) return dynamic_cast<UIButton*>(child->ChildAt(0));
        }
        return nullptr;
    }
    // The rule travels in the button's message as a bare pointer into the shown set, so it must
    // not be read once that rule has been deleted. A null button gives a null rule.
    static cprule* RuleOf(UIButton* button)
    {
        return button != nullptr ? static_cast<cprule*>(button->Message()->GetPointer("rule")) : nullptr;
    }
    // True for the chord that heads a transition row. The button must exist here, whereas RuleOf
    // passes a null on.
    static bool IsSource(UIButton* button) { return button->Message()->GetBool("issourcechord"); }
    std::string FileOf(const char* name) { return std::string(library->RuleSetFilePath(name).View()); }
    // The set is found by its pointer, not by its name, so a copy of the same name does not count.
    // A set that the library does not hold reads as unchanged.
    bool Changed(const ChordProgressionRule* set)
    {
        for (int i = 0; i < library->CountRecords(); ++i)
            if (library->GetRuleSet(i) == set) return library->GetRecord(i)->HasFlag(record_flag::kChanged);
        return false;
    }

    // Every case draws in one theme: colours some widgets keep from their first drawing stay the same.
    ThemeScope theme{"Dark V5"};
    // Members are destroyed in reverse order: the editor goes before the library, and the library
    // before the folder in which it keeps its files.
    ScratchFolder folder;
    ChordDB chords;
    std::unique_ptr<ChordProgressionRuleDB> library;
    TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
    HeadlessPlatform platform;
    UIKitWindow* window = nullptr;
    ProgressionRulesEditorContext* page = nullptr;
    // The reply to the page's next questions: true stands for OK, false for Cancel.
    bool answer = true;
    std::vector<std::string> questions, errors, infos;
};

TEST_F(RulesPageTest, AFreshPageAsksForASetWithItsSetButtonsDisabled)
{
    // Without a set the page has a single line of text and no rows to edit.
    EXPECT_EQ(Rows(), std::vector<std::string>{"      \xE2\x86\x91 Select a rule set   "});
    EXPECT_FALSE(page->DuplicateButton()->IsEnabled());
    EXPECT_FALSE(page->DeleteButton()->IsEnabled());
    EXPECT_FALSE(page->NameField()->IsEnabled());

    // A set with no rules still gets its three fixed rows, each with just the add button, and now
    // the buttons for the set work.
    Add("Empty", {});
    Show("Empty");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Starts with: +", "Ends with: +", "+"}));
    EXPECT_TRUE(page->DuplicateButton()->IsEnabled());
    EXPECT_TRUE(page->NameField()->IsEnabled());
    EXPECT_STREQ(page->NameField()->GetText(), "Empty");
    EXPECT_EQ(std::string(editor.Preferences().last_edited_rule.View()), "Empty");

    // An unknown name does not leave the earlier set on the page: the hint comes back as the
    // single row and the remembered name is cleared.
    Show("No such set");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_EQ(page->ShownSet(), nullptr);
    EXPECT_TRUE(editor.Preferences().last_edited_rule.IsEmpty()) << "a missing set empties the setting";
}

TEST_F(RulesPageTest, RowsComeInOrderAndSplitByPreviousChords)
{
    Add("Pop", {{"s", "I", "1"},
                {"s", "VIm", "0.5"},
                {"e", "I", "1"},
                {"t", "V", "I", "1"},
                {"t", "I", "V", "0.5"},
                {"t", "I", "IV", "0.25"},
                {"t", "V", "VIm", "IIm", "x", "0.75"}});
    Show("Pop");
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Starts with: I@20 VIm@10 +", "Ends with: I@20 +",
                                                "I \xE2\xAF\x88 IV@5 V@10 +", "V \xE2\xAF\x88 I@20 +",
                                                "V \xE2\xAF\x88 VIm@15 +", "+"}));
}

TEST_F(RulesPageTest, AddButtonsGiveUnnamedChordsAndTheHintOnce)
{
    ChordProgressionRule* set = Add("Pop", {{"s", "I", "1"}, {"t", "I", "V", "1"}, {"e", "I", "1"}});
    // Saving clears the mark that adding the set left, so the mark looked for below can come from
    // nothing but the add buttons.
    library->Save();
    Show("Pop");
    // One press of an add button. The kind is 0 for a start chord, 1 for an end chord, 2 for a
    // next chord of the row's source and 3 for a new source row.
    struct Case
    {
        const char* what;
        int row;
        int kind;
        std::vector<std::string> rows;
    };
    // The cases build on one another: each expects the chords added by those before it, so they
    // cannot be reordered or run alone. In the last one, row 3 is still the lone "+" row, and
    // after the press the new source row stands in its place.
    const std::vector<Case> cases = {
        {"start", 0, 0, {"Starts with: I@20 ?@10 +", "Ends with: I@20 +", "I \xE2\xAF\x88 V@20 +", "+"}},
        {"start again",
         0,
         0,
         {"Starts with: I@20 ?@10 ?@10 +", "Ends with: I@20 +", "I \xE2\xAF\x88 V@20 +", "+"}},
        {"end",
         1,
         1,
         {"Starts with: I@20 ?@10 ?@10 +", "Ends with: I@20 ?@10 +", "I \xE2\xAF\x88 V@20 +", "+"}},
        {"next of I",
         2,
         2,
         {"Starts with: I@20 ?@10 ?@10 +", "Ends with: I@20 ?@10 +", "I \xE2\xAF\x88 V@20 ?@10 +", "+"}},
        {"source",
         3,
         3,
         {"Starts with: I@20 ?@10 ?@10 +", "Ends with: I@20 ?@10 +", "I \xE2\xAF\x88 V@20 ?@10 +",
          "? \xE2\xAF\x88 ?@10 +", "+"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        UIElement* row = page->RulesView()->ChildAt(c.row);
        // The add button is the last child of a row in all four kinds of row.
        auto* add = dynamic_cast<UIButton*>(row->ChildAt(row->CountChildren() - 1));
        ASSERT_NE(add, nullptr);
        ASSERT_NE(add->Message(), nullptr);
        // A new source row belongs to no existing rule, so the page is called directly with a null
        // rule. The other kinds go through the handler with the button's own message, which also
        // tests what that message carries.
        if (c.kind == 3)
            page->AddRule(3, nullptr);
        else
            rule_add_button_handler(add, add->Message());
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_TRUE(Changed(set));
    }
    // Five chords were added, yet the hint is there once.
    EXPECT_EQ(infos,
              std::vector<std::string>{
                  "Double-click on a button to assign a chord name.\nUse only scale degree notation."});
    // A new rule starts at half weight, which is the 10 on its slider.
    EXPECT_EQ(set->start_rules.ItemAt(1)->weight, 0.5f);
}

TEST_F(RulesPageTest, ChordButtonsWarnOfUnnamedInvalidAndDeadEndChords)
{
    // Q7 is no chord name, and V7 is valid but heads no row, so a progression that reaches it
    // could not go on. IV has its own row and gets no warning.
    Add("Warn", {{"s", "?", "1"},
                 {"s", "Q7", "1"},
                 {"t", "I", "V7", "1"},
                 {"t", "I", "IV", "1"},
                 {"t", "IV", "I", "1"}});
    Show("Warn");
    struct Case
    {
        int row, index;
        const char* tooltip;
    };
    const std::string deadEnd = "Warning: no source chord exists";
    // The unnamed "?" was added first but stands after Q7, so index 0 is the invalid name and
    // index 1 the unnamed one. In row 2, index 0 is the source I, followed by IV and then V7.
    const std::vector<Case> cases = {
        {0, 0, "Invalid chord name"},
        {0, 1, "Please name this chord and set the weight."},
        {2, 0, "When the current chord is I, the next possible chords"},
        {2, 1, "Possible next chord with weight."},
        {2, 2, "Warning: no source chord exists"},
    };
    for (const Case& c : cases)
    {
        UIButton* button = ChordButton(c.row, c.index);
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(std::string(button->Label().View()));
        // Searching backwards from position 0 can match just at the start, so this checks how the
        // help text begins and leaves the rest of it open.
        EXPECT_EQ(std::string(button->HelpText().View()).rfind(c.tooltip, 0), 0u)
            << button->HelpText().View();
        // Whether a warning is expected follows from how the help text begins: "Please", "Inv" or
        // "Warn". The button's fill must then have the warning colour, and must not have it in the
        // other cases.
        const bool warned = std::string(c.tooltip).rfind("Please", 0) == 0 ||
                            std::string(c.tooltip).rfind("Inv", 0) == 0 ||
                            std::string(c.tooltip).rfind("Warn", 0) == 0;
        EXPECT_EQ(button->FillToken() == 0xFFFF4040, warned);
    }
    // An end rule "V7" lets the progression end there: no warning after the rebuild.
    page->AddRule(1, nullptr);
    // The end row was empty, so the chord just added is at index 0. Once it is named V7, the next
    // chord V7 in row 2 loses its warning. The buttons are fetched anew because the rename
    // rebuilds the rows.
    UIButton* unnamedEnd = ChordButton(1, 0);
    ASSERT_EQ(page->RenameChord(RuleOf(unnamedEnd), IsSource(unnamedEnd), "V7"), nullptr);
    EXPECT_EQ(std::string(ChordButton(2, 2)->HelpText().View()).rfind("Possible next chord", 0), 0u);
    EXPECT_EQ(std::string(ChordButton(0, 1)->HelpText().View()).rfind("Please name", 0), 0u);
}

TEST_F(RulesPageTest, SlidersStoreWeightsInTwentieths)
{
    ChordProgressionRule* set = Add("W", {{"t", "I", "V", "0.5"}});
    Show("W");
    // Slider values are divided by 20 and kept between 1 and 20: 7 gives 0.35, 0 is raised to 0.05
    // and 25 is lowered to 1. A rule's weight therefore cannot be dragged down to zero.
    const std::vector<std::pair<float, float>> cases = {
        {0, 0.05f}, {1, 0.05f}, {7, 0.35f}, {20, 1.0f}, {25, 1.0f}};
    for (auto [value, weight] : cases)
    {
        SCOPED_TRACE(value);
        page->SetWeight(set->transition_rules.ItemAt(0), value);
        EXPECT_FLOAT_EQ(set->transition_rules.ItemAt(0)->weight, weight);
    }
    EXPECT_TRUE(Changed(set));
}

TEST_F(RulesPageTest, ChordNamesAreCheckedCutAndApplied)
{
    Add("N", {{"s", "I", "1"},
              {"t", "I", "V", "1"},
              {"t", "I", "IV", "1"},
              {"t", "IV", "I", "1"},
              {"e", "I", "1"}});
    Show("N");
    struct Case
    {
        const char* what;
        int row, index;
        const char* typed;
        const char* refusal;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"source onto another source", 2, 0, "IV", "Chord already added", {}},
        {"next onto its own source", 2, 1, "I", "Chord cannot be the same as the source chord", {}},
        {"next onto a next of the row", 2, 1, "V", "Chord already added", {}},
        {"start onto a start", 0, 0, "I", "Chord already added", {}},
        {"a twelve-character name",
         2,
         2,
         "VIm7b5add9XY",
         nullptr,
         {"Starts with: I@20 +", "Ends with: I@20 +", "I \xE2\xAF\x88 IV@20 VIm7b5add9X@20 +",
          "IV \xE2\xAF\x88 I@20 +", "+"}},
        {"a source renames its row",
         3,
         0,
         "IIm",
         nullptr,
         {"Starts with: I@20 +", "Ends with: I@20 +", "I \xE2\xAF\x88 IV@20 VIm7b5add9X@20 +",
          "IIm \xE2\xAF\x88 I@20 +", "+"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        errors.clear();
        const std::vector<std::string> before = Rows();
        UIButton* button = ChordButton(c.row, c.index);
        ASSERT_NE(button, nullptr);
        // A refused name comes back as the text of the refusal, which is also passed to the page's
        // error handler; null means that the name was taken.
        const char* refusal = page->RenameChord(RuleOf(button), IsSource(button), c.typed);
        if (c.refusal != nullptr)
        {
            ASSERT_NE(refusal, nullptr);
            EXPECT_STREQ(refusal, c.refusal);
            EXPECT_EQ(errors, std::vector<std::string>{c.refusal});
            EXPECT_EQ(Rows(), before);
        }
        else
        {
            EXPECT_EQ(refusal, nullptr);
            EXPECT_EQ(Rows(), c.rows);
        }
    }
}

TEST_F(RulesPageTest, DuplicatingAndDeletingChords)
{
    // Four rules to begin with. Duplicating the IV row copies its three, making seven, and
    // duplicating one chord of the V row makes eight. Deleting the copied row takes three away and
    // deleting the copied chord one, which gives the four counted at the end.
    ChordProgressionRule* set = Add(
        "D",
        {{"t", "IV", "I", "1"}, {"t", "IV", "V", "0.5"}, {"t", "IV", "VIm", "0.25"}, {"t", "V", "I", "1"}});
    Show("D");
    // Duplicating a source chord copies its whole row, weights included, under the name with a "?"
    // added. The new row stands right after the old one, which moves the V row from 3 to 4.
    page->DuplicateChord(RuleOf(ChordButton(2, 0)), true);
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"Starts with: +", "Ends with: +", "IV \xE2\xAF\x88 I@20 V@10 VIm@5 +",
                                        "IV? \xE2\xAF\x88 I@20 V@10 VIm@5 +", "V \xE2\xAF\x88 I@20 +", "+"}));
    // Duplicating a next chord copies that one rule within its row, at the same weight.
    page->DuplicateChord(RuleOf(ChordButton(4, 1)), false);
    EXPECT_EQ(Rows()[4], "V \xE2\xAF\x88 I@20 I?@20 +");

    answer = false;
    EXPECT_FALSE(page->DeleteChord(RuleOf(ChordButton(3, 0)), true, true)) << "Cancel keeps the row";
    EXPECT_EQ(questions.back(), "Do you really want to delete 'IV?'?");
    answer = true;
    EXPECT_TRUE(page->DeleteChord(RuleOf(ChordButton(3, 0)), true, true));
    // With the copied row gone, V is row 3 again, and index 2 is the copy "I?", after the source V
    // and its first next chord I.
    EXPECT_TRUE(page->DeleteChord(RuleOf(ChordButton(3, 2)), false, true));
    EXPECT_EQ(questions.back(), "Do you really want to delete 'I?'?");
    EXPECT_EQ(Rows(),
              (std::vector<std::string>{"Starts with: +", "Ends with: +", "IV \xE2\xAF\x88 I@20 V@10 VIm@5 +",
                                        "V \xE2\xAF\x88 I@20 +", "+"}));
    EXPECT_EQ(set->transition_rules.CountItems(), 4);
}

TEST_F(RulesPageTest, AStaleRulePointerIsIgnored)
{
    ChordProgressionRule* set = Add("S", {{"t", "I", "V", "1"}, {"t", "V", "I", "1"}});
    Show("S");
    UIButton* button = ChordButton(2, 1);
    // The message is copied before its rule is deleted, as when a click is still under way while
    // the rule goes. The pointer taken from the copy is dangling from then on.
    PMessage stale(*button->Message());
    page->DeleteChord(RuleOf(button), false, false);
    const std::vector<std::string> rows = Rows();
    auto* gone = static_cast<cprule*>(stale.GetPointer("rule"));
    // The pointer may be handed over but not read. Each command has to look for it among the rules
    // of the shown set before using it, and do nothing when it is not there. The rename returns
    // null here too, since nothing was refused.
    EXPECT_EQ(page->RenameChord(gone, false, "IV"), nullptr);
    page->DuplicateChord(gone, false);
    page->SetWeight(gone, 3);
    EXPECT_FALSE(page->DeleteChord(gone, false, false));
    page->AddRule(2, gone);
    EXPECT_EQ(Rows(), rows);
    EXPECT_EQ(set->transition_rules.CountItems(), 1);
}

TEST_F(RulesPageTest, SetCommandsCreateDuplicateRenameAndDelete)
{
    ChordProgressionRule* iv =
        Add("IV Set", {{"t", "IV", "I", "1"}, {"t", "IV", "V", "0.5"}, {"t", "IV", "VIm", "0.25"}});
    // This name holds the character that "/" becomes in a file name, which sets up the last of the
    // refusals below.
    Add("Verse^Chorus", {{"t", "I", "V", "1"}});
    library->Save();
    Show("IV Set");

    // Duplicate: the copy is shown and written as its own file.
    PMessage duplicate(FourCC("dupl"));
    // The copy becomes the shown set, so the renames and the delete that follow act on it and not
    // on the original.
    ruleseditor_message_handler(page, &duplicate);
    ASSERT_NE(page->ShownSet(), nullptr);
    EXPECT_EQ(std::string(page->ShownSet()->name.View()), "IV Set Copy");
    EXPECT_EQ(RulesPageRules(*page->ShownSet()), RulesPageRules(*iv));

    // Refused renames change nothing, on the page or on disk.
    library->Save();
    // The path is noted under the copy's first name, so that the test can later tell that the file
    // went away with the rename.
    const std::string copyFile = FileOf("IV Set Copy");
    const std::string before = RulesPageReadFile(copyFile);
    ASSERT_FALSE(before.empty());
    struct Refusal
    {
        std::string name;
        const char* message;
    };
    // Names are compared without regard to case, so "iv set" collides with "IV Set". In the fourth
    // name the byte C3 opens a two-byte UTF-8 sequence, but "(" cannot continue it, so the text is
    // malformed.
    const std::vector<Refusal> refusals = {
        {"iv set", "Another rule set has this name already."},
        {"", "A rule set needs a name."},
        {std::string(300, 'x'), "The name is too long."},
        {"Bad \xC3(", "The name holds characters that cannot be read."},
        // "/" is saved as "^": both sets would be written into one file.
        {"Verse/Chorus", "Another rule set is saved in the file this name gives."},
    };
    for (const Refusal& r : refusals)
    {
        SCOPED_TRACE(r.name);
        errors.clear();
        EXPECT_STREQ(page->RenameShownSet(r.name.c_str()), r.message);
        EXPECT_EQ(errors, std::vector<std::string>{r.message});
        EXPECT_EQ(std::string(page->ShownSet()->name.View()), "IV Set Copy");
        // Saving after each refusal shows that the refused name left nothing behind to be written:
        // the copy's file must match the earlier one byte for byte.
        library->Save();
        EXPECT_EQ(RulesPageReadFile(copyFile), before);
        EXPECT_EQ(RulesPageRules(*iv).size(), 3u) << "the other set keeps its rules";
    }

    // Names with slashes and dots stay inside the rule folder.
    for (const char* name : {"../Up/Out", ".."})
    {
        SCOPED_TRACE(name);
        ASSERT_EQ(page->RenameShownSet(name), nullptr);
        library->Save();
        const std::string file = FileOf(name);
        // The file's folder must be the rule folder itself, though the names hold "..", so these
        // must not act as path steps. The rules are read back as well, to show that the file under
        // the odd name is this set's.
        EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder.Path()));
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
        EXPECT_EQ(RulesPageRules(*RulesPageReadBack(file)), RulesPageRules(*iv));
    }
    // By now the set has been renamed twice and saved after each rename, so its first file must be
    // gone.
    EXPECT_FALSE(std::filesystem::exists(copyFile)) << "a renamed set's old file goes";

    // Delete asks; Cancel keeps the set.
    answer = false;
    EXPECT_FALSE(page->DeleteShownSet());
    EXPECT_NE(page->ShownSet(), nullptr);
    answer = true;
    // The file of the other set is noted before the deletion. The shown set is called ".." at this
    // point, and a careless path made from that name would point at something other than its own
    // file.
    const std::string ivFile = FileOf("IV Set");
    EXPECT_TRUE(page->DeleteShownSet());
    EXPECT_EQ(questions.back(), "Do you really want to delete '..'?");
    EXPECT_EQ(page->ShownSet(), nullptr);
    // The record leaves the library at once, while the files are checked after the next save.
    EXPECT_EQ(library->FindRecord(".."), nullptr);
    library->Save();
    EXPECT_TRUE(std::filesystem::exists(ivFile)) << "deleting removes only the set's own file";
    EXPECT_EQ(library->FindRecord("IV Set") != nullptr, true);
}

TEST_F(RulesPageTest, TheNextStartShowsTheSetLastEdited)
{
    Add("Pop", {{"t", "I", "V", "1"}});
    RegisterRulesEditorPage(editor);
    EditorPanelRegistry& registry = editor.GetPanelRegistry();
    const EditorPanelRegistry::slot* slot = registry.SlotAt(registry.IndexOf("Chord Rules Editor"));
    ASSERT_NE(slot, nullptr);
    ASSERT_TRUE(slot->builder);
    struct Case
    {
        const char* last;
        int32_t reset;
        const char* shown;
        const char* lastAfter;
    };
    // A remembered set that exists is shown. One that is gone shows nothing and clears the
    // setting. With the reset preference on, nothing is shown either, but the remembered name is
    // kept for a later start.
    const std::vector<Case> cases = {
        {"Pop", 0, "Pop", "Pop"},
        {"Deleted Set", 0, "", ""},
        {"Pop", 1, "", "Pop"},
        {"", 0, "", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.last) + (c.reset != 0 ? " with reset" : ""));
        editor.Preferences().last_edited_rule = c.last;
        editor.Preferences().reset_phrase_editor_for_new = c.reset;
        PanelBuildOutput output;
        // The builder is called anew for each case, as at a program start, and makes a page of its
        // own beside the fixture's.
        ASSERT_TRUE(slot->builder(editor, output));
        std::unique_ptr<UIElement> built(output.page);
        auto* started = dynamic_cast<ProgressionRulesEditorContext*>(built->GetContext());
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(started->ShownSet() != nullptr ? std::string(started->ShownSet()->name.View()) : "",
                  c.shown);
        EXPECT_EQ(std::string(editor.Preferences().last_edited_rule.View()), c.lastAfter);
        // The panel is deleted before its context is released, the same order as in TearDown.
        built.reset();
        started->Release();
    }
    editor.Preferences().reset_phrase_editor_for_new = 0;
}

TEST_F(RulesPageTest, CreateNewRulesOverAnExistingNewRuleEmptiesIt)
{
    // The set already bears the name given to newly created ones, so the command meets it in the
    // library. What is shown afterwards has that name and no transition rules.
    Add("New Rule", {{"t", "I", "V", "1"}});
    PMessage create(FourCC("new!"));
    ruleseditor_message_handler(page, &create);
    ASSERT_NE(page->ShownSet(), nullptr);
    EXPECT_EQ(std::string(page->ShownSet()->name.View()), "New Rule");
    EXPECT_EQ(page->ShownSet()->transition_rules.CountItems(), 0);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Starts with: +", "Ends with: +", "+"}));
    EXPECT_EQ(std::string(editor.Preferences().last_edited_rule.View()), "New Rule");
}

TEST_F(RulesPageTest, AChordChosenWithTheNameEditorsControllerNamesTheRule)
{
    ChordProgressionRule* set = Add("Pick", {{"t", "I", "V", "1"}});
    library->Save();
    Show("Pick");
    Scale major;
    major.SetMajor();
    // Opens the name editor on a chord button and returns the chord controller in its layer. Null
    // comes back when the button, the layer or the controller is missing, so each caller checks
    // the result before using it.
    const auto open = [&](int row, int index) -> UIChordController2*
    {
        UIButton* button = ChordButton(row, index);
        if (button == nullptr) return nullptr;
        page->OpenChordNameEditor(button, RuleOf(button), IsSource(button));
        UIElement* layer = window->GetLayerElement(page->NameEditorLayer(), nullptr, nullptr);
        return layer != nullptr ? dynamic_cast<UIChordController2*>(layer->FindChild("chdcontroller"))
                                : nullptr;
    };
    // Does what a pick by the user does: the chord is set on the controller and the change
    // callback is then called by hand, which makes the page rename the rule.
    const auto pick = [&](UIChordController2* controller, const char* name)
    {
        BasicChord chord;
        chord.SetFromName(name);
        controller->SetChord(&chord, false);
        controller->onChange(controller);
    };

    UIChordController2* controller = open(2, 1);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(std::string(RuleChordName(controller->chord, &major).View()), "V")
        << "it shows the rule's chord";
    // The source chord itself is refused as its own next chord: the editor stays open.
    const uint32_t layer = page->NameEditorLayer();
    pick(controller, "I");
    EXPECT_EQ(errors, std::vector<std::string>{"Chord cannot be the same as the source chord"});
    // The set was saved before the page showed it, so a mark here could come from nothing but the
    // refused pick.
    EXPECT_FALSE(Changed(set));

    pick(controller, "VIm");
    ASSERT_EQ(set->transition_rules.CountItems(), 1);
    EXPECT_STREQ(set->transition_rules.ItemAt(0)->next, "VIm");
    EXPECT_TRUE(Changed(set));
    // The layer's number was taken before the picks, so this tells the same editor staying open
    // from a new one opened in its place.
    EXPECT_TRUE(window->HasLayer(layer)) << "the editor stays for another pick";
    auto* field =
        dynamic_cast<UITextControl*>(window->GetLayerElement(layer, nullptr, nullptr)->FindChild("chdname"));
    ASSERT_NE(field, nullptr);
    EXPECT_STREQ(field->GetText(), "VIm");
    window->CloseLayer(layer, true, true);

    // A source chord chosen renames its whole row.
    controller = open(2, 0);
    ASSERT_NE(controller, nullptr);
    pick(controller, "IV");
    EXPECT_STREQ(set->transition_rules.ItemAt(0)->cur, "IV");
    window->CloseLayer(page->NameEditorLayer(), true, true);
}

TEST_F(RulesPageTest, TheNameEditorWithItsChordControllerLooksAsItDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    Add("Pick", {{"t", "I", "VIm7", "1"}});
    Show("Pick");
    UIButton* button = ChordButton(2, 1);
    ASSERT_NE(button, nullptr);
    page->OpenChordNameEditor(button, RuleOf(button), IsSource(button));
    UIElement* layer = window->GetLayerElement(page->NameEditorLayer(), nullptr, nullptr);
    ASSERT_NE(layer, nullptr);
    // The layer is moved to the corner so that a surface of exactly its own size holds all of it.
    // The frame is read after the move for the same reason.
    layer->MoveTo(PPoint(0, 0), false);
    const PRect frame = layer->GetFrame();
    PDrawSurface surface = WindowCanvas(static_cast<int>(frame.Width()), static_cast<int>(frame.Height()));
    DrawElementTree(&surface, layer, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "rules_chord_name_editor"));
    window->CloseLayer(page->NameEditorLayer(), true, true);
}

TEST_F(RulesPageTest, CtrlClickOnClearEmptiesTheShownSetWithoutMarkingItAndAPlainClickShowsNone)
{
    ChordProgressionRule* set = Add("C", {{"s", "I", "1"}, {"e", "I", "1"}, {"t", "I", "V", "1"}});
    ChordProgressionRule* other = Add("Other", {{"t", "I", "IV", "1"}});
    library->Save();
    ASSERT_FALSE(Changed(set));
    ASSERT_EQ(RulesPageRules(*RulesPageReadBack(FileOf("C"))).size(), 3u);

    // Nothing shown: a Ctrl-click empties nothing.
    platform.SetModifiers(0x2);
    page->ClearButton()->Invoke(1);
    EXPECT_EQ(set->transition_rules.CountItems(), 1);
    EXPECT_FALSE(Changed(set));

    Show("C");
    page->ClearButton()->Invoke(1);
    EXPECT_EQ(page->ShownSet(), set);
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Starts with: +", "Ends with: +", "+"}));
    // Emptied on the page only: the set is not marked, so the library's save keeps its file's rules until a
    // later edit marks the set.
    EXPECT_FALSE(Changed(set));
    // An unmarked set is not written again, so the file still gives the three rules while the page
    // shows none.
    library->Save();
    EXPECT_EQ(RulesPageRules(*RulesPageReadBack(FileOf("C"))).size(), 3u) << RulesPageFileText(FileOf("C"));

    // A plain click only leaves the set.
    platform.SetModifiers(0);
    Show("Other");
    other = page->ShownSet();
    ASSERT_NE(other, nullptr);
    page->ClearButton()->Invoke(1);
    EXPECT_EQ(page->ShownSet(), nullptr);
    EXPECT_EQ(other->transition_rules.CountItems(), 1);
    EXPECT_FALSE(Changed(other));
}

TEST_F(RulesPageTest, EditedSetsAreWrittenAsTheyStandAndGenerateTheSame)
{
    Add("Song", {{"s", "I", "1"}, {"e", "I", "1"}, {"t", "I", "V", "1"}, {"t", "V", "I", "0.5"}});
    library->Save();
    Show("Song");
    page->AddRule(2, RuleOf(ChordButton(2, 0)));
    UIButton* unnamed = ChordButton(2, 2);
    ASSERT_EQ(page->RenameChord(RuleOf(unnamed), false, "IV"), nullptr);
    page->AddRule(3, nullptr);
    UIButton* source = ChordButton(4, 0);
    ASSERT_EQ(std::string(source->Label().View()), "?");
    ASSERT_EQ(page->RenameChord(RuleOf(source), true, "IV"), nullptr);
    // A slider value of 5 is stored as the weight 0.25, so the file is also checked for an edited
    // weight.
    page->SetWeight(RuleOf(ChordButton(3, 1)), 5);
    library->Save();

    ChordProgressionRule* edited = page->ShownSet();
    std::unique_ptr<ChordProgressionRule> read = RulesPageReadBack(FileOf("Song"));
    // The "?" next chord of the new row is not written.
    std::vector<std::string> expected = RulesPageRules(*edited);
    // The texts have the form "trans IV>? 50", so searching for ">?" finds the rules whose next
    // chord has no name yet.
    std::erase_if(expected, [](const std::string& rule) { return rule.find(">?") != std::string::npos; });
    EXPECT_EQ(RulesPageRules(*read), expected) << RulesPageFileText(FileOf("Song"));
    ChordProgressionRule named(*edited);
    // Runs from the last rule to the first, so that removing one does not shift those still to be
    // looked at.
    for (int i = named.transition_rules.CountItems() - 1; i >= 0; --i)
        if (named.transition_rules.ItemAt(i)->next[0] == '?') named.transition_rules.RemoveItemAt(i);
    // Both calls start from the same random state, so the chords agree when the rules read back
    // lead to the same choices as those in memory. The check after it keeps two empty results from
    // passing as equal.
    EXPECT_EQ(RulesPageGenerate(*read), RulesPageGenerate(named));
    EXPECT_FALSE(RulesPageGenerate(*read).empty());
}

std::unique_ptr<ChordProgression> RulesPageProgression(const std::vector<const char*>& names)
{
    auto progression = std::make_unique<ChordProgression>();
    for (const char* name : names)
        progression->InsertChord(BasicChord(name), -1);
    return progression;
}

// Adds a composition in D major, with a rule set named for it, to test how a progression is added
// to a set. The bubbles are recorded as "kind text", for example "0 Chords added to Target".
class RulesPageAddTest : public RulesPageTest
{
protected:
    void SetUp() override
    {
        RulesPageTest::SetUp();
        song.rootFragment->scale.SetMajorOrMinor(2, false);
        song.rootFragment->ruleSetName.SetTo("Pop Major Scale Rules");
        editor.SetSong(&song);
        page->showBubble = [this](const char* text, int kind)
        { bubbles.push_back(std::to_string(kind) + " " + text); };
        // The switch for adjusting weights is static and outlives a page, so each test starts by
        // turning it off.
        ProgressionRulesEditorContext::AdjustWeights() = 0;
    }
    void TearDown() override
    {
        // The song belongs to this class and is destroyed before the editor in the base class, so
        // the editor has to let go of it first.
        editor.SetSong(nullptr);
        RulesPageTest::TearDown();
    }
    // Opens the dialog for a progression and returns it, or null when the page refused. The
    // progression is freed on return while the dialog stays open, so the page must not hold on to
    // the pointer it was given.
    UIElement* Dialog(const std::vector<const char*>& chords)
    {
        std::unique_ptr<ChordProgression> progression = RulesPageProgression(chords);
        page->AddChordProgressionToRule(progression.get(), window, PPoint(100, 100), 0);
        return page->AddDialog();
    }
    std::string MarkedSet()
    {
        // Reads the set's name from the marked entry's message and not from its label, since the
        // labels of this menu also hold the number of rules. Empty when nothing is marked.
        auto* menu = dynamic_cast<UIMenuField*>(page->AddDialog()->FindChild("ruleset"));
        UIMenuItem* marked = menu != nullptr ? menu->GetPopUp()->FindMarkedItem() : nullptr;
        return marked != nullptr ? std::string(marked->Message()->GetString("rulename")) : "";
    }

    Song song;
    std::vector<std::string> bubbles;
};

TEST_F(RulesPageAddTest, OneChordIsRefusedWithoutADialog)
{
    EXPECT_EQ(Dialog({"I"}), nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"Less than 2 chords? Cannot add them to the rules."});
    // A null progression is ignored without a message: the error count stays at the one from the
    // single chord.
    page->AddChordProgressionToRule(nullptr, window, PPoint(0, 0), 0);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(RulesPageAddTest, DegreeChordsNeedNoScaleAndAbsoluteChordsTakeTheCompositionsScale)
{
    UIElement* roman = Dialog({"I", "IV", "V"});
    ASSERT_NE(roman, nullptr);
    // Chords written as degrees already say what the rules need, so the dialog has no scale to ask
    // for.
    EXPECT_EQ(roman->FindChild("scale"), nullptr);
    EXPECT_EQ(MarkedSet(), "Pop Major Scale Rules") << "the composition's set, with none shown";
    window->CloseLayer(window->FindLayerOf(roman), true, false);
    // Closing the layer must also clear the page's pointer to the dialog, or the next request
    // would find a deleted one.
    EXPECT_EQ(page->AddDialog(), nullptr);

    // D, G and A are the first, fourth and fifth degrees of the composition's D major. The dialog
    // needs a scale to turn letters into degrees, and it starts with the composition's, whose root
    // is 2.
    UIElement* letters = Dialog({"D", "G", "A"});
    ASSERT_NE(letters, nullptr);
    auto* scale = dynamic_cast<UIScaleController2*>(letters->FindChild("scale"));
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(std::string(scale->GetScale().name.View()), std::string(song.rootFragment->scale.name.View()));
    EXPECT_EQ(scale->GetScale().root, 2);
    ASSERT_TRUE(page->AddProgressionToChosenSet(PPoint(100, 100)));
    EXPECT_EQ(bubbles.back(), "0 Chords added to Pop Major Scale Rules");
}

TEST_F(RulesPageAddTest, AdjustWeightsRaisesExistingRulesOnlyWhenOn)
{
    ChordProgressionRule* target =
        Add("Target", {{"s", "I", "0.5"}, {"t", "I", "V", "0.5"}, {"e", "V", "0.5"}});
    Show("Target");
    for (int adjust : {0, 1})
    {
        SCOPED_TRACE(adjust);
        // The expected rules are worked out on a copy before the page acts, with the same call and
        // the same switch. The second pass starts from what the first one left in the target.
        ChordProgressionRule expected(*target);
        const std::unique_ptr<ChordProgression> chords = RulesPageProgression({"I", "V", "VIm"});
        Scale major;
        major.SetMajor();
        expected.AddProgression(*chords, major, adjust != 0);
        ProgressionRulesEditorContext::AdjustWeights() = adjust;
        ASSERT_NE(Dialog({"I", "V", "VIm"}), nullptr);
        ASSERT_TRUE(page->AddProgressionToChosenSet(PPoint(10, 10)));
        EXPECT_EQ(RulesPageRules(*target), RulesPageRules(expected));
        EXPECT_EQ(bubbles.back(), "0 Chords added to Target");
        EXPECT_TRUE(Changed(target));
        EXPECT_EQ(Rows()[2].rfind("I \xE2\xAF\x88 V", 0), 0u) << "the shown set is shown again";
        // The dialog is closed so that the next pass opens a fresh one with the other setting.
        window->CloseLayer(window->FindLayerOf(page->AddDialog()), true, false);
    }
    const cprule* iv = nullptr;
    ASSERT_TRUE(target->FindTransition("I", "V", const_cast<cprule**>(&iv), false));
    EXPECT_GT(iv->weight, 0.5f) << "the second, adjusting pass raised the existing rule";
}

// The page with the program's scale library, as the running program has it.
class RulesPageWithScalesTest : public RulesPageTest
{
protected:
    void SetUp() override
    {
        RulesPageTest::SetUp();
        // Loaded after the base has built its page but before any name editor is opened, which is
        // when these tests need the scales.
        ASSERT_EQ(
            scales.LoadListFile(nullptr, RulesPageSourceFile("data/Scales/DefaultScales.vqSCAL").c_str(), 0),
            0);
    }

    ScaleDB scales;
};

// The name editor's chord controller of a set's first next chord.
TEST_F(RulesPageWithScalesTest, TheNameEditorsControllerShowsDegreesOfTheScaleTheSetIsNamedFor)
{
    struct Case
    {
        const char* set;
        const char* scale;
    };
    // A scale counts when its name stands in the set's name as whole words, whatever the case and
    // also between quotes. "Harmonic Minor" wins over the shorter "Minor" inside it, and
    // "Minority" does not count as "Minor". A name without a scale gives Major.
    const std::vector<Case> cases = {
        {"Default Minor Scale Rules", "Minor"},
        {"Baroque Harmonic Minor Scale Rules", "Harmonic Minor"},
        {"Dorian Scale Rules v1", "Dorian"},
        {"AI 'Mixolydian' rules", "Mixolydian"},
        {"Pop Major Scale Rules", "Major"},
        {"aeolian jams", "Aeolian"},
        {"My Rules", "Major"},
        {"Minority Report", "Major"},
    };
    const auto open = [&](const char* name) -> UIChordController2*
    {
        Show(name);
        UIButton* button = ChordButton(2, 1);
        if (button == nullptr) return nullptr;
        page->OpenChordNameEditor(button, RuleOf(button), false);
        UIElement* layer = window->GetLayerElement(page->NameEditorLayer(), nullptr, nullptr);
        return layer != nullptr ? dynamic_cast<UIChordController2*>(layer->FindChild("chdcontroller"))
                                : nullptr;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.set);
        Add(c.set, {{"t", "Im", "VII", "1"}});
        UIChordController2* controller = open(c.set);
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(std::string(controller->ActiveScale()->name.View()), c.scale);
        window->CloseLayer(page->NameEditorLayer(), true, true);
    }

    // A chord picked by its letter names the rule by the set's own degrees: B flat is the minor scale's
    // seventh degree, and outside the major scale (which names it a raised sixth).
    const std::vector<Case> picks = {{"Default Minor Scale Rules", "VII"}, {"My Rules", "#VI"}};
    for (const Case& c : picks)
    {
        SCOPED_TRACE(c.set);
        UIChordController2* controller = open(c.set);
        ASSERT_NE(controller, nullptr);
        BasicChord chord;
        chord.SetFromName("Bb");
        // Makes sure that the chord is given by its letter. One given as a degree would not show
        // which scale named it.
        ASSERT_EQ(chord.degreeMode, 0);
        controller->SetChord(&chord, false);
        controller->onChange(controller);
        EXPECT_STREQ(page->ShownSet()->transition_rules.ItemAt(0)->next, c.scale);
        window->CloseLayer(page->NameEditorLayer(), true, true);
    }
}

// A set's file holds no scale: the scale picked in the name editor is kept for the set in the editor's
// settings, follows its renames and copies, goes with it, and leaves every other set to its name.
TEST_F(RulesPageWithScalesTest, TheScalePickedForASetStaysWithTheSet)
{
    Add("My Rules", {{"t", "Im", "VII", "1"}});
    Add("Other", {{"t", "Im", "VII", "1"}});
    // The two controllers of an open name editor. Both stay null when the editor could not be
    // opened, which "shown" reports as "no editor".
    struct editor_parts
    {
        UIChordController2* chord = nullptr;
        UIScaleController2* scale = nullptr;
    };
    const auto open = [&](const char* name)
    {
        Show(name);
        editor_parts parts;
        UIButton* button = ChordButton(2, 1);
        if (button == nullptr) return parts;
        page->OpenChordNameEditor(button, RuleOf(button), false);
        UIElement* layer = window->GetLayerElement(page->NameEditorLayer(), nullptr, nullptr);
        if (layer == nullptr) return parts;
        parts.chord = dynamic_cast<UIChordController2*>(layer->FindChild("chdcontroller"));
        parts.scale = dynamic_cast<UIScaleController2*>(layer->FindChild("chdscale"));
        return parts;
    };
    // Gives the scale controller's root and scale, then the scale by which the chord controller
    // names degrees, as in "9 Minor / Minor", so a difference between the two shows at once. It
    // closes the editor but leaves the named set shown on the page, and the deletion further down
    // relies on that.
    const auto shown = [&](const char* name)
    {
        const editor_parts parts = open(name);
        std::string text = parts.chord == nullptr || parts.scale == nullptr
                               ? std::string("no editor")
                               : std::to_string(parts.scale->GetScale().root) + " " +
                                     std::string(parts.scale->GetScale().name.View()) + " / " +
                                     std::string(parts.chord->ActiveScale()->name.View());
        window->CloseLayer(page->NameEditorLayer(), true, true);
        return text;
    };
    EXPECT_EQ(shown("My Rules"), "0 Major / Major") << "no scale in its name";

    // Picked: the chord controller's degrees follow at once, and a chord picked by its letters is named by
    // them (A minor: C is the third degree).
    editor_parts parts = open("My Rules");
    ASSERT_NE(parts.scale, nullptr);
    // Root 9 counts semitones up from C, which is A. In A minor the C picked below is the third
    // degree, where C major would have called it the first.
    parts.scale->ChooseScaleName("Minor");
    parts.scale->ChooseRoot(9);
    EXPECT_EQ(std::string(parts.chord->ActiveScale()->name.View()), "Minor");
    BasicChord c;
    c.SetFromName("C");
    parts.chord->SetChord(&c, false);
    parts.chord->onChange(parts.chord);
    EXPECT_STREQ(page->ShownSet()->transition_rules.ItemAt(0)->next, "III");
    window->CloseLayer(page->NameEditorLayer(), true, true);

    EXPECT_EQ(shown("My Rules"), "9 Minor / Minor") << "kept for the set";
    // The other sets show that the choice is kept per set: one without a scale in its name still
    // gives Major, and the Dorian one still goes by its name.
    EXPECT_EQ(shown("Other"), "0 Major / Major");
    EXPECT_EQ(shown("Dorian Scale Rules v1"), "0 Dorian / Dorian");

    // The next start reads it from the settings.
    PMessage stored;
    editor.Preferences().SaveBindings(&stored);
    // Emptying the setting takes the choice away at once, and loading the stored bindings brings
    // it back. The page must therefore read the setting whenever it opens the editor and keep no
    // copy of its own.
    editor.Preferences().rules_editor_set_scales = PString();
    EXPECT_EQ(shown("My Rules"), "0 Major / Major");
    editor.Preferences().LoadBindings(&stored);
    EXPECT_EQ(shown("My Rules"), "9 Minor / Minor");

    Show("My Rules");
    ASSERT_EQ(page->RenameShownSet("Our Rules"), nullptr);
    EXPECT_EQ(shown("Our Rules"), "9 Minor / Minor") << "renamed";
    PMessage duplicate(FourCC("dupl"));
    ruleseditor_message_handler(page, &duplicate);
    EXPECT_EQ(shown("Our Rules Copy"), "9 Minor / Minor") << "copied";
    // The shown set is "Our Rules Copy", left there by the check just before. Its entry goes with
    // it, so the new set added under the same name next finds no old scale.
    ASSERT_TRUE(page->DeleteShownSet());
    Add("Our Rules Copy", {{"t", "Im", "VII", "1"}});
    EXPECT_EQ(shown("Our Rules Copy"), "0 Major / Major")
        << "a new set of a deleted set's name starts afresh";
    EXPECT_EQ(shown("Our Rules"), "9 Minor / Minor");
    // One entry is left, written as root, scale and set name with tabs between them and a line
    // break at the end. The old name went with the rename, the copy's entry with its deletion, and
    // sets for which nothing was picked have none.
    EXPECT_EQ(std::string(editor.Preferences().rules_editor_set_scales.View()), "9\tMinor\tOur Rules\n");
}

// What the settings hold for one set, read back: a scale the library no longer has, or a damaged entry,
// leaves the set to its name; a name with a line break cannot be kept.
TEST_F(RulesPageWithScalesTest, ChosenScalesReadBackOnlyWhatTheLibraryHolds)
{
    Scale dorian;
    ASSERT_TRUE(GetScaleLibrary()->FindScale("Dorian", &dorian));
    dorian.root = 2;
    // Each call returns a new list. The name with a line break adds no entry, because the line
    // break is what ends one. A tab in a set's name does no harm: the name is the last field, so
    // whatever follows the second tab belongs to it.
    PString chosen = rule_editing::WithChosenScale(PString(), "Jazz", &dorian);
    chosen = rule_editing::WithChosenScale(chosen, "Line\nbreak", &dorian);
    chosen = rule_editing::WithChosenScale(chosen, "Tab\tin name", &dorian);
    EXPECT_EQ(std::string(chosen.View()), "2\tDorian\tJazz\n2\tDorian\tTab\tin name\n");
    struct Case
    {
        const char* list;
        const char* set;
        const char* shown; // root and name
    };
    // The set is looked up without regard to case. An unknown scale, the root 14 beyond the twelve
    // semitones, and an entry with spaces in place of tabs are all passed over, and "Jazz" names
    // no scale, so Major is the result. "Phrygian Jazz" is not matched by the entry for "Jazz" and
    // takes the scale in its own name.
    const std::vector<Case> cases = {
        {"2\tDorian\tJazz\n", "jazz", "2 Dorian"},
        {"2\tDorian\tTab\tin name\n", "Tab\tin name", "2 Dorian"},
        {"2\tNo Such Scale\tJazz\n", "Jazz", "0 Major"},
        {"14\tDorian\tJazz\n", "Jazz", "0 Major"},
        {"2 Dorian Jazz\n", "Jazz", "0 Major"},
        {"2\tDorian\tJazz\n", "Phrygian Jazz", "0 Phrygian"},
        {"", "Aeolian Jams", "0 Aeolian"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        const Scale scale = rule_editing::ShownScaleOfRuleSet(PString(c.list), c.set);
        EXPECT_EQ(std::to_string(scale.root) + " " + std::string(scale.name.View()), c.shown);
    }
    // A null scale removes the set's entry, again without regard to case, and leaves the others as
    // they were.
    EXPECT_EQ(std::string(rule_editing::WithChosenScale(chosen, "JAZZ", nullptr).View()),
              "2\tDorian\tTab\tin name\n");
}

class RulesPageAIDialogTest : public RulesPageWithScalesTest
{
protected:
    // The selected scale buttons' labels, and the item the "Select Other..." menu marks.
    static std::string Selection(UIElement* dialog)
    {
        std::string selected;
        // Walks the whole tree with a list of its own in place of recursion. Children are put on
        // it from last to first, so they are visited in their order and the labels come out in the
        // same order.
        std::vector<UIElement*> pending{dialog};
        while (!pending.empty())
        {
            UIElement* element = pending.back();
            pending.pop_back();
            for (int i = element->CountChildren() - 1; i >= 0; --i)
                pending.push_back(element->ChildAt(i));
            auto* button = dynamic_cast<UIButton*>(element);
            // Only radio buttons count, which keeps a switched-on check box, such as the one for
            // the instructions, out of the result.
            if (button != nullptr && element->HasFlags(UI_RADIO_BUTTON) && button->GetState() != 0)
                selected += std::string(button->Label().View()) + ";";
        }
        auto* menu = dynamic_cast<UIMenuField*>(dialog->FindChild("othermenu"));
        UIMenuItem* marked = menu != nullptr ? menu->GetPopUp()->FindMarkedItem() : nullptr;
        return selected + " marks " + (marked != nullptr ? std::string(marked->Label().View()) : "nothing");
    }

    Song song;
};

TEST_F(RulesPageAIDialogTest, TheCurrentScalesButtonStartsSelectedElseOther)
{
    struct Case
    {
        const char* current;
        const char* selection;
    };
    // The library's "Major" is found under the label "Natural Major". Chromatic has no button of
    // its own, so "Other:" is selected for it, while the menu beside that button marks Chromatic
    // in all three cases.
    const std::vector<Case> cases = {
        {"Major", "Natural Major; marks Chromatic"},
        {"Dorian", "Dorian; marks Chromatic"},
        {"Chromatic", "Other:; marks Chromatic"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.current);
        Scale current;
        ASSERT_TRUE(scales.FindScale(c.current, &current));
        // The dialog is also built without a callback and without preferences, so both may be left
        // out.
        std::unique_ptr<UIElement> dialog(PrepareScaleSelectorForAIRules(current, {}, nullptr));
        EXPECT_EQ(Selection(dialog.get()), c.selection);
    }

    // Clicks hand over a copy of the library scale; "Other:" the marked one.
    Scale current;
    current.SetMajor();
    std::vector<std::string> chosen;
    std::unique_ptr<UIElement> dialog(PrepareScaleSelectorForAIRules(
        current, [&](Scale* scale) { chosen.emplace_back(scale->name.View()); }, &editor.Preferences()));
    // The label and the scale can differ: "Natural Minor" hands over the library's "Minor".
    // "Other:" takes whatever the menu marks, which here is Chromatic, although the current scale
    // is Major.
    for (const char* label : {"Natural Minor", "Locrian", "Other:"})
    {
        auto* button = dynamic_cast<UIButton*>(dialog->FindChild(label));
        ASSERT_NE(button, nullptr) << label;
        button->Invoke(1);
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"Minor", "Locrian", "Chromatic"}));

    // The instructions field follows its check box.
    auto* field = dynamic_cast<UITextControl*>(dialog->FindChild("instructions"));
    auto* allow = dynamic_cast<UIButton*>(dialog->FindChild("Instructions:"));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(allow, nullptr);
    EXPECT_FALSE(field->IsEnabled());
    // The check box is switched on before it is invoked, so its handler finds the new state. That
    // state must reach both the field and the stored preference.
    allow->SetState(1);
    allow->Invoke(1);
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_EQ(editor.Preferences().ai_rules_allow_additional_input, 1);
}

TEST(RulesPageMenus, TheRuleSetMenuListsTheLibrarysSetsWithTheirMessages)
{
    ScratchFolder folder;
    ChordProgressionRuleDB library(folder.Path().c_str());
    auto* mine = new ChordProgressionRule;
    mine->name = "My Set";
    mine->AddTransitionRule("I", "V", 1);
    mine->AddTransitionRule("V", "I", 1);
    // The name is not in the library yet, so the library keeps this very object, and the
    // comparison with "mine" further down can go by pointer.
    library.AddRuleSet(mine);

    Context target(nullptr, "rulespagemenutarget");
    // The message is a pattern for the entries. Its "stale" name must be replaced in each of them
    // by the entry's own set, while the code and the target are carried over.
    PMessage item(FourCC("rul2"));
    item.AddString("rulename", "stale");
    item.target = &target;
    UIPopUp menu;
    // An entry from an earlier filling. The last argument asks for the menu to be emptied first,
    // so the count below must not include it.
    menu.AddItem(new UIMenuItem("old", FourCC("old!")));
    // The result says whether the set to mark was found among the entries.
    EXPECT_TRUE(PrepareRuleSetMenu(&menu, &library, item, "My Set", true));
    ASSERT_EQ(menu.CountItems(), library.CountRecords());
    for (int i = 0; i < library.CountRecords(); ++i)
    {
        const ChordProgressionRule* set = library.GetRuleSet(i);
        UIMenuItem* entry = menu.ItemAt(i);
        SCOPED_TRACE(std::string(set->name.View()));
        const std::string label = std::string(set->name.View()) + " (" +
                                  std::to_string(set->transition_rules.CountItems()) + " Rules)";
        EXPECT_EQ(std::string(entry->Label().View()), label);
        EXPECT_EQ(entry->IsMarked(), set == mine);
        ASSERT_NE(entry->Message(), nullptr);
        EXPECT_EQ(entry->Message()->what, FourCC("rul2"));
        EXPECT_EQ(entry->Message()->target, &target);
        EXPECT_STREQ(entry->Message()->GetString("rulename"), set->name.String());
        EXPECT_EQ(entry->Message()->GetInt32("ruleix"), i);
    }
    // Without emptying, the entries are added after those already there, which doubles the count.
    // The name to mark is compared exactly, unlike the lookups that ignore case.
    EXPECT_FALSE(PrepareRuleSetMenu(&menu, &library, item, "my set", false))
        << "the mark wants the exact name";
    EXPECT_EQ(menu.CountItems(), 2 * library.CountRecords());
    // With no library there is nothing to list, but the menu is still emptied as asked.
    EXPECT_FALSE(PrepareRuleSetMenu(&menu, nullptr, item, "My Set", true));
    EXPECT_EQ(menu.CountItems(), 0);
}
// The window's picture as a window's drawing pass makes it, laid out first.
PDrawSurface RulesPagePicture(UIKitWindow* window, UIElement* element, int width, int height)
{
    window->RecalculateLayout2(true);
    // A dialog that has not been put into a window was not reached by the window's layout, so it
    // gets a frame and a layout of its own here. An element in the window keeps the place it has.
    if (element->Parent() == nullptr && element->Window() == nullptr)
    {
        element->SetFrame(PRect(0, 0, static_cast<float>(width), static_cast<float>(height)));
        element->RecalculateLayout(static_cast<float>(width), static_cast<float>(height));
    }
    PDrawSurface surface = WindowCanvas(width, height);
    DrawElementTree(&surface, element, surface.Bounds());
    return surface;
}

using RulesPagePictureTest = RulesPageAIDialogTest;

TEST_F(RulesPagePictureTest, PagesAndDialogsLookAsTheyDid)
{
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "pictures are compared in the normal pass";
#endif
    // The switch is static and another test leaves it on. Set here, the picture does not depend on
    // which tests ran before.
    ProgressionRulesEditorContext::AdjustWeights() = 0;
    Show("Pop Major Scale Rules");
    ASSERT_NE(page->ShownSet(), nullptr);
    EXPECT_TRUE(MatchesGolden(RulesPagePicture(window, page->Panel(), 1280, 720), "rules_editor_page"));

    // Covers the unnamed chord, the invalid name and the next chord without a source row in one
    // picture, and also a source row that itself has no name.
    Add("Warnings", {{"s", "?", "1"},
                     {"s", "Q7", "0.5"},
                     {"t", "I", "V7", "1"},
                     {"t", "I", "IV", "0.25"},
                     {"t", "IV", "I", "0.75"},
                     {"t", "?", "I", "0.5"}});
    Show("Warnings");
    EXPECT_TRUE(MatchesGolden(RulesPagePicture(window, page->Panel(), 1280, 720), "rules_editor_warnings"));

    song.rootFragment->scale.SetMajorOrMinor(2, false);
    editor.SetSong(&song);
    std::unique_ptr<ChordProgression> letters = RulesPageProgression({"D", "G", "A"});
    page->AddChordProgressionToRule(letters.get(), window, PPoint(400, 300), 0);
    ASSERT_NE(page->AddDialog(), nullptr);
    EXPECT_TRUE(
        MatchesGolden(RulesPagePicture(window, page->AddDialog(), 1280, 720), "rules_add_progression"));
    window->CloseLayer(window->FindLayerOf(page->AddDialog()), true, false);
    // As in the fixture for adding progressions, the song is destroyed before the editor and must
    // be taken from it first.
    editor.SetSong(nullptr);

    Scale current;
    current.SetMajor();
    std::unique_ptr<UIElement> dialog(PrepareScaleSelectorForAIRules(current, {}, &editor.Preferences()));
    EXPECT_TRUE(MatchesGolden(RulesPagePicture(window, dialog.get(), 720, 220), "rules_ai_scales"));
}

// A menu as lines: "label", "[x] label" when marked, "-" for a separator, a sub-menu's items indented.
void RulesPageMenuTree(const UIPopUp& menu, const std::string& indent, std::vector<std::string>& out)
{
    // Adds to the list it is given, one line per entry, and goes down into a sub-menu right after
    // the entry that opens it. Callers that reuse a list have to clear it themselves.
    for (int i = 0; i < menu.CountItems(); ++i)
    {
        UIMenuItem* item = menu.ItemAt(i);
        const std::string label(item->Label().View());
        out.push_back(indent + (item->IsMarked() ? "[x] " : "") + label);
        if (item->SubMenu() != nullptr) RulesPageMenuTree(*item->SubMenu(), indent + "  ", out);
    }
}

TEST(RulesPageMenus, TheRhythmGeneratorMenuFollowsTheRegistry)
{
    // The list of generators is global, so it is filled here and cleared at the end of the test.
    RegisterBuiltInGenerators(nullptr);
    // Of the 17, "Follow Track" goes near the top, four are obsolete and the other twelve stand
    // between them. The whole tree then has 21 lines: four at the top, the twelve, the "Obsolete"
    // line and its four.
    ASSERT_EQ(CountGeneratorList(), 17);
    PhraseDef phrase;
    UIPopUp menu;
    PrepareRhythmGeneratorMenu(&menu, "Simple Divisions", &phrase);

    // What the registry's list gives, computed here: the obsolete four last, in their sub-menu.
    std::vector<std::string> expected = {"Manual Editing", "-", "Follow Track", "-"};
    std::vector<std::string> obsolete;
    for (int32_t i = 0; i < CountGeneratorList(); ++i)
    {
        const std::string name(GeneratorListAt(i)->name.View());
        // Already placed near the top of the expected list.
        if (name == "Follow Track") continue;
        // These four go into the sub-menu, in the registry's order. The marked "Simple Divisions"
        // is one of them, so the mark has to be set inside the sub-menu.
        const bool old = name == "Generic Rhythm" || name == "Probabilistic Rhythm" ||
                         name == "Simple Divisions" || name == "Toggle Divisions";
        (old ? obsolete : expected)
            .push_back(old ? "  " + std::string(name == "Simple Divisions" ? "[x] " : "") + name : name);
    }
    expected.push_back("Obsolete");
    expected.insert(expected.end(), obsolete.begin(), obsolete.end());
    std::vector<std::string> shown;
    RulesPageMenuTree(menu, "", shown);
    EXPECT_EQ(shown, expected);

    // Every generator item carries 'RGen' with the phrase and its name.
    std::vector<UIMenuItem*> items;
    for (int i = 0; i < menu.CountItems(); ++i)
    {
        UIMenuItem* item = menu.ItemAt(i);
        if (item->SubMenu() != nullptr)
            for (int j = 0; j < item->SubMenu()->CountItems(); ++j)
                items.push_back(item->SubMenu()->ItemAt(j));
        else if (item->Message() != nullptr)
            items.push_back(item);
    }
    // The 17 generators and "Manual Editing". Separators carry no message and so are not
    // collected.
    ASSERT_EQ(items.size(), 18u);
    for (UIMenuItem* item : items)
    {
        SCOPED_TRACE(std::string(item->Label().View()));
        EXPECT_EQ(item->Message()->what, FourCC("RGen"));
        EXPECT_EQ(item->Message()->GetPointer("phrase"), &phrase);
        EXPECT_EQ(std::string(item->Message()->GetString("name")), std::string(item->Label().View()));
    }

    // The same menu is filled again without a phrase. The unchanged number of lines shows that the
    // old entries were removed first.
    PrepareRhythmGeneratorMenu(&menu, "Manual Editing", nullptr);
    shown.clear();
    RulesPageMenuTree(menu, "", shown);
    EXPECT_EQ(shown.front(), "[x] Manual Editing") << "emptied and filled again";
    EXPECT_EQ(shown.size(), expected.size());
    ClearGeneratorList();
}

TEST(RulesPageMenus, TheRhythmPresetMenuListsThePresetTable)
{
    UIPopUp menu;
    PrepareRhythmPresetMenu(&menu);
    std::vector<std::string> expected;
    std::vector<uint32_t> codes;
    // The call without an argument returns the table of entries, and the one with a menu fills
    // that menu. The test compares the second with the first.
    for (const RhythmLabMenuItem& entry : PrepareRhythmPresetMenu())
    {
        // A negative index stands for a break and not a preset. It becomes a separator, but at the
        // very top of the menu it is left out.
        if (entry.index < 0)
        {
            if (!expected.empty()) expected.push_back("-");
            continue;
        }
        expected.emplace_back(entry.label);
        // An entry's message code is its preset's index plus one, so the first preset has code 1
        // and not 0.
        codes.push_back(static_cast<uint32_t>(entry.index + 1));
    }
    std::vector<std::string> shown;
    RulesPageMenuTree(menu, "", shown);
    EXPECT_EQ(shown, expected);
    std::vector<uint32_t> shownCodes;
    // Separators are left out by their label as well, so that a message carried by one would not
    // be taken for a preset's code.
    for (int i = 0; i < menu.CountItems(); ++i)
        if (menu.ItemAt(i)->Message() != nullptr && std::string(menu.ItemAt(i)->Label().View()) != "-")
            shownCodes.push_back(menu.ItemAt(i)->Message()->what);
    EXPECT_EQ(shownCodes, codes);
    EXPECT_EQ(std::string(menu.ItemAt(0)->Label().View()), std::string(RhythmLabPresets()[0].name));
}

// In the editor's built window: a new composition, when the user asked pages to start afresh, leaves the
// page without a set; otherwise the set stays.
TEST(RulesPageInTheEditorWindow, ANewCompositionShowsNoSetOnlyWhenAsked)
{
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.Ok());
    // Points the program's data folder into the scratch folder for this test. It is set before the
    // application picks its folder.
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    HeadlessPlatform platform;
    Platform::SetCurrent(&platform);
    PApplication application{"", false};
    ASSERT_EQ(application.ChooseDataFolder(), 0);
    application.Settings().SetInt32("updchkint", 0);
    ChordProgressionRuleDB library(scratch.Path().c_str());
    auto* set = new ChordProgressionRule;
    set->name = "Pop";
    set->AddTransitionRule("I", "V", 1);
    // The pointer returned by the library is the one to compare with, since the library may keep a
    // copy instead of the set it was given.
    ChordProgressionRule* pop = library.AddRuleSet(set);

    auto* editor = new TESKEditor(nullptr, nullptr, nullptr, nullptr);
    RegisterRulesEditorPage(*editor);
    editor->BuildEditorWindow();
    UIWindowBase* window = editor->GetWindow();
    ASSERT_NE(window, nullptr);
    // The page is built along with the window, so it has to be registered before
    // BuildEditorWindow.
    ProgressionRulesEditorContext* page = ProgressionRulesEditorContext::Of(*editor);
    ASSERT_NE(page, nullptr) << "the window was built without the page";
    for (const int32_t reset : {0, 1})
    {
        SCOPED_TRACE(reset);
        // A promise can be given its value just once, so each pass has its own.
        std::promise<ChordProgressionRule*> shown;
        // The page is used on the window's own thread. Capturing by reference works because the
        // test waits for the promise before the locals of the pass go out of scope.
        window->PostLambda(
            [&](PMessage*, void*)
            {
                page->ShowRuleSet(pop);
                editor->Preferences().reset_phrase_editor_for_new = reset;
                editor->ResetPanelsForNewComposition();
                shown.set_value(page->ShownSet());
                return true;
            });
        // With the preference off the set is still shown after the new composition; with it on the
        // page has none.
        EXPECT_EQ(shown.get_future().get(), reset != 0 ? nullptr : pop);
    }
    editor->Preferences().reset_phrase_editor_for_new = 0;
    // The editor is shut down while the local platform is still the current one. After that the
    // platform is unset, so that no pointer to it outlives this test.
    ShutDownEditor(editor);
    Platform::SetCurrent(nullptr);
}
} // namespace
