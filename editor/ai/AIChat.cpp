#include "editor/ai/AIChat.h"

#include "ai/AIRequestRunner.h"
#include "editor/TESKEditor.h"
#include "editor/chords/UIChordButton.h"
#include "model/song/Song.h"
#include "model/song/SongFragment.h"
#include "ui/window/UIWindowBase.h"

int AIChat::lastMode = kAbsoluteNotes;

AIChat::AIChat(TESKEditor& editor) : fEditor(editor)
{
    fToken->chat = this;
    suggestionScale.SetMajor();
    chordGroup.settings = ChordPaletteSettings();
}

AIChat::~AIChat()
{
    // A request still running, a delayed send and calls queued on the window must not reach a chat that is
    // gone.
    {
        std::lock_guard lock(fToken->mutex);
        fToken->chat = nullptr;
    }
    runner.reset();
    CloseChatWindow();
    chordGroup.buttons.MakeEmpty();
    if (chordGroup.settings != nullptr)
        chordGroup.settings->UnregisterButtonList(chord_list_code::kAIResults, nullptr);
}

AIChat& AIChat::Of(TESKEditor& editor)
{
    if (auto* chat = dynamic_cast<AIChat*>(editor.AIChat())) return *chat;
    auto chat = std::make_unique<AIChat>(editor);
    AIChat& made = *chat;
    editor.SetAIChat(std::move(chat));
    return made;
}

void AIChat::PrepareChordGroup()
{
    UIChordSettings* settings =
        services.chordSelectorSettings != nullptr ? services.chordSelectorSettings : ChordPaletteSettings();
    if (chordGroup.settings != nullptr && chordGroup.settings != settings)
        chordGroup.settings->UnregisterButtonList(chord_list_code::kAIResults, nullptr);
    chordGroup.settings = settings;
    settings->UnregisterButtonList(chord_list_code::kAIResults, nullptr);
    settings->RegisterButtonList(chord_list_code::kAIResults, &chordGroup.buttons);
    chordGroup.scale = suggestionScale;
    chordGroup.currentChord.Clear();
}

const Scale& AIChat::RulesScale(const Scale* panelScale)
{
    if (fixedSuggestionScale) return suggestionScale;
    if (panelScale != nullptr) return *panelScale;
    if (objects.scales.CountItems() > 0) return *objects.scales.ItemAt(objects.scales.CountItems() - 1);
    Song* song = fEditor.GetSong();
    if (song != nullptr && song->GetRootFragment() != nullptr) return song->GetRootFragment()->scale;
    return suggestionScale;
}

void AIChat::ClearResults()
{
    objects.chords.MakeEmpty();
    objects.scales.MakeEmpty();
    objects.progressions.MakeEmpty();
    objects.phrases.MakeEmpty();
    chordGroup.buttons.MakeEmpty();
}

AIChat& InstallAIChat(TESKEditor& editor)
{
    AIChat& chat = AIChat::Of(editor);
    editor.AI().SetAIChatRefreshHook([&editor] { editor.RefreshAIChatWindow(); });
    return chat;
}
