#pragma once

#include "ai/AIReplyParser.h"
#include "editor/AIChatPort.h"
#include "editor/chords/UIChordGroup.h"
#include "editor/chords/UIChordSettings.h"
#include "framework/PPoint.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <functional>
#include <memory>
#include <mutex>

class AIHelper;
class AIRequestRunner;
class UIButton;
class UITextControl;
class PFont;
class PhraseDef;
class PhraseInstance;
class TESKEditor;
class UIElement;
class UIElementWindow;
class UIWindowBase;

// What the panels hand on to the views that own the work (the Chord Selector, the progression library, the
// rules editor, the phrase inspector and the phrase editor page). A view installs its entry when it exists;
// a button whose entry is missing does nothing.
struct ai_panel_services
{
    // The Chord Selector's chord settings, which the AI chord buttons follow; null: the chord palette's.
    UIChordSettings* chordSelectorSettings = nullptr;
    // The Chord Selector takes a copy of the progression as its target ("Edit").
    std::function<void(const ChordProgression& progression, const char* group)>
        openProgressionInChordSelector;
    // The save dialog of the progression library for a copy of the progression, at a point of the window.
    std::function<void(std::unique_ptr<ChordProgression> copy, UIElementWindow* window, PPoint where,
                       const char* group)>
        saveChordProgressionDialog;
    // The rules editor asks for the rule set; the progression's chords are scale degrees by then.
    std::function<void(ChordProgression& degrees, UIElementWindow* window, PPoint where)>
        addProgressionToRule;
    // The song view lays itself out again after a "Set to..." changed the structure.
    std::function<void()> rebuildSongView;

    // The phrase preview's buttons.
    std::function<void(PhraseInstance* instance)> loadPhraseIntoPhraseEditor;
    std::function<void(PhraseDef* phrase, UIElementWindow* window, const char* group, const char* name)>
        savePhraseDialog;
    std::function<bool()> hasSelectedPhrases;
    std::function<void(PhraseDef* phrase)> replaceSelectedPhrases;
    // Into the selected track at the song view's position, or (newTrack) a new track at tick 0.
    std::function<void(PhraseDef* phrase, bool newTrack)> insertPhrase;
    std::function<void(PhraseInstance* instance)> copyPhraseToClipboard;
};

// The editor's AI chat: the objects that replies made (the panels refer to them), the chord group that all
// AI chord buttons share, the drag progression, the suggestion scale, and the chat window with its content.
// One per editor, made on first use and owned by the editor.
class AIChat : public AIChatPort
{
public:
    explicit AIChat(TESKEditor& editor);
    ~AIChat() override;
    AIChat(const AIChat&) = delete;
    AIChat& operator=(const AIChat&) = delete;

    // The editor's chat, installed on the editor the first time it is asked for.
    static AIChat& Of(TESKEditor& editor);

    void OpenChatWindow() override;
    void RefreshChatWindow() override;

    TESKEditor& Editor() const { return fEditor; }

    // The chord group is pointed at the Chord Selector's settings, registered there under 'AIpr', given the
    // suggestion scale and cleared of its chord: done before each chord or progression panel is built.
    void PrepareChordGroup();
    // The scale "Add to rules..." turns a progression into degrees on.
    const Scale& RulesScale(const Scale* panelScale);
    // The font of the chat's texts: the big font when "ai_use_big_font" is on (made on first need), else the
    // default font (null).
    PFont* ChatFont();
    // Empties the reply objects and the chord group's buttons (a new, empty chat).
    void ClearResults();

    AIReplyObjects objects;
    UIChordGroup chordGroup;
    ChordProgression dragProgression;
    Scale suggestionScale;
    bool fixedSuggestionScale = false;
    ai_panel_services services;

    // The conversation's client: the process's one unless set (tests).
    AIHelper* helper = nullptr;
    AIHelper& Helper();

    // "send!": the request field's text as a question, a waiting row, and the request on a worker whose reply
    // replaces the waiting row. An empty field sends nothing.
    void Send();
    // Send, 100 ms from now, on the chat window's thread (the end of an edit of the request field).
    void SendSoon();
    // "Regenerate reply": "Make another suggestion" into the field, then Send.
    void Regenerate();
    // Runs the call on the chat window's thread, unless the chat has gone by then.
    void PostToWindow(std::function<void()> call);

    // The chat window and its content.
    UIWindowBase* window = nullptr;
    bool ownsWindow = false;
    UIElement* chatList = nullptr;
    PFont* bigFont = nullptr;
    // The last note mode of phrases in replies.
    static int lastMode;
    UITextControl* requestField = nullptr;
    UIButton* sendButton = nullptr;
    UIButton* regenerateButton = nullptr;
    std::unique_ptr<AIRequestRunner> runner;
    // Runs a call on the chat window's thread in place of the window's queue (tests pump it themselves).
    std::function<void(std::function<void()>)> deliver;

private:
    // What calls posted to the window and delayed sends check: the chat they were meant for, or null once it
    // has gone.
    struct chat_token
    {
        std::mutex mutex;
        AIChat* chat = nullptr;
    };

    void CloseChatWindow();

    TESKEditor& fEditor;
    std::shared_ptr<chat_token> fToken = std::make_shared<chat_token>();
};

// Installs the chat on the editor (the program does this once its editor exists), so that the editor's
// requests refresh the chat window and the chord tools open it.
AIChat& InstallAIChat(TESKEditor& editor);
