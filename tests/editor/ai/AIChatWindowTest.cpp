/*
 * Drives the AI chat panel from a typed request to the rows it shows, with a local test server
 * answering and a hand-pumped queue standing in for the window thread. The fixture points the chat
 * at its own AIHelper. Build lays out the content, Ask sends, PumpUntil runs the delivered calls,
 * and Rows and SentMessages read back what the user sees and what the server received. Because
 * nothing delivered runs until a test pumps, the state between sending and answering can be
 * checked without a race. The last two tests leave the fixture aside and open a real chat window
 * on an editor under a headless platform.
 */
#include "AIPanelFixture.h"

#include "ai/AIHelper.h"
#include "ai/AIRequestRunner.h"
#include "editor/ai/AIChatWindow.h"
#include "editor/ai/AIPhrasePreview.h"
#include "editor/ai/AIReplyLabel.h"
#include "editor/chords/UIScaleController2.h"
#include "framework/PBuffer.h"
#include "framework/PFont.h"
#include "model/phrase/PhraseInstance.h"
#include "platform/kit/HeadlessPlatform.h"
#include "tests/ai/ChatTestServer.h"
#include "tests/support/GoldenImage.h"
#include "tests/support/ScratchFolder.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace
{
using chat_test::ChatReply;
using chat_test::ChatTestServer;
using chat_test::ModelList;

constexpr const char* kKey = "sk-chat-window-key-5d1e0c7a";

struct row_view
{
    // As the tests expect it: 1 for a question, 0 for a reply or the greeting, -1 for the row
    // waiting for a reply.
    int32_t tag;
    std::string text; // the first label's text up to its copy button's tag
    friend bool operator==(const row_view&, const row_view&) = default;
};

// Lets a failed comparison print rows in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const row_view& row)
{
    return out << "{" << row.tag << ", \"" << row.text << "\"}";
}

// The first label text of a row, without the inline elements' tags (and the blank before them).
std::string ShownText(UIElement* row)
{
    AIReplyLabel* label = nullptr;
    // The null check keeps the first label found, and returning true ends the search there.
    row->FindIf(
        [&label](UIElement* element)
        {
            if (label == nullptr) label = dynamic_cast<AIReplyLabel*>(element);
            return label != nullptr;
        });
    if (label == nullptr) return "";
    std::string text(label->GetText().View());
    // Each erase shifts the text, so the search starts over. In "Key? [uc1]" the tag is at 5 and
    // the blank at 4, so six characters go from 4 on and "Key?" is left. The at > 0 check keeps a
    // tag at the very start from reading before the text.
    for (size_t at = text.find("[uc"); at != std::string::npos; at = text.find("[uc"))
    {
        const size_t from = at > 0 && text[at - 1] == ' ' ? at - 1 : at;
        text.erase(from, text.find(']', at) + 1 - from);
    }
    return text;
}

// Elements may have no name, and building a std::string from a null pointer is undefined, hence
// the check first.
UIElement* Named(UIElement* element, const char* name)
{
    return element->FindIf([name](UIElement* e)
                           { return e->GetName() != nullptr && std::string(e->GetName()) == name; });
}

// The chat's worker and the test share only the queue here. The test's own thread plays the window
// thread, so panel elements are touched from one thread.
class AIChatWindow : public AIPanelTest
{
protected:
    void SetUp() override
    {
        AIPanelTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test starts without its
        // folder or server.
        ASSERT_TRUE(scratch.Ok());
        ASSERT_NE(server.Port(), 0);
        server.SetJsonReply("models", ModelList({"gpt-4"}));
        helper.fService = 10;
        helper.fBaseURL = server.BaseURL().c_str();
        helper.fAPIKey = kKey;
        // Half of the ten seconds PumpUntil waits, so a stuck request can reach its own limit
        // before the pump gives up.
        helper.fTransport.totalTimeoutMs = 5000;
        Chat().helper = &helper;
        // The window thread's queue, which the test pumps itself.
        Chat().deliver = [this](std::function<void()> call)
        {
            // deliver may be called from the worker while the test is taking calls out of the
            // queue.
            std::lock_guard lock(queueMutex);
            queue.push_back(std::move(call));
        };
    }

    void TearDown() override
    {
        // deliver captures this fixture and uses queueMutex and queue, so the runner has to go
        // while those members still exist.
        Chat().runner.reset();
        owned.clear();
    }

    // Builds the chat's content into the test window, as opening or refreshing the window does.
    UIElement* Build()
    {
        // Drops the tree of the previous Build. Element pointers taken before a rebuild must be
        // looked up again afterwards.
        owned.clear();
        UIElement* root = Adopt(editor.AISetupChatWindowUI());
        root->SetFrame(PRect(0, 0, 420, 320));
        root->RecalculateLayout(420, 320);
        return root;
    }

    // The list ends with a "filler" element that is no message, so the loop stops one short: four
    // children give three rows. The check after it fails if that last child is ever something
    // else.
    std::vector<row_view> Rows()
    {
        std::vector<row_view> rows;
        UIElement* list = Chat().chatList;
        for (int i = 0; i + 1 < list->CountChildren(); ++i)
            rows.push_back({AIChatRowTag(list->ChildAt(i)), ShownText(list->ChildAt(i))});
        EXPECT_EQ(std::string(list->ChildAt(list->CountChildren() - 1)->GetName()), "filler");
        return rows;
    }

    // Runs what reached the window thread's queue until the send button is enabled again (the reply is in)
    // and the worker has finished with the client.
    bool PumpUntilAnswered()
    {
        // Relies on Send having disabled the button. While it is still enabled and the runner
        // idle, the first pass returns true without any reply.
        return PumpUntil([this] { return Chat().sendButton->IsEnabled(); });
    }

    // Returns false after ten seconds instead of hanging, so callers assert the result. The
    // condition is tested after the delivered calls have run, on the thread that ran them.
    bool PumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::deque<std::function<void()>> calls;
            {
                std::lock_guard lock(queueMutex);
                // The calls are swapped out under the lock and run without it. A call that
                // delivers another one would otherwise lock the same non-recursive mutex twice and
                // deadlock.
                calls.swap(queue);
            }
            for (auto& call : calls)
                call();
            // The reply can be shown while the worker is still winding up, so done() alone is not
            // enough for a test that goes on to send again.
            if (done() && (!Chat().runner || !Chat().runner->IsBusy())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // Goes straight to Send, without the delay that ending the edit of the field has.
    void Ask(const char* text)
    {
        Chat().requestField->SetText(text);
        Chat().Send();
    }

    // Gives the last message of each chat request, skipping other paths such as the model list. A
    // request carries the conversation so far, so only its last message tells what was newly
    // asked. The recorded body is itself JSON text and needs a second parse.
    std::vector<std::string> SentMessages()
    {
        std::vector<std::string> out;
        for (const nlohmann::json& request : server.Requests())
            if (request["path"] == "/v1/chat/completions")
            {
                const nlohmann::json body = nlohmann::json::parse(request["body"].get<std::string>());
                out.push_back(body["messages"].back()["content"].get<std::string>());
            }
        return out;
    }

    // Declared first because root and server are initialised from it. Members are destroyed in
    // reverse order, so the folder also outlasts both.
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch.Path()};
    ChatTestServer server{scratch};
    AIHelper helper;
    std::mutex queueMutex;
    std::deque<std::function<void()>> queue;
};

// Regenerate with VQ_UPDATE_GOLDEN=1 VQ_SOURCE_DIR=$PWD build/tests/editor_ai_tests
TEST_F(AIChatWindow, AnEmptyConversationShowsTheGreetingAndEmptiesTheResults)
{
    // Results are put in beforehand, so the zero counts below show that building the content
    // emptied them.
    Chat().objects.chords.AddItem(new BasicChord(ChordNamed("C")));
    Chat().objects.phrases.AddItem(new PhraseDef);
    UIElement* root = Build();
    EXPECT_EQ(Rows(), (std::vector<row_view>{{0, "Ask anything about music composition! Velquor will extract "
                                                 "musical information from the reply"}}));
    EXPECT_EQ(Chat().objects.chords.CountItems(), 0);
    EXPECT_EQ(Chat().objects.phrases.CountItems(), 0);
    EXPECT_FALSE(Chat().regenerateButton->IsEnabled());
    EXPECT_EQ(Chat().requestField->placeholder, "Type request");

    // The same size as the frame Build sets, so the image covers the whole content.
    PDrawSurface surface = WindowCanvas(420, 320);
    DrawElementTree(&surface, root, surface.Bounds());
    EXPECT_TRUE(MatchesGolden(surface, "ai_chat_window"));

    // An empty request adds nothing and sends nothing.
    Ask("");
    EXPECT_EQ(Rows().size(), 1u);
    EXPECT_TRUE(Chat().sendButton->IsEnabled());
}

TEST_F(AIChatWindow, AOneShotRequestShowsItsTitleAndReadsItsRepliesInItsNoteMode)
{
    // Entries are a role, a bar and the text, and only the first bar separates: later bars belong
    // to the message, as in the prompt and the phrase below. The system entry gets no row, so four
    // entries make three rows.
    helper.fConversation.Add(PString("system|You are a helpful music composer."));
    helper.fConversation.Add(PString("user|A very long prompt | with its bars"));
    helper.fConversation.Add(PString("assistant|Here: [0 1 0 | 1 1 2 | 2 1 4]"));
    helper.fConversation.Add(PString("user|and more?"));
    helper.fSingleRequest = true;
    // Stands in the first question's row instead of the long prompt; the later question still
    // shows its own text.
    helper.fRequestTitle = "Phrase (chord-relative notes)";
    Build();
    const std::vector<row_view> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (row_view{1, "Phrase (chord-relative notes)"}));
    EXPECT_EQ(rows[1].tag, 0);
    EXPECT_EQ(rows[2], (row_view{1, "and more?"}));
    PhraseInstance* preview = PhrasePreviewInstance(Named(Chat().chatList->ChildAt(1), "aiphrase"));
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->edit_notes.CountEvents(), 3);
    // The second group, "1 1 2", holds note 2. Counted from 0 in the chord C, E, G that is G,
    // seven semitones above C; the remainder by 12 drops the octave. Read as an absolute note, the
    // 2 would leave a remainder of 2.
    EXPECT_EQ(preview->edit_notes.EventAt(1).note_rendered % 12, 7) << "chord note 2 of C13 is G";
}

