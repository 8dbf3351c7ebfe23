// The other views of the tree, in-process and through the program: text
// escaping on every byte, numbers that read back the same, the folding rule,
// failed parses, deep trees, the command line's streams. The formats' own
// tools judge the rest: check_json.py (JSON Schema), check_dot.py (Graphviz)
// and browser_test.mjs (Chromium).
#include <gtest/gtest.h>
#include "rapidjson_stack.h"
#include <rapidjson/error/en.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "emit.h"
#include "frontend.h"
#include "output.h"
#include "recursive_visitor.h"
#include "test_support.h"
#include "tree_view.h"

using testing_support::run_frontend;
using testing_support::temp_file;

namespace {

// Everything a writer puts into its buffer.
class StringOutput final : public OutputBuffer {
public:
    // Grows with each write_out call and is complete only once the buffer has been drained, so
    // read it through take().
    std::string text;
    // The drain has to come before the move: it can still call write_out, and bytes appended after
    // the move would be missing from the result. The string is moved out, so call this once, when
    // the writer has finished.
    std::string take() {
        drain();
        return std::move(text);
    }

protected:
    void write_out(const char* data, size_t size) override { text.append(data, size); }
};

enum class Format { json, dot, html };

// Runs one writer over a parse result and returns its whole output. ParsedFile holds plain
// pointers into `parsed`, which therefore has to outlive the write. A failed parse passes a null
// tree, and an unreadable file a null source too, and the failure tests below rely on the writers
// taking both.
std::string emit(const sysy::ParseResult& parsed, Format format, bool fold) {
    ParsedFile file{parsed.tree.get(), parsed.source.get(), &parsed.diagnostics, "test.sy"};
    EmitOptions options;
    options.fold = fold;
    StringOutput out;
    if (format == Format::json) write_json(file, options, out);
    else if (format == Format::dot) write_dot(file, options, out);
    else write_html(file, options, out);
    return out.take();
}

// The temporary parse result lives until the end of the full expression, so the pointers emit
// takes from it stay valid for the whole write.
std::string json_of(const std::string& source, bool fold = false) {
    return emit(sysy::parse_text(source), Format::json, fold);
}

// Parses a JSON text strictly: UTF-8 checked, numbers to full precision,
// without recursion (the trees can be deep).
void parse_json(sysy_json::Document& doc, const std::string& text) {
    doc.Parse<rapidjson::kParseValidateEncodingFlag | rapidjson::kParseFullPrecisionFlag |
              rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    // A fatal assertion can only stand in a function returning void, which is why the document
    // comes back through a parameter. It leaves this helper alone: the caller's next statements
    // still run after a failure.
    ASSERT_FALSE(doc.HasParseError()) << rapidjson::GetParseError_En(doc.GetParseError()) << " at "
                                      << doc.GetErrorOffset() << " of " << text.substr(0, 300);
}

// A string as UTF-8 where each byte stands for the character of its number.
std::string latin1_as_utf8(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else {
            // A byte from 0x80 up becomes two bytes, the top two bits in the first and the low six
            // in the second. For 0xE9, 0xE9 >> 6 is 3 and gives 0xC3, and 0xE9 & 0x3F is 0x29 and
            // gives 0xA9, which is U+00E9 in UTF-8.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Runs the string writer by itself, with no tree around it. The result includes the surrounding
// quotes, so it is a complete JSON text that parse_json accepts.
std::string json_text(const std::string& text, bool for_html = false) {
    StringOutput out;
    tree_view::Sink sink(out);
    tree_view::json_string(sink, text, for_html);
    return out.take();
}

// ---- Text ----

TEST(JsonText, EveryByteValueGivesValidJsonThatReadsBackAsTheByteOrItsLatin1Character) {
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // not end.
    for (int b = 0; b < 256; ++b) {
        std::string byte(1, static_cast<char>(b));
        for (bool for_html : {false, true}) {
            // The neighbours keep the byte alone: a lead byte such as 0xE2 is followed by 'z', not
            // by a continuation byte, so no value from 0x80 up can form a valid sequence. That is
            // why the expected text is the Latin-1 character for all of them.
            std::string text = json_text("a" + byte + "z", for_html);
            sysy_json::Document doc;
            parse_json(doc, text);
            ASSERT_TRUE(doc.IsString()) << b;
            // The length is passed explicitly because for b = 0 the string holds a NUL, where a C
            // string would end after the 'a'.
            EXPECT_EQ(std::string(doc.GetString(), doc.GetStringLength()), "a" + latin1_as_utf8(byte) + "z") << b;
            if (for_html) {
                // Together with the comparison above this means '<' has to be present as an
                // escape: it reads back as itself but does not appear raw.
                EXPECT_EQ(text.find('<'), std::string::npos) << b;
            }
            // Taking the characters as unsigned matters where char is signed, since bytes from
            // 0x80 up would otherwise be negative and fail the comparison.
            for (unsigned char c : text) EXPECT_GE(c, 0x20) << "a raw control byte for " << b;
        }
    }
}

TEST(JsonText, WellFormedUtf8StaysAsItIsAndEveryOtherByteIsEscaped) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                        // U+20AC, three bytes
        {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                // U+1F600, four bytes
        {"\xC3\xA9", "\"\xC3\xA9\""},                                // U+00E9, two bytes
        {"\xC0\x80", "\"\\u00c0\\u0080\""},                          // overlong NUL
        {"\xE0\x80\xAF", "\"\\u00e0\\u0080\\u00af\""},               // overlong '/'
        {"\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\""},               // a surrogate
        {"\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""},    // past U+10FFFF
        {"\xE2\x82", "\"\\u00e2\\u0082\""},                          // cut short at the end
        {"\xE2\x28\xA1", "\"\\u00e2(\\u00a1\""},                     // a bad second byte
        {"\xFF\xFE", "\"\\u00ff\\u00fe\""},                          // never in UTF-8
        {"\x80" "abc", "\"\\u0080abc\""},                            // a lone continuation
        {"q\"b\\s\n\t\r\b\f\x01\x7F", "\"q\\\"b\\\\s\\n\\t\\r\\b\\f\\u0001\x7F\""},
    };
    for (const auto& c : cases) EXPECT_EQ(json_text(c.in), c.out) << c.in;
    // Escaping '<' alone is enough: '/' and '>' stay as they are, yet neither "</script" nor
    // "<!--" is left in the text.
    EXPECT_EQ(json_text("</script><!--", true), "\"\\u003c/script>\\u003c!--\"");
}

TEST(JsonText, AStringLiteralOfEveryByteThroughTheProgramIsValidJson) {
    // Every byte a literal can hold but the line ends, before which the
    // rewriting puts a space, in the tree as in the outline.
    std::string literal;
    // A quote would end the literal and a backslash would start an escape. Going upwards also
    // keeps the bytes from 0x80 malformed: the continuation bytes 0x80 to 0xBF come before all
    // lead bytes, so no lead byte is followed by one. The expectation can then be made by
    // latin1_as_utf8 byte by byte.
    for (int b = 0; b < 256; ++b)
        if (b != '"' && b != '\\' && b != '\n' && b != '\r') literal += static_cast<char>(b);
    std::string path = temp_file("int main() { putf(\"" + literal + "\"); return 0; }");
    auto run = run_frontend({"--emit=json", path});
    ASSERT_EQ(run.status, 0) << run.err;
    sysy_json::Document doc;
    parse_json(doc, run.out);
    // CompUnit > FuncDef > Block > Stmt > UnaryExp (the call) > FuncRParams > UnaryExp (the string).
    const auto& call = doc["tree"]["declDefList"][0]["funcDef"]["block"]["blockItemList"][0]["stmt"]["exp"]["addExp"]
                          ["mulExp"]["unaryExp"];
    const auto& string = call["funcRParams"]["expList"][0]["addExp"]["mulExp"]["unaryExp"]["stringConst"];
    // The tree's value keeps the literal's own quotes, so they are added to the expectation. The
    // length is needed again because the literal contains a NUL.
    EXPECT_EQ(std::string(string.GetString(), string.GetStringLength()), latin1_as_utf8("\"" + literal + "\""));
}

// ---- Numbers ----

// The float literals of a tree, in the order a walk meets them.
struct Floats : RecursiveVisitor {
    std::vector<float> values;
    // Integers are left out so that this list pairs index by index with the one json_floats
    // collects.
    void visitNumber(Number& n) override {
        if (n.type == TYPE_FLOAT) values.push_back(n.floatNum);
    }
};

// Collects pointers to the floatNum values in document order. They point into the document, which
// has to stay alive and unchanged while they are used. The values are not checked here: an
// infinity arrives as a string, not a number.
void json_floats(const rapidjson::Value& v, std::vector<const rapidjson::Value*>& out) {
    if (v.IsObject()) {
        for (auto& m : v.GetObject()) {
            if (std::string(m.name.GetString()) == "floatNum") out.push_back(&m.value);
            else json_floats(m.value, out);
        }
    } else if (v.IsArray()) {
        for (auto& e : v.GetArray()) json_floats(e, out);
    }
}

TEST(JsonNumbers, EveryFloatReadsBackAsTheSameFloat) {
    // A fixed seed makes the same 3000 literals on every run, as the standard fixes this
    // generator's sequence, so a failing index can be reproduced.
    std::mt19937 random(20220101);
    std::string program = "float a[3000] = {";
    char literal[64];
    for (int i = 0; i < 3000; ++i) {
        // Clears the sign bit. A minus sign is not part of a literal but an operator of its own,
        // so the Number below it would hold the positive value anyway.
        uint32_t bits = random() & 0x7FFFFFFF;
        float value;
        std::memcpy(&value, &bits, sizeof value);
        // Bit patterns with all exponent bits set are infinities or NaNs, which snprintf would
        // print as words and not as literals.
        if (!std::isfinite(value)) value = 1.5f;
        // Eight digits after the point make nine significant ones, enough to tell any two floats
        // apart, so the literal stands for exactly the bits drawn.
        std::snprintf(literal, sizeof literal, "%.8e", static_cast<double>(value));
        program += (i ? ", " : "") + std::string(literal);
    }
    // Adds the edges that random bits are unlikely to hit: a value that overflows to infinity, the
    // smallest subnormal, the largest finite float and the smallest normal one.
    program += ", 1e999, 0x1p-149, 0x1.fffffep127, 1.17549435e-38};";
    sysy::ParseResult parsed = sysy::parse_text(program);
    ASSERT_TRUE(parsed.ok());
    Floats tree;
    parsed.tree->accept(tree);
    sysy_json::Document doc;
    parse_json(doc, emit(parsed, Format::json, false));
    std::vector<const rapidjson::Value*> json;
    json_floats(doc["tree"], json);
    ASSERT_EQ(json.size(), tree.values.size());
    for (size_t i = 0; i < json.size(); ++i) {
        // JSON has no number for infinity, so the writer gives the string "inf". The `continue`
        // keeps this entry away from the number checks below.
        if (std::isinf(tree.values[i])) {
            EXPECT_STREQ(json[i]->GetString(), "inf");
            continue;
        }
        ASSERT_TRUE(json[i]->IsNumber()) << i;
        float back = static_cast<float>(json[i]->GetDouble());
        // Compares the bits and not the values, so even a zero of the wrong sign would be noticed.
        EXPECT_EQ(std::memcmp(&back, &tree.values[i], sizeof back), 0) << i << ": " << tree.values[i];
    }
}

TEST(JsonNumbers, FloatsAreTheShortestTextAndIntsTheirValue) {
    // The expected texts show the value after conversion. 16777217 is 2^24 + 1, which a float
    // cannot hold, and becomes 16777216. 0x1p-149 is about 1.4e-45, but "1e-45" already reads back
    // as the same float and is shorter. Integers are 32 bits wide and wrap: 2147483648 becomes
    // -2147483648 and 0xFFFFFFFF becomes -1. A leading 0 means octal, so 017 is 15.
    struct Case {
        std::string literal, member, json;
    } cases[] = {
        {"0.1", "floatNum", "0.1"},
        {"1.0", "floatNum", "1"},
        {"1.5e1", "floatNum", "15"},
        {"3.4028235e38", "floatNum", "3.4028235e+38"},
        {"16777217.0", "floatNum", "16777216"},
        {"0x1p-149", "floatNum", "1e-45"},
        {"1e999", "floatNum", "\"inf\""},
        {"2147483647", "intNum", "2147483647"},
        {"2147483648", "intNum", "-2147483648"},
        {"0xFFFFFFFF", "intNum", "-1"},
        {"017", "intNum", "15"},
    };
    for (const auto& c : cases) {
        std::string json = json_of("int main() { return " + c.literal + "; }");
        // The closing brace pins the end of the value: without it an expected "1" would also match
        // the start of "15".
        EXPECT_NE(json.find("\"" + c.member + "\":" + c.json + "}"), std::string::npos) << c.literal << " in " << json;
    }
}

// ---- Folding ----

// The nodes of a folded subtree in pre-order: "Kind<Folded Classes>".
void describe(const rapidjson::Value& node, std::string& out) {
    if (!out.empty()) out += ' ';
    out += node["kind"].GetString();
    if (node.HasMember("folded")) {
        out += '<';
        // The loop variable is a reference, so its address is that of the array element. Comparing
        // it with the last element's address leaves out the space after the final name.
        for (auto& k : node["folded"].GetArray()) out += std::string(k.GetString()) + (&k == node["folded"].End() - 1 ? "" : " ");
        out += '>';
    }
    for (auto& m : node.GetObject()) {
        std::string key = m.name.GetString();
        // These members hold no child nodes. "folded" in particular is an array of plain names, in
        // which the recursion would look for a "kind".
        if (key == "begin" || key == "end" || key == "folded") continue;
        if (m.value.IsObject()) describe(m.value, out);
        if (m.value.IsArray())
            for (auto& e : m.value.GetArray()) describe(e, out);
    }
}

TEST(Folding, ANodeFoldsWhenItOnlyWrapsOneChildCoveringTheSameText) {
    // A folded node is written under the innermost kind, with the wrappers it absorbed listed from
    // the outside in. In `return (a);` the outer PrimaryExp covers "(a)" but the Exp within covers
    // only "a", so the chain breaks there and two nodes remain. Nodes follow the order of the JSON
    // members, not of the source: `a + b * 2` gives the product first, in it 2 before b, and a
    // last.
    struct Case {
        std::string body, folded;
    } cases[] = {
        {"return a + b * 2;",
         "ReturnStmt<BlockItem Stmt> AddExp<Exp> MulExp Number<UnaryExp PrimaryExp> "
         "LVal<MulExp UnaryExp PrimaryExp> LVal<AddExp MulExp UnaryExp PrimaryExp>"},
        // The parentheses and an expression statement's ';' are text of their own.
        {"return (a);", "ReturnStmt<BlockItem Stmt> PrimaryExp<Exp AddExp MulExp UnaryExp> "
                        "LVal<Exp AddExp MulExp UnaryExp PrimaryExp>"},
        {"a;", "Stmt<BlockItem> LVal<Exp AddExp MulExp UnaryExp PrimaryExp>"},
        {"{ }", "Block<BlockItem Stmt>"},
        {";", "BlockItem"},
        {"if (a < b) ; else return;",
         "SelectStmt<BlockItem Stmt> RelExp<Cond LOrExp LAndExp EqExp> LVal<AddExp MulExp UnaryExp PrimaryExp> "
         "LVal<RelExp AddExp MulExp UnaryExp PrimaryExp> ReturnStmt<Stmt>"},
        {"while (a && b || !a) break;",
         "IterationStmt<BlockItem Stmt> LOrExp<Cond> UnaryExp<LAndExp EqExp RelExp AddExp MulExp> UnaryOp "
         "LVal<UnaryExp PrimaryExp> LAndExp<LOrExp> LVal<EqExp RelExp AddExp MulExp UnaryExp PrimaryExp> "
         "LVal<LAndExp EqExp RelExp AddExp MulExp UnaryExp PrimaryExp> BreakStmt<Stmt>"},
        {"int x[2] = {1, 2};",
         "VarDecl<BlockItem> DefType VarDef Number<ConstExp AddExp MulExp UnaryExp PrimaryExp> InitVal "
         "Number<InitVal Exp AddExp MulExp UnaryExp PrimaryExp> Number<InitVal Exp AddExp MulExp UnaryExp PrimaryExp>"},
        {"const int c = 1;",
         "ConstDecl<BlockItem> DefType ConstDef Number<ConstInitVal ConstExp AddExp MulExp UnaryExp PrimaryExp>"},
        {"f(-a, \"s\");",
         "Stmt<BlockItem> UnaryExp<Exp AddExp MulExp> FuncRParams UnaryExp<Exp AddExp MulExp> UnaryOp "
         "LVal<UnaryExp PrimaryExp> UnaryExp<Exp AddExp MulExp>"},
        {"a = f();", "AssignStmt<BlockItem Stmt> LVal UnaryExp<Exp AddExp MulExp>"},
    };
    for (const auto& c : cases) {
        sysy_json::Document doc;
        parse_json(doc, json_of("int f(int a, int b) { " + c.body + " }", true));
        const auto& function = doc["tree"]["declDefList"][0];
        EXPECT_STREQ(function["kind"].GetString(), "FuncDef");
        // The wrapper around the function is folded as well, so the path to the block starts at
        // the FuncDef itself.
        EXPECT_STREQ(function["folded"][0].GetString(), "DeclDef");
        std::string seen;
        for (auto& item : function["block"]["blockItemList"].GetArray()) describe(item, seen);
        EXPECT_EQ(seen, c.folded) << c.body;

        // Unfolded, the same program has no "folded" anywhere.
        EXPECT_EQ(json_of("int f(int a, int b) { " + c.body + " }").find("\"folded\""), std::string::npos);
    }
}

// ---- A string literal: the tree's value and the text as written ----

// Each literal with what the tree holds: a timing statement inside it is
// rewritten as the program's text is, and a literal continued over lines has
// a space before each line break; as written is the file's own bytes.
TEST(Json, AStringLiteralIsGivenAsTheTreeHoldsItAndAsWritten) {
    const struct {
        const char* literal;
        const char* in_tree;
    } cases[] = {
        {"\"a starttime(); b\"", "\"a _sysy_starttime(1); b\""},
        {"\"b stoptime(); c\"", "\"b _sysy_stoptime(1); c\""},
        {"\"x\\\ny\"", "\"x\\ \ny\""},
        {"\"x\\\r\ny\"", nullptr},  // whatever the tree holds; as written keeps the carriage return
        {"\"plain %d\\n\"", "\"plain %d\\n\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.literal);
        sysy::ParseResult parsed = sysy::parse_text(std::string("int main() { putf(") + c.literal + "); return 0; }");
        // Asks only for a tree and not for ok(), so a diagnostic alone does not fail a case.
        ASSERT_TRUE(parsed.tree);
        for (bool fold : {false, true}) {
            sysy_json::Document doc;
            parse_json(doc, emit(parsed, Format::json, fold));
            // Down to the literal: the first UnaryExp with a stringConst.
            std::vector<const rapidjson::Value*> todo{&doc["tree"]};
            const rapidjson::Value* literal = nullptr;
            // Searches with an explicit stack, taking the value pushed last first. The order does
            // not matter, since each program here holds a single string literal.
            while (!todo.empty() && !literal) {
                const rapidjson::Value* v = todo.back();
                todo.pop_back();
                if (v->IsObject()) {
                    if (v->HasMember("stringConst")) literal = v;
                    for (auto& m : v->GetObject()) todo.push_back(&m.value);
                } else if (v->IsArray()) {
                    for (auto& e : v->GetArray()) todo.push_back(&e);
                }
            }
            ASSERT_NE(literal, nullptr);
            EXPECT_STREQ((*literal)["kind"].GetString(), "UnaryExp");
            ASSERT_TRUE(literal->HasMember("stringConstAsWritten"));
            EXPECT_EQ((*literal)["stringConstAsWritten"].GetString(), std::string(c.literal));
            if (c.in_tree) {
                EXPECT_EQ((*literal)["stringConst"].GetString(), std::string(c.in_tree));
            }
        }
    }
    // No literal, no entry.
    EXPECT_EQ(json_of("int main() { return f(1); }").find("AsWritten"), std::string::npos);
}

// ---- The caller's extra fields ----

// A hook that gives every Number its value doubled and its literal's length,
// every call a flag: each view shows them, and without a hook nothing changes.
TEST(Formats, ExtraFieldsFromTheCallerReachEveryView) {
    sysy::ParseResult parsed = sysy::parse_text("int main() { return f(21) + 0.25; }");
    ASSERT_TRUE(parsed.ok());
    ParsedFile file{parsed.tree.get(), parsed.source.get(), &parsed.diagnostics, "test.sy"};
    EmitOptions options;
    options.fold = true;
    int calls = 0;
    // The hook captures `parsed` and `calls` by reference, so both have to outlive every write
    // made with these options.
    options.fields = [&](const TreeNode& node, NodeFields& fields) {
        ++calls;
        if (auto* number = node_cast<Number>(&node)) {
            if (number->type == TYPE_INT) fields.integer("twice", 2 * number->intNum);
            else fields.real("twice", 2.0 * number->floatNum);
            fields.text("spelled", parsed.source->text_of(node.range));
        }
        if (auto* call = node_cast<UnaryExp>(&node)) fields.flag("call", call->kind() == UnaryExp::Kind::Call);
    };
    StringOutput json, dot, html;
    write_json(file, options, json);
    write_dot(file, options, dot);
    write_html(file, options, html);
    std::string j = json.take(), d = dot.take(), h = html.take();
    EXPECT_GT(calls, 0);
    // The extra fields come after the node's own members, in the order in which the hook added
    // them, and the closing brace shows that nothing follows them.
    EXPECT_NE(j.find("\"intNum\":21,\"twice\":42,\"spelled\":\"21\"}"), std::string::npos) << j;
    EXPECT_NE(j.find("\"floatNum\":0.25,\"twice\":0.5,\"spelled\":\"0.25\"}"), std::string::npos) << j;
    EXPECT_NE(j.find("\"identifier\":\"f\",\"funcRParams\":"), std::string::npos) << j;
    EXPECT_NE(j.find(",\"call\":true}"), std::string::npos) << j;
    sysy_json::Document doc;
    parse_json(doc, j);
    // In the label `\\n` is a backslash and an n, Graphviz's line break, so each extra field gets
    // a line of its own below the value.
    EXPECT_NE(d.find("Number\\nint 21\\ntwice: 42\\nspelled: 21\""), std::string::npos) << d;
    // With a hook a node takes eight entries in the page's flat array instead of seven, the added
    // one for the extra fields. A reader has to step by this stride.
    EXPECT_NE(h.find("\"stride\":8"), std::string::npos);
    EXPECT_NE(h.find("{\"twice\":42,\"spelled\":\"21\"}"), std::string::npos);
    // Without a hook: the bytes of before.
    options.fields = nullptr;
    // emit builds fresh options without a hook, which gives the baseline. Both writes use the same
    // file name and folding, so equal bytes show that clearing the hook leaves no trace.
    std::string plain = emit(parsed, Format::json, true);
    StringOutput again;
    write_json(file, options, again);
    EXPECT_EQ(again.take(), plain);
    EXPECT_EQ(plain.find("twice"), std::string::npos);
    EXPECT_EQ(emit(parsed, Format::html, true).find("\"stride\":8"), std::string::npos);
}

// ---- Failed parses and missing files ----

TEST(Json, AFailedParseIsADocumentWithNoTreeAndItsDiagnostics) {
    sysy_json::Document doc;
    parse_json(doc, json_of("int main() { return 0 }"));
    EXPECT_TRUE(doc["tree"].IsNull());
    ASSERT_EQ(doc["diagnostics"].Size(), 1u);
    const auto& d = doc["diagnostics"][0];
    EXPECT_STREQ(d["kind"].GetString(), "syntax_error");
    EXPECT_STREQ(d["unexpected"].GetString(), "BRB");
    EXPECT_EQ(d["begin"]["line"].GetInt(), 1);
    // The missing ';' belongs right after the '0'.
    EXPECT_EQ(d["begin"]["column"].GetInt(), 22);
    // Offsets count from 0 and columns from 1. The '0' is at offset 20, so the position just after
    // it is offset 21, column 22. The '}' that the parser tripped over is one further, at offset
    // 22.
    EXPECT_EQ(d["begin"]["offset"].GetInt(), 21);
}

TEST(Formats, AFileThatCouldNotBeReadHasItsMessageAndNothingElse) {
    sysy::ParseResult parsed = sysy::parse_file("/nonexistent/dir/x.sy");
    ASSERT_EQ(parsed.source, nullptr);
    sysy_json::Document doc;
    parse_json(doc, emit(parsed, Format::json, false));
    EXPECT_TRUE(doc["tree"].IsNull());
    EXPECT_STREQ(doc["diagnostics"][0]["kind"].GetString(), "unreadable_file");
    // Without a source there is no text to point into, so the diagnostic has no position at all,
    // not a zero one.
    EXPECT_FALSE(doc["diagnostics"][0].HasMember("begin"));
    std::string dot = emit(parsed, Format::dot, true);
    EXPECT_NE(dot.find("error: cannot open"), std::string::npos) << dot;
    std::string html = emit(parsed, Format::html, true);
    EXPECT_NE(html.find("\"source\":null,\"tree\":null}"), std::string::npos);
}

// ---- Graphviz ----

TEST(Dot, LabelsShowTheTextAsItIsWithQuotesBackslashesAndControlBytesMadeSafe) {
    // A literal with a quote, a backslash, an entity, a tab, a control byte,
    // an invalid byte and a valid multibyte character.
    std::string literal = "\"q\\\"b\\\\s&amp;<>|{}\tT\x01\xFF\xE4\xB8\xAD\"";
    std::string dot = emit(sysy::parse_text("int main() { putf(" + literal + "); return 0; }"), Format::dot, true);
    // Backslashes and quotes of the literal are escaped one by one: `\"` becomes `\\\"`. The '&'
    // becomes "&amp;" because Graphviz decodes entities in labels, which would turn the program's
    // own "&amp;" into a bare '&'. The tab and byte 1 appear as the control pictures U+2409 and
    // U+2401, the invalid 0xFF as U+00FF, and the valid three-byte character unchanged.
    EXPECT_NE(dot.find("[label=\"UnaryExp\\n\\\"q\\\\\\\"b\\\\\\\\s&amp;amp;<>|{}\xE2\x90\x89T\xE2\x90\x81\xC3\xBF"
                       "\xE4\xB8\xAD\\\"\""),
              std::string::npos)
        << dot;
}

TEST(Dot, DiagnosticsAreColouredByTheirSeverity) {
    // In the first program "int main() {" fills columns 1 to 12, so the carriage return warned
    // about is at 1:13. In the second the '0' is at column 21 and the error lies just after it, at
    // 1:22.
    const struct {
        const char* program;
        const char* note;  // the start of the diagnostic's statement (a missing ';' lies after the token before it)
    } cases[] = {
        {"int main() {\r\n  return 0;\r\n}\r\n", "  d0 [shape=note, style=filled, fillcolor=\"#fff3cd\", color=\"#9a6700\", label=\"1:13: warning: "},
        {"int main() { return 0 }", "  d0 [shape=note, style=filled, fillcolor=\"#fde2e1\", color=\"#b42318\", label=\"1:22: error: "},
    };
    for (const auto& c : cases) {
        std::string dot = emit(sysy::parse_text(c.program), Format::dot, true);
        EXPECT_NE(dot.find(c.note), std::string::npos) << dot;
    }
}

TEST(Dot, NodesAreNumberedInTheOrderTheyAreWritten) {
    std::string source = "int f(int a) { return a * (a - 1); } int main() { return f(3); }";
    std::string dot = emit(sysy::parse_text(source), Format::dot, false);
    // A second parse and write has to give the same bytes, so the numbering cannot depend on
    // addresses or on what ran before.
    EXPECT_EQ(dot, emit(sysy::parse_text(source), Format::dot, false));
    int next = 0;
    for (size_t at = dot.find("\n  n"); at != std::string::npos; at = dot.find("\n  n", at + 1)) {
        // The search text is four characters long, so at + 4 is the character after the 'n': a
        // digit for a numbered node, an 'o' for the default "node" statement.
        if (!std::isdigit(static_cast<unsigned char>(dot[at + 4]))) continue;  // "node [...]"
        size_t id_end = dot.find_first_of(" [", at + 4);
        std::string id = dot.substr(at + 4, id_end - at - 4);
        if (dot.compare(id_end, 2, " [") == 0) EXPECT_EQ(id, std::to_string(next++));  // a node
        else EXPECT_LT(std::stoi(id), next);  // an edge from a node already written
    }
    // Guards against a search that matches nothing, in which case the loop would pass without
    // checking a single node.
    EXPECT_GT(next, 20);
}

// ---- The page ----

TEST(Html, NothingInTheProgramCanEndTheDataBlockAndPositionsCountCharacters) {
    // A comment of multibyte characters before the code; a string and a
    // comment that try to close the script.
    std::string source = "/* \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80 */ int x;\n"
                         "// </script><script>alert(1)</script> <!--\n"
                         "int main() { putf(\"</script><!--\"); return 0; }\n";
    std::string html = emit(sysy::parse_text(source), Format::html, true);
    size_t data = html.find("<script type=\"application/json\" id=\"sysy-data\">");
    ASSERT_NE(data, std::string::npos);
    // Takes the first "</script>" after the opening tag, where a browser ends the block too. If
    // the program's own text got through raw, the block would be cut short there and the strict
    // parse would fail.
    size_t start = html.find('>', data) + 1, end = html.find("</script>", start);
    size_t count = 0;
    for (size_t at = html.find("</script>"); at != std::string::npos; at = html.find("</script>", at + 1)) ++count;
    EXPECT_EQ(count, 2u);  // the data's and the page script's
    EXPECT_EQ(html.find("<!--"), std::string::npos);
    sysy_json::Document doc;
    parse_json(doc, html.substr(start, end - start));
    EXPECT_EQ(std::string(doc["source"].GetString(), doc["source"].GetStringLength()), source);
    // The VarDef x begins 22 bytes in, 16 characters of the text as the page
    // counts them (the emoji is two UTF-16 units).
    const auto& flat = doc["tree"];
    int var_def = -1;
    for (int k = 0; k < static_cast<int>(doc["kinds"].Size()); ++k)
        if (std::string(doc["kinds"][k].GetString()) == "VarDef") var_def = k;
    bool found = false;
    // Walks the flat tree in records of seven: entry 0 is an index into "kinds", 2 and 3 are the
    // begin and the exclusive end, and 5 is the node's text where it has one. The bound keeps an
    // incomplete last record from being read.
    for (rapidjson::SizeType i = 0; i + 7 <= flat.Size(); i += 7) {
        // IsString has to be tested before GetString, which RapidJSON only permits on strings.
        if (flat[i].GetInt() == var_def && flat[i + 5].IsString() && std::string(flat[i + 5].GetString()) == "x") {
            EXPECT_EQ(flat[i + 2].GetInt(), 16);
            EXPECT_EQ(flat[i + 3].GetInt(), 17);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

// ---- Deep trees, through the program under a small stack ----

TEST(Formats, TheDeepestTreesAreWrittenWholeUnderA64KiBStack) {
    const int depth = 30000;
    std::string path = temp_file("int main() { return " + std::string(depth, '(') + "1" + std::string(depth, ')') +
                                 "; }");
    testing_support::RunOptions small;
    // 64 KiB over 30000 nested parentheses is about two bytes a level, so a writer that recursed
    // into the tree could not finish.
    small.stack_kib = 64;
    for (const char* fold : {"--no-fold", "--fold"}) {
        if (std::string(fold) == "--no-fold") {
            auto json = run_frontend({"--emit=json", "--diagnostics=bison", path}, small);
            ASSERT_EQ(json.status, 0) << json.err;
            sysy_json::Document doc;
            parse_json(doc, json.out);
            size_t parentheses = 0;
            for (size_t at = json.out.find("\"PrimaryExp\""); at != std::string::npos;
                 at = json.out.find("\"PrimaryExp\"", at + 1))
                ++parentheses;
            // Each pair of parentheses is a PrimaryExp of its own. This count relies on the
            // unfolded view, the default for JSON, since no fold option is passed here.
            EXPECT_EQ(parentheses, static_cast<size_t>(depth) + 1);  // and the one of the 1
        } else {
            auto json = run_frontend({"--emit=json", "--diagnostics=bison", fold, path}, small);
            ASSERT_EQ(json.status, 0) << json.err;
            sysy_json::Document doc;
            parse_json(doc, json.out);
        }
        auto dot = run_frontend({"--emit=dot", "--diagnostics=bison", fold, path}, small);
        EXPECT_EQ(dot.status, 0) << dot.err;
        EXPECT_EQ(dot.out.substr(dot.out.size() - 2), "}\n");
        auto html = run_frontend({"--emit=html", "--diagnostics=bison", fold, path}, small);
        EXPECT_EQ(html.status, 0) << html.err;
        EXPECT_EQ(html.out.substr(html.out.size() - 8), "</html>\n");
    }
}

// ---- The command line ----

TEST(Formats, ADocumentIsAllOfStandardOutputAndTheMessagesGoToStandardError) {
    std::string path = temp_file("int main() { int a = 1 @ 2; return 0; }");
    struct Case {
        const char* emit;
        const char* begins;
    } cases[] = {{"--emit=json", "{\"version\":1,"}, {"--emit=dot", "digraph tree {"}, {"--emit=html", "<!DOCTYPE html>"}};
    for (const auto& c : cases) {
        auto run = run_frontend({c.emit, "--diagnostics=bison", path});
        EXPECT_EQ(run.status, 1) << c.emit;
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << c.emit << ": " << run.out.substr(0, 80);
        // The '@' is reported and passed over, so the parser meets the 2 right after the 1. That 2
        // is at column 26, where the reported range ends.
        EXPECT_EQ(run.err, "Lex Error!\n1.1-26: syntax error, unexpected INTCONST, expecting SEMICOLON or COMMA\n")
            << c.emit;
    }
}

TEST(Formats, EachFileIsOneDocumentAndFoldingHasItsDefaults) {
    std::string one = temp_file("int g;");
    std::string two = temp_file("int main() { return 0; }");
    auto json = run_frontend({"--emit=json", "--diagnostics=bison", one, two});
    ASSERT_EQ(json.status, 0) << json.err;
    size_t newline = json.out.find('\n');
    // The second newline has to be the last byte, which also proves that no document contains a
    // raw line break.
    ASSERT_EQ(json.out.find('\n', newline + 1), json.out.size() - 1);  // two lines
    for (const std::string& line : {json.out.substr(0, newline), json.out.substr(newline + 1)}) {
        sysy_json::Document doc;
        parse_json(doc, line);
        EXPECT_FALSE(doc["fold"].GetBool());
    }
    EXPECT_NE(json.out.find("\"file\":\"" + two + "\""), std::string::npos);

    // Folding merges a DeclDef into its child, so as a node's kind or label it appears only in
    // unfolded output. A folded JSON document still names it in "folded", hence the mark includes
    // the "kind" key. The page states its setting outright, so its mark works the other way round:
    // present when folded.
    struct Case {
        std::vector<std::string> args;
        bool folded;
        std::string mark;  // what only a folded (or only an unfolded) view holds
    } cases[] = {
        {{"--emit=json"}, false, "\"kind\":\"DeclDef\""},
        {{"--emit=json", "--fold"}, true, "\"kind\":\"DeclDef\""},
        {{"--emit=dot"}, true, "label=\"DeclDef\""},
        {{"--emit=dot", "--no-fold"}, false, "label=\"DeclDef\""},
        {{"--emit=html"}, true, "\"fold\":true"},
        {{"--emit=html", "--no-fold"}, false, "\"fold\":true"},
    };
    for (auto& c : cases) {
        c.args.push_back("--diagnostics=bison");
        c.args.push_back(two);
        auto run = run_frontend(c.args);
        ASSERT_EQ(run.status, 0) << run.err;
        bool has_mark = run.out.find(c.mark) != std::string::npos;
        bool is_html = c.args[0] == "--emit=html";
        EXPECT_EQ(has_mark, is_html ? c.folded : !c.folded) << c.args[0] << " " << c.args[1];
    }
}

}  // namespace
