#pragma once
// Folders held open by handle, for writing a tree of files below one folder
// without leaving it while another process swaps what lies there. A name is
// always looked up inside the handle of the folder that holds it, never again
// along a path from the top, and no link is followed below the first folder:
// neither a folder on the way down nor the last name (see OutputFile::OpenIn).
// POSIX systems hold a descriptor (openat, mkdirat, O_NOFOLLOW); Windows holds
// a handle opened without following reparse points and without delete
// sharing, so the folder and the folders above it cannot be renamed or removed
// while it is held.

#include "quenzil/platform/output_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace quenzil::platform {

class Folder : public std::enable_shared_from_this<Folder> {
public:
    // What a name inside a folder is, a link not followed.
    enum class Kind { kMissing, kFolder, kFile, kLink, kOther };

    // Opens the folder at path, making it and its missing parents. Links
    // along path are followed: the path is the caller's. Null, with *failure
    // set, when path is something other than a folder or cannot be made.
    static std::shared_ptr<const Folder> Open(const std::u16string& path, OutputFailure* failure);

    // Opens the folder name (one path component) inside this one, making it
    // when missing. Null, with *failure set, when name is a link, something
    // other than a folder, or cannot be made or opened.
    std::shared_ptr<const Folder> OpenChild(std::u16string_view name, OutputFailure* failure) const;

    // What name (one path component) is inside this folder.
    Kind KindOf(std::u16string_view name) const;

    // The folder's path, as opened and joined below, in UTF-8 (for messages).
    std::string ShownPath() const;

    // The form under which the file system tells names apart: two names of
    // one folder with the same key are the same entry (case folded on Windows).
    static std::u16string NameKey(std::u16string_view name);

    struct State;  // the backend's handle and path
    explicit Folder(std::unique_ptr<State> state);
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const State& Handle() const { return *_state; }

private:
    std::unique_ptr<State> _state;
};

}  // namespace quenzil::platform
