#pragma once

#include "ai/AIConditions.h"
#include "editor/EditorAIState.h"
#include "framework/PString.h"
#include "framework/TList.h"

#include <cstdint>
#include <functional>
#include <memory>

class AIHelper;
class ChordProgressionRule;
class EditorCommandTable;
class Instrument;
class PhraseDef;
class PhraseInstance;
class Scale;
class SongFragment;
class TESKEditor;
class UIButton;
class UIElement;
struct AIProgressionTarget;

namespace ai_command
{
// A reply (or any result) of a request waits for the window thread.
constexpr uint32_t kResults = 0x41497273; // 'AIrs'
// The song view's "Suggest chords": replacement chords for the editor's chords-to-replace list ("source": the
// button, may be absent).
constexpr uint32_t kReplaceChords = 0x41496372; // 'AIcr'
// The master track inspector's AI button ("source": the button; "target": a std::shared_ptr of the
// AIProgressionTarget to fill, made with new for the message, which the handler takes over and deletes).
constexpr uint32_t kSuggestProgression = 0x41497067; // 'AIpg'
// "enable_ai_functions" changed: the AI buttons follow it.
constexpr uint32_t kUpdateButtons = 0x41496274; // 'AIbt'
// The request under way ends; its reply is dropped.
constexpr uint32_t kCancel = 0x4149636E; // 'AIcn'
// The assistant's new phrase for the selected track, and a variation of the selected phrase ("source": the
// button, may be absent).
constexpr uint32_t kSuggestPhrase = 0x41497068; // 'AIph'
constexpr uint32_t kVaryPhrase = 0x41497076;    // 'AIpv'
} // namespace ai_command

// The commands of the editor's language-model requests.
void AddAICommands(EditorCommandTable& table);

// The "Waiting for reply..." bubble of a request's button.
inline constexpr const char* kAIWaitingText = "['wait'] Waiting for reply...";

// The instrument library's preset for a track of that function ("Bass Guitar" plays "Steel Guitar": the later
// keyword wins); null when no keyword matches or the library lacks the preset.
Instrument* GetInstrumentForTrackFunction(const char* function);

// The length words' text of a phrase request: ticks as quarter notes, "8/4" for 2048; empty for none.
PString AIPhraseLengthText(int32_t ticks);
// The phrase as it sounds, in the reply format of a note kind ("ai_phrase_note_kind"): "[ 0 1 C4 | 1 0.5 E4
// ]" in absolute notes (6, and any kind the reader does not know), chord notes under the chords of the
// phrase's track (3: "0", "2+1oct") or scale degrees under its scales (0: "7" an octave above the root);
// positions and lengths in quarter notes. A relative kind leaves out notes where the song has no harmony.
PString AIPhraseReplyText(const PhraseInstance& phrase, int32_t noteKind = 6);

// The editor's language-model requests: the worker they run on, their results on the window thread, the
// waiting state of their buttons and the AI buttons that follow "enable_ai_functions". The editor owns one.
class EditorAIRequests
{
public:
    explicit EditorAIRequests(TESKEditor& editor);
    ~EditorAIRequests();
    EditorAIRequests(const EditorAIRequests&) = delete;
    EditorAIRequests& operator=(const EditorAIRequests&) = delete;

