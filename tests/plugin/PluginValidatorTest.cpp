// The SDK's own validator, built from the SDK's sources, run on the bundle as a host would load it: its whole
// test suite in its extensive form (factory, buses, states, processing at every block size and format,
// threads, the MIDI mapping) must pass, the sixteen main event outputs included.
#include "tests/support/RunProgram.h"
#include "tests/support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct ValidatorRun
{
    int status = -1;
    std::string output;
};

ValidatorRun RunValidator(const std::vector<std::string>& args, const std::string& outputFile)
{
    ValidatorRun run;
    run.status = test_support::RunProgramCapturing(args, outputFile, &run.output);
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
