/*
 * Moves the editor's preferences between the application's settings message and two in-memory
 * holders: fPreferences, whose members are bound to keys by a table, and fOptions, whose values
 * are read and written key by key. A load fills the bindings and clamps them, settles the API key,
 * folders and fonts, reads the explicit keys, and at the end pushes the results into process-wide
 * toolkit, song and playback state. A store runs the other way: it first pulls back values that
 * may have changed in that shared state, then writes both holders out. Both work inside the
 * settings store's Edit call. A small early read supplies the interface settings and window frame
 * before the full load.
 */
#include "editor/EditorAPIKeyFile.h"
#include "editor/EditorOptionKeys.h"
#include "editor/KeyboardFocusHandler.h"
#include "editor/MenuUsage.h"
#include "editor/StartupFlags.h"
#include "editor/TESKEditor.h"

#include "framework/PApplication.h"
#include "framework/PFile.h"
#include "framework/PFontManager.h"
#include "library/InstrumentDB.h"
#include "model/song/Song.h"
#include "model/song/TimeSignature.h"
#include "model/song/Track.h"
#include "model/song/TrackDisplayDefaults.h"
#include "platform/kit/Platform.h"
#include "playback/RTMidiEventHandler.h"
#include "playback/SF2Roster.h"
#include "ui/toolkit/UIColorManager.h"
#include "ui/toolkit/UIToolkitOptions.h"
#include "ui/window/UIKitWindow.h"
#include "ui/window/UIWindowBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
constexpr const char* kLoadingPreferences = "Loading preferences...";
constexpr const char* kAPIKeyKey = "ai_api_key";

// Texts the program has always shipped with for the previews of each role.
struct PreviewRoleKeys
{
    const char* shortName; // "cp" as in "cp_midiport"
    const char* longName;  // "chord" as in "chordpreviewgain"
    // Defaults for a role with no stored choice. ReadPreviewChoice also puts this group back when
    // the settings hold a group but no instrument.
    const char* group;
    const char* instrument;
};
// The row index is the role number: 0 chord, 1 scale, 2 rhythm, 3 bass, 4 guitar. The load and the
// store name roles by these literal numbers and index fOptions.previews with them, so reordering
// rows would attach one role's settings keys to another role's values.
constexpr PreviewRoleKeys kPreviewRoles[kPreviewRoleCount] = {
    {"cp", "chord", "VQPiano.sf2", "Piano"},
    {"sc", "scale", "VQPiano.sf2", "Piano"},
    {"rh", "rhythm", "VQClick.sf2", "Click"},
    {"ba", "bass", "VQPiano.sf2", "Piano"},
    {"gu", "guitar", "VQGuitar.sf2", "Steel String Guitar"},
};

// Font size steps for the screens we meet: more room, larger text.
struct ScreenFontStep
{
    int32_t widthAtMost;
    int32_t delta;
};
// The first step whose width is not exceeded wins, so the widths must stay in ascending order. The
// limits are inclusive: a width of 1599 gives 0, 1600 gives 2, and 2561 passes every step and gets
// kWidestScreenFontDelta.
constexpr ScreenFontStep kScreenFontSteps[] = {{1279, -1}, {1599, 0}, {2048, 2}, {2560, 4}};
constexpr int32_t kWidestScreenFontDelta = 6;

// Bound values a settings file may hold out of range. Rows clamp the preferences they show; these are the
// others whose use breaks on a wild value (sizes, counts, note numbers, model parameters).
struct BoundRange
{
    // Compared with the binding's name as text. A row whose key matches no binding has no effect
    // and raises no error, so a renamed preference needs its row renamed too.
    const char* key;
    // Held as double so that one table serves integer and float members. ClampBinding casts the
    // result back to the member's type, so a fractional limit such as 0.25 suits float members; in
    // an integer member it would be cut to 0.
    double minimum;
    double maximum;
};
constexpr BoundRange kBoundRanges[] = {
    {"font_scaling", 25, 400},
    // -100 and below mean "leave the font manager's offset alone".
    {"font_size_delta", -100, 48},
    {"preview_velocity", 1, 127},
    {"guitar_preview_velocity", 1, 127},
    {"virtual_keyboard_minnote", 0, 127},
    {"virtual_keyboard_maxnote", 0, 127},
    {"virtual_keyboard_size", 1, 32},
    {"UIGuitarTabView_to_fret", 1, 36},
    {"UIGuitarTabView_string_distance", 0, 200},
    {"max_scrolling_delta_y", 1, 10000},
    {"scrolling_delta_accelerate", 0, 100},
    {"scrolling_delta_decelerate", 0, 1},
    {"scrolling_delta_mousewheel", 0.1, 1000},
    {"primary_time_size", 0.25, 16},
    {"secondary_time_size", 0.25, 16},
    {"audio_export_decay_seconds", 0, 600},
    {"phrase_preview_velocity_multiplier", 0, 16},
    {"ai_temperature", 0, 2},
    {"ai_max_reply_tokens", 1, 1 << 20},
    {"ai_phrase_length", 1, 1 << 24},
    {"pe_ai_phrase_note_kind", 0, 127},
    {"ai_phrase_note_kind", 0, 127},
    {"midigen_length", 1, 1 << 24},
    {"midigen_composition_length", 1, 1 << 24},
    {"midigen_temperature", 0, 4},
    {"midigen_top_p", 0, 1},
    {"midigen_top_k", 1, 100000},
    {"midigen_creativity", 0, 1},
    {"right_hand_latency_compensation_1_per_64", 0, 1024},
    {"daw_reset_tracks_to_size", 0, 1024},
};

