// A fixed set of GL query objects with one owner. Needs the context that
// made them current when it is released.
#pragma once

#include "platform/gl.h"

namespace diag {

template <int N>
class GLQuerySet {
public:
    GLQuerySet() = default;
    ~GLQuerySet() { Release(); }
    GLQuerySet(const GLQuerySet&) = delete;
    GLQuerySet& operator=(const GLQuerySet&) = delete;

    bool Exists() const { return created_; }
    GLuint operator[](int index) const { return names_[index]; }

    void Create() {
        Release();
        glGenQueries(N, names_);
        created_ = true;
    }
    void Release() {
        if (!created_) return;
        glDeleteQueries(N, names_);
        created_ = false;
    }

private:
    GLuint names_[N] = {};
    bool created_ = false;
};

}  // namespace diag
