#pragma once

#include "framework/FourCC.h"

#include <cstdint>
#include <string_view>

// How a browser's typed search becomes a filter: through its kind token and mask, as a bare expression (the
// envelope browser) or always as a name search (the track-template browser).
enum class BrowserSearchForm
{
    KindMask,
    Bracketed,
    PlainOnly,
};

// Everything in which the eight library browsers differ from one another in their shared skeleton: names,
// persisted defaults, reset values, the topic they publish, the drag they start and the texts they show.
// The browsers keep the same state keys under their own context names, so their settings never collide.
struct browser_profile
{
    const char* contextName;
    // "{phrasekind}" and so on; null for a browser without a kind mask.
    const char* kindToken;
    BrowserSearchForm searchForm;
    // The mask a fresh browser starts with, and the one "Clear" puts back; -1 for none.
    int32_t initialMask;
    int32_t maskAfterClear;
    // Whether a persisted filter "<kind token>&<n>" restores the mask (the progression browser keeps 7).
    bool maskFromFilter;
    const char* searchKey;
    // Defaults when the state holds nothing.
    const char* defaultDisplay;
    const char* defaultGroup;
    const char* defaultSort;
    const char* defaultFilter;
    // "Reset All Browser Options" (a few differ from the defaults above).
    const char* resetDisplay;
    const char* resetGroup;
    const char* resetSort;
    const char* resetFilter;
    int32_t resetMask;
    // Broadcast on a selection in the list; null for none.
    const char* selectionTopic;
    // The code of the message a dragged row carries (0: rows are not dragged out) and the name of the
    // record's payload in it (null: the record alone).
    uint32_t dragCode;
    const char* payloadField;
    // The "enable_preview" toggle's tooltip; null when the browser has no preview area.
    const char* previewToggleText;
    const char* noneSelectedTitle;
    const char* manySelectedTitle;
    // The word the confirmations use ("Do you really want to delete 3 other phrases?").
    const char* recordWord;
    // The "Group By:" field's placeholder.
    const char* groupPlaceholder;
};

namespace browser_profiles
{
// The eight library browsers, by context name.
extern const browser_profile kPhrases;
extern const browser_profile kRhythms;
extern const browser_profile kScales;
extern const browser_profile kChords;
extern const browser_profile kInstruments;
// The instrument browser of the program that hosts plug-ins (VST3 presets listed under a kind of their own).
extern const browser_profile kInstrumentsHosted;
extern const browser_profile kProgressions;
extern const browser_profile kCurves;
extern const browser_profile kTrackTemplates;
} // namespace browser_profiles