// Returns at most maxBytes bytes of the text, and an empty string for a null pointer, so that
// callers can pass a missing setting straight in.
PString CutText(const char* text, int maxBytes)
{
    if (text == nullptr) return PString();
    // Counting stops at one byte past the limit. That keeps the conversion to int in range for a
    // very long text, and the one extra byte is enough to tell a text that fits exactly from one
    // that is too long.
    int length = int(std::min<size_t>(std::char_traits<char>::length(text), size_t(maxBytes) + 1));
    if (length > maxBytes)
    {
        // Cut at a character boundary: never half of a UTF-8 sequence.
        length = maxBytes;
        // The test looks at the first byte that would be dropped. With maxBytes 4 and the bytes a
        // b c C3 A9, text[4] is the continuation byte A9, so length falls to 3; text[3] is the
        // lead byte C3, which ends the loop and leaves "abc".
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return PString(text, length);
}

void PutInt(PMessage& settings, const char* key, int32_t value)
{
    // The old entry goes before the new one is added, here and in the other Put helpers, so that a
    // store replaces the value instead of adding another beside it.
    settings.RemoveName(key);
    settings.AddInt32(key, value);
}

void PutFloat(PMessage& settings, const char* key, float value)
{
    settings.RemoveName(key);
    settings.AddFloat(key, value);
}

void PutString(PMessage& settings, const char* key, const PString& value)
{
    settings.RemoveName(key);
    settings.AddString(key, value);
}

// Writes the named options, finding each one's field through the option key table. A key the table
// does not know is skipped silently. The load walks the whole table, while a store writes just the
// keys its lists name, so a new option needs an entry in the table and also in one of the lists in
// WriteExplicitPreferences.
void PutIntOptions(PMessage& settings, const EditorOptionValues& options,
                   std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const IntOptionKey* option = FindIntOptionKey(key)) PutInt(settings, key, options.*option->field);
}

// A float the file gave us: not a number (or infinite) reads as the default.
float FiniteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// Clamps the member in place through the type recorded in its binding. A double holds every 32-bit
// integer exactly, so a value already in range comes back unchanged.
void ClampBinding(const bound_member& binding, double minimum, double maximum)
{
    switch (binding.type)
    {
    case bound_type::Int8:
    {
        auto* value = static_cast<int8_t*>(binding.member);
        *value = int8_t(std::clamp<double>(*value, minimum, maximum));
        break;
    }
    case bound_type::UInt8:
    {
        auto* value = static_cast<uint8_t*>(binding.member);
        *value = uint8_t(std::clamp<double>(*value, minimum, maximum));
        break;
    }
    case bound_type::Int16:
    {
        auto* value = static_cast<int16_t*>(binding.member);
        *value = int16_t(std::clamp<double>(*value, minimum, maximum));
        break;
    }
    case bound_type::Int32:
    {
        auto* value = static_cast<int32_t*>(binding.member);
        *value = int32_t(std::clamp<double>(*value, minimum, maximum));
        break;
    }
    case bound_type::Float:
    {
        auto* value = static_cast<float*>(binding.member);
        *value = float(std::clamp<double>(*value, minimum, maximum));
        break;
    }
    // Bindings of other types, such as strings, are left as they are, even if a range row names
    // them.
    default:
        break;
    }
}

// Every bound float that is not a number takes its default; then the ranges above.
void ClampBoundPreferences(EditorPreferences& preferences)
{
    // This pass has to come before the ranges. Comparisons with NaN are false, so std::clamp would
    // hand a NaN back unchanged, and it would survive the second loop.
    for (int i = 0; i < preferences.CountBindings(); ++i)
    {
        const bound_member& binding = *preferences.BindingAt(i);
        if (binding.type != bound_type::Float || binding.IsArray()) continue;
        float fallback = 0.0f;
        std::memcpy(&fallback, binding.defaultValue, sizeof fallback);
        auto* value = static_cast<float*>(binding.member);
        *value = FiniteOr(*value, fallback);
    }
    // The inner loop does not stop at the first match, so if two bindings share a name, both are
    // clamped.
    for (const BoundRange& range : kBoundRanges)
        for (int i = 0; i < preferences.CountBindings(); ++i)
            if (std::strcmp(preferences.BindingAt(i)->name, range.key) == 0)
                ClampBinding(*preferences.BindingAt(i), range.minimum, range.maximum);
}

// Builds a settings key that differs by mode, so that both modes can keep their own choice in one
// settings message: role 0 with "previewgroup" gives "chordpreviewgroup" when standalone and
// "vst_chordpreviewgroup" otherwise. Port, gain and state keys are built without this function and
// carry no prefix.
std::string PreviewKey(bool standalone, const char* middle, const char* suffix)
{
    return std::string(standalone ? "" : "vst_") + middle + suffix;
}

