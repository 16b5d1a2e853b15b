// The SDK's own validator, built from the SDK's sources, run on the bundle as a host would load it: its whole
// test suite in its extensive form (factory, buses, states, processing at every block size and format,
// threads, the MIDI mapping) must pass, the sixteen main event outputs included.
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

namespace
{

struct ValidatorRun
{
    int status = -1; // the exit status, or -1 when it did not start or did not exit by itself
    std::string output;
};

// Runs the validator by argument list with its standard output and error in one file.
ValidatorRun RunValidator(const std::vector<std::string>& args, const std::string& outputFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    ValidatorRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
    {
        int status = 0;
        waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    run.output = ReadTextFile(outputFile);
    return run;
}

class PluginValidator : public ::testing::Test
{
protected:
    ScratchFolder scratch;
    ScopedEnv root{"VELQUOR_DATA_ROOT", scratch / "root"};
    ScopedEnv bundled{"VELQUOR_BUNDLED_DATA", std::string(VQ_BUNDLED_DATA_DIR)};
    ScopedEnv home{"HOME", scratch / "home"};
};

TEST_F(PluginValidator, TheSdkValidatorPassesOnTheBundle)
{
    ASSERT_TRUE(scratch.Ok());
    const ValidatorRun run =
        RunValidator({VQ_VST3_VALIDATOR, "-e", VQ_VST3_BUNDLE}, scratch / "validator.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    // The suite ran against our class and its buses, not an empty factory.
    EXPECT_NE(run.output.find("TestSuite : Velquor 6"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Event Buses: [1 In(s) => 16 Out(s)]"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(" 0 tests failed"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("[Failed]"), std::string::npos) << run.output;
}

// A plug-in whose data folder cannot be made is inert, and an inert plug-in must still load, answer and
// process (silently) as the validator expects: it never ends the host.
TEST_F(PluginValidator, WithoutItsDataFolderThePluginStillPassesInert)
{
    ASSERT_TRUE(scratch.Ok());
    WriteTextFile(scratch / "blocker", "");
    ScopedEnv blocked{"VELQUOR_DATA_ROOT", scratch / "blocker/root"};
    const ValidatorRun run =
        RunValidator({VQ_VST3_VALIDATOR, "-e", VQ_VST3_BUNDLE}, scratch / "validator.txt");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(" 0 tests failed"), std::string::npos) << run.output;
}

} // namespace
