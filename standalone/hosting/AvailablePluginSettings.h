#pragma once

class PMessage;

// The plug-ins found by scans live in the settings as "AvInstr". At start-up the list is read (the older
// "vst3plugins" and "vstiplugins" lists are added once and then removed); it is written back whenever the
// settings are saved.
void ReadAvailablePlugins(PMessage& settings);
void StoreAvailablePlugins(PMessage& settings);
