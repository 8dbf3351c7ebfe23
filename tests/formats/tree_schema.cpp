// Writes the JSON Schema of --emit=json, docs/tree.schema.json, from the
// class list in nodes.def: one definition per class, its members typed by
// their kind (child, list, value) and C++ type. A test keeps the committed
// file equal to what this writes; after a change to the classes:
//   build/tests/tree_schema > docs/tree.schema.json
#include "rapidjson_stack.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "diagnostic_format.h"
#include "spelling.h"
#include "tree_view.h"

namespace {

using rapidjson::Value;
// The helpers below allocate from this one document's allocator, so their values can be moved into
// one another and finally into the document. Until main calls SetObject it is null and serves only
// as the owner of that memory.
sysy_json::Document schema;
// Has to stand after the document: variables of one file are initialised in the order of their
// declarations, and this one is bound to the document's allocator.
auto& memory = schema.GetAllocator();

// Passing the allocator makes RapidJSON copy the characters, so the argument may be a temporary
// such as "#/$defs/" + name. Names given to AddMember as bare literals are only pointed to, which
// is enough because literals live as long as the program.
Value text(const std::string& s) { return Value(s.c_str(), static_cast<rapidjson::SizeType>(s.size()), memory); }

// A deep copy. RapidJSON's own (Value(value, allocator)) goes through a
// document on the default stack, which rapidjson_stack.h avoids.
Value copy(const Value& value) {
    // Members are copied one by one in their order, names included, since that order is the order
    // of the printed file.
    if (value.IsObject()) {
        Value v(rapidjson::kObjectType);
        for (const auto& member : value.GetObject()) v.AddMember(copy(member.name), copy(member.value), memory);
        return v;
    }
    if (value.IsArray()) {
        Value v(rapidjson::kArrayType);
        for (const auto& item : value.GetArray()) v.PushBack(copy(item), memory);
        return v;
    }
    // Only strings, numbers, booleans and null come this far, so there are no members or elements
    // left to copy.
    return Value(value, memory);
}

// Builds an object from a braced list, in the list's order: object({{"type", text("null")}}) gives
// {"type": "null"}. Nested calls make nested objects.
Value object(std::initializer_list<std::pair<const char*, Value>> entries) {
    Value v(rapidjson::kObjectType);
    // The elements of an initializer_list are const and a Value can't be copied by its
    // constructor, so the value can be neither moved out nor plainly assigned; it takes a deep
    // copy. A value passed in with std::move ends in the list's pair and is copied from there.
    for (auto& entry : entries) v.AddMember(text(entry.first), copy(entry.second), memory);
    return v;
}

// For arrays of strings only, such as "required" and "enum". Arrays of schemas are built by hand
// with PushBack.
Value array(const std::vector<std::string>& items) {
    Value v(rapidjson::kArrayType);
    for (const auto& item : items) v.PushBack(text(item), memory);
    return v;
}

// link("int") gives {"$ref": "#/$defs/int"}. Nothing here checks that the target exists: main has
// to add a definition of the same name. The name goes into the pointer unescaped, so it must not
// hold '/' or '~'.
Value link(const std::string& name) { return object({{"$ref", text("#/$defs/" + name)}}); }

// The enum type of the list picks the overload of spelling(), and the list's order becomes the
// order of the schema's "enum".
template <class E> std::vector<std::string> spellings(std::initializer_list<E> values) {
    std::vector<std::string> out;
    for (E e : values) out.push_back(spelling(e));
    return out;
}

// The schema of a value member, by its C++ type.
Value value_schema(const std::string& type) {
    // The type arrives as the text of a macro argument and is compared literally, so another way
    // to write the same C++ type would match no branch. An empty string fails minLength.
    if (type == "std::string") return object({{"type", text("string")}, {"minLength", Value(1)}});
    if (type == "int") return link("int");
    if (type == "float") return link("float");
    if (type == "bool") return object({{"type", text("boolean")}});
    // The enumerators here and in the operator branches below are listed by hand. A new one has to
    // be added to its list, or the schema rejects trees that contain its spelling.
    if (type == "type_specifier") return object({{"enum", array(spellings({TYPE_INT, TYPE_FLOAT, TYPE_VOID}))}});
    if (type == "relop") return object({{"enum", array(spellings({OP_LE, OP_LT, OP_GE, OP_GT, OP_EQU, OP_NE}))}});
    if (type == "addop") return object({{"enum", array(spellings({OP_ADD, OP_SUB}))}});
    if (type == "mulop") return object({{"enum", array(spellings({OP_MUL, OP_DIV, OP_MOD}))}});
    if (type == "unaryop") return object({{"enum", array(spellings({OP_POS, OP_NEG, OP_NOT}))}});
    // A member type without a branch above ends the program with status 1. Standard output is
    // still empty then, because main prints only after the whole schema is built.
    std::fprintf(stderr, "tree_schema: no schema for values of type %s\n", type.c_str());
    std::exit(1);
}

// Points to "child-X" and not to X itself, because a folded node of another class may stand in the
// place of an X. main writes one such definition for each class name.
Value child_schema(const std::string& type) { return link("child-" + type); }

Value position_schema() {
    auto integer = [](int minimum) { return object({{"type", text("integer")}, {"minimum", Value(minimum)}}); };
    return object({{"type", text("object")},
                   {"required", array({"line", "column", "offset"})},
                   {"additionalProperties", Value(false)},
                   {"properties", object({{"line", integer(1)}, {"column", integer(1)}, {"offset", integer(0)}})}});
}

// The schema of the class `kinds` names, found in halves.
Value by_kind(const std::vector<std::string>& kinds) {
    // The list must not be empty, or the recursion would never reach this end. Halving keeps to
    // that: from two names up, both halves hold at least one. A single name goes straight to its
    // class, whose "kind" constant then rejects a node that came here only because no test on the
    // way matched.
    if (kinds.size() == 1) return link(kinds[0]);
    std::vector<std::string> left(kinds.begin(), kinds.begin() + kinds.size() / 2);
    std::vector<std::string> right(kinds.begin() + kinds.size() / 2, kinds.end());
    // Three names split into one and two. With 43 names the larger half shrinks 22, 11, 6, 3, 2,
    // 1, so at most six tests are made. A "properties" test also passes when "kind" is absent,
    // which is why the "node" definition requires that member.
    return object({{"if", object({{"properties", object({{"kind", object({{"enum", array(left)}})}})}})},
                   {"then", by_kind(left)},
                   {"else", by_kind(right)}});
}

// Collects the schema of one node class. SCHEMA_CLASS constructs it, lets the member macros call
// child, list and value, calls semantic, and then moves properties and dependent out, so an object
// serves for one class and is empty afterwards.
struct ClassSchema {
    std::string name;
    Value properties{rapidjson::kObjectType};
    ClassSchema(const char* n) : name(n) {
        // Fixes the member to this one class name, so a node sent to the wrong definition fails
        // here.
        properties.AddMember("kind", object({{"const", text(name)}}), memory);
        // Written out rather than referred to: validators take a third less
        // time over a tree without a reference to follow for every position.
        properties.AddMember("begin", position_schema(), memory);
        properties.AddMember("end", position_schema(), memory);
        // Allowed on a node of any class but not required. It has to be listed in each class,
        // because "additionalProperties": false sees only the "properties" beside it and would
        // reject a member described elsewhere, for example in "node".
        properties.AddMember("folded", link("folded"), memory);
    }
    // The member stays optional, as SCHEMA_CLASS requires only kind, begin and end. AddMember
    // appends without looking for an equal name, so a member called like one added by the
    // constructor or by semantic would put the same key into the object twice.
    void child(const char* type, const char* member) { properties.AddMember(text(member), child_schema(type), memory); }
    // With minItems 1 an empty array is invalid: a list without elements has to be left out of the
    // node instead of being written as [].
    void list(const char* type, const char* member) {
        properties.AddMember(text(member),
                             object({{"type", text("array")}, {"minItems", Value(1)}, {"items", child_schema(type)}}),
                             memory);
    }
    void value(const char* type, const char* member) {
        // This local hides the document of the same name; memory still refers to the document's
        // allocator.
        Value schema = value_schema(type);
        if (std::string(member) == "stringConst") {
            // A string literal comes twice: as the tree holds it and as the file has it.
            schema.AddMember("description",
                             text("the literal as the tree holds it (UnaryExp::stringConst): quotes and escapes as "
                                  "written, but a timing statement inside it rewritten as the program's text is "
                                  "(\"_sysy_starttime(2);\") and a space before each line break of a literal "
                                  "continued over lines"),
                             memory);
            properties.AddMember(text(member), std::move(schema), memory);
            // Needs its own entry although no class member is passed in under this name, since
            // unlisted members are rejected.
            properties.AddMember(
                "stringConstAsWritten",
                object({{"description", text("the literal as the file has it, its bytes from begin to end")},
                        {"type", text("string")},
                        {"minLength", Value(1)}}),
                memory);
            // Becomes "dependentRequired" in SCHEMA_CLASS: a node that has stringConst but lacks
            // stringConstAsWritten is invalid.
            dependent.AddMember(text(member), array({"stringConstAsWritten"}), memory);
            return;
        }
        properties.AddMember(text(member), std::move(schema), memory);
    }
    // Entries that come only together: {"stringConst": ["stringConstAsWritten"]}.
    Value dependent{rapidjson::kObjectType};
    // What an analysed program's nodes also have (--diagnostics=human or
    // json): an expression's type and constant value, a definition's
    // initial values, the declaration a name refers to.
    void semantic() {
        // Compared with the class name as text. An expression class missing from this list would
        // get neither "type" nor "value", and analysed trees with those members on it would fail
        // validation.
        static const std::vector<std::string> expressions = {"Exp",      "Cond",   "ConstExp", "LVal",   "PrimaryExp",
                                                             "UnaryExp", "MulExp", "AddExp",   "RelExp", "EqExp",
                                                             "LAndExp",  "LOrExp", "Number"};
        // Makes a new array at each call, because AddMember and PushBack move from the value they
        // are given and leave it null. The users put it under "anyOf" and not "oneOf", since an
        // integer such as 3 matches both the int and the float definition.
        auto number = [] {
            Value any(rapidjson::kArrayType);
            any.PushBack(link("int"), memory);
            any.PushBack(link("float"), memory);
            return any;
        };
        bool expression = std::find(expressions.begin(), expressions.end(), name) != expressions.end();
        if (expression && name != "Number") {
            // In the pattern only the first dimension may be empty. "int[][3]" matches with "[]"
            // taken by the optional group and "[3]" by the repeated one, while "int[2][]" fails.
            // "void" and "string" take no dimensions.
            properties.AddMember(
                "type",
                object({{"description", text("the expression's type: int, float, void, int[2][3], int[][3] (an array "
                                             "parameter), string")},
                        {"type", text("string")},
                        {"pattern", text("^((int|float)(\\[\\d*\\])?(\\[\\d+\\])*|void|string)$")}}),
                memory);
        }
        if (expression) {
            properties.AddMember("value",
                                 object({{"description", text("the value of a constant expression")}, {"anyOf", number()}}),
                                 memory);
        }
        if (name == "ConstDef" || name == "VarDef") {
            // The items of the array form: each may be an int or a float. The array has no minimum
            // length and is flat, so nested arrays fail.
            Value items(rapidjson::kObjectType);
            items.AddMember("anyOf", number(), memory);
            Value forms = number();
            forms.PushBack(object({{"type", text("array")}, {"items", std::move(items)}}), memory);
            properties.AddMember("initial",
                                 object({{"description", text("a constant's or a global's initial values, flattened "
                                                              "in row-major order with zeros filled; one number for a "
                                                              "scalar")},
                                         {"anyOf", std::move(forms)}}),
                                 memory);
        }
        if (name == "LVal" || name == "UnaryExp") {
            // Two forms that can't be confused: an offset is a number from 0 up, and the runtime
            // library is the one string "runtime".
            Value forms(rapidjson::kArrayType);
            forms.PushBack(object({{"type", text("integer")}, {"minimum", Value(0)}}), memory);
            forms.PushBack(object({{"const", text("runtime")}}), memory);
            properties.AddMember("declaration",
                                 object({{"description", text("what the name (of a variable, or of a call's callee) "
                                                              "refers to: the begin offset of the declaring node, or "
                                                              "runtime for the runtime library's functions")},
                                         {"anyOf", std::move(forms)}}),
                                 memory);
        }
    }
};

// Serialises a value to one line and then widens the separators: {"a":[1,2]} becomes {"a": [1,
// 2]}. layout uses it for whole values and for single keys, which get their quotes and escapes
// this way.
std::string compact(const Value& v) {
    sysy_json::StringBuffer buffer;
    sysy_json::Writer<sysy_json::StringBuffer> writer(buffer);
    v.Accept(writer);
    std::string text(buffer.GetString(), buffer.GetSize());
    // A space after each ':' and ',' outside strings, as people write it.
    std::string spaced;
    // Colons and commas inside strings, as in the descriptions and the pattern, must stay as they
    // are, so the loop tracks whether it is between quotes.
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        spaced += c;
        if (in_string) {
            // The character after a backslash is copied unexamined, so an escaped quote doesn't
            // end the string. The writer puts a character after every backslash, which keeps the
            // extra step within the text.
            if (c == '\\') spaced += text[++i];
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == ':' || c == ',') {
            spaced += ' ';
        }
    }
    return spaced;
}

