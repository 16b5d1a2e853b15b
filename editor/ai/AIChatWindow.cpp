// The chat window: the conversation as rows of questions and parsed replies, and the bar to ask.
#include "editor/ai/AIChatWindow.h"

#include "ai/AIHelper.h"
#include "ai/AIRequestRunner.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/ai/AIReplyLabel.h"
#include "framework/FourCC.h"
#include "framework/PFont.h"
#include "framework/PFontManager.h"
#include "framework/PMessage.h"
#include "framework/PValue.h"
#include "framework/RunAsync.h"
#include "platform/kit/Platform.h"
#include "ui/toolkit/UIBackground.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/toolkit/UIScrollGroup.h"
#include "ui/toolkit/UITextControl.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <cmath>
#include <string_view>
#include <thread>

namespace
{
// These colour constants are keys, not colours to draw with: SpeakerColour and the regenerate
// button resolve theirs through UIColorManager::GetColor.
constexpr uint32_t kLabelColor = 0xFF0000;
constexpr uint32_t kNormalText = 0xF30000;
constexpr uint32_t kWindowBackground = 0xF00000;
constexpr uint32_t kSvgButtonColor = 0xA00000;
constexpr uint32_t kSvgButtonSelected = 0xA10000;
constexpr uint32_t kSvgButtonHover = 0xA30000;
// Serves as "no practical limit" where a size limit needs a number: the list, its filler and the
// width of the request field may grow up to it.
constexpr float kFillerMax = 64000;

const char* const kGreeting =
    "Ask anything about music composition! Velquor will extract musical information from the reply";
// AIAddChat recognises this row by the words "waiting for reply" inside the text. If they are
// reworded here without changing the search there, the row is parsed as a normal reply, gets tag 0
// and is no longer removed when the real reply arrives.
const char* const kWaitingReply = "['wait'] (waiting for reply...)";
const char* const kNewChatHelp = "[m]Start new chat[/m]\n\nAsk follow-up questions only if they refer to "
                                 "past questions and replies.\nIt is "
                                 "more cost effective to start a new chat, because for follow-ups all "
                                 "\nprevious questions and replies are "
                                 "sent to the server (AI chat has no memory!).";
const char* const kSendHelp =
    "[m]Send request[/m]\n\nVelquor will extract musical information from the reply\n"
    "(chords, progressions, scales, phrases) that you can insert \ninto the composition.";

// The speaker icon's colour: the label colour at 160/256 of its brightness.
uint32_t SpeakerColour()
{
    const uint32_t colour = UIColorManager::Get()->GetColor(kLabelColor);
    // The top byte is carried over unscaled; the loop dims just the three lower bytes. A byte of
    // 0xFF gives 255 * 160 / 256 = 159, which is 0x9F.
    uint32_t out = colour & 0xFF000000;
    for (int shift = 0; shift <= 16; shift += 8)
        out |= ((((colour >> shift) & 0xFF) * 160 / 256) & 0xFF) << shift;
    return out;
}

// The two icons tell the speakers apart: one for replies, the other for questions and for the
// request bar. The click handler is an empty function, as the icon does nothing when clicked.
UIButton* MakeSpeakerIcon(bool reply)
{
    auto* icon = new UIButton("icn", std::function<void(UIButton*)>());
    icon->SetName("icn");
    icon->SetupAsStaticIcon(reply ? FourCC("AI!!") : FourCC("head"), SpeakerColour());
    icon->FixSizeToPreferred();
    // At the top of its row, beside the first line of the text.
    icon->SetSizeLimits(-1, -1, -1, -1, -10, 0);
    return icon;
}

float DefaultLineHeight()
{
    return PFontManager::Get()->GetLineHeight();
}

// The text is moved into the click handler, so the button keeps its own string and does not depend
// on the row or the caller's buffer.
UIButton* MakeCopyButton(const char* help, PString text)
{
    auto* button = new UIButton("Copy", std::function<void(UIButton*)>());
    button->SetClickHandler(
        [text = std::move(text)](UIButton* self)
        {
            CopyTextToClipboard(text.String());
            // In a window that is not a UIWindowBase the text is still copied, just without the
            // bubble.
            if (auto* window = dynamic_cast<UIWindowBase*>(self->Window()))
            {
                // The bubble points at the middle of the button's top edge, floored to a whole
                // coordinate: edges at 10 and 31 give 20, not 20.5.
                const PRect frame = self->GetFrame();
                window->ShowFeedbackBubble(PPoint(std::floor((frame.left + frame.right) / 2), frame.top), 3,
                                           "Copied!", 0, true, 2000000);
            }
        });
    button->SetupAsIconButton(FourCC("copy"), FourCC("copy"), true, help,
                              static_cast<int>(DefaultLineHeight()), 0.7f, 0, 0);
    button->SetRounded(kSvgButtonHover, -1, false);
    button->SetHelpText(help);
    button->FixSizeToPreferred();
    return button;
}

// The icon buttons of the bar: scale 0.8, rounded at half their size.
UIButton* MakeBarButton(const char* label, uint32_t icon, bool momentary, const char* help,
                        std::function<void(UIButton*)> click)
{
    auto* button = new UIButton(label, std::move(click));
    const int size = static_cast<int>(DefaultLineHeight());
    button->SetupAsIconButton(icon, icon, momentary, help, size, 0.8f, 0, 0);
    // Integer division: a line height of 17 gives a corner radius of 8.
    button->SetRounded(kSvgButtonHover, size / 2, false);
    button->SetHelpText(help);
    button->FixSizeToPreferred();
    return button;
}

// The tag lives in the element's own value, where AIChatRowTag reads it back. AIAddChat relies on
// it to find the waiting row, so the value of a row must not be used for anything else.
void SetRowTag(UIElement* row, int32_t tag)
{
    row->Value() = PValue(tag);
}

// The content after the first '|' (the whole text without one).
std::string_view MessageContent(std::string_view message)
{
    const size_t bar = message.find('|');
    // Just the first bar separates the role from the content, so bars typed by the user survive:
    // "user|a|b" gives "a|b".
    return bar == std::string_view::npos ? message : message.substr(bar + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix)
{
    // A text shorter than the prefix is no special case: substr clamps the length and the
    // comparison then fails.
    return text.substr(0, prefix.size()) == prefix;
}
} // namespace

int32_t AIChatRowTag(const UIElement* row)
{
    // The cast is there because the value is reached through a non-const accessor; the row is just
    // read.
    return const_cast<UIElement*>(row)->Value().GetInt32();
}

void CopyTextToClipboard(const char* text)
{
    // A null text is put on the clipboard as an empty string.
    if (Platform* platform = Platform::Current()) platform->SetClipboardText(text != nullptr ? text : "");
}

PFont* AIChat::ChatFont()
{
    // Null stands for the normal font and is passed on to the labels as it is. A big font fetched
    // earlier stays cached while the preference is off, and CloseChatWindow gives it back.
    if (fEditor.Preferences().ai_use_big_font == 0) return nullptr;
    if (bigFont == nullptr)
    {
        PFontManager* manager = PFontManager::Get();
        // The size is 1.2 times the base size, floored: a base of 13 gives 15.6 and so 15.
        bigFont = manager->GetFont(nullptr, 0, std::floor(1.2f * static_cast<float>(manager->BaseSize())), 0);
    }
    return bigFont;
}

void AIChat::CloseChatWindow()
{
    // A window that this object did not create is left running; just the pointer to it is dropped
    // below.
    if (window != nullptr && ownsWindow)
    {
        // The window's looper deletes the window as it quits.
        window->Quit();
    }
    // With these two null, AIAddChat and RefreshChatWindow return at once, and PostToWindow drops
    // its calls unless a deliver function is set. A later OpenChatWindow sees the null window and
    // makes a new one.
    window = nullptr;
    chatList = nullptr;
    if (bigFont != nullptr) bigFont->Release();
    // Nulled after the release so that ChatFont fetches the font again instead of returning the
    // released one.
    bigFont = nullptr;
}

void AIChat::OpenChatWindow()
{
    // Remembered before the window is made, because the pointer is set in both cases by the time
    // the code below chooses between running, showing and raising.
    const bool made = window == nullptr;
    if (made)
    {
        window = new UIKitWindow(nullptr, fEditor.Preferences().ai_chat_last_frame, "ai_chat", "AI Chat", 1,
                                 0xD1003B);
        ownsWindow = true;
        window->SetHelpSwitch(1);
        window->SetHelpTextMode(fEditor.Options().enableHelp != 0 ? 2 : 0);
        const float scale = window->GetUIScale();
        window->SetMinimumSizeOverride(std::ceil(PFontManager::ScaleSize(50) * scale),
                                       std::ceil(PFontManager::ScaleSize(25) * scale));
    }
    // The result is kept because the window is unlocked at the end just when this lock was
    // obtained.
    const bool locked = window->LockWindow();
    // The counter is lowered while the root is swapped and laid out, and raised again afterwards.
    // The two calls must stay paired.
    window->AdjustUpdateCounter(-1);
    // The contents are built anew on each opening, also for a window that exists already, so the
    // rows come from the conversation as it is now.
    window->SetRootElement(fEditor.AISetupChatWindowUI(), nullptr, true, false);
    window->RecalculateLayout2(false);
    window->AdjustUpdateCounter(1);
    // A new window has to be started, a hidden one is shown, and one that is already visible is
    // brought to the front, provided it has a platform window.
    if (made)
        window->RunAndOpen();
    else if (window->IsHidden())
        window->OpenWindow();
    else if (window->GetPlatform() != nullptr)
        window->GetPlatform()->RaiseWindow(window->GetNativeWindow());
    if (locked) window->UnlockWindow();
    window->RedrawAll();
}

// Rebuilds the rows from the helper's conversation rather than editing them. That is how the "New
// chat" and "Big font" buttons take effect: a label gets its font when it is constructed, so
// existing rows could not simply be switched.
void AIChat::RefreshChatWindow()
{
    if (window == nullptr) return;
    const bool locked = window->LockWindow();
    window->SetRootElement(fEditor.AISetupChatWindowUI(), nullptr, true, false);
    window->RecalculateLayout2(false);
    if (locked) window->UnlockWindow();
}

// Adds one row to the list on screen. Send uses it for live messages and AISetupChatWindowUI to
// replay the stored conversation, so it must not append to the conversation itself, or a rebuild
// would duplicate messages.
void TESKEditor::AIAddChat(bool isReply, const char* text, RelativeMode mode)
{
    ::AIChat& chat = ::AIChat::Of(*this);
    UIElement* list = chat.chatList;
    if (list == nullptr) return;
    if (text == nullptr) text = "";
    UIElementWindow* window = list->Window();
    // While AISetupChatWindowUI fills the list, the list has not been put under a parent yet, so a
    // missing window has to be accepted here and the row is added without locking or redrawing.
    const bool locked = window != nullptr && window->GetPlatform() != nullptr && window->LockWindow();
    if (window != nullptr) window->AdjustUpdateCounter(-1);

    // A mode of -1 means "as the last time"; a real mode is used and remembered. After a row added
    // with kChordRelative, a follow-up added with -1 is parsed as kChordRelative too. The
    // remembered mode is a static of AIChat, not a field of one chat.
    int resolved = mode;
    if (resolved == -1)
        resolved = ::AIChat::lastMode;
    else
        ::AIChat::lastMode = resolved;

    // The last child is the filler, so the newest row is at count - 2. With question, waiting row
    // and filler the count is 3 and index 1 is the waiting row, which makes way for whatever is
    // added next. With the filler alone there is no row to look at, hence the test for more than
    // one child.
    const int count = list->CountChildren();
    if (count > 1 && AIChatRowTag(list->ChildAt(count - 2)) == -1)
    {
        list->RemoveChild(list->ChildAt(count - 2), false);
    }

    auto* row = new UIElement(HORIZONTAL, "chatrow", 0, 0);
    row->AddFlags(UI_FORWARD_MOUSE_WHEEL_TO_PARENT);
    row->AddChild(MakeSpeakerIcon(isReply));
    const bool waitingText = std::string_view(text).find("waiting for reply") != std::string_view::npos;
    // Questions and the waiting row are plain labels. The waiting row differs in its colour, its
    // lack of a copy button and its tag of -1, which marks it for removal.
    if (!isReply || waitingText)
    {
        PString shown;
        shown.SetTo(text);
        auto* label = new AIReplyLabel("", chat.ChatFont(), waitingText ? kLabelColor : kNormalText);
        if (!waitingText)
        {
            // The copy button gets the bare text, taken before the inline tag is appended;
            // otherwise the tag would end up on the clipboard.
            PString copied;
            copied.SetTo(text);
            PString tag = label->AddInline(MakeCopyButton("Copy question", std::move(copied)));
            // The tag returned by AddInline marks the button's place in the label's text. The
            // question is a format argument, not the format, so percent signs in it stay as typed.
            shown = PString::Format("%s %s", text, tag.String());
        }
        label->SetText(shown.String());
        row->AddChild(label);
        SetRowTag(row, waitingText ? -1 : 1);
    }
    else
    {
        // The resolved mode is passed, not the parameter, which may still be -1.
        UIElement* reply = AIPrepareReply(text, static_cast<RelativeMode>(resolved));
        PString copied;
        copied.SetTo(text);
        // The copy button sits at the end of the reply's first label. If the first child is of
        // another type, the reply is shown without the button. The button copies the reply as
        // received, not the text that the label ended up with.
        if (auto* first = dynamic_cast<AIReplyLabel*>(reply->ChildAt(0)))
        {
            const PString tag = first->AddInline(MakeCopyButton("Copy reply", std::move(copied)));
            first->SetText(PString::Format("%s %s", first->GetText().String(), tag.String()).String());
        }
        row->AddChild(reply);
        SetRowTag(row, 0);
    }
    // The index is counted again here because removing the waiting row may have shortened the
    // list. Inserting at count - 1 puts the row just before the filler, which must stay last for
    // the lookup above to work.
    list->AddChild(row, list->CountChildren() - 1);
    // The large y asks for a position far down the list, to bring the newest row into view.
    list->SetContentScroll(PPoint(0, 265536), false);
    list->RequestRelayout();

    // Redraws just when the returned counter is back at 0 or above. If a caller still holds its
    // own decrement, the drawing is left to that caller.
    if (window != nullptr && window->AdjustUpdateCounter(1) >= 0) window->RedrawAll();
    if (locked) window->UnlockWindow();
}

// Builds a fresh tree and points the chat's list, field and button members at the new elements, so
// that Send, Regenerate and AIAddChat work on what is now shown. The returned root is handed to
// the window by OpenChatWindow or RefreshChatWindow.
UIElement* TESKEditor::AISetupChatWindowUI()
{
    ::AIChat& chat = ::AIChat::Of(*this);
    AIHelper& helper = chat.Helper();

    auto* root = new UIBackground(kWindowBackground, 0);
    root->SetGroupKind(VERTICAL);
    root->SetName("aichat");
    root->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS);
    chat.ChatFont();

