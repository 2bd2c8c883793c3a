// A program with one leak of its own beside everything the GL driver stack
// keeps: a context, the plug-in instantiated and one frame drawn. Under the
// sanitized run's suppressions the leak check at exit must report exactly
// this leak, named: a rule broad enough to hide it fails the test that runs
// this probe.
#include "host/image.h"
#include "host/session.h"

#include <cstdio>
#include <cstdlib>

namespace {

void* volatile gKept = nullptr;

__attribute__((noinline)) void LeakOfOurOwn() {
    gKept = std::malloc(128);
    gKept = nullptr;
}

}  // namespace

int main() {
    host::SessionOptions options;
    options.pluginPath = ZYLI_PLUGIN_PATH;
    std::string error;
    {
        std::unique_ptr<host::Session> session = host::Session::Create(options, &error);
        if (!session || !session->SetInputPicture(host::Image(64, 36)) || !session->RenderFrame(0.0)) {
            std::fprintf(stderr, "leak probe: no frame: %s\n", error.c_str());
            return 2;
        }
    }
    LeakOfOurOwn();
    return 0;
}
