// Keys and typed characters from GLFW's callbacks, kept in order until the
// frame loop takes them: a tap shorter than a frame still counts. Dear ImGui
// 1.86 reads key state once per frame, so the panel is fed the events a
// frame at a time, a key's release never in the frame of its press.
#pragma once

#include <GLFW/glfw3.h>

#include <deque>
#include <vector>

namespace zl {

class InputQueue {
public:
    // Takes over the window's key and character callbacks from ImGui's
    // backend, which must be installed already (it is fed from here).
    void Install(GLFWwindow* window);

    // Before ImGui's new frame: hands the panel this frame's share of the
    // events and returns the keys pressed in it that the panel does not
    // take (no text field active), in order.
    std::vector<int> FeedPanel(bool panelTakesKeys);

    bool empty() const { return events_.empty(); }

private:
    struct Event {
        bool isChar = false;
        int key = 0, scancode = 0, action = 0, mods = 0;
        unsigned codepoint = 0;
    };
    static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void OnChar(GLFWwindow* window, unsigned codepoint);

    GLFWwindow* window_ = nullptr;
    std::deque<Event> events_;
};

}  // namespace zl
