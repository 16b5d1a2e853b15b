// A chat reply as elements: its text as wrapped labels with the chord and scale panels inline, and a panel
// of its own for each progression and phrase.
#include "ai/AIReplyParser.h"
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"
#include "editor/ai/AIPhrasePreview.h"
#include "editor/ai/AIReplyLabel.h"
#include "ui/toolkit/UIElementFlags.h"

#include <string>

namespace
{
constexpr uint32_t kReplyTextColor = 0xF30000;

// Puts each inline panel where its "[uc<index>]" stands. Only the parser's own marks match: a '[' that came
// with the reply carries a zero-width space after it.
PString PlaceInlines(TESKEditor& editor, AIChat& chat, const ai_reply_block& block, AIReplyLabel* label)
{
    std::string text = block.text.String();
    for (size_t i = 0; i < block.inlines.size(); ++i)
    {
        const ai_reply_inline& item = block.inlines[i];
        UIElement* panel = nullptr;
        if (item.kind == reply_item::kChord && item.object >= 0 &&
            item.object < chat.objects.chords.CountItems())
            panel = editor.AIPrepareChordResult(chat.objects.chords.ItemAt(item.object));
        else if (item.kind == reply_item::kScale && item.object >= 0 &&
                 item.object < chat.objects.scales.CountItems())
            panel = editor.AIPrepareScaleResult(chat.objects.scales.ItemAt(item.object));
        const std::string mark = "[uc" + std::to_string(i) + "]";
        const size_t at = text.find(mark);
        if (at == std::string::npos)
        {
            delete panel;
            continue;
        }
        const std::string tag =
            panel != nullptr ? std::string(label->AddInline(panel).String()) : std::string();
        text.replace(at, mark.size(), tag);
    }
    return PString(text.c_str(), static_cast<int>(text.size()));
}
} // namespace

UIElement* TESKEditor::AIPrepareReply(const char* text, RelativeMode mode)
{
    ::AIChat& chat = ::AIChat::Of(*this);
    auto* reply = new UIElement(VERTICAL, "aireply", 0, 0);
    const std::vector<ai_reply_block> blocks = ParseAIReply(text != nullptr ? text : "", mode, chat.objects);
    for (const ai_reply_block& block : blocks)
    {
        switch (block.kind)
        {
        case AIReplyBlockKind::Text:
        case AIReplyBlockKind::Command:
        case AIReplyBlockKind::Error:
        {
            auto* label = new AIReplyLabel("", chat.ChatFont(), kReplyTextColor);
            label->SetText(PlaceInlines(*this, chat, block, label).String());
            reply->AddChild(label);
            break;
        }
        case AIReplyBlockKind::Progression:
            if (block.object >= 0 && block.object < chat.objects.progressions.CountItems())
                reply->AddChild(
                    AIPrepareProgressionResult(chat.objects.progressions.ItemAt(block.object), nullptr));
            break;
        case AIReplyBlockKind::Phrase:
            if (block.object >= 0 && block.object < chat.objects.phrases.CountItems())
                reply->AddChild(CreatePhrasePreview(chat.objects.phrases.ItemAt(block.object), false));
            break;
        }
    }
    // The chat puts the copy button at the end of the reply's first text: there always is one.
    if (reply->CountChildren() == 0 || dynamic_cast<AIReplyLabel*>(reply->ChildAt(0)) == nullptr)
        reply->AddChild(new AIReplyLabel("", chat.ChatFont(), kReplyTextColor), 0);
    return reply;
}
