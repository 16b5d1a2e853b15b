/*
 * Follows the settings file of PApplication through its life: load, save, the last save in the
 * destructor, and the ways each can fail. LoadSettings names the path as well as reading it, so
 * tests call it even where no file exists yet, and later saves go to that path. A missing file
 * leaves the settings in memory, a damaged one empties them, and one that can't be read is left in
 * place while the settings go to a file beside it. SaveSettings(true) marks the final save, after
 * which the destructor writes nothing. The fixture keeps the files in a scratch folder and
 * captures alerts, so tests can count what the user would be told.
 */
#include "framework/FourCC.h"
#include "framework/PApplication.h"
#include "framework/PBuffer.h"
#include "framework/PFile.h"
#include "platform/os/PlatformAlert.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace settings_file_test
{

namespace
{

using Bytes = std::vector<uint8_t>;

std::string Text(const PString& text)
{
    return std::string(text.View());
}

// Goes through a string that holds the file's bytes, so zero bytes inside the file are kept.
Bytes ReadBytes(const std::string& path)
{
    const std::string text = ReadTextFile(path);
    return Bytes(text.begin(), text.end());
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    WriteTextFile(path, std::string(bytes.begin(), bytes.end()));
}

// Copies the value in the machine's byte order and doesn't check the range: at + 4 must not pass
// the end of bytes.
void PutInt32(Bytes& bytes, size_t at, int32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

// Lists files and folders of one level. The names are sorted because directory_iterator gives them
// in no set order.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Preferences of the kinds the shells and panels keep.
void FillSettings(PMessage& settings)
{
    // The Python test expects these entries with exactly these values and in this order, so a
    // change here has to be made in its expected output too.
    settings.AddInt32("font_size_delta", 2);
    settings.AddString("ui_font", "Roboto");
    settings.AddFloat("ui_scale", 1.5f);
    settings.AddInt64("last_check", 13'300'000'000'000'000);
    settings.AddBool("plugin_window_always_on_top", true);
    settings.AddRect("window", PRect(10, 20, 810, 620));
    const uint8_t raw[] = {1, 2, 3, 4, 5};
    settings.AddData("AvInstr", message_type::Raw, raw, int(sizeof raw));
    // Two levels of nesting, so a save and reload also has to carry a message inside a message.
    PMessage plugin;
    plugin.AddInt32("zoom", 3);
    PMessage browser;
    browser.AddString("folder", "Phrases/Pop");
    plugin.AddMessage("browser", browser);
    settings.AddMessage("plugin", plugin);
    PMessage theme;
    theme.AddString("name", "Dark");
    settings.AddMessage("theme", theme);
}

// Turns a message into bytes, so that two messages can be compared in full, with entry order and
// nested messages included.
Bytes Flat(const PMessage& message)
{
    return message.Flattened();
}

// A 'Sett' block as the format describes it, with whatever lengths the case wants to claim.
Bytes SettBlock(const Bytes& stream, int32_t rawLength, int32_t packedLength)
{
    // The header takes 12 bytes: marker, raw length and packed length, 4 each. The lengths aren't
    // checked against the stream, so a case can make them disagree.
    Bytes block(12 + stream.size());
    // The marker 'Sett' stored as a little-endian word, hence the reversed letters. Copying 4
    // bytes leaves out the literal's closing zero.
    std::memcpy(block.data(), "tteS", 4);
    PutInt32(block, 4, rawLength);
    PutInt32(block, 8, packedLength);
    std::copy(stream.begin(), stream.end(), block.begin() + 12);
    return block;
}

// Gives the bare zlib stream. Compress puts the 12-byte header in front, which is cut off here so
// that SettBlock can add one of its own.
Bytes Deflated(const Bytes& raw)
{
    PBuffer in;
    in.AddBytes(raw.data(), int32_t(raw.size()));
    PBuffer block;
    EXPECT_EQ(in.Compress(&block, kSettingsBlockMarker), 0);
    return Bytes(block.Data() + 12, block.Data() + block.Length());
}

class SettingsFile : public ::testing::Test
{
protected:
    // fRootEnv uses fScratch, so fScratch has to stay declared ahead of it: members are built in
    // order of declaration.
    SettingsFile() : fRootEnv("VELQUOR_DATA_ROOT", fScratch / "root") {}

    // Where DefaultSettingsPath leads once ChooseDataFolder has run under the redirected root.
    std::string SettingsPath() const { return fScratch / "root/VelquorV6/Settings/settings"; }

    ScratchFolder fScratch;
    ScopedEnv fRootEnv;
    // Collects the alerts of the whole test. The list grows from one application object to the
    // next, so counts are totals.
    vq::os::ScopedAlertCapture fAlerts;
};

} // namespace

TEST_F(SettingsFile, SaveReloadCompare)
{
    Bytes saved;
    {
        PApplication app("", false);
        ASSERT_EQ(app.ChooseDataFolder(), 0);
        EXPECT_EQ(app.LoadSettings(app.DefaultSettingsPath().String()), -1) << "first start: no file yet";
        app.Settings().Update(FillSettings);
        // A pointer means nothing in another process, so this entry must be left out of the file.
        app.Settings().Update([&app](PMessage& m) { m.AddPointer("window_object", &app); });
        ASSERT_EQ(app.SaveSettings(false), 0) << "the missing Settings folder is created";
        // A save with false isn't the final one, so the destructor would still write.
        EXPECT_FALSE(app.SettingsSaved());
        // The reloaded settings are compared with these bytes below, and they have no pointer
        // entry, so the flat form must leave it out as well.
        saved = Flat(app.Settings().Snapshot());
        ASSERT_EQ(app.SaveSettings(true), 0);
    }
    const Bytes file = ReadBytes(SettingsPath());
    // Stops the test here if the header isn't complete, since the next check reads its first 4
    // bytes.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "tteS");
    EXPECT_EQ(FolderEntries(fScratch / "root/VelquorV6/Settings"), std::vector<std::string>{"settings"})
        << "no temporary file left behind";

    // A fresh object has nothing in memory, so whatever it finds came from the file.
    PApplication app("", false);
    ASSERT_EQ(app.LoadSettings(SettingsPath().c_str()), 0);
    EXPECT_EQ(Flat(app.Settings().Snapshot()), saved);
    EXPECT_EQ(app.Settings().GetInt32("font_size_delta"), 2);
    EXPECT_STREQ(app.Settings().GetString("ui_font").String(), "Roboto");
    EXPECT_EQ(app.Settings().IndexOf("window_object", message_type::Pointer), -1)
        << "process addresses never reach the file";
    PMessage plugin;
    ASSERT_EQ(app.Settings().FindMessage("plugin", &plugin), 0);
    PMessage browser;
    ASSERT_EQ(plugin.FindMessage("browser", &browser), 0);
    EXPECT_STREQ(browser.GetString("folder"), "Phrases/Pop");
    EXPECT_TRUE(fAlerts.Alerts().empty());
}

// Another reader: Python's zlib inflates the block and its own walk of the flat format finds our entries.
TEST_F(SettingsFile, PythonsZlibFindsTheFlatMessage)
{
    PApplication app("", false);
    ASSERT_EQ(app.ChooseDataFolder(), 0);
    // No file exists yet and the result doesn't matter here: the call is needed to give the save
    // its path.
    app.LoadSettings(app.DefaultSettingsPath().String());
    app.Settings().Update(FillSettings);
    // The script prints this code in its first line, which shows that the message's own code is
    // stored along with the entries.
    app.Settings().Update([](PMessage& m) { m.what = FourCC("Pref"); });
    ASSERT_EQ(app.SaveSettings(false), 0);

    const std::string script = fScratch / "read_settings.py";
    // After magic, total size and code, each entry holds its data size, type code, name room, name
    // and data. Data is padded to 4 bytes: the 5 bytes of "AvInstr" take (5 + 3) // 4 * 4 = 8. A
    // size of zero ends the list. A failed assert makes Python exit with a nonzero code.
    WriteTextFile(script, R"(import struct, sys, zlib
d = open(sys.argv[1], "rb").read()
assert d[0:4] == b"tteS", "marker"
raw, packed = struct.unpack_from("<ii", d, 4)
assert len(d) == 12 + packed, "packed length"
flat = zlib.decompress(d[12:])
assert len(flat) == raw, "raw length"
assert flat[0:4] == b"GSMP", "flat magic 'PMSG', little-endian"
total, what = struct.unpack_from("<II", flat, 4)
assert total == len(flat), "total size"
print("what", what.to_bytes(4, "big").decode())
pos = 12
while True:
    (size,) = struct.unpack_from("<I", flat, pos)
    if size == 0:
        break
    code, room = struct.unpack_from("<II", flat, pos + 4)
    name = flat[pos + 12:pos + 12 + room].split(b"\0")[0].decode()
    data = flat[pos + 12 + room:pos + 12 + room + size]
    kind = code.to_bytes(4, "big").decode()
    if kind == "LONG":
        value = str(struct.unpack("<i", data)[0])
    elif kind == "CSTR":
        value = data.rstrip(b"\0").decode()
    elif kind == "MSGG":
        value = data[0:4].decode()
    else:
        value = data.hex()
    print(name, kind, value)
    pos += 12 + room + (size + 3) // 4 * 4
assert pos + 4 == len(flat), "the end word closes the block"
)");
    const std::string output = fScratch / "python.out";
    // Only standard output goes to the file. Python's error text goes to the test's own error
    // stream, and the file shows how many entries were read before it.
    const std::string command =
        "/usr/bin/python3 '" + script + "' '" + SettingsPath() + "' > '" + output + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadTextFile(output);
    // Types the script doesn't decode are printed as hex in file order: 1.5f is 0x3FC00000 and
    // appears as 0000c03f. A nested message shows GSMP because it starts with the same magic as
    // the outer one.
    EXPECT_EQ(ReadTextFile(output), "what Pref\n"
                                    "font_size_delta LONG 2\n"
                                    "ui_font CSTR Roboto\n"
                                    "ui_scale FLOT 0000c03f\n"
                                    "last_check LLNG 0040838f47402f00\n"
                                    "plugin_window_always_on_top BOOL 01\n"
                                    "window RECT 000020410000a04100804a4400001b44\n"
                                    "AvInstr RAWT 0102030405\n"
                                    "plugin MSGG GSMP\n"
                                    "theme MSGG GSMP\n");
}

TEST_F(SettingsFile, TheSamePathIsReadOnlyOnce)
{
    const std::string first = fScratch / "first";
    const std::string second = fScratch / "second";
    {
        PApplication writer("", false);
        writer.LoadSettings(first.c_str());
        writer.Settings().AddInt32("which", 1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
        // The second path has no file either, so "which" is still there from the first round and
        // can be set to 2.
        writer.LoadSettings(second.c_str());
        writer.Settings().SetInt32("which", 2);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    PApplication app("", false);
    ASSERT_EQ(app.LoadSettings(first.c_str()), 0);
    app.Settings().SetInt32("which", 7);
    // The path is already the current one, so the call succeeds without touching the file. A
    // second read would bring back 1.
    EXPECT_EQ(app.LoadSettings(first.c_str()), 0);
    EXPECT_EQ(app.Settings().GetInt32("which"), 7) << "the file was not read again";
    // A different path is read, and its value replaces the 7.
    ASSERT_EQ(app.LoadSettings(second.c_str()), 0);
    EXPECT_EQ(app.Settings().GetInt32("which"), 2);
    EXPECT_EQ(app.LoadSettings(nullptr), -1) << "null is the empty path, which no file has";
    EXPECT_TRUE(app.SettingsPath().IsEmpty());
}

TEST_F(SettingsFile, AFlatFileWithoutBlockIsReadDirectly)
{
    PMessage older;
    FillSettings(older);
    const std::string path = fScratch / "old-settings";
    // No header and no compression: the file starts directly with the flat message.
    WriteBytes(path, Flat(older));
    PApplication app("", false);
    ASSERT_EQ(app.LoadSettings(path.c_str()), 0);
    EXPECT_EQ(Flat(app.Settings().Snapshot()), Flat(older));
}

TEST_F(SettingsFile, AMissingOrUnreadableFileLeavesTheSettings)
{
    const std::string folder = fScratch / "folder";
    std::filesystem::create_directory(folder);
    PApplication app("", false);
    app.Settings().AddInt32("kept", 5);
    // The order matters: the save after the loop goes to the last path named, which has to be the
    // folder.
    for (const std::string& path : {fScratch / "missing", folder})
    {
        EXPECT_EQ(app.LoadSettings(path.c_str()), -1) << path;
        EXPECT_EQ(app.Settings().GetInt32("kept"), 5) << path;
        EXPECT_EQ(Text(app.SettingsPath()), path) << "the path is kept for the save";
    }
    EXPECT_EQ(app.SaveSettings(true), 0) << "the folder stays, the settings go beside it";
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_TRUE(std::filesystem::is_regular_file(folder + kNewSettingsSuffix));
    EXPECT_EQ(fAlerts.Alerts().size(), 1u);
}

// A settings file that is there but could not be read holds settings this run never saw: the shutdown save
// must not replace it with the defaults. It stays as it is, the settings go to "settings.new" with one
// warning, the next start goes on from that file, and once the old file reads again it is the one used.
TEST_F(SettingsFile, AFileThatCouldNotBeReadIsNeverWrittenOver)
{
    PMessage older;
    older.AddInt32("older", 7);
    const std::string readable = fScratch / "readable";
    {
        PApplication writer("", false);
        // Can be added before the load, because a path without a file leaves the settings alone.
        writer.Settings().AddInt32("older", 7);
        ASSERT_EQ(writer.LoadSettings(readable.c_str()), -1);
        ASSERT_EQ(writer.SaveSettings(true), 0);
    }
    // The bytes of a proper settings file, used below to put each case's old file back.
    const Bytes olderBytes = ReadBytes(readable);

    struct Case
    {
        const char* label;
        std::function<void(const std::string&)> make; // puts the unreadable thing at the path
        std::function<void(const std::string&)> mend; // makes the old file readable again
    };
    const Case cases[] = {
        {"a folder in its place", [](const std::string& p) { std::filesystem::create_directory(p); },
         [&](const std::string& p)
         {
             std::filesystem::remove(p);
             WriteBytes(p, olderBytes);
         }},
        {"a link that loops", [](const std::string& p) { ASSERT_EQ(::symlink(p.c_str(), p.c_str()), 0); },
         [&](const std::string& p)
         {
             // Removes the link itself and doesn't follow it, so this works although the link
             // leads nowhere.
             std::filesystem::remove(p);
             WriteBytes(p, olderBytes);
         }},
        {"over the size limit",
         [&](const std::string& p)
         {
             // A valid file that is then lengthened to one byte over the limit. Its start stays
             // intact, so the size alone is what keeps it from being read.
             WriteBytes(p, olderBytes);
             std::filesystem::resize_file(p, std::uintmax_t(kMaxSettingsFileSize) + 1);
         },
         [&](const std::string& p) { WriteBytes(p, olderBytes); }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A path of its own for each case, so that nothing saved beside an earlier one is picked
        // up.
        const std::string path = fScratch / ("settings" + std::to_string(index++));
        const std::string fresh = path + kNewSettingsSuffix;
        c.make(path);
        struct stat before;
        // lstat looks at the link itself. With stat, the looping link would fail here.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        const size_t alertsBefore = fAlerts.Alerts().size();
        {
            PApplication app("", false);
            EXPECT_EQ(app.LoadSettings(path.c_str()), -1);
            app.Settings().AddInt32("session", 1);
            // Succeeds although the path itself can't be used, because the settings land in the
            // file beside it.
            EXPECT_EQ(app.SaveSettings(false), 0);
            // The destructor's shutdown save goes the same way, without a second warning.
        }
        struct stat after;
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // A save that renames a new file over the old one would leave another inode, even if the
        // contents were the same.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the unread file is the same file";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Counted only after the destructor has run, so a second warning from its save would be
        // caught. The check also has to pass before back() is used.
        ASSERT_EQ(fAlerts.Alerts().size(), alertsBefore + 1);
        const auto alert = fAlerts.Alerts().back();
        EXPECT_EQ(alert.caption, kDamagedSettingsCaption);
        EXPECT_NE(alert.text.find(fresh), std::string::npos) << alert.text;

        {
            // The next start, with the old file still unreadable, goes on from what the last one saved.
            PApplication next("", false);
            EXPECT_EQ(next.LoadSettings(path.c_str()), 0);
            EXPECT_EQ(next.Settings().GetInt32("session"), 1);
            // Not saved explicitly: the destructor writes it, and the old file must survive that
            // save as well.
            next.Settings().AddInt32("second", 2);
        }
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);

        // Readable again: the old file is read and saved into as before.
        c.mend(path);
        PApplication mended("", false);
        ASSERT_EQ(mended.LoadSettings(path.c_str()), 0);
        // Holds "older" but not "session", so the old file was read and not the one beside it.
        EXPECT_EQ(Flat(mended.Settings().Snapshot()), Flat(older));
        mended.Settings().AddInt32("mended", 3);
        ASSERT_EQ(mended.SaveSettings(true), 0);
        PApplication reader("", false);
        ASSERT_EQ(reader.LoadSettings(path.c_str()), 0);
        EXPECT_EQ(reader.Settings().GetInt32("mended"), 3);
    }
}

// Every broken file gives -1 and empty settings, never a read outside the file's bytes.
TEST_F(SettingsFile, BrokenFilesEmptyTheSettings)
{
    PMessage sample;
    FillSettings(sample);
    const Bytes flat = Flat(sample);
    const Bytes stream = Deflated(flat);
    const int32_t raw = int32_t(flat.size());
    const int32_t packed = int32_t(stream.size());
    // The intact block that the cases below are derived from. It is loaded at the end, so a helper
    // that built wrong blocks couldn't make them pass.
    const Bytes valid = SettBlock(stream, raw, packed);

    Bytes corrupt = valid;
    // Changes two bytes in the middle of the stream. The header still fits, so the damage can only
    // be noticed while inflating.
    corrupt[12 + packed / 2] ^= 0xFF;
    corrupt[12 + packed / 2 + 1] ^= 0x5A;
    Bytes truncatedFlat(flat.begin(), flat.begin() + flat.size() / 2);

    struct Case
    {
        const char* label;
        Bytes file;
    };
    // Each case breaks one thing and keeps the rest consistent. Cutting 2 bytes leaves half of
    // zlib's 4-byte checksum, and claiming packed - 5 leaves out the checksum and one byte more.
    // In the truncated flat message both lengths are right and the stream inflates, so only the
    // reader of the message itself can refuse it.
    const Case cases[] = {
        {"unknown magic", Bytes{'X', 'Y', 'Z', 'W', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"empty file", Bytes{}},
        {"three bytes", Bytes{'t', 't', 'e'}},
        {"marker only", Bytes{'t', 't', 'e', 'S'}},
        {"header cut in the packed length", Bytes{'t', 't', 'e', 'S', 1, 0, 0, 0, 9}},
        {"stream cut in half", Bytes(valid.begin(), valid.begin() + 12 + packed / 2)},
        {"stream cut before its checksum", Bytes(valid.begin(), valid.end() - 2)},
        {"raw length too long", SettBlock(stream, raw + 1, packed)},
        {"raw length too short", SettBlock(stream, raw - 1, packed)},
        {"raw length huge", SettBlock(stream, INT32_MAX, packed)},
        {"raw length negative", SettBlock(stream, -1, packed)},
        {"packed length beyond the file", SettBlock(stream, raw, packed + 1000)},
        {"packed length short of the stream", SettBlock(stream, raw, packed - 5)},
        {"packed length negative", SettBlock(stream, raw, -packed)},
        {"corrupt stream", corrupt},
        {"no zlib stream at all", SettBlock(flat, raw, int32_t(flat.size()))},
        {"a truncated flat message inside an intact block",
         SettBlock(Deflated(truncatedFlat), int32_t(truncatedFlat.size()),
                   int32_t(Deflated(truncatedFlat).size()))},
        {"a truncated flat file", truncatedFlat},
    };
    PApplication app("", false);
    int index = 0;
    for (const Case& c : cases)
    {
        // A new name each time, because loading the current path again wouldn't read the file.
        const std::string path = fScratch / ("broken" + std::to_string(index++));
        WriteBytes(path, c.file);
        // Gives every load something to clear. Without it, settings emptied by the case before
        // would pass the count below.
        app.Settings().AddInt32("stale", 1);
        EXPECT_EQ(app.LoadSettings(path.c_str()), -1) << c.label;
        EXPECT_EQ(app.Settings().CountEntries(), 0) << c.label;
    }

    // The reference: the valid block reads.
    const std::string path = fScratch / "valid";
    // The same object that refused all the broken files, so a refusal must not keep a later load
    // from working.
    WriteBytes(path, valid);
    ASSERT_EQ(app.LoadSettings(path.c_str()), 0);
    EXPECT_EQ(Flat(app.Settings().Snapshot()), flat);
}

TEST_F(SettingsFile, AnInterruptedSaveKeepsThePreviousFile)
{
    // Held by pointer so that the destructor can be run at a chosen point and its effects checked
    // afterwards.
    auto app = std::make_unique<PApplication>("", false);
    ASSERT_EQ(app->ChooseDataFolder(), 0);
    app->LoadSettings(app->DefaultSettingsPath().String());
    app->Settings().Update(FillSettings);
    ASSERT_EQ(app->SaveSettings(false), 0);
    const Bytes before = ReadBytes(SettingsPath());

    // Incompressible preferences, so the new file is far larger than the room the "disk" has left.
    Bytes noise(64 * 1024);
    // A fixed seed gives the same noise in every run.
    std::mt19937 random(42);
    for (uint8_t& byte : noise)
        byte = uint8_t(random());
    app->Settings().AddData("AvInstr2", message_type::Raw, uint32_t(noise.size()), noise.data());
    {
        // The 64 KiB of noise can't be packed into 4096 bytes, so the write breaks off partway.
        // The limit is confined to this block, around the save alone.
        FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.Ok());
        EXPECT_EQ(app->SaveSettings(true), -1);
    }
    // The old file is still whole, so the new bytes must have gone to a temporary file and not
    // over it.
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
    EXPECT_EQ(FolderEntries(fScratch / "root/VelquorV6/Settings"), std::vector<std::string>{"settings"})
        << "the half-written temporary file is gone";
    EXPECT_TRUE(app->SettingsSaved()) << "the flag keeps what was passed";

    const auto alerts = fAlerts.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].kind, vq::os::AlertKind::Warning);
    EXPECT_EQ(alerts[0].caption, "File Write Error");
    EXPECT_EQ(alerts[0].text, "Cannot save settings file into\n" + SettingsPath());

    // Runs the destructor while the disk has room again, so a second attempt would succeed and
    // change the file.
    app.reset();
    EXPECT_EQ(fAlerts.Alerts().size(), 1u) << "after a failed final save the destructor does not try again";
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
}

TEST_F(SettingsFile, AnUnwritablePathFailsWithTheAlert)
{
    // A plain file stands where the path needs a folder, so the folder below it can't be created.
    WriteTextFile(fScratch / "plain-file", "not a folder");
    const std::string path = fScratch / "plain-file/Settings/settings";
    PApplication app("", false);
    // The load finds nothing, but the path is kept, and the alert names it in full.
    app.LoadSettings(path.c_str());
    app.Settings().AddInt32("font_size_delta", 1);
    EXPECT_EQ(app.SaveSettings(true), -1);
    const auto alerts = fAlerts.Alerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].caption, "File Write Error");
    EXPECT_EQ(alerts[0].text, "Cannot save settings file into\n" + path);
}

// A settings file the user made read-only is not replaced (even by a privileged process), and a caller of
// the quiet save can tell it from a write that ran out of room; the alerting save says what it always says.
TEST_F(SettingsFile, AReadOnlyFileIsKeptAndToldApartFromAFailedWrite)
{
    auto app = std::make_unique<PApplication>("", false);
    ASSERT_EQ(app->ChooseDataFolder(), 0);
    app->LoadSettings(app->DefaultSettingsPath().String());
    app->Settings().Update(FillSettings);
    ASSERT_EQ(app->SaveSettings(false), 0);
    const Bytes before = ReadBytes(SettingsPath());
    // Makes the settings differ from the file, so unchanged bytes below prove that nothing was
    // written.
    app->Settings().AddInt32("font_size_delta", 3);

    ASSERT_EQ(::chmod(SettingsPath().c_str(), 0444), 0);
    // The quiet save passes on its own code for a file that won't open. SaveSettings turns the
    // same failure into -1 and an alert.
    EXPECT_EQ(app->WriteSettingsFile(false), PFILE_ERROR_NOT_OPEN);
    EXPECT_TRUE(fAlerts.Alerts().empty()) << "the quiet save leaves the telling to its caller";
    EXPECT_EQ(app->SaveSettings(false), -1);
    ASSERT_EQ(fAlerts.Alerts().size(), 1u);
    EXPECT_EQ(fAlerts.Alerts()[0].caption, "File Write Error");
    EXPECT_EQ(fAlerts.Alerts()[0].text, "Cannot save settings file into\n" + SettingsPath());
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
    struct stat st;
    ASSERT_EQ(::stat(SettingsPath().c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits.
    EXPECT_EQ(st.st_mode & 07777, 0444u);

    // Writable again, but the disk takes no more than a few bytes: a failed write, not a file that would not
    // open.
    ASSERT_EQ(::chmod(SettingsPath().c_str(), 0644), 0);
    {
        // Eight bytes don't even hold the 12-byte block header.
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.Ok());
        // Passing true marks this as the final save although it fails, and that is what keeps the
        // destructor quiet below.
        EXPECT_EQ(app->WriteSettingsFile(true), -1);
    }
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
    EXPECT_EQ(FolderEntries(fScratch / "root/VelquorV6/Settings"), std::vector<std::string>{"settings"});
    EXPECT_TRUE(app->SettingsSaved()) << "a failed final save is not tried again by the destructor";
    app.reset();
    // Still the one alert from SaveSettings: neither the failed quiet write nor the destructor
    // added another.
    EXPECT_EQ(fAlerts.Alerts().size(), 1u);
    EXPECT_EQ(ReadBytes(SettingsPath()), before);
}

TEST_F(SettingsFile, TheDestructorSavesUnlessAFinalSaveHappened)
{
    struct Case
    {
        const char* label;
        // Passed to SaveSettings, and so decides whether the destructor still writes.
        bool final;
        bool savedAgain;
    };
    for (const Case& c : {Case{"start-up save only", false, true}, Case{"final save", true, false}})
    {
        const std::string path = fScratch / (std::string("settings-") + (c.final ? "final" : "start"));
        {
            PApplication app("", false);
            app.LoadSettings(path.c_str());
            app.Settings().AddInt32("font_size_delta", 1);
            ASSERT_EQ(app.SaveSettings(c.final), 0) << c.label;
            // Changed after the explicit save, so a 4 in the file can only come from the
            // destructor, and a 1 shows that it stayed away.
            app.Settings().SetInt32("font_size_delta", 4);
        }
        PApplication reader("", false);
        ASSERT_EQ(reader.LoadSettings(path.c_str()), 0) << c.label;
        EXPECT_EQ(reader.Settings().GetInt32("font_size_delta"), c.savedAgain ? 4 : 1) << c.label;
        reader.SaveSettings(true); // keeps the reader's destructor from writing
    }

    // An object that never named a settings file has nowhere to save to, and says nothing.
    {
        PApplication app("", false);
        app.Settings().AddInt32("font_size_delta", 1);
    }
    EXPECT_TRUE(fAlerts.Alerts().empty());
}

TEST_F(SettingsFile, ABarePathSavesIntoTheCurrentFolder)
{
    // The current folder belongs to the whole process, so it has to be put back for the tests that
    // follow.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(fScratch.Path());
    {
        PApplication app("", false);
        // A bare name has no folder part, so the save must cope with there being no folder to
        // create.
        EXPECT_EQ(app.LoadSettings("settings"), -1);
        app.Settings().AddInt32("font_size_delta", 1);
        EXPECT_EQ(app.SaveSettings(true), 0);
    }
    // Only after the block, so that the application object is gone before the relative name would
    // point elsewhere.
    std::filesystem::current_path(previous);
    EXPECT_EQ(FolderEntries(fScratch.Path()), std::vector<std::string>{"settings"});
}

TEST_F(SettingsFile, TheThemeIsStoredBeforeTheEditorSaves)
{
    PApplication app("", false);
    ASSERT_EQ(app.ChooseDataFolder(), 0);
    app.LoadSettings(app.DefaultSettingsPath().String());
    // Holds the name with another type. Looking only for messages called "theme" would miss it.
    app.Settings().AddString("theme", "an entry of another type");
    app.Settings().AddInt32("font_size_delta", 1);

    // What the UI's colour manager installs.
    int stored = 0;
    // The callback gets the live settings and runs on each StoreThemeAndSaveSettings, ahead of the
    // write.
    app.SetThemeStore(
        [&](PMessage& settings)
        {
            ++stored;
            // Removes entries of any type under the name. Without this the string would stay, and
            // the second save would add a second theme message.
            settings.RemoveName("theme");
            PMessage theme;
            theme.AddString("name", "Light");
            settings.AddMessage("theme", theme);
        });
    ASSERT_EQ(app.StoreThemeAndSaveSettings(false), 0);
    ASSERT_EQ(app.StoreThemeAndSaveSettings(true), 0);
    EXPECT_EQ(stored, 2);

    PApplication reader("", false);
    ASSERT_EQ(reader.LoadSettings(SettingsPath().c_str()), 0);
    EXPECT_EQ(reader.Settings().IndexOf("theme", message_type::String), -1);
    PMessage theme;
    ASSERT_EQ(reader.Settings().FindMessage("theme", &theme), 0);
    EXPECT_STREQ(theme.GetString("name"), "Light");
    // Index 1 asks for a second message of that name. The callback ran twice, so one would be here
    // if the entries piled up.
    EXPECT_EQ(reader.Settings().IndexOf("theme", message_type::Message, 1), -1) << "exactly one theme";
    reader.SaveSettings(true);
}

// The settings a damaged file leaves are empty, and the shutdown save writes them: the damaged file is moved
// aside first, and the user is told once where it is.
TEST_F(SettingsFile, ADamagedFileIsKeptAsideBeforeTheSaveReplacesIt)
{
    PMessage sample;
    FillSettings(sample);
    // The header claims one byte more than the stream inflates to. Everything else is right, so
    // the load fails on the length alone.
    Bytes damaged = SettBlock(Deflated(Flat(sample)), int32_t(Flat(sample).size()) + 1,
                              int32_t(Deflated(Flat(sample)).size()));
    const std::string path = fScratch / "settings";
    const std::string kept = path + kDamagedSettingsSuffix;
    WriteBytes(path, damaged);
    {
        PApplication app("", false);
        EXPECT_EQ(app.LoadSettings(path.c_str()), -1);
        EXPECT_EQ(app.Settings().CountEntries(), 0);
        // The file has already been moved by the load, before anything is saved, so the later save
        // finds the path free.
        EXPECT_EQ(ReadBytes(kept), damaged);
        EXPECT_FALSE(std::filesystem::exists(path));
        ASSERT_EQ(fAlerts.Alerts().size(), 1u);
        EXPECT_EQ(fAlerts.Alerts()[0].caption, kDamagedSettingsCaption);
        EXPECT_NE(fAlerts.Alerts()[0].text.find(kept), std::string::npos);

        app.Settings().AddInt32("fresh", 1);
        // The final save, so the destructor doesn't write a second time.
        ASSERT_EQ(app.SaveSettings(true), 0);
    }
    EXPECT_EQ(ReadBytes(kept), damaged) << "the save left the damaged file alone";
    PApplication next("", false);
    // The save made a normal file at the old path, so the next start reads it without a new
    // warning.
    ASSERT_EQ(next.LoadSettings(path.c_str()), 0);
    EXPECT_EQ(next.Settings().GetInt32("fresh"), 1);
    EXPECT_EQ(fAlerts.Alerts().size(), 1u) << "said once";

    // An empty file holds nothing to lose: it is not kept and not reported.
    const std::string empty = fScratch / "empty-settings";
    WriteBytes(empty, Bytes());
    PApplication app("", false);
    // Still counts as a failed load: the result is -1, as for other damaged files, and only the
    // copy and the alert are left out.
    EXPECT_EQ(app.LoadSettings(empty.c_str()), -1);
    EXPECT_FALSE(std::filesystem::exists(empty + kDamagedSettingsSuffix));
    EXPECT_EQ(fAlerts.Alerts().size(), 1u);
}
} // namespace settings_file_test
