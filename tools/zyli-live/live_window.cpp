/*
 * Holds GLFW, the window's context and ImGui from Open to the destructor. One frame is BeginFrame,
 * the panel's ImGui calls, EndFrame, then Show, all with the window's context current. BeginFrame
 * takes the framebuffer size that EndFrame and SaveShot then use. HostContextScope puts the host's
 * context in place for plug-in work and gives the window's back when it ends.
 */
#include "tools/zyli-live/live_window.h"

#include "tools/media/picture_files.h"

#include <backends/imgui_impl_glfw.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>

namespace zl {
namespace {

std::string gGlfwError;

// GLFW may free the text once this returns, so it is copied for Open's messages.
void OnGlfwError(int, const char* text) { gGlfwError = text ? text : ""; }

}  // namespace

std::unique_ptr<LiveWindow> LiveWindow::Open(bool vsync, std::string* error) {
    glfwSetErrorCallback(OnGlfwError);
    if (!glfwInit()) {
        *error = "no display to open a window on (" + gGlfwError + "); set DISPLAY, or render files with zyli-render";
        return nullptr;
    }
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 4);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 1);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(1280, 720, "zyli-live", nullptr, nullptr);
    if (!window) {
        *error = "the display gives no OpenGL 4.1 core context (" + gGlfwError + ")";
        glfwTerminate();
        return nullptr;
    }
    // glfwSwapInterval and the ImGui renderer's set-up act on the current context, so this comes
    // first.
    glfwMakeContextCurrent(window);
    glfwSwapInterval(vsync ? 1 : 0);
    return std::unique_ptr<LiveWindow>(new LiveWindow(window));
}

LiveWindow::LiveWindow(GLFWwindow* window) : window_(window) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini beside the user's files
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 410");
    texture_ = std::make_unique<ShownTexture>();
}

LiveWindow::~LiveWindow() {
    // The texture and the ImGui renderer go while the GL context still exists, and both backends
    // before the ImGui context they are attached to.
    texture_.reset();
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
}

void LiveWindow::BeginFrame(const host::Image& picture) {
    texture_->Upload(picture);
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    glfwGetFramebufferSize(window_, &width_, &height_);
    // The smaller ratio fits the whole picture: 1920x1080 in a 1280x800 framebuffer scales by 2/3
    // to 1280x720, leaving bars of 40 above and below.
    const float scale = std::min(float(width_) / float(picture.width), float(height_) / float(picture.height));
    const ImVec2 size(float(picture.width) * scale, float(picture.height) * scale);
    const ImVec2 corner((float(width_) - size.x) / 2, (float(height_) - size.y) / 2);
    // Rows are bottom-up in the picture: v runs the other way.
    ImGui::GetBackgroundDrawList()->AddImage(texture_->id(), corner, ImVec2(corner.x + size.x, corner.y + size.y),
                                             ImVec2(0, 1), ImVec2(1, 0));
}

void LiveWindow::EndFrame() {
    ImGui::Render();
    glViewport(0, 0, width_, height_);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

// Belongs between EndFrame and Show, since a swap leaves the back buffer undefined.
bool LiveWindow::SaveShot(const std::string& path, std::string* error) const {
    host::Image shot(width_, height_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, shot.rgba.data());
    // Blending can leave any alpha in the buffer; 255 makes the PNG opaque.
    for (size_t i = 3; i < shot.rgba.size(); i += 4) shot.rgba[i] = 255;
    return tools::WritePicture(path, tools::PictureFormat::kPng, shot, error);
}

HostContextScope::HostContextScope(GLFWwindow* window, host::GLContext* host) : window_(window) {
    glfwMakeContextCurrent(nullptr);
    if (host) host->MakeCurrent();
}

HostContextScope::~HostContextScope() {
    host::GLContext::ReleaseCurrent();
    glfwMakeContextCurrent(window_);
}

}  // namespace zl