// The group and instrument texts of one role. An instrument without its group's partner is not trusted:
// a group alone gives the role's own defaults.
void ReadPreviewChoice(PMessage& settings, bool standalone, int role, PreviewInstrumentSetting* preview)
{
    const PreviewRoleKeys& keys = kPreviewRoles[role];
    const std::string groupKey = PreviewKey(standalone, keys.longName, "previewgroup");
    const std::string instrumentKey = PreviewKey(standalone, keys.longName, "previewinstrument");
    preview->group.SetTo(settings.GetString(groupKey.c_str(), keys.group));
    const char* instrument = nullptr;
    // For role 2, a stored rhythmpreviewgroup without a rhythmpreviewinstrument gives VQClick.sf2
    // and Click. Without this line the default instrument name would be paired with a stored group
    // that may not contain it.
    if (settings.FindString(instrumentKey.c_str(), &instrument) != 0) preview->group.SetTo(keys.group);
    preview->instrument.SetTo(settings.GetString(instrumentKey.c_str(), keys.instrument));
}

uint8_t ReadPreviewChannel(PMessage& settings, bool standalone, int role)
{
    // The default of 1 is the second channel when counting from 0. The mask wraps other values
    // instead of clamping them: 257 reads as 1, and -1 reads as 255.
    const std::string key = PreviewKey(standalone, kPreviewRoles[role].shortName, "_midich");
    // The channel counted from 0: every value of the low byte is one of the channel menu's.
    return uint8_t(settings.GetInt32(key.c_str(), 1) & 0xFF);
}

PString ReadPort(const PMessage& settings, int role)
{
    const std::string key = std::string(kPreviewRoles[role].shortName) + "_midiport";
    // Starts as null so that a missing key reaches CutText as null and becomes an empty port name.
    const char* port = nullptr;
    settings.FindString(key.c_str(), &port);
    return CutText(port, kMaxPortNameBytes);
}
} // namespace

int32_t FontSizeDeltaForScreen(int32_t maximumWidth)
{
    for (const ScreenFontStep& step : kScreenFontSteps)
        if (maximumWidth <= step.widthAtMost) return step.delta;
    return kWidestScreenFontDelta;
}

// The gain is limited here, when it is used, and not when it is loaded. A stored 5 plays as 2 and
// a stored 0 as 0.0001, while fOptions.masterGain keeps the number the settings had.
float TESKEditor::PlaybackMasterGain() const
{
    return std::clamp(fOptions.masterGain, 0.0001f, 2.0f);
}

// Set this before LoadEditorPreferences to receive its two reports, which share one text: an empty
// status at the start and "Done" at the end. An empty function turns the reports off, since
// WritePreferencesLog tests for one before calling.
void TESKEditor::SetPreferencesLog(std::function<void(const char* text, const char* status)> log)
{
    fPreferencesLog = std::move(log);
}

void TESKEditor::WritePreferencesLog(const char* status)
{
    if (fPreferencesLog) fPreferencesLog(kLoadingPreferences, status);
}

// Fetches just what the interface needs before the full load. LoadEditorPreferences reads both
// entries again, so nothing set here has to last. With no application the members stay untouched.
void TESKEditor::ReadEarlyUISettings()
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return;
    const SettingsStore& settings = application->Settings();
    // The find calls return 0 on success, so these flags tell whether the value beside them really
    // came from the settings. Code that uses the message or the frame should test its flag first.
    fOptions.hasUISettings = settings.FindMessage("uisettings", &fOptions.uiSettings) == 0;
    fOptions.hasMainWindowFrame = settings.FindRect("win", &fOptions.mainWindowFrame) == 0;
    // The full load reads the bound "font_scaling"; until then the interface starts unscaled.
    fPreferences.font_scaling = 100;
}

