/*
 * Turns a thumbnail service's input into a local path. Text that names no URI scheme passes
 * through unchanged. A "file:" URI is checked for a local host and an absolute path, then
 * percent-decoded byte by byte into `path`. On refusal the reason goes to `error`.
 */
#include "thumbnailer/InputPath.h"

#include <cctype>
#include <string_view>

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // Only `text` is lowered, so `prefix` must be given in lower case, as both callers give
        // it.
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

// A scheme is a letter and then letters, digits, "+", "-" or "." up to a colon; a path such as
// "a:b" or "C:/x" could be read as one too, so only "://" after it marks a URI.
bool HasOtherScheme(std::string_view input)
{
    const std::size_t colon = input.find("://");
    if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(input[0])))
        return false;
    for (char c : input.substr(0, colon)) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    return true;
}

}  // namespace

bool InputPath(const std::string& input, std::string& path, std::string& error)
{
    std::string_view rest(input);
    if (!StartsWithNoCase(rest, "file:")) {
        if (HasOtherScheme(rest)) {
            error = "only local files are read, not " + input;
            return false;
        }
        path = input;
        return true;
    }
    // Drops the five bytes of "file:", whatever their case.
    rest.remove_prefix(5);
    // file:///path, or file://localhost/path: a URI naming another host is no local file.
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        const std::string_view host = rest.substr(0, slash);
        const bool local = host.empty() || (host.size() == 9 && StartsWithNoCase(host, "localhost"));
        if (slash == std::string_view::npos || !local) {
            error = "not a local file: " + input;
            return false;
        }
        // The slash is kept, so the path starts with it.
        rest.remove_prefix(slash);
    }
    // Also reached by "file:/path", which has no "//" part and passes, and by "file:x", which is
    // refused.
    if (rest.empty() || rest[0] != '/') {
        error = "not an absolute file URI: " + input;
        return false;
    }
    path.clear();
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both hex digits must follow the "%": in "/a%4" (size 4, i 2) only one does.
        const bool whole = i + 2 < rest.size();
        const int high = whole ? HexValue(rest[i + 1]) : -1;
        const int low = whole ? HexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0)) {
            error = "a malformed escape in " + input;
            return false;
        }
        // "%2F" gives 2 * 16 + 15 = 47, a slash.
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}
