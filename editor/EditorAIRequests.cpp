// The editor's chord requests to the language model, the waiting state of their buttons and the AI buttons.
#include "editor/EditorAIRequests.h"

#include "ai/AIChordReplacement.h"
#include "ai/AIChordRules.h"
#include "ai/AIHelper.h"
#include "ai/AIRequestRunner.h"
#include "editor/AIProgressionTarget.h"
#include "editor/EditorCommandTable.h"
#include "editor/TESKEditor.h"
#include "framework/Context.h"
#include "framework/PMessage.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"
#include "theory/progression/ChordProgressionRule.h"
#include "theory/progression/ChordProgressionRuleDB.h"
#include "ui/toolkit/UIButton.h"
#include "ui/toolkit/UIElementFlags.h"
#include "ui/window/UIWindowBase.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <strings.h>
#include <thread>

EditorAIState::EditorAIState() = default;
// The state's members are destroyed here, where the included headers give the full type of
// AIRequestRunner, which destroying the runner needs.
EditorAIState::~EditorAIState() = default;

EditorAIRequests::EditorAIRequests(TESKEditor& editor)
    : fEditor(editor), fAI(std::make_unique<EditorAIState>())
{
}

EditorAIRequests::~EditorAIRequests() = default;

namespace
{

// Cancelling does not signal a gate's condition variable, so a worker waiting for a step that has
// not begun looks for the cancel mark at this interval and leaves within about 20 ms.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);
constexpr const char* kAIBusyText = "Please wait for the reply to the previous AI request.";
constexpr const char* kAINoRulesText = "The AI reply held no chord rules.";
constexpr const char* kAITooManyRulesText = "The AI reply held more than %d chord rules and was not used.";
// The explanation bubbles wrap at this many base font sizes.
constexpr float kExplanationWrap = 32;
// The side goes with the anchor point: kBubbleAbove is used with points on a top edge,
// kBubbleBelow with the bottom edge from BubbleAnchor.
constexpr int32_t kBubbleAbove = 3;
constexpr int32_t kBubbleBelow = 1;
constexpr int32_t kBubbleNoIcon = -1;
constexpr int32_t kBubbleAI = 3;

// One window step of a request: whether it began on the window thread and whether it has ended.
struct ai_step_gate
{
    // Guards both flags below. It is not held while the step itself runs.
    std::mutex mutex;
    std::condition_variable changed;
    // Set just before the step runs. From then on the worker waits for done even if the request is
    // cancelled, because the step works through references to the worker's local variables.
    bool started = false;
    bool done = false;
};

// Searches depth first and compares addresses without ever reading through element, so a pointer
// to an element that has since been deleted can be passed. A null tree holds nothing.
bool ContainsElement(const UIElement* tree, const UIElement* element)
{
    if (tree == nullptr) return false;
    if (tree == element) return true;
    for (int i = 0; i < tree->CountChildren(); ++i)
        if (ContainsElement(tree->ChildAt(i), element)) return true;
    return false;
}

// Returns the first set whose name matches without regard to case, or null. The library is read by
// index until GetRuleSet gives null, so no count is needed.
ChordProgressionRule* FindRuleSetNamed(ChordProgressionRuleDB& library, const PString& name)
{
    for (int i = 0;; ++i)
    {
        ChordProgressionRule* set = library.GetRuleSet(i);
        if (set == nullptr) return nullptr;
        if (strcasecmp(set->name.String(), name.String()) == 0) return set;
    }
}

// The same search as ContainsElement, for song fragments: fragment is compared by address and not
// read, so it may already have been deleted with its part of the song.
bool FragmentInTree(const SongFragment* tree, const SongFragment* fragment)
{
    if (tree == nullptr) return false;
    if (tree == fragment) return true;
    for (int i = 0; i < tree->CountChildren(); ++i)
        if (FragmentInTree(tree->ChildAt(i), fragment)) return true;
    return false;
}

// Above the element, at its horizontal centre (rounded down) and the given edge.
PPoint BubbleAnchor(const UIElement* element, bool bottom)
{
    const PRect frame = element->GetFrame();
    // With left 10 and width 25, half the width is 12.5 and is rounded down to 12, so the bubble
    // points at x = 22.
    return PPoint(frame.left + std::floor(frame.Width() / 2), bottom ? frame.bottom : frame.top);
}

} // namespace

