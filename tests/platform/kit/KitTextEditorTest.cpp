#include "platform/kit/KitTextEditor.h"
#include "framework/PDrawSurface.h"
#include "framework/PFontManager.h"
#include "platform/kit/HeadlessPlatform.h"
#include "platform/kit/KeyCodes.h"
#include "platform/kit/TextBoundaries.h"

#include <gtest/gtest.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <iterator>
#include <random>
#include <string>
#include <variant>
#include <vector>

#define VQ_TEST_ICU_TEXT(x) #x
#define VQ_TEST_ICU_NAME(x) VQ_TEST_ICU_TEXT(x)
#define VQ_TEST_ICU_MAJOR VQ_TEST_ICU_NAME(U_ICU_VERSION_MAJOR_NUM)

namespace
{
using namespace key_code;
constexpr uint32_t kShift = key_modifier::kShift;
constexpr uint32_t kCtrl = key_modifier::kControl;

struct Key
{
    int32_t code;
    uint32_t modifiers = 0;
};
using Step = std::variant<Key, std::string>; // a key, or typed text

struct Case
{
    const char* name;
    std::string text;
    int32_t anchor; // -1: the caret stands at the end
    int32_t caret;
    std::vector<Step> script;
    std::string expected;
    int32_t expectedAnchor;
    int32_t expectedCaret;
    int changes;
    bool multiLine = false;
};

// "é" in both forms, a base letter with two marks, CJK, and an emoji with its variation selector.
const std::string kPrecomposed = "\xC3\xA9";                                 // U+00E9
const std::string kCombined = "e\xCC\x81";                                   // e U+0301
const std::string kTwoMarks = "a\xCC\x81\xCC\xA3";                           // a U+0301 U+0323
const std::string kCjk = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA"; // 漢字かな
const std::string kHeart = "\xE2\x9D\xA4\xEF\xB8\x8F";                       // U+2764 U+FE0F

const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"TypesAtTheCaret", "ac", 1, 1, {std::string("b")}, "abc", 2, 2, 1},
        {"PrecomposedIsOneStep",
         kPrecomposed + "x",
         -1,
         -1,
         {Key{kLeft}, Key{kLeft}},
         kPrecomposed + "x",
         0,
         0,
         0},
        {"CombinedIsOneStep", kCombined + "x", -1, -1, {Key{kLeft}, Key{kLeft}}, kCombined + "x", 0, 0, 0},
        {"BackspaceTakesTheLastMarkOnly", kCombined, -1, -1, {Key{kBackspace}}, "e", 1, 1, 1},
        {"DeleteTakesTheWholeCluster", kTwoMarks + "b", 0, 0, {Key{kDelete}}, "b", 0, 0, 1},
        {"TwoMarksMoveWithTheirBase", kTwoMarks + "b", 0, 0, {Key{kRight}}, kTwoMarks + "b", 5, 5, 0},
        {"CjkStepsByCharacter", kCjk, -1, -1, {Key{kLeft}, Key{kLeft}}, kCjk, 6, 6, 0},
        {"EmojiWithSelectorIsOneStep", kHeart + "x", -1, -1, {Key{kLeft}, Key{kLeft}}, kHeart + "x", 0, 0, 0},
        {"BackspaceAfterEmojiKeepsItsBase", kHeart, -1, -1, {Key{kBackspace}}, "\xE2\x9D\xA4", 3, 3, 1},
        {"ControlArrowsJumpByWord",
         "one two three",
         0,
         0,
         {Key{kRight, kCtrl}, Key{kRight, kCtrl}},
         "one two three",
         7,
         7,
         0},
        {"ControlLeftFindsTheWordStart",
         "one two three",
         -1,
         -1,
         {Key{kLeft, kCtrl}, Key{kLeft, kCtrl}},
         "one two three",
         4,
         4,
         0},
        {"ControlBackspaceTakesAWord", "one two", -1, -1, {Key{kBackspace, kCtrl}}, "one ", 4, 4, 1},
        {"HomeAndEnd",
         "hello",
         2,
         2,
         {Key{kHome}, std::string(">"), Key{kEnd}, std::string("<")},
         ">hello<",
         7,
         7,
         2},
        {"ShiftSelectsAndTypingReplaces",
         "hello",
         -1,
         -1,
         {Key{kLeft, kShift}, Key{kLeft, kShift}, std::string("p")},
         "help",
         4,
         4,
         1},
        {"ArrowCollapsesASelection", "hello", 1, 4, {Key{kLeft}}, "hello", 1, 1, 0},
        {"SelectAllThenDelete", "abc", 1, 1, {Key{'A', kCtrl}, Key{kDelete}}, "", 0, 0, 1},
        {"TypingRunIsOneUndoStep",
         "",
         -1,
         -1,
         {std::string("a"), std::string("b"), std::string("c"), Key{'Z', kCtrl}},
         "",
         0,
         0,
         4},
        {"RedoBringsTheRunBack",
         "",
         -1,
         -1,
         {std::string("a"), std::string("b"), Key{'Z', kCtrl}, Key{'Y', kCtrl}},
         "ab",
         2,
         2,
         4},
        {"UndoStepsBackOverEdits",
         "x",
         -1,
         -1,
         {std::string("y"), Key{kLeft}, std::string("z"), Key{'Z', kCtrl}},
         "xy",
         1,
         1,
         3},
        {"EnterInsertsALineWhenMultiLine", "ab", 1, 1, {Key{kReturn}}, "a\nb", 2, 2, 1, true},
        {"HomeIsTheLineStart", "ab\ncd", -1, -1, {Key{kHome}}, "ab\ncd", 3, 3, 0, true},
        {"ControlHomeIsTheTextStart", "ab\ncd", -1, -1, {Key{kHome, kCtrl}}, "ab\ncd", 0, 0, 0, true},
        {"ControlTypesNothing", "ab", -1, -1, {Key{'Q', kCtrl}}, "ab", 2, 2, 0},
        {"ControlCharactersAreDropped", "", -1, -1, {std::string("a\x01\tb")}, "a b", 3, 3, 1},
        {"BrokenUtf8BecomesReplacement", "", -1, -1, {std::string("\xFFz")}, "\xEF\xBF\xBDz", 4, 4, 1},
    };
    return cases;
}