int32_t TESKEditor::LoadEditorPreferences()
{
    WritePreferencesLog("");
    PApplication* application = PApplication::Current();
    if (application == nullptr)
    {
        // The report begun above is closed here too, so that a listener gets its "Done" even when
        // there is no application to load from.
        WritePreferencesLog("Done");
        return 0;
    }
    // Read from a copy, with no lock held: the steps below reach fonts, files and the window. What they
    // change in it (the moved key, the defaults read) goes back into the settings after.
    application->Settings().Edit(
        [&](PMessage& settings)
        {
            // The bindings are filled first because the saturation default, the key move, the font
            // size and the one-time resets below all read fPreferences. The clamp follows at once,
            // so those steps already see values within the table's ranges.
            fPreferences.LoadBindings(&settings);
            ClampBoundPreferences(fPreferences);
            // The chord colours read their saturation straight from the settings, where a first start has
            // none yet, and their own default is not the editor's: it goes in at once, so that a first start
            // colours chords as every later one.
            if (settings.IndexOf("tonality_saturation", message_type::Int32) < 0)
                PutInt(settings, "tonality_saturation", fPreferences.tonality_saturation);

            // The key comes from its own file; a plain key an older version left in the settings moves there.
            fAPIKeyUnreadable = !ReadAPIKey(&fPreferences.ai_api_key);
            // The plain key is taken over when its own file yielded nothing; a key already in the
            // file wins over an old copy in the settings.
            const char* legacyKey = nullptr;
            if (settings.FindString(kAPIKeyKey, &legacyKey) == 0 && legacyKey[0] != 0 &&
                fPreferences.ai_api_key.IsEmpty())
            {
                fPreferences.ai_api_key.SetTo(legacyKey);
                // A successful write means the file now holds a key this editor knows, so later
                // stores may write to it again.
                if (WriteAPIKey(fPreferences.ai_api_key) == 0) fAPIKeyUnreadable = false;
            }
            // Removed whether or not it was used above, so the settings do not go on carrying a
            // plain key.
            settings.RemoveName(kAPIKeyKey);
            UpdateAIKeyWarning();

            if (fPreferences.compositions_directory.IsEmpty())
            {
                // An empty preference becomes a Compositions folder below the data folder, created
                // at once. The path stays in the preference, so after a store the next start finds
                // it set and skips this step.
                fPreferences.compositions_directory = application->GetDataFolder();
                fPreferences.compositions_directory.Append("/Compositions");
                CreateDirectoryPath(fPreferences.compositions_directory.String());
            }

            fOptions.hasUISettings = settings.FindMessage("uisettings", &fOptions.uiSettings) == 0;
            fOptions.uiFont.SetTo(settings.GetString("ui_font", 0));
            fOptions.uiChordFont.SetTo(settings.GetString("ui_chord_font", 0));

            // Picks a font size from the screen once, then clears the switch so that later loads
            // keep what the user has chosen since. A maximum window width of 1920 gives a delta of
            // 2. Without a platform the switch stays set, and a later load tries again.
            if (fPreferences.auto_set_font_size != 0)
            {
                if (Platform* platform = Platform::Current())
                {
                    fPreferences.font_size_delta =
                        FontSizeDeltaForScreen(int32_t(platform->MaximumWindowSize().x));
                    fPreferences.auto_set_font_size = 0;
                }
            }

            // The accessor depends on whether the preferences window exists, and either may yield
            // no manager, in which case the font steps are skipped. The size offset is applied
            // only when the window exists and the delta is above -100; the fallback font is
            // applied in both cases, but only if its path differs from the current one.
            PFontManager* fonts =
                fPreferencesWindow != nullptr ? PFontManager::Get() : PFontManager::Current();
            if (fonts != nullptr)
            {
                if (fPreferencesWindow != nullptr && fPreferences.font_size_delta > -100)
                    fonts->SetUserSizeOffset(fPreferences.font_size_delta);
                if (!(fonts->FallbackFontPath() == fPreferences.fallback_font))
                    fonts->SetFallbackFontPath(fPreferences.fallback_font);
            }

            fOptions.hasMainWindowFrame = settings.FindRect("win", &fOptions.mainWindowFrame) == 0;
            fOptions.hasSecondWindowFrame = settings.FindRect("pdbwin", &fOptions.secondWindowFrame) == 0;

            ReadExplicitPreferences(settings);

            const void* usage = nullptr;
            uint32_t usageSize = 0;
            // Cleared first so that bytes kept by an earlier load are not written back over a
            // record that this load can read.
            fOptions.unreadInstrumentUsage.clear();
            if (settings.FindData("instrmenuusg", &usage, &usageSize) == 0)
            {
                if (InstrumentMenuUsage::Decode(usage, usageSize, &fOptions.instrumentUsage))
                {
                    // The instrument menus of every editor of the process count their picks in one place.
                    MenuUsage::Process().Clear();
                    MenuUsage::Process().Read(usage, usageSize);
                    // fOptions takes its copy back from the shared counter, which is also where
                    // the store gets the record it writes.
                    fOptions.instrumentUsage = MenuUsage::Process().Record();
                }
                else
                {
                    // A record that cannot be decoded is kept byte for byte.
                    // WriteExplicitPreferences writes these bytes back in place of the shared
                    // counts, so a store does not destroy a record this editor cannot read.
                    const auto* bytes = static_cast<const uint8_t*>(usage);
                    fOptions.unreadInstrumentUsage.assign(bytes, bytes + usageSize);
                }
            }

            // The user's keys over the default table.
            PMessage shortcuts;
            if (fFocusHandler != nullptr && settings.FindMessage("shortcuts", &shortcuts) == 0)
                fFocusHandler->ApplyStoredShortcuts(shortcuts);

            // The rows are clamped before the two apply steps, because those copy values into
            // state outside this editor, where a later clamp of fPreferences would not reach them.
            fPreferenceRows.ClampValues();
            ApplyProcessWidePreferences();
            ApplyPlaybackPreferences();
            WritePreferencesLog("Done");
        });
    return 0;
}

