#pragma once

// What the standalone program adds to the instrument selectors: the instrument menu's sections of loaded
// plug-in instances ("Loaded instances:"), VST3 and VST instruments of the plug-in list, each with the most
// used first; applying a loaded or a new instance to the selector's instrument; the plug-in's Edit and Save
// buttons. Installed once before the editor builds its panels.
void InstallStandaloneInstrumentMenus();
