#pragma once

#include <cstdint>
#include <memory>

class PhraseDef;
class PhraseInstance;
class UIElement;

// How big the preview is on a screen whose windows may be at most maxTrackHeight pixels high.
struct phrase_preview_size
{
    int32_t spacing;
    int32_t height; // of the note area, pixels
};
phrase_preview_size PhrasePreviewSize(int32_t maxTrackHeight);

// The chat's panel of a phrase from a reply: a small piano roll of it and the buttons that drag it, open it
// in the phrase editor, save it and insert it. The phrase stays the caller's (the editor's AI phrase list);
// the panel is the caller's. The flag is not used.
UIElement* CreatePhrasePreview(PhraseDef* phrase, bool unused);
// The piano roll of a panel that CreatePhrasePreview made, and the instance it shows; null for anything else.
PhraseInstance* PhrasePreviewInstance(UIElement* panel);
// The harmony the preview resolves relative notes against: C13 and C major.
void ResolvePreviewPitches(PhraseInstance& instance);
