#pragma once

#include "framework/PString.h"
#include "framework/TList.h"

class BasicChord;
class Scale;

// One proposed chord of a suggestion list: a roman-numeral or display-name text that
// BasicChord::SetFromName reads back, its weight and the texts shown beside it.
struct BorrowedChordInfo
{
    BorrowedChordInfo(const char* chordName, float chordScore, const char* chordLabel,
                      const char* chordDescription);

    PString name;
    float score = 1.0f;
    PString label;
    PString description;
};

// Every builder works on copies of the chord and appends new entries that the caller owns.
void GetSubstitutedChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out);
// Nothing without a scale.
void GetBorrowedChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out);
void GetPivotChords(const Scale* a, const Scale* b, TList<BorrowedChordInfo*>& out);
void GetMediantChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out);
// Nothing without a scale.
void GetPassingChords(const BasicChord* chord, const Scale* scale, TList<BorrowedChordInfo*>& out);
