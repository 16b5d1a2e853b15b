#pragma once

#include "ui/toolkit/UIElement.h"

#include <cstdint>
#include <functional>
#include <memory>

class MIDIDropContext;
class PhraseController;
class PhraseDef;
class PhraseEditorElement2;
class PhraseInstance;
class PMessage;
class UIDropTarget;

// A rhythm-valued parameter of a variation: a drop target that takes a dragged phrase ('DRph' with a
// "phrase" pointer) or a MIDI file from the desktop ('_DRP' with "file") and makes its notes the controller's
// rhythm, above a read-only preview of that rhythm. The parameter's text keeps the source's name. A drop
// calls the change callback once the rhythm is in place; a drop that brings no phrase changes nothing.
// Window thread only.
class UIRhythmSelector : public UIElement
{
public:
    // text: the stored rhythm's name, shown in the drop target.
    explicit UIRhythmSelector(const char* text);
    ~UIRhythmSelector() override;

    // The controller whose rhythm is shown and replaced (not owned; it must outlive the selector) and the
    // parameter that names the rhythm.
    void SetController(PhraseController* controller, int32_t parameter);
    void SetDropHelp(const char* text);
    // Whether the message brought a rhythm.
    bool HandleDrop(PMessage* message);

    UIDropTarget* DropTarget() const { return fDropTarget; }
    PhraseEditorElement2* Preview() const { return fPreview; }
    PhraseController* Controller() const { return fController; }

    std::function<void(UIRhythmSelector*)> changed;

private:
    void Take(const PhraseDef& dropped);
    void ShowRhythm();
    void ShowError(const char* text);

    PhraseController* fController = nullptr;
    int32_t fParameter = 0;
    UIDropTarget* fDropTarget = nullptr;
    PhraseEditorElement2* fPreview = nullptr;
    std::unique_ptr<PhraseInstance> fShown;
    std::unique_ptr<MIDIDropContext> fFiles;
};
