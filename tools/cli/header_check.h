#pragma once
// The check `pack` makes before it writes anything: the document must be
// well-formed XML with the root element the reader requires.

#include <string>

namespace qcli {

// Parses document (bytes, in the encoding it declares). Throws InputError
// naming file as "FILE:LINE:COLUMN: REASON" when it is malformed, or naming
// the root element when it is not the one project files need.
void CheckHeaderDocument(const std::string& document, const std::string& file);

}  // namespace qcli