struct KitTextEditorTable : ::testing::TestWithParam<Case>
{
    void SetUp() override { PFontManager::Get()->LoadEmbeddedFonts(); }
    HeadlessPlatform platform;
};

TEST_P(KitTextEditorTable, ScriptGivesTextCaretAndSelection)
{
    const Case& c = GetParam();
    KitTextEditor editor(&platform);
    editor.SetMultiLine(c.multiLine);
    editor.SetBounds(PRect(0, 0, 400, 60));
    editor.SetText(c.text);
    if (c.caret >= 0) editor.Select(c.anchor, c.caret);
    int changes = 0;
    editor.onTextChanged = [&] { ++changes; };
    for (const Step& step : c.script)
    {
        if (const Key* key = std::get_if<Key>(&step))
            editor.KeyDown(key->code, key->modifiers);
        else
            editor.TextInput(std::get<std::string>(step).c_str());
    }
    EXPECT_EQ(editor.Text(), c.expected);
    EXPECT_EQ(editor.Anchor(), c.expectedAnchor);
    EXPECT_EQ(editor.Caret(), c.expectedCaret);
    EXPECT_EQ(changes, c.changes);
}

INSTANTIATE_TEST_SUITE_P(Scripts, KitTextEditorTable, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& info)
                         { return std::string(info.param.name); });

TEST(KitTextEditor, ClipboardGoesThroughThePlatformAndPastesOneLine)
{
    HeadlessPlatform platform;
    KitTextEditor editor(&platform);
    editor.SetText("a-b");
    editor.Select(1, 2);
    editor.KeyDown('X', kCtrl);
    EXPECT_EQ(platform.GetClipboardText(), "-");
    EXPECT_EQ(editor.Text(), "ab");

    // Another program's text: line breaks become spaces in a single line, a selection is replaced.
    platform.SetClipboardText("XY\r\nZ");
    editor.Select(1, 2);
    editor.KeyDown('V', kCtrl);
    EXPECT_EQ(editor.Text(), "aXY Z");
    EXPECT_EQ(editor.Caret(), 5);
    editor.Select(0, 1);
    editor.KeyDown('C', kCtrl);
    EXPECT_EQ(platform.GetClipboardText(), "a");

    KitTextEditor lines(&platform);
    lines.SetMultiLine(true);
    platform.SetClipboardText("1\r\n2");
    lines.KeyDown('V', kCtrl);
    EXPECT_EQ(lines.Text(), "1\n2");
}