// ---- the worker and the window thread

void EditorAIRequests::SetAIHelper(AIHelper* helper)
{
    // The runner was built with the earlier helper, so it has to go. The next StartAIRequest finds
    // none and builds one with the helper set here.
    fAI->runner.reset();
    fAI->helper = helper;
}

// Falls back to the shared helper on first use if SetAIHelper has given none, and keeps that
// choice. A null passed to SetAIHelper therefore brings the shared one back.
AIHelper& EditorAIRequests::GetAIHelper()
{
    if (fAI->helper == nullptr) fAI->helper = &AIHelper::Get();
    return *fAI->helper;
}

bool EditorAIRequests::IsAIRequestRunning() const
{
    return fAI->runner != nullptr && fAI->runner->IsBusy();
}

// Returns false, after showing the busy text, when the runner does not take the job. The job then
// never runs, and neither do the closing steps inside it, so each caller must end its own waiting
// state or call its done callback on false.
bool EditorAIRequests::StartAIRequest(AIJob job)
{
    if (fAI->runner == nullptr)
    {
        // Worker results queue up here; 'AIrs' takes them on the window thread. The editor waits for the
        // worker before it goes (EndAIRequests), so the worker never finds it gone.
        fAI->runner = std::make_unique<AIRequestRunner>(GetAIHelper(),
                                                        [this](std::function<void()> call)
                                                        {
                                                            {
                                                                // The lock covers only the push and is released
                                                                // before the message is posted.
                                                                std::lock_guard guard(fAI->mailboxMutex);
                                                                fAI->mailbox.push_back(std::move(call));
                                                            }
                                                            if (UIWindowBase* window = fEditor.GetWindow())
                                                            {
                                                                // The message is just a wake-up and carries no
                                                                // result. RunAIResults empties the whole mailbox, so
                                                                // one message may deliver several calls and a later
                                                                // one may find nothing. Without a window the call
                                                                // stays queued until some later kResults command.
                                                                PMessage message(ai_command::kResults);
                                                                window->PostMessage(&message);
                                                            }
                                                        });
    }
    const bool started = fAI->runner->Start(
        [job = std::move(job)](AIHelper& helper, const AIRequestRunner::Post& post)
        {
            // The worker waits while its step runs on the window thread: the step may read what the worker
            // holds. A step that never began because the request was cancelled is not waited for.
            const AIWindowStep onWindow = [&helper, &post](std::function<void()> step)
            {
                // The gate is shared by the worker and the posted call, because a cancelled worker
                // may leave before that call has been run or dropped. Whichever lets go last frees
                // it.
                auto gate = std::make_shared<ai_step_gate>();
                post(
                    [gate, step = std::move(step)]
                    {
                        {
                            std::lock_guard guard(gate->mutex);
                            gate->started = true;
                        }
                        // Runs without the gate's lock, so a worker that wakes from its timed wait
                        // can take the mutex and look at the flags while a long step is still
                        // going.
                        step();
                        std::lock_guard guard(gate->mutex);
                        gate->done = true;
                        gate->changed.notify_all();
                    });
                std::unique_lock lock(gate->mutex);
                // Time-outs and spurious wake-ups just go round again; only done, or a cancel
                // before the step began, ends the wait. A false result means the worker gave up on
                // the step, so results the step would have set, such as usable or replied, keep
                // their starting value.
                while (!gate->done)
                {
                    if (!gate->started && helper.IsCancelled()) return false;
                    gate->changed.wait_for(lock, kCancelPoll);
                }
                return true;
            };
            job(helper, onWindow);
        });
    if (!started) UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kAIBusyText);
    // A start cancelled before it answered leaves its mark; the new request is not that start.
    if (started) fAI->serviceStarting = false;
    return started;
}

// Runs the queued calls in the order they were posted until the mailbox is empty. A job's steps
// also keep their order because its worker does not post the next one before the current one is
// done or given up.
void EditorAIRequests::RunAIResults()
{
    for (;;)
    {
        std::function<void()> call;
        {
            std::lock_guard guard(fAI->mailboxMutex);
            if (fAI->mailbox.empty()) return;
            // The call is moved out and removed first, then run after the lock is released. Run
            // under the lock, a step that posts to the mailbox or ends up in this method again
            // would block on the same mutex.
            call = std::move(fAI->mailbox.front());
            fAI->mailbox.pop_front();
        }
        call();
    }
}

