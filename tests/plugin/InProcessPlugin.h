#pragma once

// The plug-in object made in the test's own process, beside the program's classes the test links, so that a
// test reaches its editor's windows as the user's hand does. The plug-in's headers rename the controller's
// state calls while they are read: they stay out of the host's side, which includes this header only.
#include "pluginterfaces/vst/ivstcomponent.h"

class TESKEditor;

namespace in_process_plugin
{
// A new plug-in object, its one reference the caller's.
Steinberg::Vst::IComponent* Create();
// The editor of an object Create made; null while it has none.
TESKEditor* EditorOf(Steinberg::Vst::IComponent* component);
// True once the editor's start-up job has taken the host's state: an edit before then is replaced by it.
bool StartupHandedOver(Steinberg::Vst::IComponent* component);
} // namespace in_process_plugin
