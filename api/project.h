#pragma once
// A project file opened for reading. Project is a value: it holds the file's
// path, its encryption level and its list of entries, read when it is
// opened; every read opens the file anew, so a Project keeps no file open,
// can be copied, and its const operations may run on several threads at once.
// Every failure is a quenzil::Error; nothing damaged is returned as good.

#include "quenzil/api/blob.h"
#include "quenzil/api/entry_info.h"
#include "quenzil/api/entry_stream.h"
#include "quenzil/api/event_stream.h"
#include "quenzil/api/tree.h"
#include "quenzil/platform/api.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quenzil {

// The four numbers of a project file's "Version" element.
struct FileVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t fixed = 0;
    int32_t build = 0;
};

// As the installer's FileVersion reads it; throws quenzil::Error.
QZ_API FileVersion file_version(const std::filesystem::path& path);

class QZ_API Project {
public:
    // Opens the project file at path (UTF-8, or a filesystem path): reads its
    // container's directory and its encryption descriptor, and makes sure it
    // holds "header.xml". Throws quenzil::Error: MSAXError::MFileOpenRead (not
    // a readable zip container), MSAXError::MDecryptUnknownLevel,
    // MSAXError::MNotAKorProjectFile (no "header.xml"), a damaged directory.
    explicit Project(const std::filesystem::path& path);
    explicit Project(const std::string& utf8Path);
    explicit Project(const char* utf8Path);

    const std::filesystem::path& path() const noexcept { return _path; }
    // 0 plain, 1 enciphered with the file's key, 2 enciphered with the fixed key.
    int encryption_level() const noexcept { return _level; }
    // The entries in directory order.
    const std::vector<EntryInfo>& entries() const noexcept { return _entries; }
    // The entry named name (compared exactly, then without regard to ASCII
    // case as the container compares); null when there is none.
    const EntryInfo* find_entry(std::string_view name) const;

    // An entry's bytes as stored (inflated, never deciphered), checked.
    std::string read(const std::string& entry) const;
    // The same as a stream.
    EntryStream open(const std::string& entry) const;

    // The document "header.xml", deciphered.
    std::string document() const;

    // A streaming pass over the document, taken event by event.
    EventStream events() const;
    // The same pass, each event handed to callback as it is parsed (the
    // views are valid during the call). What callback throws ends the pass
    // and reaches the caller unchanged.
    void for_each_event(const std::function<void(const Event&)>& callback) const;

    // The whole document as a tree of elements.
    Tree tree() const;

    // The bytes a blob value names, checked: the entry is read to its end, so
    // its CRC-32 is verified. A value outside its entry throws.
    std::string read_blob(const BlobRef& blob) const;
    std::string read_blob(std::string_view valueText) const;
    // The same as a stream (malformed text throws quenzil::Error).
    EntryStream open_blob(const BlobRef& blob) const;

private:
    std::filesystem::path _path;
    std::u16string _widePath;
    int _level = 0;
    std::vector<EntryInfo> _entries;
};

}  // namespace quenzil