// Ends the waiting state right here instead of leaving it to the job's last step, since that step
// is not waited for once the request is cancelled and may not run.
void EditorAIRequests::CancelAIRequest()
{
    if (fAI->runner != nullptr) fAI->runner->Cancel();
    // The stored button is passed because the runner may still be busy at this point:
    // AIStopWaiting then clears everything only for the button that is waiting. A null stored
    // button matches too and still clears the waiting state.
    if (fAI->waiting) AIStopWaiting(dynamic_cast<UIButton*>(fAI->waitingButton));
}

// Blocks the calling thread for at most 1000 waits of 10 ms, about ten seconds. The runner goes
// before the mailbox is cleared, so that it can add no further calls, and the calls left there,
// which refer to this object, are dropped without being run.
void EditorAIRequests::EndAIRequests()
{
    if (fAI->runner == nullptr) return;
    fAI->runner->Cancel();
    // A cancelled transfer ends at once; the bound only guards against a worker stuck elsewhere.
    for (int i = 0; i < 1000 && fAI->runner->IsBusy(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    fAI->runner.reset();
    std::lock_guard guard(fAI->mailboxMutex);
    fAI->mailbox.clear();
}

// ---- shared pieces

AIConditions EditorAIRequests::EditorAIConditions() const
{
    AIConditions conditions;
    conditions.genre = fEditor.Preferences().ai_genre;
    conditions.mood = fEditor.Preferences().ai_mood;
    conditions.complexity = fEditor.Preferences().ai_complexity;
    // The key is filled in only when the preference asks for the scale; otherwise it keeps its
    // default. The callers build these conditions before the request starts, so the worker uses a
    // copy and does not read the preferences for them.
    if (fEditor.Preferences().ai_use_scale != 0) conditions.key = fAI->suggestionScale.GetName();
    return conditions;
}

// Called first in the window step of each reply here. Code 0 means success; with any other code
// the text is the error message and is shown, and the caller must leave its data alone. The chat
// is refreshed in both cases, so failed requests appear there too.
bool EditorAIRequests::AIReplyOK(int code, const PString& text)
{
    if (fAI->chatRefresh) fAI->chatRefresh();
    if (code == 0) return true;
    UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), text);
    return false;
}

bool EditorAIRequests::AIElementAlive(const UIElement* element) const
{
    // A request outlives the click that started it: its button may have gone with its layer meanwhile.
    UIWindowBase* window = fEditor.GetWindow();
    if (element == nullptr || window == nullptr) return false;
    // If the window cannot be locked the trees cannot be searched, and the element counts as gone.
    // Callers then leave the button untouched.
    if (!window->LockWindow()) return false;
    // An element may sit in the main tree or in any open layer, such as a pop-up, so the layers
    // are searched as well until one holds it.
    bool alive = ContainsElement(window->GetRootElement(), element);
    for (int32_t i = 0; i < window->CountLayers() && !alive; ++i)
        alive = ContainsElement(window->LayerAt(i)->element, element);
    window->UnlockWindow();
    return alive;
}

// Must be called before StartAIRequest: at that point a busy runner can only mean an earlier
// request. A null button is allowed and sets the waiting state without a bubble.
void EditorAIRequests::AIStartWaiting(UIButton* button)
{
    // A request asked for while another one waits is refused: the waiting state stays the running one's.
    if (IsAIRequestRunning()) return;
    UIWindowBase* window = fEditor.GetWindow();
    if (button != nullptr)
    {
        button->SetEnabled(false);
        if (window != nullptr)
            fAI->bubble = window->ShowFeedbackBubble(BubbleAnchor(button, false), kBubbleAbove,
                                                     kAIWaitingText, kBubbleNoIcon, false, 0);
    }
    fAI->explanation = PString();
    fAI->waitingButton = button;
    fAI->waiting = true;
}

