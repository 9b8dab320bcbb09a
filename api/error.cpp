/*
 * Builds an Error from its message text and its Details.
 */
#include "quenzil/api/error.h"

#include <utility>

namespace quenzil {

Error::Error(const std::string& what, Details details)
    : std::runtime_error(what), _details(std::move(details)) {}

}  // namespace quenzil
