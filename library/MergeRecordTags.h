#pragma once

#include "framework/TList.h"

class DatabaseRecord;
class TagList;

// The tags the records have in common, for editing the tags of a selection at once: with one record all its
// items; with several, each key of the first record that every other record also has, with the first
// record's value when all agree and "<multiple values>" when any two differ. out is cleared first; several
// records whose first has no tag list give nothing.
void MergeRecordTags(const TList<DatabaseRecord*>& records, TagList* out);
