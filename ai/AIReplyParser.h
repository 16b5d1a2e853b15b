#pragma once

#include "ai/ReplyPhraseBuilder.h"
#include "framework/PString.h"
#include "framework/TArray.h"
#include "framework/TObjectList.h"
#include "model/phrase/PhraseDef.h"
#include "theory/BasicChord.h"
#include "theory/ChordProgression.h"
#include "theory/Scale.h"

#include <cstdint>
#include <vector>

// The kinds of reply items.
namespace reply_item
{
constexpr uint8_t kEmpty = 0;
constexpr uint8_t kChord = 1;
constexpr uint8_t kScale = 2;
constexpr uint8_t kProgression = 3;
constexpr uint8_t kPhrase = 4;
constexpr uint8_t kCommand = 10;
constexpr uint8_t kInvalid = 255;
} // namespace reply_item

// What one reply may hold before the rest is shown as text: a reply is outside input.
inline constexpr int kMaxReplyItems = 256;
inline constexpr int kMaxReplyPanels = 64;

// The kind of the item that text begins with ('[' or '{' up to the first closing character of its kind). The
// content (without leading blanks) goes to content, and its parts (phrases), its space-separated words
// (commands) or its words (everything else) are appended to words.
uint8_t ClassifyReplyItem(const char* text, PString* content, TArray<PString>* words);
bool IsReplyDurationToken(const char* word);
bool IsReplyPitchToken(const char* word);
bool StartsWithNoteName(const char* word);

// The objects that replies made: the editor keeps them for the chat's panels.
struct AIReplyObjects
{
    TObjectList<BasicChord*> chords;
    TObjectList<Scale*> scales;
    TObjectList<ChordProgression*> progressions;
    TObjectList<PhraseDef*> phrases;
};

enum class AIReplyBlockKind
{
    Text,        // a wrapped label; its chord and scale panels sit inline
    Progression, // a progression panel (object: index into progressions)
    Phrase,      // a phrase preview (object: index into phrases)
    Command,     // "Command not executed"
    Error,       // an error line
};

// A chord or scale panel inside a text label.
struct ai_reply_inline
{
    uint8_t kind = reply_item::kChord; // kChord or kScale
    int object = 0;                    // index into chords or scales
};

// One child of a reply's display, in reply order. A text block's text is label markup: the reply's text
// with "<" and ">" turned into bold tags, and "[uc%d]" where the inline panel of that index goes. Error
// and command blocks hold their finished markup.
struct ai_reply_block
{
    AIReplyBlockKind kind = AIReplyBlockKind::Text;
    PString text;
    std::vector<ai_reply_inline> inlines;
    int object = -1;
};

// The reply read into blocks; the objects it makes are appended to objects. A reply without any item gives
// one text block of the reply as received.
std::vector<ai_reply_block> ParseAIReply(const char* reply, RelativeMode mode, AIReplyObjects& objects);

// Label markup of plain reply text: "<" and ">" become bold tags. Reply text reaches it with every '[' made
// harmless (followed by a zero-width space), so that no text of the reply can open a markup tag.
PString AIReplyLabelText(const PString& text);
// The error line for an item that cannot be read.
PString AIReplyErrorText(const PString& content);
// The scale of a scale item's words.
Scale* CreateScaleFromReplyWords(const TArray<PString>& words);