TEST_F(AIChatWindow, ARequestShowsTheQuestionAndAWaitingRowThatTheReplyReplaces)
{
    server.SetJsonReply("completions", ChatReply("Try [Am] now"));
    Build();
    const row_view greeting = Rows()[0];
    Ask("Which chord?");
    // The reply may already be queued, but it cannot replace the waiting row before the first
    // pump.
    EXPECT_EQ(Rows(), (std::vector<row_view>{
                          greeting, {1, "Which chord?"}, {-1, "['wait'] (waiting for reply...)"}}));
    EXPECT_FALSE(Chat().sendButton->IsEnabled());
    EXPECT_EQ(std::string(Chat().requestField->GetText()), "");
    EXPECT_EQ(Chat().requestField->idleHint, "Request");

    ASSERT_TRUE(PumpUntilAnswered());
    const std::vector<row_view> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1], (row_view{1, "Which chord?"}));
    EXPECT_EQ(rows[2].tag, 0) << "the reply took the waiting row's place";
    EXPECT_TRUE(Chat().regenerateButton->IsEnabled());
    EXPECT_EQ(Chat().objects.chords.CountItems(), 1) << "the reply's chord became a panel";
    // The question and its reply follow an entry at index 0, so the question is item 1.
    ASSERT_EQ(helper.fConversation.CountItems(), 3);
    EXPECT_EQ(*helper.fConversation.ItemAt(1), "user|Which chord?");

    // "Regenerate reply" continues the conversation with its fixed text.
    server.SetJsonReply("completions", ChatReply("Or [Dm]"));
    Chat().regenerateButton->Invoke(1);
    ASSERT_TRUE(PumpUntilAnswered());
    EXPECT_EQ(SentMessages(), (std::vector<std::string>{"Which chord?", "Make another suggestion"}));
    // Three entries plus the fixed text and its reply.
    EXPECT_EQ(helper.fConversation.CountItems(), 5);
    EXPECT_EQ(Rows().size(), 5u);

    // "New chat" empties the conversation and shows the greeting again.
    UIButton* newChat = ButtonNamed(Chat().chatList->TopAncestor(), "New chat");
    ASSERT_NE(newChat, nullptr);
    newChat->Invoke(1);
    EXPECT_TRUE(helper.fConversation.IsEmpty());
}