// Reads the settings that have no binding, giving most of them a fallback for a missing or
// out-of-range value, and then adjusts some older values. It must run after LoadBindings, since
// the plug-in state reset tests and sets a flag in fPreferences. The message is writable because
// the track header reset records itself there at once.
void TESKEditor::ReadExplicitPreferences(PMessage& settings)
{
    const bool standalone = fStandalonePreferenceKeys;
    EditorOptionValues& o = fOptions;

    o.midiIn = CutText(settings.GetString("midiin", 0), kMaxPortNameBytes);
    o.midiOut = CutText(settings.GetString("midiout", 0), kMaxPortNameBytes);
    for (int role : {0, 1, 2, 3})
        o.previews[size_t(role)].port = ReadPort(settings, role);
    for (int role : {0, 1, 2, 3})
        o.previews[size_t(role)].channel = ReadPreviewChannel(settings, standalone, role);
    o.previews[4].port = ReadPort(settings, 4);
    o.previews[4].channel = ReadPreviewChannel(settings, standalone, 4);
    ReadPreviewChoice(settings, standalone, 0, &o.previews[0]);
    for (int role = 0; role < kPreviewRoleCount; ++role)
    {
        PreviewInstrumentSetting& preview = o.previews[size_t(role)];
        const std::string gainKey = std::string(kPreviewRoles[role].longName) + "previewgain";
        // The fallback is given twice for two cases: the inner one serves a missing key, the outer
        // one a stored value that is infinite or not a number.
        preview.gain = FiniteOr(settings.GetFloat(gainKey.c_str(), 1.0f), 1.0f);
    }
    for (int role = 0; role < kPreviewRoleCount; ++role)
    {
        PreviewInstrumentSetting& preview = o.previews[size_t(role)];
        const std::string stateKey = std::string(kPreviewRoles[role].longName) + "previewstate";
        const void* state = nullptr;
        uint32_t size = 0;
        // Emptied before the lookup, so that a role with no stored state does not keep the one
        // from an earlier load.
        preview.state.clear();
        if (settings.FindData(stateKey.c_str(), &state, &size) == 0)
            preview.state.assign(static_cast<const uint8_t*>(state),
                                 static_cast<const uint8_t*>(state) + size);
    }
    ReadPreviewChoice(settings, standalone, 1, &o.previews[1]);
    ReadPreviewChoice(settings, standalone, 2, &o.previews[2]);
    ReadPreviewChoice(settings, standalone, 4, &o.previews[4]);

    int32_t options = 0;
    o.chordPreviewOptions =
        settings.FindInt32("chordpreviewoptions", &options) == 0 ? std::max(options, 0) : 0;
    options = 0;
    o.scalePreviewOptions =
        settings.FindInt32("scalepreviewoptions", &options) == 0 ? std::max(options, 0) : 0;

    o.hostAPI.SetTo(settings.GetString("hostapi", "Windows MME"));
    // The troubleshooter's "Skip audio initialization": this start opens no audio device.
    if ((startup_flag::Get() & startup_flag::kAudioDisabled) != 0) o.hostAPI.SetTo("None");
    o.audioDevice.SetTo(settings.GetString("audiodevice", ""));
    // A missing key reads as -1 and is raised to 0, as is any negative value, so the two cases
    // look the same afterwards. The channel, buffer length and latency below follow the same rule,
    // but previousASIOBufferSize keeps its -1.
    o.sampleRate = std::max(settings.GetInt32("samplerate", -1), 0);
    o.asioChannel = std::max(settings.GetInt32("asiochannel", -1), 0);
    o.audioInput.SetTo(settings.GetString("audioinput", "None"));
    o.audioInputNotes = settings.GetInt32("audioinputnotes", 0) != 0;
    o.bufferMilliseconds = std::max(settings.GetInt32("millisecs", -1), 0);
    o.previousASIOBufferSize = settings.GetInt32("previousASIObuffersize", -1);
    o.audioMidiLatency = std::max(settings.GetInt32("audiomidilatency"), 0);

    // Fills the table-driven options in one pass. The adjustments further down test and override
    // option fields, so they have to stay after this loop or it would undo them. In each table row
    // the minimum must not exceed the maximum, because std::clamp is undefined otherwise.
    for (const IntOptionKey& option : IntOptionKeys())
        o.*option.field =
            std::clamp(settings.GetInt32(option.key, option.initial), option.minimum, option.maximum);

    // Colouring codes below 10 are from before note colouring had its current choices.
    if (o.phraseEditorColorNotes < 10) o.phraseEditorColorNotes = 139;
    o.sf2Gain = FiniteOr(settings.GetFloat("sf2_gain", 0.3f), 0.3f);
    // Kept as read (a store writes it back unchanged); the hub takes it through PlaybackMasterGain.
    o.masterGain = FiniteOr(settings.GetFloat("master_gain", 0.7f), 0.7f);

    ReadPreviewChoice(settings, standalone, 3, &o.previews[3]);
    o.previews[3].gain = FiniteOr(settings.GetFloat("basspreviewgain", 1.0f), 1.0f);
    o.bassLowestNote =
        std::clamp(settings.GetInt32(PreviewKey(standalone, "bass", "lowestnote").c_str(), 36), 0, 127);

    // Relies on the caller having checked that an application exists, as LoadEditorPreferences
    // does. The data folder is the fallback for the three folders below.
    const PString dataFolder = PApplication::Current()->GetDataFolder();
    o.vstiFolder = CutText(settings.GetString("vstidir", dataFolder.String()), kMaxFolderBytes);
    o.soundFontFolder = CutText(settings.GetString("sf2dir", dataFolder.String()), kMaxFolderBytes);
    o.audioFolder = CutText(settings.GetString("audiodir", dataFolder.String()), kMaxFolderBytes);
    // Read here too, though the start-up job uses them: a store must not empty folders it never read.
    o.customPhraseFolder = CutText(settings.GetString("custphr", 0), kMaxFolderBytes);
    o.customRhythmFolder = CutText(settings.GetString("custrhyt", 0), kMaxFolderBytes);

    // A one-time reset: plug-in states in the history are switched off, and the flag is set so
    // that, once it has been stored, later loads respect the user's own choice.
    if (fPreferences.v5_2_reset_saving_vsti_states == 0)
    {
        o.historyPluginStates = 0;
        fPreferences.v5_2_reset_saving_vsti_states = 1;
    }
    o.lastComposer.SetTo(settings.GetString("last_comp", "Composer Name"));
    // Adding imported MIDI to the library is chosen per import: it never starts switched on.
    o.midiAddToLibrary = 0;
    // This stays the version found at load for the whole session, because the store writes
    // kEditorVersionText under the key and does not change this field.
    o.lastVersion = CutText(settings.GetString("lastver", "v1.0"), kMaxVersionBytes);
    o.storeBrowsers = 1;

    if (o.trackHeaderThemeReset62 == 0)
    {
        o.trackHeaderTheme = 3;
        if (UIColorManager* colors = UIColorManager::Current())
        {
            colors->SetValue(0x110000, 0);
            colors->SetValue(0x120000, 0);
        }
        o.trackHeaderThemeReset62 = 1;
        // Recorded in the settings right here because the option lists in WriteExplicitPreferences
        // do not name this key. Without this line the theme would go back to 3 on later loads.
        PutInt(settings, "trkhdr_theme_reset_62", 1);
    }
    if (o.velocity0Brightness == 38) o.velocity0Brightness = 90;
    // All three values must match before any is replaced, so a user who changed one of them keeps
    // all three. 24, 255 and 255 become 64, 200 and 230. No flag records the change, so the same
    // combination is replaced again whenever it is loaded.
    if (o.velocity64Saturation == 24 && o.velocity64Brightness == 255 && o.velocity128Brightness == 255)
    {
        o.velocity64Saturation = 64;
        o.velocity64Brightness = 200;
        o.velocity128Brightness = 230;
    }

    // Only signatures a bar can have; anything else keeps the one the editor had.
    const int32_t signature = settings.GetInt32("new_defsig", 262148);
    // The numerator sits in the upper 16 bits and the denominator in the lower 16. The default
    // 262148 is 4 * 65536 + 4, which is 4/4, and 3/4 is stored as 196612.
    const int32_t numerator = signature >> 16;
    const int32_t denominator = signature & 0xFFFF;
    const bool plainDenominator =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    // The pair 0/0 is accepted as a value of its own. Otherwise both halves must pass: 7/8 is
    // taken, while 17/4, 4/3 and a negative number leave both fields alone.
    if ((numerator == 0 && denominator == 0) || (numerator >= 1 && numerator <= 16 && plainDenominator))
    {
        o.newSignatureNumerator = numerator;
        o.newSignatureDenominator = denominator;
    }
    o.exportChordsAsMarkers = o.exportChordsAsMarkers != 0 ? 1 : 0;
    o.importMarkersAsChords = o.importMarkersAsChords != 0 ? 1 : 0;
}

