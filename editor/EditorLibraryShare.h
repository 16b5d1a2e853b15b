#pragma once

#include <functional>

// The libraries (phrases, rhythms, chords, scales, …) are the process's, and a host loads every instance of
// the plug-in into one process: every editor there shares them. The first editor to start loads them, the
// last to end deletes them; an editor ending beside others leaves them to those. Any thread.

// Counts the editor among the libraries' users. load runs under the share's lock and loads the libraries when
// they are not there yet, so that two editors starting at once load them once. A second hold of one editor
// counts once.
void HoldEditorLibraries(const void* editor, const std::function<void()>& load);

// Ends the editor's use of the libraries and of the kept sizes and leaves both in place (the editor's
// destructor).
void DropEditorLibraryHold(const void* editor);

// Ends the editor's use of the libraries (the editor may be gone already: only its address is read) and
// deletes them when no other editor holds them; true when they were deleted. An editor that holds them no
// more, or null, deletes them only when no editor holds them.
bool ReleaseEditorLibraries(const void* editor);

// Called as an editor starts, before it sets any size: when no other editor has started (and not yet ended),
// the fonts' sizes as they stand are kept, and the last of those editors to end puts them back
// (ReleaseEditorLibraries), so that the next editor of the process starts from the sizes the first one did.
// The editor counts from this call on, before it holds the libraries: one that ends beside it while it
// starts leaves the sizes to it.
void KeepFontSizesBeforeFirstEditor(const void* editor);

// Editors holding the libraries now.
int EditorLibraryHolders();