// A value on one line where it fits in 100 columns, else one member or
// element a line.
void layout(const Value& v, size_t indent, std::string& out) {
    std::string one_line = compact(v);
    // With an indent of 4, a value of 96 bytes stays on one line and one of 97 is broken up.
    // Strings, numbers and other scalars can't be split and are written whole at whatever length.
    if (indent + one_line.size() <= 100 || !(v.IsObject() || v.IsArray())) {
        out += one_line;
        return;
    }
    std::string inner(indent + 2, ' ');
    bool first = true;
    if (v.IsObject()) {
        out += "{\n";
        for (auto& m : v.GetObject()) {
            // The comma goes before each member but the first, which leaves none after the last,
            // where JSON forbids it.
            if (!first) out += ",\n";
            first = false;
            std::string key = compact(m.name) + ": ";
            out += inner + key;
            // The value starts on its key's line, so only its inner lines and closing bracket use
            // the larger indent, and the bracket lands under the key.
            layout(m.value, indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "}";
    } else {
        out += "[\n";
        for (auto& e : v.GetArray()) {
            if (!first) out += ",\n";
            first = false;
            // An element has no key, so the indentation is written here; layout itself never
            // indents the first line of a value.
            out += inner;
            layout(e, indent + 2, out);
        }
        out += "\n" + std::string(indent, ' ') + "]";
    }
}

}  // namespace

// Builds the definitions first, then the root object around them, and prints once at the end.
int main() {
    std::vector<std::string> kinds;
    // Relies on the node kinds being numbered from 0 without gaps. Their order decides the "kind"
    // enum and how by_kind splits the names.
    for (int k = 0; k < node_kind_count; ++k) kinds.push_back(node_kind_name(static_cast<NodeKind>(k)));
    std::vector<std::string> diagnostic_kinds;
    // Every kind of diagnostics.def.
#define DIAGNOSTIC(Name, Severity, Text, Established, Stream) \
    diagnostic_kinds.push_back(kind_name(sysy::DiagnosticKind::Name));
#include "diagnostics.def"

    // Filled apart from the document and moved into it last. The targets of all link calls have to
    // end up in here.
    Value defs(rapidjson::kObjectType);
    // Used by diagnostics and their fix-its through a reference; node classes carry their own
    // copy.
    defs.AddMember("position", position_schema(), memory);
    // Only severity, kind and message are required, so a diagnostic without a position is valid. A
    // fix-it likewise needs just its replacement.
    defs.AddMember(
        "diagnostic",
        object({{"type", text("object")},
                {"required", array({"severity", "kind", "message"})},
                {"additionalProperties", Value(false)},
                {"properties",
                 object({{"severity", object({{"enum", array({"error", "warning", "note"})}})},
                         {"kind", object({{"enum", array(diagnostic_kinds)}})},
                         {"message", object({{"type", text("string")}})},
                         {"begin", link("position")},
                         {"end", link("position")},
                         {"unexpected", object({{"type", text("string")}})},
                         {"expected", object({{"type", text("array")}, {"items", object({{"type", text("string")}})}})},
                         {"fixits",
                          object({{"type", text("array")},
                                  {"items",
                                   object({{"type", text("object")},
                                           {"required", array({"replacement"})},
                                           {"additionalProperties", Value(false)},
                                           {"properties",
                                            object({{"begin", link("position")},
                                                    {"end", link("position")},
                                                    {"replacement", object({{"type", text("string")}})}})}})}})}})}}),
        memory);
    // The minimum is written as a subtraction because 2147483648 doesn't fit an int, and its
    // negation would have a wider type.
    defs.AddMember("int",
                   object({{"description", text("a 32-bit int")},
                           {"type", text("integer")},
                           {"minimum", Value(-2147483647 - 1)},
                           {"maximum", Value(2147483647)}}),
                   memory);
    defs.AddMember("float",
                   object({{"description", text("a float, as the shortest number that reads back as the same float; "
                                                "infinity and NaN, which JSON lacks, as strings")},
                           {"anyOf", [] {
                                // array() holds only strings, so this list of schemas is put
                                // together in a lambda called on the spot.
                                Value any(rapidjson::kArrayType);
                                any.PushBack(object({{"type", text("number")}}), memory);
                                any.PushBack(object({{"enum", array({"inf", "-inf", "nan"})}}), memory);
                                return any;
                            }()}}),
                   memory);
    defs.AddMember("kind", object({{"description", text("a node class")}, {"enum", array(kinds)}}), memory);
    // Where present it names at least one class; a node that stands only for itself leaves it out.
    defs.AddMember("folded",
                   object({{"description", text("the classes of the nodes folded into this one, outermost first")},
                           {"type", text("array")},
                           {"minItems", Value(1)},
                           {"items", link("kind")}}),
                   memory);

    // Any node, by its kind: a decision tree over the class names, which a
    // validator walks in a few steps where a list of 43 conditions takes 43.
    defs.AddMember("node",
                   object({{"description", text("any node, by its kind")},
                           {"type", text("object")},
                           {"required", array({"kind"})},
                           {"properties", object({{"kind", link("kind")}})},
                           {"allOf", [&] {
                                // The decision tree is the single element of "allOf", so it
                                // applies together with the "required" and "properties" beside it.
                                Value all(rapidjson::kArrayType);
                                all.PushBack(by_kind(kinds), memory);
                                return all;
                            }()}}),
                   memory);
    // A child declared of class X: that node, or, folded, a node that stands
    // for it (its "folded" list begins with X).
    for (const auto& kind : kinds) {
        // "prefixItems" checks only the first entry. For child-Cond, a node with "folded":
        // ["Cond", "LOrExp"] passes this test whatever its own kind, and is checked as that kind
        // through "node". An empty list would pass here but fails the minItems of "folded". In
        // draft 2020-12 the "properties" beside a "$ref" apply as well as the reference.
        Value first(rapidjson::kArrayType);
        first.PushBack(object({{"const", text(kind)}}), memory);
        defs.AddMember(text("child-" + kind),
                       object({{"if", object({{"required", array({"folded"})}})},
                               {"then", object({{"$ref", text("#/$defs/node")},
                                                {"properties", object({{"folded", object({{"prefixItems", std::move(first)}})}})}})},
                               {"else", link(kind)}}),
                       memory);
    }

// These three expand inside SCHEMA_CLASS, where c is the class being described. The # operator
// turns type and member into the text that value_schema and the links work with.
#define SCHEMA_CHILD(Type, member) c.child(#Type, #member);
#define SCHEMA_LIST(Type, member) c.list(#Type, #member);
#define SCHEMA_VALUE(Type, member) c.value(#Type, #member);
// The braces give each class its own c and class_schema. Members are added before the semantic
// entries, and both before c.properties is moved out; anything added later would be lost.
// "dependentRequired" is written only where a class has such a pair.
#define SCHEMA_CLASS(Name)                                                                       \
    {                                                                                            \
        ClassSchema c(#Name);                                                                    \
        SYSY_NODE_MEMBERS(Name, SCHEMA_CHILD, SCHEMA_LIST, SCHEMA_VALUE)                         \
        c.semantic();                                                                            \
        Value class_schema = object({{"type", text("object")},                                   \
                                     {"required", array({"kind", "begin", "end"})},              \
                                     {"additionalProperties", Value(false)},                     \
                                     {"properties", std::move(c.properties)}});                  \
        if (c.dependent.MemberCount() > 0)                                                       \
            class_schema.AddMember("dependentRequired", std::move(c.dependent), memory);         \
        defs.AddMember(text(#Name), std::move(class_schema), memory);                            \
    }
    // Definitions are named by the macro's text, while by_kind and the child definitions link to
    // what node_kind_name returns, so the two must agree for the references to resolve.
    SYSY_NODE_CLASSES(SCHEMA_CLASS)

    schema.SetObject();
    schema.AddMember("$schema", text("https://json-schema.org/draft/2020-12/schema"), memory);
    schema.AddMember("title", text("sysy-frontend --emit=json"), memory);
    schema.AddMember("description",
                     text("One document per file: its diagnostics and its syntax tree (null after a failed parse). "
                          "Made from frontend/tree/nodes.def by tests/formats/tree_schema.cpp; see "
                          "docs/looking-at-the-tree.md."),
                     memory);
    schema.AddMember("type", text("object"), memory);
    // "tree" has to be present even after a failed parse, with null as its value.
    schema.AddMember("required", array({"version", "file", "fold", "diagnostics", "tree"}), memory);
    schema.AddMember("additionalProperties", Value(false), memory);
    Value tree_either(rapidjson::kArrayType);
    tree_either.PushBack(object({{"type", text("null")}}), memory);
    tree_either.PushBack(link("node"), memory);
    schema.AddMember("properties",
                     object({{"version", object({{"const", Value(1)}})},
                             {"file", object({{"type", text("string")}})},
                             {"fold", object({{"type", text("boolean")}})},
                             {"diagnostics", object({{"type", text("array")}, {"items", link("diagnostic")}})},
                             {"tree", object({{"anyOf", std::move(tree_either)}})}}),
                     memory);
    // AddMember moves defs into the document and leaves it null, so this comes after the last
    // definition.
    schema.AddMember("$defs", defs, memory);

    std::string out;
    // Starts at indent 0; the newline added afterwards ends the file's last line.
    layout(schema, 0, out);
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
