#pragma once

#include "framework/PRect.h"
#include "framework/PString.h"
#include "framework/TList.h"
#include "theory/Scale.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class AIHelper;
class AIRequestRunner;
class SongFragment;
class UIElement;

// The buttons that start the editor's language-model requests and follow "enable_ai_functions"; whoever
// builds one registers it, and takes it back before it goes.
enum class AIButtonRole
{
    RulesEditor,
    PhraseEditor,
    ChordPalette,
};
inline constexpr size_t kAIButtonRoles = 3;

// What a request's result asks of the song view. The song view installs these while it exists; without them
// the song changes all the same and nothing is redrawn.
struct ai_view_hooks
{
    // The layout is rebuilt and the view redrawn.
    std::function<void()> relayout;
    // The chord slot's rectangle in window coordinates; false when the view does not show it.
    std::function<bool(SongFragment* slot, PRect* rect)> slotRect;
    // A new song was installed: every track lane fits the visible height, the view scrolls to its top.
    std::function<void()> fitNewSong;
};

// The editor's share of the language-model requests: the worker that sends them, the results waiting for the
// window thread, and the waiting state of the button that started the request.
struct EditorAIState
{
    EditorAIState();
    ~EditorAIState();

    AIHelper* helper = nullptr;
    std::unique_ptr<AIRequestRunner> runner;

    // Results posted by the worker, run by 'AIrs' on the window thread in order.
    std::mutex mailboxMutex;
    std::deque<std::function<void()>> mailbox;

    // The layer of the current AI bubble (0: none), and the explanation bubble of the last chord replacement.
    uint32_t bubble = 0;
    uint32_t replacementBubble = 0;
    PString explanation;
    TList<SongFragment*> chordsToReplace;
    Scale suggestionScale;
    // The button of the request under way (may be null while waiting); waiting from start to stop.
    UIElement* waitingButton = nullptr;
    bool waiting = false;
    // The request under way is the client's start (StartAIServiceClient) and has not answered yet.
    bool serviceStarting = false;
    std::array<UIElement*, kAIButtonRoles> buttons{};
    ai_view_hooks view;
    std::function<void()> chatRefresh;
};
