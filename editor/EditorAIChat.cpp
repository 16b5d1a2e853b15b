// The core's side of the AI chat: the chat library above the core installs itself here.
#include "editor/TESKEditor.h"

void TESKEditor::SetAIChat(std::unique_ptr<AIChatPort> chat)
{
    fAIChat = std::move(chat);
}

void TESKEditor::AIOpenChatWindow()
{
    if (fAIChat) fAIChat->OpenChatWindow();
}

void TESKEditor::RefreshAIChatWindow()
{
    if (fAIChat) fAIChat->RefreshChatWindow();
}
