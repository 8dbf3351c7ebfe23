// JSON through RapidJSON: reading a message's parameters, where every
// missing or mistyped field is the protocol's "invalid params", and writing
// results straight into a buffer.
#ifndef SYSY_SERVER_JSON_H
#define SYSY_SERVER_JSON_H

// RapidJSON through the project's stack allocator, whose first push adds
// to no null pointer; no other RapidJSON header comes before it.
#include "rapidjson_stack.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "positions.h"

namespace sysy::server {

using JsonDocument = sysy_json::Document;
using JsonValue = sysy_json::Value;
using JsonBuffer = sysy_json::StringBuffer;
using JsonWriter = sysy_json::Writer<JsonBuffer>;

// A parameter that is missing or of the wrong type.
class InvalidParams : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request that is well formed but cannot be done (a rename to a name that
// would clash): the protocol's RequestFailed, with the reason for a person.
class RequestFailed : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// JSON allows an escaped UTF-16 surrogate without its other half
// ("\ud800"), which an editor's text may hold and RapidJSON refuses (or
// makes into bytes that are no UTF-8). Such an escape stands for one code
// unit of the client's text; U+FFFD, what it becomes here, is one too.
// False when `body` has none; else `repaired` is the body with each lone
// one written as "\ufffd", as long as before.
bool replace_lone_surrogates(std::string_view body, std::string& repaired);

// The member `name` of object `object`, or null when it has none.
const JsonValue* find(const JsonValue& object, const char* name);
// The same, but a missing member is an error.
const JsonValue& member(const JsonValue& object, const char* name);
const JsonValue& object_member(const JsonValue& object, const char* name);
std::string string_member(const JsonValue& object, const char* name);
int64_t integer_member(const JsonValue& object, const char* name);
uint32_t count_member(const JsonValue& object, const char* name);  // a non-negative integer
// A member that is there and true; false when absent or of another type.
bool flag(const JsonValue& object, const char* name);

Position position_of(const JsonValue& value);  // {line, character}
struct Range {
    Position start, end;
};
Range range_of(const JsonValue& value);

// params.textDocument.uri
std::string document_uri(const JsonValue& params);

void write_string(JsonWriter& out, std::string_view text);
void write_position(JsonWriter& out, Position position);
void write_range(JsonWriter& out, Position start, Position end);
// {uri, range}
void write_location(JsonWriter& out, std::string_view uri, Position start, Position end);

}  // namespace sysy::server

#endif