TEST(KitTextEditor, EnterAndEscapeNotifyWithoutChangingTheText)
{
    KitTextEditor editor(nullptr);
    editor.SetText("value");
    int enters = 0, escapes = 0, changes = 0;
    editor.onEnter = [&] { ++enters; };
    editor.onEscape = [&] { ++escapes; };
    editor.onTextChanged = [&] { ++changes; };
    editor.KeyDown(kReturn, 0);
    editor.KeyDown(kEscape, 0);
    EXPECT_EQ(enters, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor.Text(), "value");
    // Without a platform there is no clipboard, and nothing breaks.
    editor.KeyDown('V', kCtrl);
    EXPECT_EQ(editor.Text(), "value");
}

TEST(KitTextEditor, TabIsTheKeyOfASingleLineFieldThatAsksForIt)
{
    KitTextEditor editor(nullptr);
    editor.SetText("Dm");
    EXPECT_FALSE(editor.KeyDown(kTab, 0)) << "without a Tab handler the key is not the editor's";
    int tabs = 0, changes = 0;
    editor.onTab = [&] { ++tabs; };
    editor.onTextChanged = [&] { ++changes; };
    EXPECT_TRUE(editor.KeyDown(kTab, 0));
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(editor.Text(), "Dm");
    KitTextEditor lines(nullptr);
    lines.SetMultiLine(true);
    lines.onTab = [&] { ++tabs; };
    EXPECT_FALSE(lines.KeyDown(kTab, 0));
    EXPECT_EQ(tabs, 1);
}

TEST(KitTextEditor, DoubleClickSelectsAWordAndDragsExtend)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    KitTextEditor editor(nullptr);
    editor.SetBounds(PRect(0, 0, 300, 24));
    editor.SetText("alpha beta gamma");
    // Somewhere inside "beta": the click lands right of its first letters.
    editor.Select(0, 0);
    float x = 0;
    for (; x < 300 && editor.Caret() < 8; x += 1)
        editor.MouseDown(PPoint(x, 12), 1, 0);
    ASSERT_GE(editor.Caret(), 7);
    editor.MouseDown(PPoint(x - 1, 12), 2, 0);
    EXPECT_EQ(editor.SelectedText(), "beta");
    editor.MouseDown(PPoint(0, 12), 1, 0);
    EXPECT_EQ(editor.Caret(), 0);
    editor.MouseDragged(PPoint(299, 12));
    EXPECT_EQ(editor.SelectedText(), "alpha beta gamma");
}

TEST(TextBoundaries, OffsetsOutsideTheTextAreClamped)
{
    EXPECT_EQ(text_boundaries::NextCluster("ab", 7), 2);
    EXPECT_EQ(text_boundaries::PreviousCluster("ab", -3), 0);
    EXPECT_EQ(text_boundaries::PreviousCodePoint(kCombined, 3), 1);
    EXPECT_EQ(text_boundaries::NextWordEnd("", 0), 0);
    EXPECT_EQ(text_boundaries::Sanitize("\xC3"), "\xEF\xBF\xBD");
}

// ICU is opened by the first boundary asked for, not with the program; in a process of its own, since any
// earlier test of this one opened it.
TEST(TextBoundaries, IcuOpensWithTheFirstBoundaryAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const auto loaded = []
            {
                void* library = dlopen("libicuuc.so." VQ_TEST_ICU_MAJOR, RTLD_LAZY | RTLD_NOLOAD);
                if (library != nullptr) dlclose(library);
                return library != nullptr;
            };
            const bool atStart = loaded();
            const bool sanitized = text_boundaries::Sanitize("a\xC3") == "a\xEF\xBF\xBD";
            const bool afterSanitize = loaded();
            // A base letter with its combining mark is one step, as only ICU tells.
            const bool cluster = text_boundaries::NextCluster(kCombined, 0) == 3;
            const bool word = text_boundaries::NextWordEnd("alpha beta", 0) == 5;
            std::_Exit(!atStart && sanitized && !afterSanitize && cluster && word && loaded() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace

namespace
{
TEST(KitTextEditor, LongTextsScrollToKeepTheCaretInView)
{
    PFontManager::Get()->LoadEmbeddedFonts();
    KitTextEditor editor(nullptr);
    editor.SetMultiLine(true);
    editor.SetBounds(PRect(0, 0, 200, 60));
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "line " + std::to_string(i) + (i < 1999 ? "\n" : "");
    editor.SetText("");
    editor.TextInput(text.c_str());
    editor.RequestFocus();
    editor.KeyDown(kHome, kCtrl);
    editor.KeyDown(kEnd, kCtrl);
    ASSERT_EQ(editor.Caret(), static_cast<int32_t>(text.size()));

    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 200, 60));
    editor.Draw(&surface);
    // The caret, one pixel of text colour, stands inside the box after the last line's text.
    const KitTextEditor::theme& look = KitTextEditor::Defaults();
    int caretRows = 0;
    for (int x = 10; x < 199; ++x)
    {
        int rows = 0;
        for (int y = 1; y < 59; ++y)
            if (surface.PixelAt(x, y) == look.text && surface.PixelAt(x - 1, y) != look.text &&
                surface.PixelAt(x + 1, y) != look.text)
                ++rows;
        caretRows = std::max(caretRows, rows);
    }
    EXPECT_GE(caretRows, 8);
}
} // namespace

