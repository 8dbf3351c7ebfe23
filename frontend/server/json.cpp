/*
 * Reads typed fields out of parsed JSON parameters, writes positions, ranges and strings back, and
 * mends escapes in a raw message body. The readers build on one another: find reports absence as
 * null, member turns that into InvalidParams, and the typed readers add a check of the kind, so a
 * bad field surfaces as an exception naming it. The references and pointers they return point into
 * the caller's document and last only as long as it does. The writers append to the caller's
 * JsonWriter, and free text passes through write_string so that the output stays valid UTF-8.
 */
#include "json.h"

#include "hex_digit.h"

namespace sysy::server {

namespace {

// The code unit of the escape "\uXXXX" at `at`, or -1 when there is none.
long escaped_unit(std::string_view text, size_t at) {
    // An escape is six characters long. The length test comes first, so `at` may equal the text's
    // size, as happens when the caller looks for a second half after an escape that ends the body.
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
    long unit = 0;
    for (size_t i = at + 2; i < at + 6; ++i) {
        int digit = hex_digit(text[i]);
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

}  // namespace

// Scans `body` and edits only the copy. The replacement has the same six characters as the escape
// it overwrites, so an offset found in `body` is also right in `repaired`. When the result is
// false, `repaired` has not been touched, and the caller must go on using `body`.
bool replace_lone_surrogates(std::string_view body, std::string& repaired) {
    // A backslash outside a string is no JSON anyway, so every backslash
    // can be taken for an escape's start without following the strings.
    bool changed = false;
    for (size_t at = body.find('\\'); at != std::string_view::npos; at = body.find('\\', at)) {
        long unit = escaped_unit(body, at);
        if (unit < 0) {
            at += 2;  // "\\", "\"" and the rest: the next character is not an escape's start
            continue;
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            long next = escaped_unit(body, at + 6);
            if (next >= 0xDC00 && next <= 0xDFFF) {
                at += 12;  // a pair: one character
                continue;
            }
        } else if (unit < 0xDC00 || unit > 0xDFFF) {
            at += 6;
            continue;
        }
        // The body is copied at the first replacement only, so a message without lone halves costs
        // no copy.
        if (!changed) repaired.assign(body.data(), body.size());
        changed = true;
        repaired.replace(at, 6, "\\ufffd");
        // Moves past this escape alone, so that after a lone high half the next escape is judged
        // for itself and may begin a valid pair.
        at += 6;
    }
    return changed;
}

const JsonValue* find(const JsonValue& object, const char* name) {
    if (!object.IsObject()) return nullptr;
    // FindMember may be called only on an object, hence the test above it. For a repeated name it
    // gives the first one.
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

const JsonValue& member(const JsonValue& object, const char* name) {
    if (!object.IsObject()) throw InvalidParams(std::string("expected an object with '") + name + "'");
    const JsonValue* value = find(object, name);
    if (!value) throw InvalidParams(std::string("missing '") + name + "'");
    return *value;
}

const JsonValue& object_member(const JsonValue& object, const char* name) {
    const JsonValue& value = member(object, name);
    if (!value.IsObject()) throw InvalidParams(std::string("'") + name + "' is not an object");
    return value;
}

std::string string_member(const JsonValue& object, const char* name) {
    const JsonValue& value = member(object, name);
    if (!value.IsString()) throw InvalidParams(std::string("'") + name + "' is not a string");
    // The explicit length keeps a string with an embedded null character whole.
    return std::string(value.GetString(), value.GetStringLength());
}

int64_t integer_member(const JsonValue& object, const char* name) {
    const JsonValue& value = member(object, name);
    // A number with a fraction or an exponent, or one beyond 64 signed bits, is refused, not
    // rounded.
    if (!value.IsInt64()) throw InvalidParams(std::string("'") + name + "' is not an integer");
    return value.GetInt64();
}

uint32_t count_member(const JsonValue& object, const char* name) {
    const JsonValue& value = member(object, name);
    // The protocol's uinteger; a client sending a larger one means "the end".
    if (value.IsUint64()) return value.GetUint64() > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value.GetUint64());
    throw InvalidParams(std::string("'") + name + "' is not a non-negative integer");
}

// The lenient reader: a missing member, a number or the string "true" gives false, and nothing is
// thrown.
bool flag(const JsonValue& object, const char* name) {
    const JsonValue* value = find(object, name);
    return value && value->IsBool() && value->GetBool();
}

Position position_of(const JsonValue& value) {
    // Checked here so that the message speaks of a position; member would otherwise complain about
    // a missing `line`.
    if (!value.IsObject()) throw InvalidParams("a position is not an object");
    return {count_member(value, "line"), count_member(value, "character")};
}

Range range_of(const JsonValue& value) {
    if (!value.IsObject()) throw InvalidParams("a range is not an object");
    return {position_of(member(value, "start")), position_of(member(value, "end"))};
}

std::string document_uri(const JsonValue& params) {
    return string_member(object_member(params, "textDocument"), "uri");
}

// Looks through the text once, and only text with a bad byte pays for a second pass and a copy.
// The length is passed along because a string_view need not end in a null character.
void write_string(JsonWriter& out, std::string_view text) {
    // JSON is Unicode: a byte of a program that begins no UTF-8 character
    // goes out as U+FFFD, as an editor shows it.
    bool valid = true;
    for (uint32_t at = 0; at < text.size() && valid;) {
        uint32_t bytes = character_bytes(text, at);
        // A byte of 0x80 or above that counts as a character by itself is not valid UTF-8, since
        // there such bytes occur only in longer sequences.
        if (bytes == 1 && static_cast<unsigned char>(text[at]) >= 0x80) valid = false;
        at += bytes;
    }
    if (valid) {
        out.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
        return;
    }
    std::string repaired;
    repaired.reserve(text.size() + 8);
    for (uint32_t at = 0; at < text.size();) {
        uint32_t bytes = character_bytes(text, at);
        // These three bytes are U+FFFD in UTF-8. One stands for each bad byte, so `a`, 0xFF, `b`
        // grows from three bytes to five.
        if (bytes == 1 && static_cast<unsigned char>(text[at]) >= 0x80) repaired += "\xEF\xBF\xBD";
        else repaired.append(text, at, bytes);
        at += bytes;
    }
    out.String(repaired.data(), static_cast<rapidjson::SizeType>(repaired.size()));
}

void write_position(JsonWriter& out, Position position) {
    out.StartObject();
    out.Key("line");
    out.Uint(position.line);
    out.Key("character");
    out.Uint(position.character);
    out.EndObject();
}

// Writes a complete object, so the caller must have written the key before it or be inside an
// array. The same holds for write_position and write_location.
void write_range(JsonWriter& out, Position start, Position end) {
    out.StartObject();
    out.Key("start");
    write_position(out, start);
    out.Key("end");
    write_position(out, end);
    out.EndObject();
}

void write_location(JsonWriter& out, std::string_view uri, Position start, Position end) {
    out.StartObject();
    out.Key("uri");
    write_string(out, uri);
    out.Key("range");
    write_range(out, start, end);
    out.EndObject();
}

}  // namespace sysy::server
