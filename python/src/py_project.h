#pragma once
// The project file object behind quenzil.Project: a quenzil::Project that
// close() lets go of. Each operation holds its own reference to the project
// while it runs without the interpreter lock, so a close() from another
// thread cannot pull it away underneath.

#include "quenzil/api/project.h"

#include <memory>

namespace quenzil::python {

class ProjectHandle {
public:
    explicit ProjectHandle(quenzil::Project project)
        : _project(std::make_shared<const quenzil::Project>(std::move(project))) {}
    // The project; ValueError once closed.
    std::shared_ptr<const quenzil::Project> Get() const;
    void Close() { _project.reset(); }
    bool Closed() const { return !_project; }

private:
    std::shared_ptr<const quenzil::Project> _project;
};

}  // namespace quenzil::python
