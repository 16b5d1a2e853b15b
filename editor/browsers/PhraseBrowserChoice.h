#pragma once

#include <memory>

class PhraseDef;
class Context;

// A copy of the first phrase selected in the phrase browser among the children of bus (the editor's bus:
// its docked browser); null when the browser is not there or has no row selected. A copy: the browser may
// reload its records while the caller uses it.
std::unique_ptr<PhraseDef> PhraseBrowserChoice(Context* bus);
