#pragma once

#include "framework/Preferences.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class EditorPreferences;
struct EditorOptionValues;

// The help of the language-model service key: it is protected in transit by https alone.
inline constexpr const char* kAIKeyHelpText =
    "Paste your API key here or leave it empty to use the [b]OPENAI_API_KEY[/b] environment variable.\nThe "
    "API "
    "key is encrypted in transit only when the service address begins with https; over http it is sent as "
    "plain text.\n\n['warn'] [b]Without a valid API key the AI functions do not work![/b]";
// Added to that help while a key would go over plain http to another computer.
inline constexpr const char* kAIKeyInClearWarning =
    "['warn'] [b]The service address uses plain http to another computer: your API key is not sent "
    "there, since it would cross the network unencrypted.[/b] Use an https address, or a server on this "
    "computer.";

// One argument of a choice row's list: a choice text, its value, or (a text that begins with ':') the help.
struct PreferenceRowArgument
{
    PreferenceRowArgument(const char* text_) : text(text_) {}
    PreferenceRowArgument(int32_t value_) : value(value_) {}

    const char* text = nullptr; // null for a value
    int32_t value = 0;
};

// The main editor's preference rows: each ties one preference to the group title, label, choices or range and
// help text the settings window shows for it. The rows point at the editor's own variables, so they live as
// long as the editor and are built once, in their fixed order, while those variables still hold their
// defaults.
class EditorPreferenceRows
{
public:
    EditorPreferenceRows(EditorPreferences& preferences, EditorOptionValues& options,
                         std::function<void(int32_t service)> aiServiceChanged);
    EditorPreferenceRows(const EditorPreferenceRows&) = delete;
    EditorPreferenceRows& operator=(const EditorPreferenceRows&) = delete;

    int CountRows() const { return int(fRows.size()); }
    // Null outside 0 … CountRows() - 1.
    PreferenceCollectionItem* RowAt(int index) const;
    // The rows by group title, for the settings pages.
    const PreferenceCollection& Collection() const { return fCollection; }

    // The key row's help with, when on, the warning that the key goes unencrypted to another computer.
    void ShowAIKeyWarning(bool on);
    PreferenceCollectionItem* AIKeyRow() const { return fAIKeyRow; }
    PreferenceCollectionItem* MasterTrackHeightRow() const { return fMasterTrackHeightRow; }
    // The row bound to the variable (a member of the preferences); null when no row is.
    PreferenceCollectionItem* RowFor(const void* variable) const;

    // Brings every row's value back within what the row offers: a range clamps, a switch is 0 or 1, a bit set
    // keeps only its choices' bits, and a choice the row does not list becomes the row's default. Values read
    // from a settings file go through this, so no panel ever sees a value its control cannot show.
    void ClampValues();

    // Reads a choice list by the rows' rule: (text, value) pairs until the first text that begins with ':',
    // which is the help text without its ':'. A text with no value after it, or a value with no text before
    // it, ends the list.
    static void ReadChoiceArguments(std::initializer_list<PreferenceRowArgument> arguments,
                                    std::vector<PreferenceChoice>* choices, PString* helpText);

private:
    PreferenceCollectionItem& Add(int32_t kind, const char* group, const char* label,
                                  PreferenceCollectionItem::Value value);
    void AddChoiceRow(int32_t kind, const char* group, const char* label,
                      PreferenceCollectionItem::Value value,
                      std::initializer_list<PreferenceRowArgument> arguments);
    void AddRangeRow(int32_t kind, const char* group, const char* label,
                     PreferenceCollectionItem::Value value, double minimum, double maximum,
                     const char* format, const char* helpText);
    void AddPlainRow(int32_t kind, const char* group, const char* label,
                     PreferenceCollectionItem::Value value, const char* helpText);

    std::vector<std::unique_ptr<PreferenceCollectionItem>> fRows;
    PreferenceCollectionItem* fAIKeyRow = nullptr;
    PreferenceCollectionItem* fMasterTrackHeightRow = nullptr;
    // Each row's value when it was built: the default a choice outside the list falls back to.
    std::vector<double> fDefaults;
    PreferenceCollection fCollection;
};
