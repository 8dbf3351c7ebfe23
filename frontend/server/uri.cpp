/*
 * Reduces a file URI to its path by cutting off scheme and host, then decoding escapes in a single
 * pass.
 */
#include "uri.h"

#include "hex_digit.h"

namespace sysy::server {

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
        // A '%' without two characters after it is copied unchanged. Decoded bytes are not scanned
        // again, so "%2520" gives "%20".
        if (rest[i] == '%' && i + 2 < rest.size() && (high = hex_digit(rest[i + 1])) >= 0 &&
            (low = hex_digit(rest[i + 2])) >= 0) {
            path += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace sysy::server
