#pragma once

#include "ui/toolkit/UIElement.h"

#include <functional>
#include <memory>

class MIDIDropContext;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class PMessage;
class UIDropTarget;

// The phrase as it sounds over C major, the way the selectors' previews and drops hear it.
std::unique_ptr<PhraseInstance> RenderedForSelector(const PhraseDef* def);

// A phrase-valued parameter: a drop target that takes a dragged phrase ('DRph' with a "phrasedef" or
// "phrase" pointer) and, when asked to, a MIDI file dropped from the desktop ('_DRP' with "file"), and a
// read-only preview of the phrase. A drop replaces the target phrase's notes with the dropped phrase as it
// sounds (its generators go) and then calls the change callback; any other drop changes nothing.
class UIPhraseSelector : public UIElement
{
public:
    UIPhraseSelector(PhraseDef** target, bool acceptMIDI);
    ~UIPhraseSelector() override;

    // Shows the phrase the target points at (none: an empty preview).
    void SetPhrase(PhraseDef** target);
    // The drop target's help; the parameter's own help text where it has one.
    void SetDropHelp(const char* text);
    // Whether the message was taken.
    bool HandleDrop(PMessage* message);

    UIDropTarget* DropTarget() const { return fDropTarget; }
    PhraseEditorElement2* Preview() const { return fPreview; }

    std::function<void(UIPhraseSelector*)> changed;

private:
    void Take(const PhraseDef& dropped);
    void ShowError(const char* text);

    PhraseDef** fTarget = nullptr;
    UIDropTarget* fDropTarget = nullptr;
    PhraseEditorElement2* fPreview = nullptr;
    bool fAcceptMIDI = false;
    std::unique_ptr<PhraseInstance> fShown;
    std::unique_ptr<MIDIDropContext> fFiles;
};