    auto* list = new UIElement(VERTICAL, "chatlist", 1, 0);
    list->AddFlags(UI_REQUIRES_MOUSE_DOWN_EVENTS | UI_FORWARD_MOUSE_WHEEL_TO_PARENT);
    list->SetSizeLimits(10, kFillerMax, 10, kFillerMax, 1, 0);
    // The filler takes the free space below the rows, so that the rows keep their own heights.
    list->AddChild(new UIElement(PRect(0, 0, 1, 1), "filler", 0, 1, 1, 1, kFillerMax, 1000, 0));
    // Must be set before the first AIAddChat below, which returns without a list. The filler has
    // to be in the list by then too, since rows are inserted in front of the last child.
    chat.chatList = list;

    if (!helper.fConversation.IsEmpty())
    {
        bool first = true;
        int currentMode = kAbsoluteNotes;
        // A copy: adding a reply must not see the conversation change under it.
        TArray<PString> messages;
        for (const PString& message : helper.fConversation)
            messages.Add(message);
        for (const PString& message : messages)
        {
            const std::string_view text = message.View();
            // System messages are not shown. They are skipped before the first flag is cleared, so
            // "first" means the first message that gets a row.
            if (StartsWith(text, "system|")) continue;
            // Whatever does not start with "user|" is shown as a reply.
            const bool question = StartsWith(text, "user|");
            // For a single request the title stands in for the content of the first message. The
            // title also tells how the replies below it are to be parsed: one containing
            // "scale-relative" makes the following rows use kScaleRelative, and one with neither
            // phrase leaves kAbsoluteNotes.
            if (first && helper.fSingleRequest)
            {
                AIAddChat(!question, helper.fRequestTitle.String(), kAbsoluteNotes);
                const std::string_view title = helper.fRequestTitle.View();
                currentMode = title.find("chord-relative") != std::string_view::npos   ? kChordRelative
                              : title.find("scale-relative") != std::string_view::npos ? kScaleRelative
                                                                                       : kAbsoluteNotes;
            }
            else
            {
                const std::string_view content = MessageContent(text);
                // AIAddChat takes a C string, so the view into the message is turned into a string
                // of its own first.
                const PString shown(content.data(), static_cast<int>(content.size()));
                AIAddChat(!question, shown.String(), static_cast<RelativeMode>(currentMode));
            }
            first = false;
        }
    }
    else
    {
        // The greeting is just a row and is not put into the conversation. The conversation
        // therefore stays empty, and the first request goes through StartChat, not ContinueChat.
        chat.ClearResults();
        AIAddChat(true, kGreeting, kAbsoluteNotes);
    }

