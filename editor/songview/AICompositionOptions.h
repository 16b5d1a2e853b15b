#pragma once

#include "ui/widgets/UISimpleTagList.h"

#include <cstdint>
#include <vector>

class TESKEditor;
class UIElement;

// The composition generator options' instrument tags: General MIDI programs 0 … 127 by their names, and the
// extra entries ("Standard drums", 128) after a percussion mark.
using InstrumentTagList = UISimpleTagList<unsigned char>;

inline constexpr uint8_t kStandardDrumsCode = 128;

// The tag's name of a code: the program name, or the mark and the extra entry's name; empty when the code
// has no entry.
PString InstrumentTagName(uint8_t code);
// A tag per selected code that has a name, in order.
void FillInstrumentTags(InstrumentTagList& tags, const std::vector<uint8_t>& selected);
// What choosing a code in the add menu does: the code's tag goes when it is there; otherwise its tag comes
// and the code is appended to the editor's selected instruments.
void ChooseInstrumentCode(TESKEditor& editor, InstrumentTagList& tags, uint8_t code);
// After a removal: the selected instruments are the tags' codes below 128, in order.
void RefillInstrumentsFromTags(TESKEditor& editor, const InstrumentTagList& tags);

// The sampling rows the generator panels share: the header with "Restore defaults" and "Show expert
// options", the expert row (temperature, top-p, top-k), the creativity row (one of the two hidden) and the
// seed check box, appended to panel.
void AddMIDIGenCreativityGroup(TESKEditor& editor, UIElement* panel);
// The creativity knob's sampling values: temperature 0.3 … 1.7, top-p 0.8 … 0.98 (reached at 0.5), top-k
// 2 … 22.
void ApplyMIDIGenCreativity(TESKEditor& editor, float creativity);
