/*
 * Turns the exception being handled into a quenzil::Error, or throws a new one, so a public
 * operation reports its failures, other than std::bad_alloc, as one type. RethrowAsError must run
 * inside a catch block, because its bare throw re-raises the active exception; DescribeError and
 * ErrorText supply the type, code, entry, file and message.
 */
#include "quenzil/api/error_translation.h"

#include "quenzil/exports/error_text.h"

#include <exception>
#include <new>

namespace quenzil::api {

void RethrowAsError(const std::string& entry, const ParsePosition* position) {
    try {
        throw;
    } catch (const Error&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (...) {
        const std::exception_ptr current = std::current_exception();
        const ErrorParts parts = DescribeError(current);
        Error::Details details;
        details.type = parts.type;
        details.code = parts.hasCode ? parts.code : 0;
        // An entry the error names itself wins over the caller's, so an error naming "a.bin" keeps
        // "a.bin" even when entry is "header.xml".
        details.entry = parts.entry.empty() ? entry : parts.entry;
        details.file = parts.file;
        std::string what = ErrorText(current);
        // The text names the entry when the error carries one itself.
        if (parts.entry.empty() && !entry.empty()) what += " (entry \"" + entry + "\")";
        if (position != nullptr) {
            details.line = position->line;
            details.column = position->column;
            // This gives a suffix such as " at header.xml:12:5: reason". It uses details.entry, so
            // with no entry at all it reads " at :12:5: reason".
            what += " at " + details.entry + ":" + std::to_string(position->line) + ":" +
                    std::to_string(position->column) + ": " + position->reason;
        }
        throw Error(what, std::move(details));
    }
}

void ThrowError(const std::string& type, const std::string& message, const std::string& entry) {
    Error::Details details;
    details.type = type;
    details.entry = entry;
    std::string what = type + ": " + message;
    if (!entry.empty()) what += " (entry \"" + entry + "\")";
    throw Error(what, std::move(details));
}

}  // namespace quenzil::api