// Copies this editor's values into state shared by the whole process, so with several editors the
// last one to load sets it for all. Run it after the reading and clamping are done.
// StoreEditorPreferences fetches the generation length, chord notation and scrolling numbers back
// from there.
void TESKEditor::ApplyProcessWidePreferences()
{
    generation_length::Set(fOptions.generatedBars, fOptions.generatedBeats);
    Song::SetSendMIDIClock(fOptions.sendMIDIClock != 0);
    UIWindowBase::SetHelpDelay(fOptions.helpDelayLevel);
    toolkit_options::Register(
        fOptions.chordNotation, fPreferences.max_scrolling_delta_y, fPreferences.scrolling_delta_mousewheel,
        fPreferences.scrolling_delta_decelerate, fPreferences.scrolling_delta_accelerate);
    toolkit_options::SetBaseOctave(fPreferences.base_octave);
    // Passes on the two lowest bits, so the result lies between 0 and 3 whatever the settings
    // held; a stored 6 becomes 2.
    UIKitWindow::SetScrollInversion(fPreferences.invert_scrolling_direction & 3);
    PublishNewTrackDisplayDefaults();
}

// Starts from the current process-wide defaults and replaces the fields these preferences cover,
// so a field not assigned here keeps its value. Switches are reduced to 0 or 1 on the way, because
// a settings file may hold any number.
void TESKEditor::PublishNewTrackDisplayDefaults() const
{
    const EditorPreferences& p = fPreferences;
    // The voicing default is not one of these preferences: it keeps what track construction has.
    TrackDisplayDefaults defaults = GetTrackDisplayDefaults();
    defaults.noteColouring = p.default_track_note_coloring;
    defaults.phraseLabels = p.default_track_is_phrase_name_displayed;
    defaults.showChordNotes = p.default_track_are_chord_notes_shown != 0 ? 1 : 0;
    // A track's second chord-note switch: its chord notes are shown and can be edited.
    defaults.showAllNotes = p.default_track_are_chord_notes_editable != 0 ? 1 : 0;
    defaults.noteShading = p.default_track_note_shading_option;
    defaults.phraseBackground = p.default_track_phrase_shading_option;
    // Keeps the two lowest bits, which also makes the narrowing cast lossless: 7 becomes 3.
    defaults.noteLabels = static_cast<uint8_t>(p.default_track_are_note_parameters_shown & 3);
    defaults.showPhraseEnvelope = p.default_track_is_cpe_shown != 0 ? 1 : 0;
    defaults.keyboardNoteNames = p.default_track_are_all_notes_names_shown != 0 ? 1 : 0;
    SetTrackDisplayDefaults(defaults);
}