namespace
{
// Random keys, random bytes typed and pasted: the editor keeps valid UTF-8 and a caret on a cluster boundary.
TEST(KitTextEditor, RandomInputKeepsTheTextValidAndTheCaretOnABoundary)
{
    HeadlessPlatform platform;
    std::mt19937 random(24);
    for (bool multiLine : {false, true})
    {
        KitTextEditor editor(&platform);
        editor.SetMultiLine(multiLine);
        const int32_t keys[] = {kLeft,   kRight, kUp, kDown, kHome, kEnd, kBackspace, kDelete,
                                kReturn, 'A',    'C', 'V',   'X',   'Y',  'Z'};
        const uint32_t mods[] = {0, kShift, kCtrl, kShift | kCtrl};
        for (int step = 0; step < 3000; ++step)
        {
            const unsigned choice = random() % 4;
            if (choice == 0)
            {
                std::string bytes(random() % 6, '\0');
                for (char& b : bytes)
                    b = static_cast<char>(random() % 256);
                if (random() % 2)
                    editor.TextInput(bytes.c_str());
                else
                    platform.SetClipboardText(bytes.c_str());
            }
            else if (choice == 1)
            {
                const char* pieces[] = {"e\xCC\x81", "\xE2\x9D\xA4\xEF\xB8\x8F", "\xE6\xBC\xA2", "a b", "\n"};
                editor.TextInput(pieces[random() % 5]);
            }
            else
                editor.KeyDown(keys[random() % std::size(keys)], mods[random() % std::size(mods)]);
            const std::string text = editor.Text();
            ASSERT_EQ(text_boundaries::Sanitize(text), text) << "step " << step;
            for (int32_t end : {editor.Caret(), editor.Anchor()})
            {
                ASSERT_GE(end, 0);
                ASSERT_LE(end, static_cast<int32_t>(text.size()));
                ASSERT_NE(static_cast<uint8_t>(text.c_str()[end]) & 0xC0, 0x80)
                    << "inside a character at " << step;
            }
            if (!multiLine)
            {
                ASSERT_EQ(text.find('\n'), std::string::npos);
            }
        }
    }
}
} // namespace

namespace
{
// CJK text is drawn through the font manager's fallback face: each of the four characters comes from it,
// and the editor draws them as ink across their width.
TEST(KitTextEditor, CjkTextIsDrawnThroughTheFallbackFace)
{
    PFontManager* manager = PFontManager::Get();
    manager->LoadEmbeddedFonts();
    const PString saved = manager->FallbackFontPath();
    if (!manager->HasFallbackFace())
        manager->SetFallbackFontPath("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
    if (!manager->HasFallbackFace())
    {
        manager->SetFallbackFontPath(saved);
        GTEST_SKIP() << "no CJK font is installed (Debian's fonts-wqy-microhei or fonts-noto-cjk)";
    }
    for (uint32_t code : {0x6F22u, 0x5B57u, 0x304Bu, 0x306Au}) // 漢字かな
        EXPECT_EQ(manager->FindGlyphSource(manager->GetSystemFont(), code),
                  PFontManager::GlyphSource::Fallback)
            << std::hex << code;

    KitTextEditor editor(nullptr);
    editor.SetBounds(PRect(0, 0, 160, 30));
    editor.SetText(kCjk);
    PDrawSurface surface;
    surface.InitFromRect(PRect(0, 0, 160, 30));
    editor.Draw(&surface);
    const uint32_t ground = surface.PixelAt(5, 15);
    int inkColumns = 0;
    for (int x = 0; x < 160; ++x)
    {
        bool ink = false;
        for (int y = 3; y < 27 && !ink; ++y)
            ink = surface.PixelAt(x, y) != ground;
        inkColumns += ink;
    }
    // Four full-width characters at the interface size: well over 30 columns of ink.
    EXPECT_GT(inkColumns, 30);
    manager->SetFallbackFontPath(saved);
}
} // namespace
