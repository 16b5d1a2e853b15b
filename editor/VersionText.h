#pragma once

#include "framework/PString.h"

class UIElement;

// The build that runs, which the version text names: the plug-in unless the standalone program said at its
// start that it runs.
enum class RunningBuild
{
    Plugin,     // "VST3 x64"
    Standalone, // "Standalone x64"
};
void SetRunningBuild(RunningBuild build);
const char* RunningBuildName();

// The program's version as the Support page, the splash and the user's mails show it:
// "[Velquor ]Version 6.2 (build 2) (VST3 x64)[ (Built on Sep  8 2026)]", with the running build's name.
// Returns out.
PString& GetVersionText(PString& out, bool withProductName, bool withBuildDate);
// The same with a given build date text (the compiler's date for GetVersionText).
PString& GetVersionText(PString& out, bool withProductName, const char* buildDate);

// The product's name and major version in the title face at fontSize, its letters filled with a violet to
// blue gradient on a transparent ground; a new image element the caller owns (null when the title face or
// the bitmap cannot be had).
UIElement* CreateTitleImage(float fontSize);