    root->AddChild(new UIScrollGroup(0, "chatscroll", 0, 2, list));

    auto* bar = new UIElement(HORIZONTAL, "chatbar", 0, 0.5f);
    bar->AddChild(MakeSpeakerIcon(false));
    auto* column = new UIElement(VERTICAL, "chatbuttons", 0, 0.5f);
    column->SetSpacing(0);

    auto* field = new UITextControl(32, text_control_option::kFramed);
    field->SetName("request");
    const float line = DefaultLineHeight();
    // Minimum and maximum height are equal, which fixes the field at three lines: 48 for a line
    // height of 16. The width is free to grow.
    field->SetSizeLimits(32, kFillerMax, 3 * line, 3 * line, 1, 0);
    field->SetText(nullptr, "Type request");
    field->idleHint.SetTo("");

    UIButton* send =
        MakeBarButton("send!", FourCC("send"), true, kSendHelp, [&chat](UIButton*) { chat.Send(); });
    // The send button is larger than the others: a line height of 17 gives an icon of 25 and a
    // radius of 12. The size must be fixed again afterwards, because MakeBarButton has already
    // fixed it for the smaller icon.
    const int iconSize = static_cast<int>(std::floor(1.5f * line));
    send->SetupAsIconButton(FourCC("send"), FourCC("send"), true, kSendHelp, iconSize, 0.8f, 0, 0);
    send->SetRounded(kSvgButtonHover, iconSize / 2, false);
    send->FixSizeToPreferred();
    auto* newChat = MakeBarButton("New chat", FourCC("dele"), true, kNewChatHelp,
                                  [&chat](UIButton*)
                                  {
                                      // An empty conversation is what makes the rebuild show the
                                      // greeting and disable "Regenerate reply", and what makes
                                      // the next Send start a chat instead of continuing one.
                                      chat.Helper().fConversation.MakeEmpty();
                                      chat.RefreshChatWindow();
                                  });
    const char* regenerateHelp = "[m]\"Make another suggestion\"[/m]";
    UIButton* regenerate = MakeBarButton("Regenerate reply", FourCC("ref2"), true, regenerateHelp,
                                         [&chat](UIButton*) { chat.Regenerate(); });
    const int lineHeight = static_cast<int>(line);
    // Very small line heights are doubled so that the button stays usable: 6 gives 12, while 16
    // stays 16. The icon takes 0.8 of that, rounded, so 16 gives 13, and the size limits below
    // make the button a square of side s.
    const int s = lineHeight < 8 ? 2 * lineHeight : lineHeight;
    regenerate->SetupAsIconButton(FourCC("ref2"), FourCC("ref2"), true, regenerateHelp,
                                  static_cast<int>(std::lround(0.8 * s)), 1.0f,
                                  UIColorManager::Get()->GetColor(kSvgButtonColor),
                                  UIColorManager::Get()->GetColor(kSvgButtonSelected));
    regenerate->SetRounded(kSvgButtonHover, s / 2, false);
    regenerate->SetSizeLimits(static_cast<float>(s), static_cast<float>(s), static_cast<float>(s),
                              static_cast<float>(s), 0, 0);
    // There is nothing to regenerate before the first exchange. Send updates this state when a
    // reply comes in.
    regenerate->SetEnabled(!helper.fConversation.IsEmpty());
    // Ending the edit (Enter) sends a moment later, so that the window keeps drawing meanwhile.
    field->SetEnterHandler([&chat](UITextControl*) { chat.SendSoon(); });
    chat.requestField = field;
    chat.sendButton = send;
    chat.regenerateButton = regenerate;

