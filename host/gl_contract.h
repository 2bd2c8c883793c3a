// Checks the GL state a plug-in call leaves behind against the host contract:
// the host calls with its context in the default state and expects the same
// state back, with its own framebuffer bindings and viewport untouched.
#pragma once

#include <string>
#include <vector>

namespace host {

class ContractChecker {
public:
    ContractChecker();  // reads the texture unit count of the current context

    // Remembers the framebuffers and viewport the host has bound right now;
    // call it just before handing control to the plug-in.
    void RememberHostState();

    // Appends one line per difference from the contract, each prefixed with
    // `when`, and returns how many it found.
    int Check(const std::string& when, std::vector<std::string>* violations) const;

    // Puts the default state and the remembered host bindings back, so a
    // violation is reported once rather than by every later call.
    void Restore() const;

private:
    int textureUnits_ = 0;
    int drawFramebuffer_ = 0;
    int readFramebuffer_ = 0;
    int viewport_[4] = {0, 0, 0, 0};
};

}  // namespace host
