// A fixed set of GL query objects with one owner. Needs the context that
// made them current when it is released.
#pragma once

#include "platform/gl.h"

#include <utility>

namespace diag {

template <int N>
class GLQuerySet {
public:
    GLQuerySet() = default;
    ~GLQuerySet() { Release(); }
    GLQuerySet(const GLQuerySet&) = delete;
    GLQuerySet& operator=(const GLQuerySet&) = delete;
    GLQuerySet(GLQuerySet&& other) noexcept { *this = std::move(other); }
    GLQuerySet& operator=(GLQuerySet&& other) noexcept {
        if (this == &other) return *this;
        Release();
        for (int i = 0; i < N; ++i) names_[i] = std::exchange(other.names_[i], 0u);
        created_ = std::exchange(other.created_, false);
        return *this;
    }

    bool IsMade() const { return created_; }
    GLuint Name(int index) const { return names_[index]; }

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
