#include "editor/NameVariables.h"

#include "editor/TESKEditor.h"
#include "library/TextVariables.h"
#include "model/song/Song.h"

#include <cstdio>

void UpdateNameVariables(const Song* song, std::time_t now)
{
    std::tm local{};
    localtime_r(&now, &local);
    const int year = local.tm_year + 1900;
    const int month = local.tm_mon + 1;
    char time[40];
    char date[40];
    char dateTime[84];
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, local.tm_mday);
    std::snprintf(dateTime, sizeof dateTime, "%s %s", date, time);
    TextVariables::Set("time", std::string_view(time));
    TextVariables::Set("date", std::string_view(date));
    TextVariables::Set("datetime", std::string_view(dateTime));

    const char* composer = song != nullptr ? song->composer.String() : "";
    TextVariables::Set("composer", std::string_view(*composer != 0 ? composer : "Composer"));
    TextVariables::Set("title", std::string_view(song != nullptr ? song->GetName().String() : ""));
}

void UpdateNameVariables()
{
    TESKEditor* editor = TESKEditor::Current();
    UpdateNameVariables(editor != nullptr ? editor->GetSong() : nullptr, std::time(nullptr));
}