void EditorAIRequests::AIStopWaiting(UIButton* button)
{
    // The runner is still busy when a job's own last step comes here, so being busy alone does not
    // show a refused request; the button tells them apart. If button A waits and button B is
    // clicked, B's request is refused and only B is enabled again, while A keeps its bubble and
    // stays disabled.
    if (IsAIRequestRunning() && button != fAI->waitingButton)
    {
        // The end of a refused request: only its own button comes back.
        if (button != nullptr && AIElementAlive(button))
            button->SetEnabled(fEditor.Preferences().enable_ai_functions != 0);
        return;
    }
    if (button != nullptr)
    {
        if (AIElementAlive(button)) button->SetEnabled(fEditor.Preferences().enable_ai_functions != 0);
        // Closing the bubble does not depend on the button being alive: a button that went with
        // its layer must not leave its waiting bubble behind. An id of 0 means there is no bubble.
        if (fAI->bubble != 0 && fEditor.GetWindow() != nullptr)
            fEditor.GetWindow()->CloseLayer(fAI->bubble, true, true);
    }
    fAI->bubble = 0;
    fAI->waitingButton = nullptr;
    fAI->waiting = false;
}

uint32_t EditorAIRequests::CurrentAIBubble() const
{
    return fAI->bubble;
}

uint32_t EditorAIRequests::AIReplacementBubble() const
{
    // Stays 0 from the start of a replacement request until its reply has been applied and its
    // explanation shown, so callers have to ask again later.
    return fAI->replacementBubble;
}

const PString& EditorAIRequests::AIExplanationText() const
{
    return fAI->explanation;
}

Scale& EditorAIRequests::AISuggestionScale()
{
    return fAI->suggestionScale;
}

TList<SongFragment*>& EditorAIRequests::ChordsToReplace()
{
    // The kReplaceChords command reads this list when it is handled, so the slots must be in it by
    // then. The request copies them, and the list may be refilled afterwards.
    return fAI->chordsToReplace;
}

void EditorAIRequests::SetAIViewHooks(ai_view_hooks hooks)
{
    fAI->view = std::move(hooks);
}

void EditorAIRequests::SetAIChatRefreshHook(std::function<void()> refresh)
{
    fAI->chatRefresh = std::move(refresh);
}

void EditorAIRequests::SetAIButton(AIButtonRole role, UIElement* button)
{
    // The role is the index into the array. A null button empties the place, and UpdateAIButtons
    // skips it.
    fAI->buttons[static_cast<size_t>(role)] = button;
}

// The value has three cases: below zero hides the two buttons, zero shows them disabled, above
// zero shows them enabled. So -1 hides, 0 greys out and 1 makes them usable.
void EditorAIRequests::UpdateAIButtons(int32_t value)
{
    // The flag is set on every registered button, but only the two roles below are hidden or shown
    // here.
    for (UIElement* button : fAI->buttons)
        if (button != nullptr) button->AddFlags(UI_EXCLUDE_FROM_LAYOUT_WHEN_HIDDEN);
    for (AIButtonRole role : {AIButtonRole::RulesEditor, AIButtonRole::ChordPalette})
    {
        UIElement* button = fAI->buttons[static_cast<size_t>(role)];
        if (button == nullptr) continue;
        // Hidden by a parent as well, the button keeps that share of its hide count.
        if (value < 0)
        {
            // Hide calls add up, so a second update with a negative value must not hide again: one
            // Show would then no longer bring the button back.
            if (!button->IsHiddenInParent()) button->Hide();
        }
        else if (button->IsHiddenInParent())
            button->Show();
        button->SetEnabled(value > 0);
    }
}

// ---- chord progressions

