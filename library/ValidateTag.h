#pragma once

// Checks a tag as the user typed it ("key" or "key=value") before the tag editor stores it. Null when the tag
// is valid, else the message to show. The message lives in a buffer of the calling thread that its next call
// overwrites.
const char* ValidateTag(const char* tag);