TEST_F(AIChatWindow, EndingTheEditOfTheRequestSendsItAMomentLaterOnTheWindowsThread)
{
    server.SetJsonReply("completions", ChatReply("Sure"));
    Build();
    Chat().requestField->SetText("By Enter");
    ASSERT_TRUE(Chat().requestField->onEnter);
    Chat().requestField->onEnter(Chat().requestField);
    EXPECT_EQ(Rows().size(), 1u) << "nothing is sent at once";
    // PumpUntilAnswered would not do here: the button is still enabled before the delayed send, so
    // it could return too early. The size is tested first so that row 2 is read only once it
    // exists, and tag 0 tells the reply from the waiting row's -1.
    ASSERT_TRUE(PumpUntil([this] { return Rows().size() == 3 && Rows()[2].tag == 0; }));
    EXPECT_EQ(helper.fConversation.CountItems(), 3);
    EXPECT_EQ(SentMessages(), (std::vector<std::string>{"By Enter"}));
}

TEST_F(AIChatWindow, TheBigFontIsMadeOnceAndUsedByEveryRowOfARebuild)
{
    Build();
    // Looks the label up on each call, since a rebuild replaces the rows.
    auto firstLabel = [this]
    {
        AIReplyLabel* label = nullptr;
        Chat().chatList->FindIf(
            [&label](UIElement* e)
            {
                label = dynamic_cast<AIReplyLabel*>(e);
                return label != nullptr;
            });
        return label;
    };
    ASSERT_NE(firstLabel(), nullptr);
    const PFont* normal = firstLabel()->Font();

    UIButton* bigFont = ButtonNamed(Chat().chatList->TopAncestor(), "Big font");
    ASSERT_NE(bigFont, nullptr);
    bigFont->MouseDown(PPoint(1, 1), 1, 1, 0);
    bigFont->MouseUp(PPoint(1, 1));
    EXPECT_EQ(editor.Preferences().ai_use_big_font, 1);
    PFont* made = Chat().ChatFont();
    ASSERT_NE(made, nullptr);
    Build();
    // The same pointer after a rebuild means the font was reused, not made again at the same size.
    EXPECT_EQ(Chat().ChatFont(), made) << "made once";
    EXPECT_EQ(firstLabel()->Font(), made);
    EXPECT_NE(firstLabel()->Font(), normal);
    EXPECT_GT(made->Size(), 12.0f);
}