void EditorAIRequests::AISuggestChords(std::shared_ptr<AIProgressionTarget> target, const char* genre,
                                       const char* mood, const char* complexity, bool explain,
                                       std::function<void()> done)
{
    if (!target)
    {
        // done is called even though nothing was asked, so a caller that began waiting is
        // released.
        if (done) done();
        return;
    }
    AIConditions conditions;
    conditions.genre.SetTo(genre != nullptr ? genre : "");
    conditions.mood.SetTo(mood != nullptr ? mood : "");
    conditions.complexity.SetTo(complexity != nullptr ? complexity : "");
    conditions.key = target->scale.GetName();
    // The request holds its own share of the target: whatever happens to the palette meanwhile, the reply
    // writes into live objects.
    const bool started = StartAIRequest(
        [this, conditions, target, explain, done](AIHelper& helper, const AIWindowStep& onWindow) mutable
        {
            helper.GetChordProgression(
                conditions, explain,
                [&](int code, const PString& reply, TArray<PString>& items)
                {
                    onWindow(
                        [&]
                        {
                            if (!AIReplyOK(code, reply)) return;
                            // The length is checked before the first chord is added, so a reply
                            // that is too long is refused whole and never leaves a shortened
                            // progression.
                            if (items.CountItems() > kChordProgressionMaxStoredChords)
                            {
                                UIWindowBase::ShowErrorFeedback(
                                    fEditor.GetWindow(),
                                    PString::Format(kAIProgressionTooLongText, items.CountItems(),
                                                    kChordProgressionMaxStoredChords));
                                return;
                            }
                            // A name that reads as no chord is left out, not turned into C major.
                            for (const PString& item : items)
                            {
                                BasicChord chord;
                                // Accepted chords are added as heap copies after those already in
                                // the progression. It is not cleared here, so a caller that wants
                                // only the new chords must empty it first.
                                if (chord.SetFromNameStrict(item.String()))
                                    target->progression.chords.AddItem(new BasicChord(chord));
                            }
                            if (explain) target->explanation = AIProgressionExplanation(reply);
                        });
                });
            // Posted after the reply step and whatever its outcome, so done also follows a failed
            // or refused reply. done has to look at the target to learn whether chords arrived.
            if (done) onWindow(done);
        });
    // The palette ends its waiting state in done: a refused request must end it too.
    if (!started && done) done();
}

void EditorAIRequests::AISuggestChords(UIButton* button, std::shared_ptr<AIProgressionTarget> target,
                                       std::function<void()> shown)
{
    // Returns before the waiting state begins, so there is nothing to undo, and shown is not
    // called.
    if (!target) return;
    // The progression shown so far stays until a reply gives a usable one: a failed or refused request
    // leaves the user the last suggestion.
    AIStartWaiting(button);
    AIConditions conditions = EditorAIConditions();
    // The request holds its own share of the target (see the palette's request above).
    const bool started = StartAIRequest(
        [this, conditions, button, target, shown](AIHelper& helper, const AIWindowStep& onWindow) mutable
        {
            ChordProgression& progression = target->progression;
            Scale& scale = target->scale;
            // Carries the outcome from the reply step to the closing step. It stays false for a
            // failed request or a refused reply, and shown is then skipped.
            bool usable = false;
            helper.GetChordProgression(
                conditions, false,
                [&](int code, const PString& reply, TArray<PString>& items)
                {
                    onWindow(
                        [&]
                        {
                            if (!AIReplyOK(code, reply)) return;
                            // A text that is not empty is the reason for refusing the reply and is
                            // shown as it is. The function gets a copy of the items, so the
                            // helper's own list is not changed.
                            const PString refusal = ApplyAIProgressionToInspector(
                                TArray<PString>(items), fEditor.Preferences().ai_use_scale != 0,
                                fAI->suggestionScale, scale, progression);
                            if (!refusal.IsEmpty())
                            {
                                UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), refusal);
                                return;
                            }
                            usable = true;
                        });
                });
            onWindow(
                [&]
                {
                    // The waiting state ends first, so the button is back and the waiting bubble
                    // closed before shown updates the view.
                    AIStopWaiting(button);
                    if (usable && shown) shown();
                });
        });
    if (!started) AIStopWaiting(button);
}

// ---- replacement chords

