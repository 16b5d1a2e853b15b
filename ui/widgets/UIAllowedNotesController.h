#pragma once

#include "framework/PString.h"
#include "framework/TArray.h"
#include "model/phrase/PhraseNoteEvent.h"
#include "ui/toolkit/UIHorizontalGroupWithVerticalExpansion.h"

#include <cstdint>
#include <functional>
#include <memory>

class UIButton;
class UIURLString;
class UIWindowBase;

// The allowed notes of a phrase generator as a row of clickable note labels with "+" and presets buttons.
// A label's primary click opens the note's editor pop-up, any other its delete / presets pop-up; edits made
// in a pop-up are applied (sorted by pitch under C7 in C major, labels rebuilt, owner told) when it closes.
class UIAllowedNotesController : public UIHorizontalGroupWithVerticalExpansion
{
public:
    UIAllowedNotesController(const PString& text, std::function<void(UIAllowedNotesController*)> callback);
    ~UIAllowedNotesController() override;

    void RebuildLabels();
    // Sorts, rebuilds the labels and tells the owner.
    void Apply();
    // What "+" adds: the first missing plain chord tone #1..#7, else the first missing plain degree I..VII,
    // else #1. The event is appended; Apply follows once the click has been handled.
    void AddNote();
    // The eleven presets: their names, help texts and events.
    static int CountPresets();
    static const char* PresetName(int index);
    static const char* PresetHelp(int index);
    static void PresetEvents(int index, TArray<PhraseNoteEvent>& out);
    // Replaces the list by a preset (applied when the pop-up closes).
    void ChoosePreset(int index);
    // Marks the event for removal (applied when the pop-up closes).
    void DeleteNote(PhraseNoteEvent* event);
    // What closing a pop-up does: applies the edits made in it, if any.
    void PopUpClosed();

    void AddPresets(UIElement* container);
    UIElement* CreateNoteActionsUI(PhraseNoteEvent* event);
    UIElement* CreateNoteEditorUI(PhraseNoteEvent* event);

    // The list text the owner stores: every note's text joined by ",".
    PString GetText() const;

    TArray<PhraseNoteEvent> fEvents;
    std::function<void(UIAllowedNotesController*)> fOnChange;
    bool fChanged = false;

    // The pending Apply of the last "+" (run by the window's timer); tests run it themselves.
    bool HasPendingApply() const { return fPendingApply; }

private:
    void LabelClicked(UIURLString* label);
    void PresetsClicked(UIButton* button);
    // Opens content below the point in a modal layer of the window; 0 when the window has no layers.
    uint32_t OpenPopUp(UIElement* content, PPoint below);

    bool fDestroying = false;
    bool fPendingApply = false;
    uint32_t fOpenLayerId = 0;
    UIWindowBase* fOpenLayerWindow = nullptr;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};