// Gathers the current values first and writes them afterwards; anything fetched after the matching
// write would miss this store. It returns 0 in either case, so the result does not show whether
// there was an application to store to.
int32_t TESKEditor::StoreEditorPreferences()
{
    PApplication* application = PApplication::Current();
    if (application == nullptr) return 0;
    // Written into a copy, with no lock held; only the keys whose values changed go back.
    application->Settings().Edit(
        [&](PMessage& settings)
        {
            // These are the toolkit's process-wide values, which its own settings may have changed since the
            // load.
            if (toolkit_options::IsRegistered())
            {
                // Fetched before SaveBindings and WriteExplicitPreferences, which write these
                // fields out. The registration test keeps fields loaded from the settings from
                // being overwritten by toolkit values this editor never supplied.
                fOptions.chordNotation = toolkit_options::ChordNotation();
                fPreferences.max_scrolling_delta_y = toolkit_options::MaxScrollingDeltaY();
                fPreferences.scrolling_delta_mousewheel = toolkit_options::ScrollingDeltaMousewheel();
                fPreferences.scrolling_delta_decelerate = toolkit_options::ScrollingDeltaDecelerate();
                fPreferences.scrolling_delta_accelerate = toolkit_options::ScrollingDeltaAccelerate();
            }
            // The browser's "Generators" length controls change the process-wide generation length.
            fOptions.generatedBars = generation_length::Bars();
            fOptions.generatedBeats = generation_length::Beats();
            fPreferences.SaveBindings(&settings);
            // Has to follow SaveBindings, so that anything it put under this key is dropped before
            // the settings go back. The key belongs in its own file, which is written below.
            settings.RemoveName(kAPIKeyKey);
            // Both calls come before WriteExplicitPreferences, which reads fOptions.previews, so
            // that choices and states taken back here are part of this store.
            fPreviewSlots.TakeBackPreviewChoices();
            fPreviewSlots.TakeBackPreviewStates();
            // A key file we could not read stays as it is unless the user gave a new key.
            if (!fAPIKeyUnreadable || !fPreferences.ai_api_key.IsEmpty())
                if (WriteAPIKey(fPreferences.ai_api_key) == 0) fAPIKeyUnreadable = false;

            WriteExplicitPreferences(settings);
            // An editor without a focus handler leaves the stored shortcuts alone instead of
            // replacing them with an empty set.
            if (fFocusHandler != nullptr)
            {
                auto shortcuts = std::make_unique<PMessage>();
                fFocusHandler->SaveForSettings(shortcuts.get());
                settings.RemoveName("shortcuts");
                settings.AddMessage("shortcuts", std::move(shortcuts));
            }
        });
    return 0;
}

