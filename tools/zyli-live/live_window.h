// The window the show is in (GLFW, an OpenGL 4.1 core context) with Dear
// ImGui set up in it: a frame is the picture scaled to fit, the panel over
// it, then shown.
#pragma once

#include "host/gl_context.h"
#include "host/image.h"
#include "tools/zyli-live/shown_texture.h"

#include <GLFW/glfw3.h>

#include <memory>
#include <string>

namespace zl {

class LiveWindow {
public:
    // Null with a message when there is no display or it gives no such
    // context. `vsync` waits for the screen between frames.
    static std::unique_ptr<LiveWindow> Open(bool vsync, std::string* error);
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;

    GLFWwindow* handle() const { return window_; }

    // Starts the panel's frame over `picture` (premultiplied, rows bottom-up).
    void BeginFrame(const host::Image& picture);
    // Draws the frame into the back buffer.
    void EndFrame();
    // The back buffer as drawn, before it is shown (PNG).
    bool SaveShot(const std::string& path, std::string* error) const;
    void Show() { glfwSwapBuffers(window_); }

private:
    explicit LiveWindow(GLFWwindow* window);

    GLFWwindow* window_;
    std::unique_ptr<ShownTexture> texture_;
    int width_ = 0, height_ = 0;  // the framebuffer's
};

// The host session's context current in place of the window's while it
// lives: the plug-in runs in a context of its own, the window only shows.
class HostContextScope {
public:
    // `host` null: a session about to be made makes its own current.
    HostContextScope(GLFWwindow* window, host::GLContext* host);
    ~HostContextScope();
    HostContextScope(const HostContextScope&) = delete;
    HostContextScope& operator=(const HostContextScope&) = delete;

private:
    GLFWwindow* window_;
};

}  // namespace zl
