#pragma once

#include "framework/PString.h"

#include <string_view>

// Path texts of library files. Paths are stored with '/' between folders (a '\' given by a caller is read
// as '/'); group paths keep '\' between their levels, as the records' keys hold them.
namespace library_paths
{

// The path with every '\' turned into '/' and no trailing '/' (except for the bare "/").
PString Normalised(const char* path);
// The part after the last '/' or '\'.
std::string_view FileNameOf(std::string_view path);
// The part before the last '/', else before the last '\'; empty without either.
PString FolderOf(std::string_view path);

// The look-alike mapping of file names: each character a file name may not hold becomes its look-alike,
// control bytes become '_'; '\' stays (it makes folders).
void MakeSafeFileName(PString& text);
// One file or folder name made from a group level or a record name: '/' becomes '^', '\' its look-alike,
// then MakeSafeFileName; leading dots become one-dot leaders and an empty name "_", so that the name is
// neither hidden from loading nor a step out of its folder.
PString SafeNameComponent(std::string_view name);
// A group path as folders below the root: its levels (runs of '\' count as one, empty levels dropped) as
// safe names joined by '/'. Empty for an empty path.
PString GroupFolderPath(std::string_view groupPath);
// A folder path (relative to the root) as a group path: '/' and '\' become '\', '^' becomes '/'.
PString FolderToGroupPath(std::string_view folder);
// The time-signature names of folders ("3-4" for "3/4" …), applied in table order.
PString WithTimeSignatureNames(const PString& groupPath);
// The folder of path relative to root ("" when the file lies in root). False when path is not below root.
bool RelativeFolder(std::string_view root, std::string_view path, PString* folder);

// Whether path, with every link resolved, lies inside folder (itself resolved). False when either cannot be
// resolved.
bool ResolvesInside(const char* path, const char* folder);

} // namespace library_paths
