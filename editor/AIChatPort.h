#pragma once

// What the editor core needs of the AI chat, which lives in a library above it (editor/ai): the request
// handlers of the core refresh the chat window and the song view's chord tools open it, without the core
// knowing the window or its panels. The chat library installs its implementation on the editor.
class AIChatPort
{
public:
    virtual ~AIChatPort() = default;
    virtual void OpenChatWindow() = 0;
    virtual void RefreshChatWindow() = 0;
};
