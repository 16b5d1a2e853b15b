#pragma once

#include <string>

// The files the program writes for a drag-out: each in a folder of its own inside the user's private drag
// folder (vq::os::EnsureDragFolder), so that two drags never share a name and nothing of the user's is ever
// replaced. Only what was made here is removed here. Any thread.
namespace drag_files
{
// A new, empty folder for one drag inside the drag folder; the empty text when none can be made.
std::string NewFolder();
// The path of a file named after name (made a safe single component: no separator, no "..", never
// hidden, "Velquor" when nothing is left) with extension (".wav") in a new folder of its own; the empty
// text when no folder can be made. The file itself is not created.
std::string NewFilePath(const char* name, const char* extension);
// Removes what earlier runs left in the drag folder (a crash, a host that never unloaded us): every drag
// folder of a process that is no longer running. Those of running processes stay. The number removed.
// Our own folders go by themselves when the process ends.
int RemoveLeftovers();
// Whether path lies directly in a folder NewFolder or NewFilePath made and has not removed yet.
bool IsDragFile(const std::string& path);
// Removes path when IsDragFile holds, and its folder once that is empty; true when it was one of ours.
bool Remove(const std::string& path);
// Marks a drag file as handed to another program (its drag left our windows with it): that program may read
// it late, or keep referring to it, so it stays until the process ends.
void MarkGivenOut(const std::string& path);
bool WasGivenOut(const std::string& path);
// What the holder of a drag file does when it lets go: removes it (as Remove) unless it was given out; true
// when it was removed.
bool Release(const std::string& path);
} // namespace drag_files
