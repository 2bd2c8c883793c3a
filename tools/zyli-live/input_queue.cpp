#include "tools/zyli-live/input_queue.h"

#include <backends/imgui_impl_glfw.h>

#include <algorithm>

namespace zl {
namespace {

InputQueue* gQueue = nullptr;  // GLFW's callbacks carry no pointer of ours

// A key that types a character when no shortcut modifier is held: in a text
// field its character is what counts, and the field reads characters.
bool TypesACharacter(int key, int mods) {
    const bool printable = (key >= GLFW_KEY_SPACE && key <= GLFW_KEY_GRAVE_ACCENT) || key == GLFW_KEY_WORLD_1 ||
                           key == GLFW_KEY_WORLD_2 || (key >= GLFW_KEY_KP_0 && key <= GLFW_KEY_KP_EQUAL);
    return printable && !(mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER));
}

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
        // Typing into a field: the keys of typed characters go nowhere (never
        // hotkeys) and hold nothing back, so every character typed since the
        // last frame reaches the field in this one, at any frame rate.
        if (panelTakesKeys && !e.isChar && TypesACharacter(e.key, e.mods)) {
            events_.pop_front();
            continue;
        }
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