    // Every request runs on a worker and its reply reaches the window thread through 'AIrs' (AddAICommands):
    // the methods return at once, and what the reply does happens later on the window thread. One request
    // at a time: another one asked for meanwhile is refused with an error message. References and pointers
    // handed to a request must stay valid until its reply has been handled or it was cancelled.
    // The chat client the requests use; the process's one unless a test gives its own before any request.
    void SetAIHelper(AIHelper* helper);
    AIHelper& GetAIHelper();
    // The chord palette's progression request, on the target's progression (its key from the target's
    // scale): the caller empties the progression and shows and ends the waiting state itself; the reply's
    // chords are appended and, with explain, its explanation kept; done (may be empty) runs on the window
    // thread once the reply was handled.
    void AISuggestChords(std::shared_ptr<AIProgressionTarget> target, const char* genre, const char* mood,
                         const char* complexity, bool explain, std::function<void()> done = {});
    // The master track inspector's progression request: empties the target's progression, fills it and the
    // target's scale from the reply; shown runs once the progression holds chords.
    void AISuggestChords(UIButton* button, std::shared_ptr<AIProgressionTarget> target,
                         std::function<void()> shown = {});
    // Replacement chords for the slots (level 3 fragments, in song order). Always 0: the explanation bubble
    // opens when the reply arrives (AIReplacementBubble).
    uint32_t AISuggestChordReplacement(UIButton* button, TList<SongFragment*>& slots);
    // The list the song view's "Suggest chords" fills before it posts 'AIcr'.
    TList<SongFragment*>& ChordsToReplace();
    uint32_t AIReplacementBubble() const;
    // A new composition of the genre ("ai_genre"): its tracks, and as set its structure and progressions.
    void AISetupTracks(UIButton* button);
    // Fills rules (and the explanation) from the reply for the scale; done runs afterwards, also after a
    // failure (replied false).
    void AISuggestChordRules(const char* scale, ChordProgressionRule& rules, PString& explanation,
                             std::function<void(bool replied)> done = {});
    // The rules editor's AI job: a new rule set "AI '<scale>' rules" filled by the assistant, its weights
    // normalised, stored in the rule library (replacing the content of a set of that name) and announced
    // with "ChordRulesChanged"; shown gets the set the library holds (null without a library). A failed
    // request stores an empty set only when the library has none of that name.
    void AICreateChordRuleSet(UIButton* button, const char* scale,
                              std::function<void(ChordProgressionRule*)> shown = {});
    // The assistant's new phrase, asked for with the AI phrase preferences ("ai_phrase_type",
    // "ai_phrase_length", "ai_phrase_note_kind", "ai_explain_phrase", and "ai_phrase_additional_input" when
    // "ai_phrase_allow_additional_input" is set), placed in the selected track (a new track without one) at
    // the cursor as one undo step. done (may be empty) gets the placed phrase, or null. (EditorAIPhrases.cpp)
    void AISuggestPhrase(UIButton* button, std::function<void(PhraseInstance*)> done = {});
    // A variation of the first selected phrase, sent as it sounds in the note kind of "ai_phrase_note_kind"
    // and read back in it; the reply's phrase replaces its definition, untransposed, as one undo step.
    // Without a selected phrase, an error message and no request.
    void AISuggestPhraseVariation(UIButton* button, std::function<void(PhraseInstance*)> done = {});
    void AIShowExplanationBubble(const char* explanation, UIButton* button);
    void AIStartWaiting(UIButton* button);
    void AIStopWaiting(UIButton* button);
    // Ends the request under way: its reply is dropped and the waiting state ends.
    void CancelAIRequest();
    bool IsAIRequestRunning() const;
    // Starts the chat client with the settings' key, service and model as a request of its own, so that the
    // window never waits for the service; an empty model name then takes the one the client picked. done
    // (may be empty) runs on the window thread once the client runs or failed. False (after the refusal's
    // message) while another request runs. (EditorAIServiceStart.cpp)
    bool StartAIServiceClient(std::function<void()> done);
    // While that start waits for the service: the worker writes the client's status and model list, which
    // the window leaves alone until the start's done runs.
    bool IsAIServiceStarting() const;
    // The value of "enable_ai_functions" applied to the registered AI buttons.
    void UpdateAIButtons(int32_t value);
    void SetAIButton(AIButtonRole role, UIElement* button);
    uint32_t CurrentAIBubble() const;
    // The explanation text of the last rules request, as its bubble shows it.
    const PString& AIExplanationText() const;
    // The scale beside "Stick to scale".
    Scale& AISuggestionScale();
    void SetAIViewHooks(ai_view_hooks hooks);
    // What rebuilds the chat window when a reply arrives; the chat window installs it while it exists.
    void SetAIChatRefreshHook(std::function<void()> refresh);
    // 'AIrs': runs the results the worker has delivered so far.
    void RunAIResults();

    // Waits for the worker to end (the editor's end).
    void EndAIRequests();

private:
    // Runs a step on the window thread and waits for it; false when the request was cancelled first.
    using AIWindowStep = std::function<bool(std::function<void()>)>;
    using AIJob = std::function<void(AIHelper& helper, const AIWindowStep& onWindow)>;
    // Starts the job on the worker; false (after an error message) while another request runs.
    bool StartAIRequest(AIJob job);
    // A phrase request: the button waits until the job's last window step, and done hears the phrase the job
    // made (null when there is none or the request could not start).
    using AIPhraseJob = std::function<PhraseInstance*(AIHelper& helper, const AIWindowStep& onWindow)>;
    void RunAIPhraseRequest(UIButton* button, std::function<void(PhraseInstance*)> done, AIPhraseJob job);
    AIConditions EditorAIConditions() const;
    // The phrase of a phrase reply's items (null, after an error message, when there is none), and its
    // explanation's bubble when asked for.
    std::unique_ptr<PhraseDef> AIPhraseFromReply(const PString& reply, TArray<PString>& items,
                                                 int32_t noteKind, bool explain, UIButton* button);
    PhraseInstance* PlaceAIPhrase(const PhraseDef& definition);
    PhraseInstance* ReplaceWithAIPhrase(PhraseInstance& target, const PhraseDef& definition);
    // The handlers' shared start: the chat window shows the reply; a failure is shown. False on failure.
    bool AIReplyOK(int code, const PString& text);
    bool AIElementAlive(const UIElement* element) const;

    TESKEditor& fEditor;
    std::unique_ptr<EditorAIState> fAI;
};
