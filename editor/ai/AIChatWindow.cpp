// The chat window: the conversation as rows of questions and parsed replies, and the bar to ask.
#include "editor/TESKEditor.h"
#include "editor/ai/AIChat.h"

PFont* AIChat::ChatFont()
{
    return nullptr;
}

void AIChat::CloseChatWindow() {}

void AIChat::OpenChatWindow() {}

void AIChat::RefreshChatWindow() {}
