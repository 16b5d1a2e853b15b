#pragma once

// File kinds told apart by extension (the text behind the last '.', the whole path when it has none),
// compared without regard to the case of ASCII letters. Null paths are neither.
bool IsMIDIFileName(const char* path);
bool IsAudioFileName(const char* path);
