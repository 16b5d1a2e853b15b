#pragma once

// Where part occurs in text, letters compared without regard to case (ASCII only, as the rest of the
// program's no-case comparisons); null when it does not occur. An empty part is found at the start. A null
// text or part is never found.
const char* ContainsNoCase(const char* text, const char* part);