uint32_t EditorAIRequests::AISuggestChordReplacement(UIButton* button, TList<SongFragment*>& slots)
{
    AIStartWaiting(button);
    TArray<PString> names;
    bool chordBefore = false;
    bool chordAfter = false;
    Song* song = fEditor.GetSong();
    // Without a song, or when no names can be drawn from the slots, no request is sent and the
    // waiting state begun above is undone.
    if (song == nullptr || !AIChordReplacementNames(slots, &names, &chordBefore, &chordAfter))
    {
        AIStopWaiting(button);
        return 0;
    }
    // The slots as they were asked about: the reply finds them again only while they are still in this song.
    TList<SongFragment*> asked;
    // A copy is needed because slots is the caller's list, often ChordsToReplace, and may change
    // while the request is under way.
    for (int i = 0; i < slots.CountItems(); ++i)
        asked.AddItem(slots.ItemAt(i));
    const bool explain = fEditor.Preferences().ai_explain_chords != 0;
    const PString instruction = fEditor.Preferences().ai_chords_allow_additional_input != 0
                                    ? fEditor.Preferences().ai_chords_additional_input
                                    : PString();
    AIConditions conditions = EditorAIConditions();
    // Cleared before the request starts, so the bubble of an earlier replacement is not taken for
    // this one's.
    fAI->replacementBubble = 0;

    // Everything the reply needs is captured by value, as this method returns long before the
    // reply. The captured song pointer is only compared with the current song and never followed,
    // since that song may be gone by then.
    const bool started = StartAIRequest(
        [=, this](AIHelper& helper, const AIWindowStep& onWindow) mutable
        {
            helper.GetChordSuggestion(
                conditions, names, chordBefore, chordAfter, explain, instruction.String(),
                [&](int code, const PString& reply, TArray<PString>& items)
                {
                    onWindow(
                        [&]
                        {
                            if (!AIReplyOK(code, reply)) return;
                            Song* current = fEditor.GetSong();
                            // A composition opened or undone meanwhile no longer holds these slots.
                            if (current != song) return;
                            // Slots are kept by address if they still hang in the song's tree. Of
                            // three slots asked about with one deleted since, two remain; if none
                            // remain, the reply is dropped without a message.
                            TList<SongFragment*> live;
                            for (int i = 0; i < asked.CountItems(); ++i)
                                if (FragmentInTree(current->rootFragment, asked.ItemAt(i)))
                                    live.AddItem(asked.ItemAt(i));
                            if (live.CountItems() == 0) return;
                            UIWindowBase* window = fEditor.GetWindow();
                            // A refused lock does not stop the change: the reply is the user's answer.
                            const bool locked = window != nullptr && window->LockWindow();
                            PString refusal;
                            ApplyAIChordReplacement(*current, live, TArray<PString>(items), &refusal);
                            // The layout is redone only after a real change and while the window
                            // is still locked, so the slot position read further down comes from
                            // the new layout.
                            if (refusal.IsEmpty() && fAI->view.relayout) fAI->view.relayout();
                            if (locked) window->UnlockWindow();
                            // Reply text is data: a reply that is no list of chords for these slots
                            // changes nothing and records no step.
                            if (!refusal.IsEmpty())
                            {
                                UIWindowBase::ShowErrorFeedback(window, refusal);
                                return;
                            }
                            if (Context* bus = fEditor.GetBusContext())
                                bus->Broadcast("FragmentDataChanged", nullptr, nullptr, 0, nullptr, true);
                            // Recorded after the change has been made and announced, and past the
                            // refusal check, so a refused reply adds no step to the history.
                            fEditor.Do("Chords replaced by AI");
                            PRect rect;
                            // The explanation needs a place to point at. Without a window, a
                            // slotRect hook or a rectangle for the first remaining slot the chords
                            // stay replaced and just the bubble is left out.
                            if (!explain || window == nullptr || !fAI->view.slotRect ||
                                !fAI->view.slotRect(live.ItemAt(0), &rect))
                                return;
                            window->SetBubbleTextWidth(kExplanationWrap, 0);
                            fAI->replacementBubble = window->ShowFeedbackBubble(
                                PPoint(rect.left + std::floor(rect.Width() / 2), rect.top), kBubbleAbove,
                                AIReplacementExplanation(reply), kBubbleAI, true, 0);
                        });
                });
            onWindow([&] { AIStopWaiting(button); });
        });
    if (!started) AIStopWaiting(button);
    // The result is 0 even when the request has started, because its bubble does not exist yet.
    // AIReplacementBubble gives the id once the reply has been shown.
    return 0;
}

// ---- chord rules

