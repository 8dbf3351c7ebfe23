// file: URIs and the paths they name.
#ifndef SYSY_SERVER_URI_H
#define SYSY_SERVER_URI_H

#include <string>

namespace sysy::server {

// The path of a file: URI with its escapes undone ("file:///a%20b.sy" is
// "/a b.sy"); any other URI stands for itself.
std::string path_of_uri(const std::string& uri);

}  // namespace sysy::server

#endif
