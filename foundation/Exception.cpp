/*
 * Builds the user-facing messages of the exception family: each file exception composes its text
 * in its constructor, and General::Append adds later context after it. WriteFailureReason turns an
 * errno value into a plain-language cause with the system text in brackets, which FileNotWritable
 * embeds. Every construction of a Base first writes a line to standard error.
 */
#include "foundation/Exception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace Utility {
namespace Exception {

Base::Base() {
    std::fputs("Exception created\n", stderr);
    std::fflush(stderr);
}

Base::~Base() {}

std::string Base::GetErrorMessage() const { return std::string(); }

std::string General::GetErrorMessage() const { return message; }

void General::Append(const std::string& text) {
    if (text.empty())
        return;
    // A blank is added only when the message does not already end in one; file messages end in a
    // blank, so "x. " plus "y" gives "x. y".
    if (!message.empty() && message.back() != ' ')
        message += ' ';
    message += text;
}

FileNotFound::FileNotFound(const std::string& file) : FileIO(file) {
    message = "The file, " + file + ", couldn't be found. ";
}

FileNotFound::FileNotFound(const std::string& file, const std::string& reason) : FileIO(file) { message = reason; }

FileNotWritable::FileNotWritable(const std::string& file) : FileIO(file) {
    message = "The file, " + file + ", couldn't be written to. ";
}

FileNotWritable::FileNotWritable(const std::string& file, int error) : FileIO(file), reason(WriteFailureReason(error)) {
    // With error 0 the reason is empty and the text ends "couldn't be written to. " with no colon.
    message = "The file, " + file + ", couldn't be written to" + (reason.empty() ? "" : ": " + reason) + ". ";
}

FileNotWritable::FileNotWritable(const std::string& file, const std::string& reason)
    : FileIO(file), reason(reason) {
    message = "The file, " + file + ", couldn't be written to: " + reason + ". ";
}

std::string WriteFailureReason(int error) {
    if (error == 0)
        return std::string();
    const std::string system = std::strerror(error);
    switch (error) {
    case ENOSPC:
        return "the disk is full (" + system + ")";
#ifdef EDQUOT
    case EDQUOT:
        return "the disk quota is used up (" + system + ")";
#endif
    case EFBIG:
        return "the file-size limit was reached (" + system + ")";
    case EACCES:
    case EPERM:
        return "permission was denied (" + system + ")";
    case EROFS:
        return "the file system is read-only (" + system + ")";
    // Other errors give the bare system text without a plain-language prefix.
    default:
        return system;
    }
}

BadFileVersion::BadFileVersion(const std::string& file) : FileIO(file) { message = IncompatibleText(file); }

std::string BadFileVersion::IncompatibleText(const std::string& file) {
    return "The file, " + file +
           ", is incompatible with the current application. Please verify that you have selected the correct file.";
}

BadFileVersion::BadFileVersion(const std::string& file, const std::string& reason) : FileIO(file) {
    message = reason;
}

} // namespace Exception
} // namespace Utility
