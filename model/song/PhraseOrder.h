#pragma once

class PhraseInstance;

// The order of a track's phrase list, for std::sort: by start tick; at equal starts a phrase that is not a
// linked copy comes before the copies, and the remaining ties are broken by link source and then by the
// instances themselves (their song ids, then their addresses), so the order is total, does not depend on
// where the sort started, and is the same in every run of the same steps.
bool ComparePhraseInstances(const PhraseInstance* a, const PhraseInstance* b);