TEST_F(AIChatWindow, AFailedRequestShowsItsErrorAsTheReplyAndFreesTheSendButton)
{
    // The body is HTML, so the error path has to cope with an answer that is not JSON.
    server.SetReply("completions", {{"status", 500}, {"body", "<html>oops</html>"}, {"type", "text/html"}});
    Build();
    Ask("Anything?");
    ASSERT_TRUE(PumpUntilAnswered());
    const std::vector<row_view> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2].tag, 0);
    EXPECT_NE(rows[2].text.find("Error"), std::string::npos) << rows[2].text;
    EXPECT_TRUE(Chat().sendButton->IsEnabled());
}

TEST_F(AIChatWindow, CopyButtonsCopyTheTextAsReceivedAndTheKeyIsInNoFileWritten)
{
    HeadlessPlatform platform;
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    // Holds markup and chord names that the row may show differently; the clipboard must get the
    // source text.
    const std::string reply = "Use <b>[C Major]</b> and [G7]";
    server.SetJsonReply("completions", ChatReply(reply));
    Build();
    Ask("Key?");
    ASSERT_TRUE(PumpUntilAnswered());
    // Row 0 is the greeting and row 1 the question.
    UIElement* replyRow = Chat().chatList->ChildAt(2);
    UIButton* copy = ButtonNamed(replyRow, "Copy");
    ASSERT_NE(copy, nullptr);
    copy->Invoke(1);
    EXPECT_EQ(std::string(platform.GetClipboardText().View()), reply);
    ButtonNamed(Chat().chatList->ChildAt(1), "Copy")->Invoke(1);
    EXPECT_EQ(std::string(platform.GetClipboardText().View()), "Key?");
    Platform::SetCurrent(previous);

    // The chat as the editor stores it, and the logs the client wrote: none of them holds the key.
    const PBuffer stored = helper.SaveChat();
    // Written into the scratch folder so that the walk below searches the stored chat along with
    // the logs.
    std::ofstream(scratch / "chat.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(stored.Data()), stored.Length());
    int files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.Path()))
    {
        // find(...) == 0 is a prefix test: it leaves out paths that begin with the test server's
        // folder, not any path that merely contains the word.
        if (!entry.is_regular_file() || entry.path().string().find(scratch / "server") == 0) continue;
        ++files;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being parsed as a
        // function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(kKey), std::string::npos) << entry.path();
    }
    // Keeps the test from passing because the walk found nothing to search.
    EXPECT_GE(files, 1);
}