void EditorAIRequests::AISuggestChordRules(const char* scale, ChordProgressionRule& rules,
                                           PString& explanation, std::function<void(bool replied)> done)
{
    const bool explain = fEditor.Preferences().ai_explain_rules != 0;
    const PString instruction = fEditor.Preferences().ai_rules_allow_additional_input != 0
                                    ? fEditor.Preferences().ai_rules_additional_input
                                    : PString();
    const PString scaleName(scale != nullptr ? scale : "");
    // rules and explanation are captured by reference and written when the reply comes, long after
    // this method has returned. The caller must keep both alive until done has run;
    // AICreateChordRuleSet does so by holding them in its done callback.
    const bool started = StartAIRequest(
        [this, explain, instruction, scaleName, &rules, &explanation, done](AIHelper& helper,
                                                                            const AIWindowStep& onWindow)
        {
            bool replied = false;
            helper.GetChordRules(
                scaleName.String(), explain ? 1 : 0, instruction.String(),
                [&](int code, const PString& reply, TArray<PString>& items)
                {
                    onWindow(
                        [&]
                        {
                            if (!AIReplyOK(code, reply)) return;
                            // False means the reply held more than kMaxAIChordRules rules. replied
                            // then stays false, so done treats it like a failed request.
                            if (!FillChordRulesFromReply(items, scaleName.String(), rules))
                            {
                                UIWindowBase::ShowErrorFeedback(
                                    fEditor.GetWindow(),
                                    PString::Format(kAITooManyRulesText, kMaxAIChordRules).String());
                                return;
                            }
                            explanation = explain ? ChordRulesExplanation(reply) : PString();
                            replied = true;
                        });
                });
            if (done) onWindow([&] { done(replied); });
        });
    if (!started && done) done(false);
}

void EditorAIRequests::AICreateChordRuleSet(UIButton* button, const char* scale,
                                            std::function<void(ChordProgressionRule*)> shown)
{
    // Refused before anything is made: a set of that name must not be emptied by a request never sent.
    if (IsAIRequestRunning())
    {
        UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kAIBusyText);
        return;
    }
    // The set and its explanation live until the job's last step has taken them.
    auto rules =
        std::make_shared<std::unique_ptr<ChordProgressionRule>>(std::make_unique<ChordProgressionRule>());
    auto explanation = std::make_shared<PString>();
    const PString scaleName(scale != nullptr ? scale : "");
    AIStartWaiting(button);
    AISuggestChordRules(scaleName.String(), **rules, *explanation,
                        [this, rules, explanation, scaleName, button, shown](bool replied)
                        {
                            ChordProgressionRule* set = rules->get();
                            // Runs on the set even when no rule arrived; whether it is usable is
                            // decided further down.
                            set->NormalizeWeights();
                            // Must come before the explanation is shown. Both bubbles use the same
                            // stored id, so in the other order this call would close the
                            // explanation just opened.
                            AIStopWaiting(button);
                            if (!explanation->IsEmpty())
                                AIShowExplanationBubble(explanation->String(), button);
                            // The name is built from the scale, so a second request for the same
                            // scale gives the same name, and an earlier set can be found by it. A
                            // scale named C major gives AI 'C major' rules.
                            set->name = PString::Format("AI '%s' rules", scaleName.String());
                            ChordProgressionRule* held = nullptr;
                            ChordProgressionRuleDB* library = GetChordProgressionRuleDB();
                            // A reply that holds no rule is refused like a failed request (whose error the
                            // request has shown): neither makes a set nor empties one made earlier.
                            const bool usable = replied && (set->start_rules.CountItems() > 0 ||
                                                            set->end_rules.CountItems() > 0 ||
                                                            set->transition_rules.CountItems() > 0);
                            if (replied && !usable)
                                UIWindowBase::ShowErrorFeedback(fEditor.GetWindow(), kAINoRulesText);
                            // When the reply gave nothing usable, an earlier set for the same
                            // scale is looked up, so that shown can still present it. If there is
                            // none, held stays null.
                            if (library != nullptr && !usable) held = FindRuleSetNamed(*library, set->name);
                            if (library != nullptr && usable)
                            {
                                held = library->AddRuleSet(set);
                                // If the library kept this very object it now owns it, and the
                                // local owner must let go or the set would be deleted twice. If
                                // AddRuleSet returned another set, this one is freed together with
                                // the callback.
                                if (held == set) rules->release();
                                library->MarkRuleSetChanged(held);
                            }
                            // Without a set the preference keeps the rule last edited.
                            if (held != nullptr) fEditor.Preferences().last_edited_rule = held->name;
                            if (Context* bus = fEditor.GetBusContext())
                                bus->Broadcast("ChordRulesChanged", nullptr, nullptr, 0, nullptr, true);
                            // May be given null, when there is no library or the reply was not
                            // usable and no earlier set exists.
                            if (shown) shown(held);
                        });
}

