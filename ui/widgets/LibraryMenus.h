#pragma once

#include "framework/FourCC.h"

#include <cstdint>

class ArticulationDB;
class ChordDB;
class ChordProgressionRuleDB;
class ChordVoicingDB;
class DrumMapDB;
class PMessage;
class PhraseDef;
class ScaleDB;
class TrackTemplateDB;
class UIPopUp;
class drummap;

// The pop-up menus the libraries offer, built on the toolkit's UIPopUp from what each library lists. The
// libraries decide the items (labels, marks, messages); these functions only turn them into menu items, so
// that no engine folder needs the toolkit.
//
// The functions without a library argument use the program's library and leave the menu as it is without
// one. Callers hold no library lock: each builder takes its library's lock while it reads.

// The message code of a chord-quality item ("name", "object": the chord, "record": its record).
inline constexpr uint32_t kChordMenuCode = FourCC("chQu");
// The message code of a scale item ("name", "object": the scale, "record": its record).
inline constexpr uint32_t kScaleMenuCode = FourCC("scal");

// The sub-menu for a group path ('\' separated; runs of '\' count as one): each level reuses the item of
// that label that has a sub-menu, or adds one at the end. An empty path gives menu itself.
UIPopUp* FindOrAddSubmenu(const char* groupPath, UIPopUp* menu);

// Every item removed, then one item per track template in table order, at the end of the sub-menu of its
// group path; an item's data is a pointer to its record.
void BuildTrackTemplateMenu(UIPopUp* menu, TrackTemplateDB* templates);
void BuildTrackTemplateMenu(UIPopUp* menu);

// The chord-quality menu: the chords without group, then a sub-menu per folder (AddGroupMenus).
void PrepareChordMenu(UIPopUp* menu);
void PrepareChordMenu(UIPopUp* menu, ChordDB* chords);
// Below group ("" the top): first a sub-menu per folder one level down, in order of first appearance, each
// filled the same way; then, below the top, the chords of exactly that group. message is the template every
// item copies (its fields are replaced).
void AddGroupMenus(UIPopUp* menu, const char* group, PMessage* message, ChordDB* chords);

// The scale chooser: as the chord menu, with the item whose name equals current (exactly) marked.
void BuildScaleMenu(UIPopUp* menu, const char* current);
void BuildScaleMenu(UIPopUp* menu, const char* current, ScaleDB* scales);

// The three articulation menus (each empties the menu first). The controller-set menu's last item reloads
// every articulation file and fills the same menu again.
void PrepareControllerSetMenu(ArticulationDB& articulations, UIPopUp* menu, uint32_t code, int32_t current);
void PrepareArticulationSetMenu(ArticulationDB& articulations, UIPopUp* menu, int32_t controllerSet,
                                int32_t current);
void PrepareArticulationMenu(ArticulationDB& articulations, UIPopUp* menu, int32_t controllerSet,
                             int32_t articulationSet, uint32_t code, int32_t current);

// Appends one item per voicing (with chordSize above 0, only those with an inversion of that many notes),
// the item's data the whole voicing pattern. The number of voicings in the library.
int32_t PrepareVoicingMenu(ChordVoicingDB& voicings, UIPopUp* menu, int32_t chordSize, const char* current);

// The drum map chooser (emptied first): one item per drum map, its data a pointer to the map.
void BuildDrumMapMenu(DrumMapDB& maps, UIPopUp* menu, const char* current);
// The drum-sound menu of a Percussion Generator track (emptied first). Choosing an item sets *note to the
// item's code and then calls the menu's own callback with the item.
void PrepareDrumPresetMenuForPercussionGenerator(UIPopUp* menu, const drummap* map, int32_t* note);
// The label of that menu's item for note, as a field showing the menu's choice shows it; empty for none.
PString DrumPresetLabelForPercussionGenerator(const drummap* map, int32_t note);

// The rule-set chooser: one item per rule set of the library, "<name> (<n> Rules)", each a copy of the
// template message with "ruleix" and "rulename" (the template's target kept), the item whose name equals
// selected exactly marked. Emptied first when clear is set; a null library adds nothing. Whether an item
// was marked.
bool PrepareRuleSetMenu(UIPopUp* menu, ChordProgressionRuleDB* rules, const PMessage& item,
                        const char* selected, bool clear);

// The message code of a rhythm generator item ("phrase": the phrase, "name": the generator).
inline constexpr uint32_t kRhythmGeneratorMenuCode = FourCC("RGen");
// The phrase inspector's rhythm menu (emptied first): "Manual Editing", a separator, "Follow Track", a
// separator, then the generator list's rhythm generators in order, the obsolete ones in an "Obsolete"
// sub-menu added last; the item of the current generator marked.
void PrepareRhythmGeneratorMenu(UIPopUp* menu, const char* current, PhraseDef* phrase);

// The Rhythm Lab preset menu: the presets in table order, a separator before each new family; an item's code
// is its table index + 1.
void PrepareRhythmPresetMenu(UIPopUp* menu);
