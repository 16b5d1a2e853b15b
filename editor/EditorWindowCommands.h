#pragma once

#include "framework/FourCC.h"
#include "framework/PString.h"

#include <cstdint>
#include <string>

class EditorCommandTable;
class PMessage;

// The main window's own commands that belong to no page: the MIDI import and device rescan commands, a
// caller's recording of the live input, the live-input button's state, a dropped MIDI file's undo step, the
// window's activation (welcome and update notices), the question to lengthen the composition for a long drop,
// and the support commands (update check, upgrade information, bug report, feature request, forum).
namespace window_command
{
inline constexpr uint32_t kImportMIDI = FourCC("MiIm");
inline constexpr uint32_t kRescanMIDIDevices = FourCC("MISc");
inline constexpr uint32_t kCallerRecording = FourCC("MREC");
inline constexpr uint32_t kRecorderFinished = 12754;
inline constexpr uint32_t kLiveInputState = FourCC("TmiR");
inline constexpr uint32_t kMIDIFileDropped = FourCC("DrpM");
inline constexpr uint32_t kActivated = FourCC("_ACT");
inline constexpr uint32_t kExtendForDrop = FourCC("askL");
inline constexpr uint32_t kCheckForUpdates = FourCC("Chk!");
// The worker's answer to kCheckForUpdates: "result", "major" and "version".
inline constexpr uint32_t kUpdateChecked = FourCC("UpCk");
inline constexpr uint32_t kUpgradeInformation = FourCC("Upg!");
inline constexpr uint32_t kUpgradeQuestion = FourCC("upgr");
inline constexpr uint32_t kBugReport = FourCC("bug!");
inline constexpr uint32_t kFeatureRequest = FourCC("fea!");
inline constexpr uint32_t kForum = FourCC("for!");
inline constexpr uint32_t kStartNotice = FourCC("WMSG");
// The audio import's file dialog, and its answer ("file").
inline constexpr uint32_t kImportAudio = FourCC("AuFi");
inline constexpr uint32_t kAudioChosen = FourCC("AudO");
// What the MIDI import page is sent: open its file dialog.
inline constexpr uint32_t kBrowseMIDI = FourCC("Brow");
// Shows or hides the docked browsers as a left click on the toolbar's Browsers button does.
inline constexpr uint32_t kToggleBrowsers = FourCC("shBr");
// To the application: the first start's welcome, and the notice after an update.
inline constexpr uint32_t kWelcome = FourCC("Welc");
inline constexpr uint32_t kUpdatedNotice = FourCC("UpdM");
} // namespace window_command

// The addresses the support commands open: settings of the application (its settings message), each with a
// default on the program's example domain.
namespace support_setting
{
inline constexpr const char* kSupportMail = "supportmail";
inline constexpr const char* kInfoMail = "infomail";
inline constexpr const char* kForum = "forumurl";
inline constexpr const char* kDownload = "downloadurl";
inline constexpr const char* kUpgrade = "upgradeurl";
} // namespace support_setting

// The address a support setting names now, or its default (a copy: the setting may change meanwhile).
PString SupportAddress(const char* setting);

// The start notice's texts ('WMSG', "msg" 1, 2, 7 and 6), and what the start-up flags add to them.
namespace start_notice_text
{
inline constexpr const char* kWelcome = "Welcome to Velquor 6!";
inline constexpr const char* kWelcomeHint = "[m]As the first step set up audio under the 'Settings' tab[/m]";
inline constexpr const char* kUpdated = "Velquor was updated to v6.2.0\n";
inline constexpr const char* kSkippedLast = "Skipped loading last composition.\n";
inline constexpr const char* kAudioDisabled =
    "Audio is disabled. Please set audio under the 'Settings'/'Audio' tab\n";
inline constexpr const char* kUpdateAvailable = "An update is available!";
inline constexpr const char* kUpdateHint = "Click on 'Download Update' under the 'Support' tab";
} // namespace start_notice_text

// The bug report's body (its lines joined by " \r\n"; the mail link percent-encodes them): the system, the
// version, the data folder and the renderer, then the request for details.
std::string BugReportBody(const char* system, const char* version, const char* dataFolder,
                          bool alternativeRenderer);

// The largest audio file the import reads.
inline constexpr uint64_t kMaxImportedAudioBytes = uint64_t{2} << 30;

void AddWindowCommands(EditorCommandTable& table);