void EditorAIRequests::AIShowExplanationBubble(const char* explanation, UIButton* button)
{
    // Stored before the button is checked, so AIExplanationText can give the text even if the
    // button has gone and no bubble appears. A null explanation becomes an empty text.
    fAI->explanation = ExplanationBubbleMarkup(PString(explanation != nullptr ? explanation : ""));
    UIWindowBase* window = fEditor.GetWindow();
    if (button == nullptr || !AIElementAlive(button)) return;
    button->SetEnabled(fEditor.Preferences().enable_ai_functions != 0);
    if (window == nullptr) return;
    window->SetBubbleTextWidth(kExplanationWrap, 0);
    // Takes over the stored id from the waiting bubble, so CurrentAIBubble now refers to the
    // explanation.
    fAI->bubble = window->ShowFeedbackBubble(BubbleAnchor(button, true), kBubbleBelow, fAI->explanation,
                                             kBubbleAI, true, 0);
}

// ---- commands

void AddAICommands(EditorCommandTable& table)
{
    // The receiving end of the mailbox: the worker's wake-up message arrives as this command and
    // the queued steps run on the window thread.
    table.Add(ai_command::kResults, [](TESKEditor& editor, PMessage&) { editor.AI().RunAIResults(); });
    table.Add(ai_command::kReplaceChords,
              [](TESKEditor& editor, PMessage& message)
              {
                  void* source = nullptr;
                  // The button is optional. The pointer is reset to null if the lookup fails, and
                  // the request then runs without a button to disable or a waiting bubble. The
                  // sender must store a UIButton pointer under this name, as the cast cannot check
                  // it.
                  if (message.FindPointer("source", &source) != 0) source = nullptr;
                  editor.AI().AISuggestChordReplacement(static_cast<UIButton*>(source),
                                                        editor.AI().ChordsToReplace());
              });
    table.Add(ai_command::kSuggestProgression,
              [](TESKEditor& editor, PMessage& message)
              {
                  void* source = nullptr;
                  void* target = nullptr;
                  if (message.FindPointer("source", &source) != 0) source = nullptr;
                  // The sender's own share of the target travels with the message and passes to the request.
                  if (message.FindPointer("target", &target) != 0 || target == nullptr) return;
                  // The message carries a shared_ptr made on the heap. Taking it into a unique_ptr
                  // frees that holder when the handler ends, while the target lives on through the
                  // copy the request keeps.
                  const std::unique_ptr<std::shared_ptr<AIProgressionTarget>> share(
                      static_cast<std::shared_ptr<AIProgressionTarget>*>(target));
                  // Removed because the holder is deleted at the end of this handler; a pointer
                  // left in the message would lead anyone reading it later to freed memory.
                  message.RemoveName("target");
                  editor.AI().AISuggestChords(static_cast<UIButton*>(source), *share);
              });
    table.Add(ai_command::kUpdateButtons, [](TESKEditor& editor, PMessage&)
              { editor.AI().UpdateAIButtons(editor.Preferences().enable_ai_functions); });
    table.Add(ai_command::kCancel, [](TESKEditor& editor, PMessage&) { editor.AI().CancelAIRequest(); });
    table.Add(ai_command::kSuggestPhrase,
              [](TESKEditor& editor, PMessage& message)
              {
                  void* source = nullptr;
                  if (message.FindPointer("source", &source) != 0) source = nullptr;
                  editor.AI().AISuggestPhrase(static_cast<UIButton*>(source));
              });
    table.Add(ai_command::kVaryPhrase,
              [](TESKEditor& editor, PMessage& message)
              {
                  void* source = nullptr;
                  if (message.FindPointer("source", &source) != 0) source = nullptr;
                  editor.AI().AISuggestPhraseVariation(static_cast<UIButton*>(source));
              });
}
