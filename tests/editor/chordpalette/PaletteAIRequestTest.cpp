/*
 * Sends the chord palette's AI request against queued replies and compares the resulting
 * progression as chord names. Each fixture test starts from C F G in C major, so a progression
 * left alone is recognisable by those three names. A reply is queued first, then the request is
 * made from the window and waited for. The last test makes no request: it builds the options panel
 * and reads back the item each menu field has marked.
 */
#include "tests/editor/EditorAIRequestsFixture.h"
#include "tests/editor/chords/ChordWidgetFixture.h"

#include "editor/AIProgressionTarget.h"
#include "editor/chordpalette/ChordPaletteContext.h"
#include "editor/chordpalette/PaletteAIOptions.h"
#include "framework/Context.h"
#include "theory/ChordProgression.h"
#include "ui/toolkit/UIMenuField.h"
#include "ui/toolkit/UIMenuItem.h"
#include "ui/toolkit/UIPopUp.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
// The menu fields of a panel in reading order.
std::vector<UIMenuField*> PanelMenuFields(UIElement* panel)
{
    // Depth first with an explicit stack. Children are pushed last to first, so the first child is
    // popped next and its whole subtree is visited before its siblings. The pointers are borrowed
    // from the panel, which has to outlive them.
    std::vector<UIMenuField*> fields;
    std::vector<UIElement*> stack{panel};
    while (!stack.empty())
    {
        UIElement* element = stack.back();
        stack.pop_back();
        if (auto* field = dynamic_cast<UIMenuField*>(element)) fields.push_back(field);
        for (int i = element->CountChildren() - 1; i >= 0; --i)
            stack.push_back(element->ChildAt(i));
    }
    return fields;
}

// The palette beside the editor whose assistant answers from the local chat server.
class PaletteAIRequest : public EditorAIRequestsTest
{
protected:
    void SetUp() override
    {
        EditorAIRequestsTest::SetUp();
        LoadShippedChords();
        paletteRoot = std::make_unique<Context>(nullptr, "paletteairoot");
        palette = std::make_unique<ChordPaletteContext>(paletteRoot.get(), editor.get());
        palette->currentScale.SetFromText("C Major");
        palette->currentScale.UpdateDegreeTable();
        const ChordProgression start(PString("C F G"));
        palette->Progression().Load(&start);
    }
    void TearDown() override
    {
        // The palette was given both paletteRoot and the editor as raw pointers, so it goes before
        // either of them.
        palette.reset();
        paletteRoot.reset();
        EditorAIRequestsTest::TearDown();
    }
    std::vector<std::string> Progression()
    {
        std::vector<std::string> names;
        for (BasicChord* chord : palette->Progression().Chords().chords)
            names.emplace_back(
                chord->GetDisplayName(0, &palette->currentScale, true, false, nullptr, false, false, nullptr)
                    .View());
        return names;
    }
    // The reply has to be queued before this call. The request must be accepted, so an earlier one
    // has to be finished; the progression is read after the wait.
    void Ask()
    {
        OnWindow([&] { EXPECT_TRUE(palette->RequestAIProgression(nullptr)); });
        WaitForRequest();
    }
    std::unique_ptr<Context> paletteRoot;
    std::unique_ptr<ChordPaletteContext> palette;
};

TEST_F(PaletteAIRequest, AReplyReplacesTheProgressionAndItsExplanationIsMarkedUp)
{
    palette->aiGenre.SetTo("Bossa");
    palette->aiExplainRules = 1;
    palette->namingScheme = PaletteProgressionEdit::kLetters;
    Reply("[Dm7] [G7] [Cmaj7]\n  A turnaround in <C>.");
    Ask();
    EXPECT_EQ(Progression(), (std::vector<std::string>{"Dm7", "G7", "Cmaj7"}));
    EXPECT_EQ(palette->Target(), kTargetProgression);
    EXPECT_FALSE(palette->IsAIRequestPending());
    const std::string explanation = palette->lastAIExplanation.String();
    // The chord names, line break and indent are gone from the text, and the angle brackets around
    // C have become italic tags.
    EXPECT_EQ(explanation, "A turnaround in [i]C[/i].");
    EXPECT_NE(Prompts().back().find("Bossa"), std::string::npos);
    EXPECT_NE(Prompts().back().find("C Major"), std::string::npos);
}

