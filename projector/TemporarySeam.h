#pragma once

// How an output's temporary comes about. Nothing of the product sets it: the
// real thing is the default, an anonymous file where the system can give one
// a name later and a named one elsewhere. Tests take the named form on any
// system, and step into the moment after a named temporary is created and
// before its writer holds it.

#include <functional>

namespace quendrel::detail {

struct TemporarySeam {
    bool anonymousWherePossible = true;
    std::function<void()> afterNamedCreate;
};

// The seam outputs are made with; the default one unless a test installed
// another.
const TemporarySeam& CurrentTemporarySeam();

// Makes seam the one outputs are made with while it lives.
class ScopedTemporarySeam {
public:
    explicit ScopedTemporarySeam(TemporarySeam seam);
    ~ScopedTemporarySeam();
    ScopedTemporarySeam(const ScopedTemporarySeam&) = delete;
    ScopedTemporarySeam& operator=(const ScopedTemporarySeam&) = delete;

private:
    TemporarySeam m_previous;
};

} // namespace quendrel::detail
