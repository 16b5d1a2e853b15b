#pragma once

#include "framework/PRandom.h"
#include "framework/TArray.h"
#include "model/phrase/PhraseNoteGroups.h"

class PhraseNoteList;

// The group operations of the feel transforms (GrooveSettings::Apply).

// out receives k distinct candidates in the order drawn (all of them, in order, when k reaches their count;
// nothing for k <= 0). Draws from state, or from the global state with 15-bit fractions when null.
void PickRandomSubset(TArray<int> candidates, int k, TArray<int>& out, RandomState* state);
// Cuts group at tick t: the group ends at t (its notes in list, or its own copies, cut there) and the
// returned group starts at t with its own copies of the notes that sound past t.
PhraseNoteGroup SplitGroup(PhraseNoteGroup& group, int t, PhraseNoteList& list);
// list's events become the groups' notes, each group's moved to the group's start and lasting its note
// extent; groups without length or extent are dropped with their notes. The list keeps its length.
void RebuildFromGroups(PhraseNoteList& list, const TArray<PhraseNoteGroup>& groups);
