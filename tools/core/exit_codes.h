// What a tool's exit status tells a script, one number per kind of
// failure, so CI can tell a bad command line from a broken plug-in build.
#pragma once

namespace tools {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 2,         // bad command line, unknown parameter, value out of range
    kExitInput = 3,         // input missing, unreadable or undecodable
    kExitPlugin = 4,        // not an FFGL 2.x effect, or one of its calls failed
    kExitNoGL = 5,          // no OpenGL 4.1 context could be created
    kExitOutput = 6,        // output cannot be written, or the encoder failed
    kExitInterrupted = 130, // SIGINT or SIGTERM
};

}  // namespace tools