// The counterpart of ReadExplicitPreferences. It writes from fOptions and the process-wide rosters
// into the message it is given, and leaves the fields themselves unchanged, so
// StoreEditorPreferences must bring them up to date beforehand.
void TESKEditor::WriteExplicitPreferences(PMessage& settings)
{
    const bool standalone = fStandalonePreferenceKeys;
    const EditorOptionValues& o = fOptions;
    auto channelKey = [&](int role)
    { return PreviewKey(standalone, kPreviewRoles[role].shortName, "_midich"); };
    auto choiceKey = [&](int role, const char* what)
    { return PreviewKey(standalone, kPreviewRoles[role].longName, what); };

    for (int role : {0, 1, 2, 3})
        PutInt(settings, channelKey(role).c_str(), o.previews[size_t(role)].channel);
    // The role orders differ between these loops, but each role has its own key, so this affects
    // just the order in which entries are added and not their values.
    for (int role : {1, 0, 2, 3})
        PutString(settings, choiceKey(role, "previewinstrument").c_str(),
                  o.previews[size_t(role)].instrument);
    for (int role : {2, 1, 0, 3})
        PutString(settings, choiceKey(role, "previewgroup").c_str(), o.previews[size_t(role)].group);
    PutInt(settings, PreviewKey(standalone, "bass", "lowestnote").c_str(), o.bassLowestNote);
    PutInt(settings, channelKey(4).c_str(), o.previews[4].channel);
    PutString(settings, choiceKey(4, "previewinstrument").c_str(), o.previews[4].instrument);
    PutString(settings, choiceKey(4, "previewgroup").c_str(), o.previews[4].group);
    // Port, gain and state keys have no mode prefix. Writing them in the other mode would
    // overwrite the standalone program's values, so that mode leaves them as they are.
    if (standalone)
    {
        for (int role = 0; role < kPreviewRoleCount; ++role)
        {
            const PreviewInstrumentSetting& preview = o.previews[size_t(role)];
            const PreviewRoleKeys& keys = kPreviewRoles[role];
            PutString(settings, (std::string(keys.shortName) + "_midiport").c_str(), preview.port);
            // A role that is not hosted keeps the gain and state already in the settings; its port
            // has been written by then.
            if (!preview.hosted) continue;
            PutFloat(settings, (std::string(keys.longName) + "previewgain").c_str(), preview.gain);
            const std::string stateKey = std::string(keys.longName) + "previewstate";
            // The old state is removed even when there is no new one, so that an empty state
            // clears the entry and the next load finds none.
            settings.RemoveName(stateKey.c_str());
            if (!preview.state.empty())
                settings.AddData(stateKey.c_str(), message_type::Raw, uint32_t(preview.state.size()),
                                 preview.state.data());
        }
    }

    PutString(settings, "ui_font", o.uiFont);
    PutString(settings, "ui_chord_font", o.uiChordFont);
    PutString(settings, "midiin", o.midiIn);
    PutString(settings, "midiout", o.midiOut);
    PutString(settings, "hostapi", o.hostAPI);
    PutString(settings, "audiodevice", o.audioDevice);
    PutInt(settings, "samplerate", o.sampleRate);
    PutInt(settings, "millisecs", o.bufferMilliseconds);
    PutInt(settings, "audiomidilatency", o.audioMidiLatency);
    PutInt(settings, "previousASIObuffersize", o.previousASIOBufferSize);
    PutInt(settings, "asiochannel", o.asioChannel);
    PutString(settings, "audioinput", o.audioInput);
    PutInt(settings, "audioinputnotes", o.audioInputNotes ? 1 : 0);
    PutInt(settings, "firsttime", 0);
    PutInt(settings, "firsttimeV2", 0);
    // The sound-font page's list is the roster's: a start that never made the roster leaves the list as the
    // settings had it, rather than emptying the user's fonts.
    if (SF2Roster* roster = SF2Roster::Instance())
    {
        auto list = std::make_unique<PMessage>();
        roster->SaveSettings(*list);
        settings.RemoveName("soundfonts");
        settings.AddMessage("soundfonts", std::move(list));
    }

    PutIntOptions(settings, o,
                  {"transpose_mode",
                   "move_mode",
                   "snap",
                   "grid",
                   "mrsnap",
                   "mrgrid",
                   "start_timecode",
                   "pesnap",
                   "pegrid",
                   "pebeatwidthoption",
                   "pe_chord_color_option",
                   "pe_chord_show_all_notes_option",
                   "pe_chord_sort_option",
                   "pe_chord_count_option",
                   "pe_show_parameters",
                   "pe_play_chords",
                   "pe_play_n_times_option",
                   "pe_auto_extend_phrase",
                   "pe_color_notes",
                   "pe_show_all_keyboard_notes",
                   "pe_shade_chord_notes",
                   "pe_shade_scale_notes",
                   "pe_algo",
                   "new_chord_naming_convention",
                   "au_cr_MIDI",
                   "sf2_reverb",
                   "sf2_chorus"});
    PutFloat(settings, "sf2_gain", o.sf2Gain);
    PutFloat(settings, "master_gain", o.masterGain);
    PutString(settings, "vstidir", o.vstiFolder);
    PutString(settings, "sf2dir", o.soundFontFolder);
    PutString(settings, "audiodir", o.audioFolder);
    PutIntOptions(settings, o,
                  {"varia_apply_at_least_one", "varia_allow_multiple", "enable_help",
                   "deselect_other_phrases", "chord_notation", "traditional_notation", "num_recent",
                   "open_last", "auto_save", "histvsti"});
    PutString(settings, "last_comp", o.lastComposer);
    PutIntOptions(settings, o,
                  {"noteheight2", "midiaddtodb", "midireplace", "PRPinst", "CPcolor", "CPsort", "CPshowall",
                   "CPnumchd", "CPshowhdr", "MRECConvert2Par", "MRECAlgo", "MRECreplmtc", "MRECReplaceChords",
                   "MRECPPAdjustOffset", "MRECPPConvBPM", "MRECJoinChords", "MRECAddQ", "ALowestBass"});
    // Writes the running version, not the one read at load, so that the next start can see which
    // version last stored these settings.
    PutString(settings, "lastver", PString(kEditorVersionText));
    PutIntOptions(settings, o, {"autohide", "notepreview", "phrasepreview", "enablepreview", "MRECrecCC"});
    for (const char* key : {"sf2_1", "sf2_2", "sf2_3", "sf2_4"})
        PutInt(settings, key, 1);
    PutIntOptions(settings, o,
                  {"sf2usevqpiano", "snapcursor", "clickmove", "overlap", "trkhdr_theme", "userelchd",
                   "disablescrl", "mupal", "updlastchk", "updchkint"});
    PutString(settings, "custphr", o.customPhraseFolder);
    PutString(settings, "custrhyt", o.customRhythmFolder);
    PutIntOptions(settings, o,
                  {"resetxpose", "sendallnoff", "compstaterestored", "pe_persist",  "pe_autoinc",
                   "helpdly",    "genlenbar",   "genlenbeat",        "guitxpose",   "openvstiw",
                   "autoscal",   "noteshp",     "velo0dhue",         "velo127dhue", "velo0sat",
                   "velo64sat",  "velo128sat",  "velo0bri",          "velo64bri",   "velo128bri"});
    PutInt(settings, "storebrws", 1);
    PutIntOptions(settings, o,
                  {"send_mmc", "recv_mmc", "rec_midistart", "rec_midispp", "send_midistart", "send_midi_spp",
                   "send_midiclk", "new_deflen"});
    // The same packing that the load takes apart: 3/4 gives 3 * 65536 + 4 = 196612, and 0/0 gives
    // 0.
    PutInt(settings, "new_defsig", o.newSignatureNumerator * 65536 + o.newSignatureDenominator);
    PutIntOptions(settings, o,
                  {"new_deftmp", "new_defnochd", "new_deftrk", "new_defnewtrk", "xprtchordsasmarker",
                   "importmarkersaschd"});
    PutInt(settings, "moved2ownASIO", 0);

    // Bytes that the load could not decode take precedence over the shared counts, so picks
    // counted in such a session are not stored.
    const std::vector<uint8_t> usage =
        o.unreadInstrumentUsage.empty() ? MenuUsage::Process().Write() : o.unreadInstrumentUsage;
    settings.RemoveName("instrmenuusg");
    settings.AddData("instrmenuusg", message_type::Raw, uint32_t(usage.size()), usage.data());
    if (o.hasPluginSkipList)
    {
        // Written only when a list is present; otherwise the entry in the settings stays as it
        // was. The options keep their own list and a copy is handed over: release() gives up the
        // pointer, so nothing here may use or free it after the call.
        auto copy = std::make_unique<PMessage>(o.pluginSkipList);
        settings.ReplaceData("blacklist", message_type::Message, 0, copy.release());
    }
}
