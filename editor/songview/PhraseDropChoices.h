#pragma once

#include "editor/songview/PhraseDrop.h"

#include <cstdint>
#include <vector>

class PMessage;
class PhraseInstance;
class SongView;
class VariationDB;

// The song view's choices for a phrase or rhythm dropped on a phrase: the layer that offers them and the one
// undo step each makes. A class of its own because the layer and the variation library it copies from serve
// those choices alone.
class PhraseDropChoices
{
public:
    explicit PhraseDropChoices(SongView& view);
    ~PhraseDropChoices();
    PhraseDropChoices(const PhraseDropChoices&) = delete;
    PhraseDropChoices& operator=(const PhraseDropChoices&) = delete;

    // ---- a phrase or rhythm dropped on a phrase (SongViewPhraseDropChoices.cpp)
    // What the choices layer offers for a drop, in its order.
    static std::vector<phrase_drop_action> PhraseDropActions(const phrase_drop& drop);
    static const char* PhraseDropActionText(phrase_drop_action action);
    // Opens the choices for the message's phrase dropped on target at the window point; the chosen link
    // does the work later, on the window's thread.
    void OpenPhraseDropChoices(PMessage* message, PhraseInstance* target, PPoint point);
    // One choice, as one undo step under the song's track lock. False when nothing could be done: the target
    // has left the song, or the song was busy or an "Apply ..." choice's variation is neither on the targets
    // nor in the library (then the user is told, and the layer stays for another choice).
    bool RunPhraseDropAction(phrase_drop_action action, const phrase_drop& drop);
    uint32_t phrase_drop_layer = 0;
    // The variation library the choices copy "Apply ..." variations from; null: the program's.
    const VariationDB* drop_variation_library = nullptr;

private:
    SongView& fView;
};
