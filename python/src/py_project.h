#pragma once
// The project file object behind quenzil.Project: a quenzil::Project that
// close() lets go of.

#include "quenzil/api/project.h"

#include <optional>

namespace quenzil::python {

class ProjectHandle {
public:
    explicit ProjectHandle(quenzil::Project project) : _project(std::move(project)) {}
    // The project; ValueError once closed.
    const quenzil::Project& Get() const;
    void Close() { _project.reset(); }
    bool Closed() const { return !_project; }

private:
    std::optional<quenzil::Project> _project;
};

}  // namespace quenzil::python