TEST_F(AIChatWindow, AStoredChatIsReadBoundedAndShownAsFarAsItReads)
{
    AIHelper writer;
    writer.fConversation.Add(PString("system|x"));
    writer.fConversation.Add(PString("user|first question"));
    writer.fConversation.Add(PString("assistant|first [C Am] answer"));
    const PBuffer whole = writer.SaveChat();
    const std::string bytes(reinterpret_cast<const char*>(whole.Data()), whole.Length());

    // Whole, cut short at every length, and with a count far beyond the bytes.
    for (size_t length = 0; length <= bytes.size(); ++length)
    {
        SCOPED_TRACE(length);
        // The buffer is borrowed, so cut has to live through the load.
        std::string cut = bytes.substr(0, length);
        // Rows left from the previous length must not count for this one.
        helper.fConversation.MakeEmpty();
        helper.LoadChat(PBuffer::Borrow(cut.data(), static_cast<int32_t>(cut.size())));
        Build();
        const size_t rows = Rows().size();
        // A cut message shows as far as it was read; what lies past the end shows as empty replies.
        EXPECT_LE(rows, 3u);
        if (length == bytes.size())
        {
            // Three messages are stored, but the system one has no row.
            EXPECT_EQ(rows, 2u);
        }
    }
    std::string huge = bytes;
    const int32_t count = 0x7FFFFFF0;
    // Overwrites bytes 8 to 11 with a count 15 below the largest int32_t. It is positive, so a
    // check for negative counts would not catch it; the reading has to stop at the end of the
    // data.
    huge.replace(8, 4, reinterpret_cast<const char*>(&count), 4);
    helper.LoadChat(PBuffer::Borrow(huge.data(), static_cast<int32_t>(huge.size())));
    Build();
    EXPECT_LE(Rows().size(), 2u);
}

