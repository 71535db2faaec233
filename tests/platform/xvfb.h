// A private X server for the window tests: starts Xvfb on a display number
// it picks itself (-displayfd), points DISPLAY at it, selects SDL's x11
// video driver with the software renderer and the dummy audio driver, and
// stops the server again by its process id.
#pragma once

#include <dlfcn.h>
#include <poll.h>
#include <sys/prctl.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>

namespace mw::test {

class Xvfb {
public:
    Xvfb() = default;
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;
    ~Xvfb() { stop(); }

    // Returns an empty string on success, else what went wrong.
    std::string start() {
        int fds[2];
        if (pipe(fds) != 0) {
            return "pipe failed";
        }
        pid_ = fork();
        if (pid_ < 0) {
            return "fork failed";
        }
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);  // the server goes with a test that dies
            close(fds[0]);
            const int devnull = open("/dev/null", O_RDWR);
            if (devnull >= 0) {
                dup2(devnull, 0);
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            stop();
            return "Xvfb did not start (is the xvfb package installed?)";
        }
        display = ":" + number;
        // SDL loads the X client libraries (and, probing OpenGL, Mesa's
        // software driver) when video starts and unloads them when it stops.
        // Blocks those libraries still point to from their own static data
        // would then look leaked to the leak checker; keeping the libraries
        // resident keeps those pointers visible. Missing ones are skipped.
        for (const char* lib : {"libX11.so.6", "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                                "libXss.so.1", "libXfixes.so.3", "libxkbcommon.so.0", "libX11-xcb.so.1", "libGL.so.1",
                                "libGLX_mesa.so.0", "libudev.so.1", "libdbus-1.so.3",
                                "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", "libd3d12.so"}) {
            dlopen(lib, RTLD_NOW | RTLD_NODELETE);
        }
        setenv("DISPLAY", display.c_str(), 1);
        setenv("SDL_VIDEO_DRIVER", "x11", 1);
        setenv("SDL_RENDER_DRIVER", "software", 1);
        // The software renderer's picture goes to X directly, not through an
        // OpenGL framebuffer that would run on Mesa's CPU rasteriser.
        setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
        setenv("SDL_AUDIO_DRIVER", "dummy", 1);
        setenv("MIREWICK_NO_MESSAGE_BOX", "1", 1);
        // No session bus: with DISPLAY set, libdbus would otherwise try to
        // autolaunch one through the X server for SDL's desktop integration.
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/mirewick-test-bus", 1);
        return "";
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

    std::string display;  // ":N"

private:
    pid_t pid_ = -1;
};

} // namespace mw::test
