/*
 * Drives one plug-in through its life in a GL context of its own: load, initialise, instantiate,
 * render, then the same steps undone in reverse. The session is also the plug-in's call observer,
 * so with checkCalls on, a plug-in call passes through BeforeCall and AfterCall, which add GL
 * errors and contract violations to problems_. Refused parameters, time and beat land in the same
 * list, and TakeProblems empties it. The host framebuffer is bound again ahead of instance and
 * frame calls, since a caller may have bound something else in between.
 */
#include "host/session.h"

#include <algorithm>

namespace host {

std::unique_ptr<Session> Session::Create(const SessionOptions& options, std::string* error) {
    std::unique_ptr<Session> session(new Session());
    session->options_ = options;
    session->context_ = GLContext::Create(error);
    if (!session->context_) return nullptr;
    session->debug_.reset(new DebugRecorder());
    session->checker_.reset(new ContractChecker());

    session->plugin_ = Plugin::Load(options.pluginPath, error);
    if (!session->plugin_) return nullptr;
    // Set before code 34 goes out, so initialising and instantiating are checked too. With
    // checkCalls off, GL errors are polled only in TakeProblems.
    if (options.checkCalls) session->plugin_->SetObserver(session.get());

    if (!session->framebuffer_.Create(options.width, options.height, options.format, options.viewportX,
                                      options.viewportY)) {
        if (error) *error = "the host framebuffer is incomplete";
        return nullptr;
    }
    session->framebuffer_.Clear(0, 0, 0, 0);
    session->framebuffer_.Bind();

    if (!session->plugin_->Initialise()) {
        if (error) *error = "the plug-in refused to initialise (code 34)";
        return nullptr;
    }
    // Set only after success: a session dropped earlier is destroyed without sending code 2.
    session->initialised_ = true;
    session->primary_ = session->AddInstance();
    if (!session->primary_) {
        if (error) *error = "the plug-in refused to instantiate (code 18)";
        for (const std::string& p : session->TakeProblems()) *error += "\n  " + p;
        return nullptr;
    }
    return session;
}

// Also cleans up after a Create that failed halfway; without a context there is nothing to undo.
// The checker and recorder must outlive Close, whose plug-in calls still reach BeforeCall and
// AfterCall.
Session::~Session() {
    if (!context_) return;
    context_->MakeCurrent();
    Close();
    // GL objects go while the context is still alive; then the library.
    input_ = InputTexture();
    input2_ = InputTexture();
    framebuffer_ = HostFramebuffer();
    plugin_.reset();
    checker_.reset();
    debug_.reset();
    context_.reset();
}

Instance Session::AddInstance() {
    framebuffer_.Bind();
    const ffgl::ViewportStruct viewport{uint32_t(framebuffer_.originX()), uint32_t(framebuffer_.originY()),
                                        uint32_t(framebuffer_.width()), uint32_t(framebuffer_.height())};
    Instance instance = plugin_->Instantiate(viewport);
    if (!instance) return nullptr;
    instances_.push_back(instance);
    plugin_->SetHostInfo(instance, "Zyli host harness", "1.0");
    return instance;
}

bool Session::RemoveInstance(Instance instance) {
    auto it = std::find(instances_.begin(), instances_.end(), instance);
    if (it == instances_.end()) return false;
    // Forgotten before the plug-in is asked, so a refused code 19 still drops the handle and the
    // loop in Close ends.
    instances_.erase(it);
    if (instance == primary_) primary_ = instances_.empty() ? nullptr : instances_.front();
    framebuffer_.Bind();
    return plugin_->Deinstantiate(instance);
}

bool Session::SetInputPicture(const Image& picture, uint32_t hardwareWidth, uint32_t hardwareHeight,
                              const uint8_t padding[4]) {
    // A failed upload also switches the input off, so later frames go out without one.
    hasInput_ = input_.Upload(picture, hardwareWidth, hardwareHeight, padding);
    return hasInput_;
}

bool Session::SetSecondInputPicture(const Image& picture) {
    hasInput2_ = input2_.Upload(picture);
    return hasInput2_;
}

bool Session::RenderFrame(const FrameSettings& settings, Instance instance) {
    if (!instance) instance = primary_;
    framebuffer_.Bind();
    if (options_.clearBeforeFrame) framebuffer_.Clear(0, 0, 0, 0);

    for (size_t i = 0; i < settings.parameterCount; ++i) {
        const ParameterValue& p = settings.parameters[i];
        // A refusal is only noted; the frame is still sent and the return value speaks for code 17
        // alone.
        if (!plugin_->SetParameter(instance, p.index, p.value))
            problems_.push_back("set parameter (8): index " + std::to_string(p.index) + " refused " +
                                std::to_string(p.value));
    }
    if (!plugin_->SetTime(instance, settings.time)) problems_.push_back("set time (20) failed");
    if (!plugin_->SetBeat(instance, settings.bpm, settings.barPhase)) problems_.push_back("beat info (38) failed");

    inputList_[0] = input_.recordPointer();
    inputList_[1] = input2_.recordPointer();
    // The second picture counts only beside the first: both set gives 2, the second alone gives 0
    // and a null list.
    const uint32_t inputs = hasInput_ ? (hasInput2_ ? 2u : 1u) : 0u;
    const ffgl::ProcessOpenGLStruct frame{inputs, inputs ? inputList_ : nullptr, framebuffer_.id()};
    return plugin_->ProcessFrame(instance, frame);
}

bool Session::RenderFrame(double time, std::initializer_list<ParameterValue> parameters, Instance instance) {
    FrameSettings settings;
    settings.time = time;
    // Only a pointer is kept; the list's array lives until the caller's full expression ends,
    // which covers the nested call.
    settings.parameters = parameters.begin();
    settings.parameterCount = parameters.size();
    return RenderFrame(settings, instance);
}

bool Session::Resize(int width, int height) {
    if (!framebuffer_.Create(width, height, options_.format, options_.viewportX, options_.viewportY)) return false;
    framebuffer_.Bind();
    const ffgl::ViewportStruct viewport{uint32_t(framebuffer_.originX()), uint32_t(framebuffer_.originY()),
                                        uint32_t(width), uint32_t(height)};
    bool ok = true;
    // The call stands left of && so that the remaining instances hear of the new size even after
    // one has refused it.
    for (Instance instance : instances_) ok = plugin_->Resize(instance, viewport) && ok;
    return ok;
}

// Safe to call twice: the second time no instances are left and initialised_ is false. Removing
// from the back keeps the primary instance until last.
void Session::Close() {
    if (!plugin_) return;
    framebuffer_.Bind();
    while (!instances_.empty()) RemoveInstance(instances_.back());
    if (initialised_) {
        plugin_->Deinitialise();
        initialised_ = false;
    }
}

std::vector<std::string> Session::TakeProblems() {
    // Picks up GL errors raised since the last poll, outside any observed call.
    CollectErrors("between calls");
    std::vector<std::string> taken;
    taken.swap(problems_);
    return taken;
}

void Session::CollectErrors(const std::string& when) {
    debug_->PollErrors();
    for (std::string& e : debug_->TakeErrors()) problems_.push_back(when + ": " + e);
}

void Session::BeforeCall(uint32_t code) {
    // Anything pending now came from the harness itself, not the plug-in.
    CollectErrors("harness, before " + FunctionLabel(code));
    checker_->RememberHostState();
}

void Session::AfterCall(uint32_t code, ffgl::FFMixed) {
    const std::string label = FunctionLabel(code);
    CollectErrors(label);
    // Restores only after a violation; otherwise the next BeforeCall would remember the changed
    // state as the host's own.
    if (checker_->Check(label, &problems_) > 0) checker_->Restore();
}

}  // namespace host
