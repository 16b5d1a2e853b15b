// The real window's photo beside a window that comes and goes, as a drag's picture window does at each drag:
// xwd looks at every window of the screen that overlaps the one it photographs and ends on the server's
// BadWindow when one of them goes meanwhile, although the window it photographs is still there. The photo is
// taken again then; a window that is gone itself gives none.
#include "tests/standalone/ProgramOnX.h"
#include "tests/support/XvfbServer.h"

#include "tests/support/Xlib.h"
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class PhotoBesideAWindowThatGoes : public xvfb::XvfbFixture
{
protected:
    void SetUp() override
    {
        XvfbFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        for (const char* tool : {"xwd", "xwininfo"})
            if (!xvfb::OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
    }
};

TEST_F(PhotoBesideAWindowThatGoes, IsTakenWhileThePhotographedWindowIsThere)
{
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const Window shown =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 50, 50, 400, 300, 0, 0, 0xFF8800);
    XMapWindow(display, shown);
    XSync(display, False);
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", static_cast<unsigned long>(shown));

    // Another client's window over it, made and taken down every few milliseconds until the photos are taken.
    const pid_t blinker = fork();
    ASSERT_GE(blinker, 0);
    if (blinker == 0)
    {
        Display* own = XOpenDisplay(nullptr);
        if (own == nullptr) _exit(1);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        for (;;)
        {
            const Window picture =
                XCreateWindow(own, DefaultRootWindow(own), 100, 100, 64, 32, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect, &attributes);
            XMapWindow(own, picture);
            XSync(own, False);
            usleep(2000);
            XDestroyWindow(own, picture);
            XSync(own, False);
            usleep(2000);
        }
    }
    // About one xwd in twelve failed so before photos were taken again.
    constexpr int kPhotos = 60;
    int taken = 0;
    for (int i = 0; i < kPhotos; ++i)
        if (program_on_x::Photo(id).has_value()) ++taken;
    kill(blinker, SIGKILL);
    waitpid(blinker, nullptr, 0);
    EXPECT_EQ(taken, kPhotos) << "a photo of a window that is there failed";

    XDestroyWindow(display, shown);
    XSync(display, False);
    EXPECT_FALSE(program_on_x::Photo(id).has_value()) << "a window that is gone was photographed";
    XCloseDisplay(display);
}

} // namespace

// Xlib's macros stop here, before the next file of a unity batch.
#include "tests/support/XlibEnd.h"
