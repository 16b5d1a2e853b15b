#pragma once

#include <cstdint>

#include "framework/PString.h"

class EditorCommandTable;
class Instrument;
class PhraseInstance;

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
// The phrase as it sounds, in the reply format of absolute notes: "[ 0 1 C4 | 1 0.5 E4 ]", positions and
// lengths in quarter notes.
PString AIPhraseReplyText(const PhraseInstance& phrase);