TEST(AIChatWindowOpening, OpeningTwiceKeepsOneWindowWithAFreshContentAndNoHelpWhenOff)
{
    HeadlessPlatform platform;
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    // Window counts are compared with earlier ones, so windows that already exist do not matter.
    const int before = UIKitWindow::CountLiveWindows();
    {
        // The inner scope destroys the editor before the final count and while the headless
        // platform is still current.
        ThemeScope theme{"Dark V5"};
        TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
        const int withEditor = UIKitWindow::CountLiveWindows();
        editor.Options().enableHelp = 0;
        AIChat& chat = InstallAIChat(editor);
        editor.AIOpenChatWindow();
        ASSERT_NE(chat.window, nullptr);
        UIWindowBase* window = chat.window;
        EXPECT_EQ(window->HelpTextMode(), 0);
        UIElement* first = window->GetRootElement();
        ASSERT_NE(first, nullptr);
        EXPECT_FALSE(window->IsHidden());

        editor.AIOpenChatWindow();
        EXPECT_EQ(chat.window, window);
        // first is compared as an address only; its element may be gone after the second opening.
        EXPECT_NE(window->GetRootElement(), first);
        EXPECT_EQ(UIKitWindow::CountLiveWindows(), withEditor + 1);

        editor.RefreshAIChatWindow();
        EXPECT_EQ(chat.window, window);
    }
    EXPECT_EQ(UIKitWindow::CountLiveWindows(), before) << "the editor closes its chat window";
    Platform::SetCurrent(previous);
}

// A reply's scale in the open chat window: its name opens the whole scale choice there (the common scales
// and the library's menu), and a scale picked from it stays on the reply's root.
TEST(AIChatWindowOpening, AReplysScaleOpensTheWholeScaleChoiceInTheChatWindow)
{
    HeadlessPlatform platform;
    Platform* previous = Platform::Current();
    Platform::SetCurrent(&platform);
    {
        ThemeScope theme{"Dark V5"};
        // Declared before the editor, so it outlives it.
        TestScaleLibrary scales;
        TESKEditor editor{nullptr, nullptr, nullptr, nullptr};
        AIChat& chat = InstallAIChat(editor);
        editor.AIOpenChatWindow();
        ASSERT_NE(chat.window, nullptr);
        UIWindowBase* window = chat.window;
        // The reply is added directly, so no server, worker or pumping is involved.
        editor.AIAddChat(true, "Play it in [D Dorian].", kAbsoluteNotes);
        // The new row needs its layout before the label's rectangle can be used to aim the click.
        window->RecalculateLayout2(false);
        auto* selector =
            dynamic_cast<UIScaleController2*>(Named(window->GetRootElement(), "scalecontroller"));
        ASSERT_NE(selector, nullptr);
        ASSERT_EQ(selector->GetScale().name, "Dorian");

        const PRect name = selector->ScaleLabelRect();
        selector->MouseDown(PPoint((name.left + name.right) / 2, name.top + 4), 1, 1, 0);
        ASSERT_EQ(window->CountLayers(), 1) << "the reply's scale is not read only";
        UIElement* choice = window->LayerAt(0)->element;
        ASSERT_NE(Named(choice, "scaleselector"), nullptr);
        EXPECT_NE(Named(choice, "other"), nullptr) << "the scale library's menu";
        auto* harmonicMajor = dynamic_cast<UIButton*>(choice->FindIf(
            [](UIElement* e)
            {
                auto* button = dynamic_cast<UIButton*>(e);
                return button != nullptr && button->Label() == "Harmonic Major";
            }));
        ASSERT_NE(harmonicMajor, nullptr);
        harmonicMajor->Invoke(1);
        EXPECT_EQ(selector->GetScale().name, "Harmonic Major");
        // D is two semitones above C, which counts as 0. Picking a scale changes its kind and
        // keeps the reply's root.
        EXPECT_EQ(selector->GetScale().root, 2);
        // The pick closes the choice, so its elements are not used after this.
        EXPECT_EQ(window->CountLayers(), 0);
    }
    Platform::SetCurrent(previous);
}
} // namespace
