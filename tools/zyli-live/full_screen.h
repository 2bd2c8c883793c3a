// F: the window full screen on a chosen monitor, and back to where it was.
#pragma once

#include "tools/zyli-live/status_line.h"

#include <GLFW/glfw3.h>

namespace zl {

class FullScreen {
public:
    // The panel starts hidden full screen (the show is the picture; Tab or H
    // brings it back) and shown again in the window.
    void Toggle(GLFWwindow* window, int monitor, StatusLine* status, bool* panelShown);

private:
    int windowedX_ = 0, windowedY_ = 0, windowedW_ = 0, windowedH_ = 0;
};

}  // namespace zl