    auto* bigFont = MakeBarButton("Big font", FourCC("font"), false, "[m]Use bigger font[/m]",
                                  [this, &chat](UIButton* button)
                                  {
                                      // The button is not momentary and keeps its state after a
                                      // click, so the state can be read as the new preference.
                                      Preferences().ai_use_big_font = button->GetState() > 0 ? 1 : 0;
                                      chat.ChatFont();
                                      chat.RefreshChatWindow();
                                  });
    // The bar is rebuilt on each refresh, so the toggle has to take its state from the preference
    // again.
    bigFont->SetState(Preferences().ai_use_big_font != 0 ? 1 : 0);

    column->AddChild(newChat);
    column->AddChild(regenerate);
    column->AddChild(bigFont);
    bar->AddChild(column);
    bar->AddChild(field);
    bar->AddChild(send);
    const float base = static_cast<float>(PFontManager::Get()->BaseSize());
    bar->AddChild(new UIElement(PRect(0, 0, base, 1), "barfiller", 0, base, base, 1, 1, NO_RESIZE, 0));
    root->AddChild(bar);
    return root;
}

void AIChat::Send()
{
    if (requestField == nullptr || sendButton == nullptr) return;
    // One request at a time: the worker owns the conversation until its reply is in, and the send button is
    // disabled meanwhile; Enter and "Regenerate reply" do not queue behind it.
    if (runner && runner->IsBusy()) return;
    // The text is copied before the field is cleared below, and the copy then travels with the
    // job.
    PString request;
    request.SetTo(requestField->GetText());
    if (request.IsEmpty()) return;
    sendButton->SetEnabled(false);
    fEditor.AIAddChat(false, request.String(), static_cast<RelativeMode>(-1));
    requestField->idleHint.SetTo("Request");
    requestField->SetText("");
    requestField->Invalidate();
    // The next row added, be it a reply or an error message, takes this one's place.
    fEditor.AIAddChat(true, kWaitingReply, static_cast<RelativeMode>(-1));

    // Made at the first request and reused. The worker hands its results back through
    // PostToWindow, so the widgets are updated from the window's message handling and not from the
    // worker.
    if (!runner)
        runner = std::make_unique<AIRequestRunner>(Helper(), [this](std::function<void()> call)
                                                   { PostToWindow(std::move(call)); });
    // Read before the job starts, because the conversation belongs to the worker afterwards. The
    // value decides both which helper call is made and how the reply is parsed: a first reply as
    // absolute notes, a follow-up in the mode of the previous one.
    const bool continuing = !Helper().fConversation.IsEmpty();
    // The common end of a request: it shows the text in place of the waiting row and enables the
    // buttons again. "Regenerate reply" stays disabled if the conversation is still empty.
    auto finish = [this, continuing](const PString& reply)
    {
        fEditor.AIAddChat(true, reply.String(), continuing ? static_cast<RelativeMode>(-1) : kAbsoluteNotes);
        if (sendButton != nullptr) sendButton->SetEnabled(true);
        if (regenerateButton != nullptr) regenerateButton->SetEnabled(!Helper().fConversation.IsEmpty());
    };
    const bool started = runner->Start(
        [request, continuing, finish](AIHelper& helper, const AIRequestRunner::Post& post)
        {
            // Holds post by reference, so it must be called before the job returns.
            auto done = [&post, finish](int, const PString& text)
            {
                // The posted call runs later, when the text passed to this callback may be gone,
                // so it carries a string of its own.
                PString reply;
                reply.SetTo(text.String());
                post([finish, reply] { finish(reply); });
            };
            if (continuing)
                helper.ContinueChat(request.String(), done);
            else
                helper.StartChat(request.String(), done);
        });
    // A runner that did not start will not call back, so the end is reached from here; otherwise
    // the waiting row and the disabled send button would remain.
    if (!started) finish("The request could not be started.");
}

