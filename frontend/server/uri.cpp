/*
 * Turns a file URI into a path by cutting off the scheme and host and then decoding percent
 * escapes byte by byte.
 */
#include "uri.h"

namespace sysy::server {

namespace {

// Returns -1 for anything but a hex digit.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string path_of_uri(const std::string& uri) {
    const std::string scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    std::string rest = uri.substr(scheme.size());
    // "file://host/path": the host, when there is one, is not part of the path.
    size_t slash = rest.find('/');
    rest = slash == std::string::npos ? "/" : rest.substr(slash);
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        int high = 0, low = 0;
        // An incomplete or malformed escape, such as "%4" at the end or "%zz", is copied
        // unchanged.
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hex_value(rest[i + 1])) >= 0 &&
            (low = hex_value(rest[i + 2])) >= 0) {
            // For "%2F" this is 2 * 16 + 15 = 47, a slash.
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace sysy::server
