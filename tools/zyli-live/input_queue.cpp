#include "tools/zyli-live/input_queue.h"

#include <backends/imgui_impl_glfw.h>

#include <algorithm>

namespace zl {
namespace {

InputQueue* gQueue = nullptr;  // GLFW's callbacks carry no pointer of ours

}  // namespace

void InputQueue::Install(GLFWwindow* window) {
    window_ = window;
    gQueue = this;
    glfwSetKeyCallback(window, OnKey);
    glfwSetCharCallback(window, OnChar);
}

void InputQueue::OnKey(GLFWwindow*, int key, int scancode, int action, int mods) {
    if (gQueue && action != GLFW_REPEAT) gQueue->events_.push_back({false, key, scancode, action, mods, 0});
}

void InputQueue::OnChar(GLFWwindow*, unsigned codepoint) {
    if (gQueue) gQueue->events_.push_back({true, 0, 0, 0, 0, codepoint});
}

std::vector<int> InputQueue::FeedPanel(bool panelTakesKeys) {
    std::vector<int> pressed;
    std::vector<int> pressedNow;
    bool charsNow = false;
    while (!events_.empty()) {
        const Event e = events_.front();
        // What the panel would see out of order or not at all waits a frame:
        // a release of a key pressed this frame, and, in a text field, keys
        // mixed with typed characters.
        const bool keyPress = !e.isChar && e.action == GLFW_PRESS;
        const bool releaseOfNew = !e.isChar && e.action == GLFW_RELEASE &&
                                  std::find(pressedNow.begin(), pressedNow.end(), e.key) != pressedNow.end();
        const bool mixedText = panelTakesKeys && ((e.isChar && !pressedNow.empty()) || (keyPress && charsNow));
        if (releaseOfNew || mixedText) break;
        events_.pop_front();
        if (e.isChar) {
            ImGui_ImplGlfw_CharCallback(window_, e.codepoint);
            charsNow = true;
            continue;
        }
        ImGui_ImplGlfw_KeyCallback(window_, e.key, e.scancode, e.action, e.mods);
        if (!keyPress) continue;
        pressedNow.push_back(e.key);
        if (!panelTakesKeys) pressed.push_back(e.key);
    }
    return pressed;
}

}  // namespace zl