void AIChat::SendSoon()
{
    // The background task holds the shared token instead of the chat, so the token outlives a chat
    // that goes away during the delay. A null chat in it means that there is nothing left to send
    // to.
    std::shared_ptr<chat_token> token = fToken;
    RunAsync(
        [token]
        {
            // The wait comes before the lock, so the mutex is not held for the 100 milliseconds.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            std::lock_guard lock(token->mutex);
            if (token->chat != nullptr) token->chat->PostToWindow([chat = token->chat] { chat->Send(); });
        });
}

// Works by asking a follow-up: the sentence is put into the field and sent as if it had been
// typed. It therefore appears as a question in the chat, and Send's own checks apply to it.
void AIChat::Regenerate()
{
    if (requestField == nullptr) return;
    requestField->idleHint.SetTo("Request");
    if (std::string_view(requestField->GetText()) != "Make another suggestion")
        requestField->SetText("Make another suggestion");
    requestField->Invalidate();
    Send();
}

void AIChat::PostToWindow(std::function<void()> call)
{
    // When set, this function takes over delivery completely, and neither the window nor the token
    // is consulted.
    if (deliver)
    {
        deliver(std::move(call));
        return;
    }
    // Without a window the call is dropped, not kept for later.
    if (window == nullptr) return;
    std::shared_ptr<chat_token> token = fToken;
    window->PostLambda(
        [token, call = std::move(call)](PMessage*, void*)
        {
            // The call runs while the mutex is held, and is skipped if the chat in the token is
            // null by the time the message is handled.
            std::lock_guard lock(token->mutex);
            if (token->chat != nullptr) call();
            return true;
        });
}

AIHelper& AIChat::Helper()
{
    // A helper set on this chat goes before the shared instance.
    return helper != nullptr ? *helper : AIHelper::Get();
}
