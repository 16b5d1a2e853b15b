#pragma once

class PString;

// The group that the progression browser copies progressions into. It starts as "Joyful progressions" at
// every start of the program and is never saved. Only the window thread reads or writes it.
PString& ProgressionCopyGroup();

// The menu field that edits it (the descriptor language's text form).
inline constexpr const char* kProgressionCopyGroupField =
    "Group:[%s]('Set the name of the group to copy progressions to')";
