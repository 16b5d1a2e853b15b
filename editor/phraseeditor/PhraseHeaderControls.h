#pragma once

#include "framework/PRect.h"

#include <cstdint>

class PDrawSurface;
class PhraseEditorElement2;
class PhraseInstance;

// The controls above a phrase of a song lane. Its buttons: the magnet (a click steps off, nearest, envelope;
// the right button opens the magnet menu), mute, the scale lock, and for a generated phrase the flash button
// of its regeneration while the song loops (the right button opens its options). A generated phrase's
// history controls: an arrow either side of the index of the generation shown steps to the one before or
// after (with Ctrl to the first or the last), the right arrow at the last one regenerates the phrase into a
// new entry, a double click on the index deletes the shown entry and the right button opens the history
// menu; a selected phrase only tells the phrase inspector, which applies the command to every selected
// phrase. A press that a control takes is reported through the element's lane report and notification.
class PhraseHeaderControls
{
public:
    explicit PhraseHeaderControls(PhraseEditorElement2& element) : fElement(element) {}
    PhraseHeaderControls(const PhraseHeaderControls&) = delete;
    PhraseHeaderControls& operator=(const PhraseHeaderControls&) = delete;

    // Whether the press hit one of the phrase's buttons (which then handled it).
    bool PressButton(PhraseInstance* phrase, PPoint point, int buttons, int clicks);
    // The history arrows and index right-aligned at right, when the phrase shows its history; the room left
    // for the title. The element's historyAreaWidth keeps where they went for the presses.
    float DrawHistory(PDrawSurface* surface, PhraseInstance* instance, const PRect& box, float right,
                      bool singleRow);
    // Whether the press hit the history controls (which then handled it).
    bool PressHistory(PhraseInstance* phrase, PPoint point, int buttons, int clicks, uint32_t modifiers);

private:
    void OpenMagnetMenu(PhraseInstance* phrase, PPoint point);
    // The entry of the magnet menu that shows the mode as chosen.
    static int MagnetMenuEntry(int32_t magnetMode);
    static void SetMagnetMode(PhraseInstance* phrase, int32_t magnetMode);
    void OpenHistoryMenu(PhraseInstance* phrase, PPoint point);
    void First(PhraseInstance* phrase);
    void Last(PhraseInstance* phrase);
    void Regenerate(PhraseInstance* phrase);
    void DeleteCurrent(PhraseInstance* phrase);
    void DeleteAll(PhraseInstance* phrase);
    void Load(PhraseInstance* phrase, int index);
    void RegenerateIntoHistory(PhraseInstance* phrase);

    PhraseEditorElement2& fElement;
};
