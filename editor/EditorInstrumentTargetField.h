#pragma once

#include <cstdint>

class TESKEditor;
class UIMenuField;

// The "Select" field of a preview's playback options: the instrument targets of the editor (the
// composition's tracks and the preview slots) with the current choice marked. Picking an item writes its
// "instr_index" into *choice; an item without one leaves the choice alone. The field is shown in a pop-up
// layer of the caller's window, so *choice must outlive it (a member of the page that opens it).
UIMenuField* MakeInstrumentTargetField(TESKEditor* editor, const char* label, const char* help,
                                       int32_t* choice);