TEST_F(PaletteAIRequest, HostileRepliesLeaveTheProgressionOrAreBounded)
{
    struct hostile_case
    {
        const char* what;
        nlohmann::json reply;
        // True when C F G must survive the reply, false when the reply is taken but cut to the
        // palette's limit.
        bool unchanged;
    };
    // More than a stored progression keeps (256) is refused whole; fewer, but more than the palette shows,
    // are bounded.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += i % 2 == 0 ? "[Am] " : "[F] ";
    std::string some;
    for (int i = 0; i < 200; ++i)
        some += i % 2 == 0 ? "[Am] " : "[F] ";
    const std::vector<hostile_case> cases = {
        {"empty", "", true},
        {"no chords", "I cannot help with that.", true},
        {"unknown names only", "[Qx13] [Zorb] [H#mollll]", true},
        {"a server error", Failure("overloaded"), true},
        {"truncated JSON", nlohmann::json{{"status", 200}, {"body", "{\"choices\": [{\"message\": {\"cont"}},
         true},
        {"ten thousand chords", many, true},
        {"two hundred chords", some, false},
    };
    for (const hostile_case& c : cases)
    {
        // Loaded afresh for each case, so chords left by one reply cannot decide the result of the
        // next.
        const ChordProgression start(PString("C F G"));
        palette->Progression().Load(&start);
        Replies({c.reply});
        Ask();
        EXPECT_FALSE(palette->IsAIRequestPending()) << c.what;
        if (c.unchanged)
            EXPECT_EQ(Progression(), (std::vector<std::string>{"C", "F", "G"})) << c.what;
        else
            EXPECT_EQ(palette->Progression().Count(), ChordPaletteContext::kMaxAIProgressionChords) << c.what;
    }
    // Unknown names among known ones are dropped.
    Reply("[Am] [Zorb] [F]");
    Ask();
    EXPECT_EQ(Progression(), (std::vector<std::string>{"Am", "F"}));
}

TEST_F(PaletteAIRequest, ARequestCancelledByHidingTheWindowChangesNothing)
{
    Reply("[Am] [F] [C] [G]");
    OnWindow(
        [&]
        {
            EXPECT_TRUE(palette->RequestAIProgression(nullptr));
            EXPECT_FALSE(palette->RequestAIProgression(nullptr)) << "one request at a time";
            // Cancelled in the same window call that made the request. The wait below comes before
            // the comparison, which could otherwise pass merely because no reply had arrived yet.
            palette->CancelAIProgression();
        });
    WaitForRequest();
    EXPECT_EQ(Progression(), (std::vector<std::string>{"C", "F", "G"}));
}

TEST_F(PaletteAIRequest, TheOptionsPanelMarksAndStoresTheChoices)
{
    PString genre("Jazz");
    PString mood;
    PString complexity("Modal Interchange");
    uint8_t explain = 0;
    Scale scale;
    std::unique_ptr<UIElement> panel(
        PrepareProgressionOptionsForAIRules(scale, genre, mood, complexity, explain));
    const std::vector<UIMenuField*> fields = PanelMenuFields(panel.get());
    ASSERT_EQ(fields.size(), 3u) << "genre, mood, complexity";
    // Yields an empty string when no item is marked. That matches none of the expected labels, so
    // a missing mark fails the comparison instead of dereferencing null.
    const auto marked = [](UIMenuField* field)
    {
        UIMenuItem* item = field->GetPopUp()->FindMarkedItem();
        return std::string(item != nullptr ? item->Label().String() : "");
    };
    EXPECT_EQ(marked(fields[0]), "Jazz");
    EXPECT_EQ(marked(fields[1]), "Unspecified");
    // A prefix test: rfind from position 0 can match only at the start, so the label may carry
    // more text after the name.
    EXPECT_EQ(marked(fields[2]).rfind("Modal Interchange", 0), 0u) << marked(fields[2]);

    PString stored("Happy");
    // Unspecified stands for no choice: storing it empties the string, just as the empty mood
    // above marks Unspecified in the menu.
    PaletteAIStoreChoice(stored, "Unspecified");
    EXPECT_TRUE(stored.IsEmpty()) << "never the word";
    PaletteAIStoreChoice(stored, "Dark");
    EXPECT_EQ(stored, "Dark");
    PString unknown("Nothing Like It");
    std::unique_ptr<UIElement> other(
        PrepareProgressionOptionsForAIRules(scale, genre, mood, unknown, explain));
    const std::vector<UIMenuField*> others = PanelMenuFields(other.get());
    ASSERT_EQ(others.size(), 3u);
    EXPECT_EQ(marked(others[2]), "Unspecified");
}
} // namespace
