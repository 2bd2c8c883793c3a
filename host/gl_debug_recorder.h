// Records what the GL reports: every KHR_debug message (delivered
// synchronously, so it lands next to the call that caused it) and the codes
// glGetError returns when polled.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct DebugMessage {
    uint32_t source = 0;
    uint32_t type = 0;
    uint32_t id = 0;
    uint32_t severity = 0;
    std::string text;
};

class DebugRecorder {
public:
    // Installs the message callback on the current context (which should be a
    // debug context) and enables every message.
    DebugRecorder();
    ~DebugRecorder();  // removes the callback

    DebugRecorder(const DebugRecorder&) = delete;
    DebugRecorder& operator=(const DebugRecorder&) = delete;

    // Drains glGetError; each code becomes an error.
    void PollErrors();

    // Errors since the last call: GL error codes, and debug messages of type
    // error or undefined behaviour or of high severity, one line each.
    std::vector<std::string> TakeErrors();

    // Every message seen so far, errors or not (shader notes, performance hints).
    const std::vector<DebugMessage>& messages() const { return messages_; }
    void ClearMessages() { messages_.clear(); }

    // Text of a message, for reports: "error/high from api: ...".
    static std::string Describe(const DebugMessage& message);

    // Internal: called by the GL callback.
    void OnMessage(uint32_t source, uint32_t type, uint32_t id, uint32_t severity, const char* text);

private:
    std::vector<DebugMessage> messages_;
    std::vector<std::string> errors_;
};

}  // namespace host
