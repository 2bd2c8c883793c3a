/*
 * Switches a window between full screen and its earlier place, asking GLFW which of the two it is
 * in instead of keeping a flag.
 */
#include "tools/zyli-live/full_screen.h"

#include <string>

namespace zl {

void FullScreen::Toggle(GLFWwindow* window, int monitor, StatusLine* status, bool* panelShown) {
    if (glfwGetWindowMonitor(window)) {
        // Uses the place and size stored on the way in; GLFW ignores the refresh rate for a
        // windowed window.
        glfwSetWindowMonitor(window, nullptr, windowedX_, windowedY_, windowedW_, windowedH_, 0);
        *panelShown = true;
        return status->Say("windowed");
    }
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    if (count == 0) return status->Say("no monitor to go full screen on");
    if (monitor >= count)
        status->Complain("warning: no monitor " + std::to_string(monitor) + " (there are " + std::to_string(count) +
                         ", numbered from 0): full screen on the primary one");
    GLFWmonitor* chosen = monitors[monitor < count ? monitor : 0];
    const GLFWvidmode* mode = glfwGetVideoMode(chosen);
    // Must be read before the switch, or the full screen geometry would be stored as the place to
    // return to.
    glfwGetWindowPos(window, &windowedX_, &windowedY_);
    glfwGetWindowSize(window, &windowedW_, &windowedH_);
    glfwSetWindowMonitor(window, chosen, 0, 0, mode->width, mode->height, mode->refreshRate);
    *panelShown = false;
    const char* name = glfwGetMonitorName(chosen);
    status->Say("full screen on " + std::string(name ? name : "a monitor") + " (" + std::to_string(mode->width) + "x" +
                std::to_string(mode->height) + ")");
}

}  // namespace zl
