// The IR that matters, program by program: how globals, locals, conditions,
// calls and conversions are lowered, checked on the module's text as
// clang's CodeGen tests check theirs.
#include <gtest/gtest.h>

// GCC 12 warns inside <regex>'s own std::function when it inlines it with
// the sanitizers on (a false positive of its flow analysis).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codegen_support.h"

namespace {

using codegen_testing::lower_text;

// The label of the block holding the first line that matches `pattern`
// ("entry" for the first block), or "" when no line does.
std::string block_of(const std::string& ir, const std::string& pattern) {
    std::regex wanted(pattern);
    // The printer indents instructions, so anchoring at the start of the line keeps a colon
    // further in from passing for a label. Blocks that have only a number match as well.
    std::regex label("^([A-Za-z0-9_.]+):");
    std::istringstream lines(ir);
    // Block stays empty until the first define line, so a match among the globals returns the same
    // "" as no match.
    std::string line, block;
    std::smatch m;
    // One pass that remembers the block it is in and stops at the first match. For
    // AndShortCircuitsIntoItsOwnBlock, the walk enters f and then main at "entry", reads the label
    // land.lhs.true and returns it at the line with "call i32 @f". A label line only updates the
    // block and is never tested against the pattern.
    while (std::getline(lines, line)) {
        // The define line itself is still tested below, as part of "entry". The patterns therefore
        // begin with "call", which a definition or declaration of the same function does not
        // match.
        if (line.rfind("define ", 0) == 0) block = "entry";
        if (std::regex_search(line, m, label)) block = m[1];
        else if (std::regex_search(line, wanted)) return block;
    }
    return "";
}

// Counts the matches that do not overlap, over the whole text and not line by line, so a pattern
// holding \n can require two instructions to follow each other, as NotInAConditionSwapsTheBranches
// does.
size_t count_of(const std::string& ir, const std::string& pattern) {
    // The iterator keeps a pointer to the expression, so it has to be a named object that outlives
    // the count.
    std::regex wanted(pattern);
    return size_t(std::distance(std::sregex_iterator(ir.begin(), ir.end(), wanted), std::sregex_iterator()));
}

// One program and what its IR must show. It is an aggregate filled by position: an entry may stop
// after the absent patterns, but one that sets debug_info must write out the blocks too, if only
// as {}.
struct Case {
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits and underscores.
    const char* name;
    const char* program;
    // These are regular expressions, so the brackets, parentheses, plus signs and stars of the IR
    // need escaping; raw strings keep that to one backslash.
    std::vector<const char*> present;  // each must match somewhere
    std::vector<const char*> absent;   // none may match
    // (pattern, block): the first line matching the pattern is in that block.
    std::vector<std::pair<const char*, const char*>> blocks = {};
    // With debug information, instructions can end in ", !dbg" and a number. A pattern that ends
    // in "align 4\n" therefore asks for a store without a location.
    bool debug_info = false;
};

// Each entry is lowered by itself in a fresh context, so their order does not matter. Numbers in
// the patterns follow from the programs: a[100] of 4-byte ints is cleared with 400 bytes;
// g[100000000] with two values given splits into 2 and 99999998 elements; a row of 1000 whose
// third element is the last one given splits into 3 and 997. When a program changes, its numbers
// must be worked out again.
const Case cases[] = {
    {"GlobalArrayWithoutInitialiserIsZeroinitializer",
     "int g[1000]; float h[10][10]; int main() { return g[0]; }",
     {R"(@g = internal global \[1000 x i32\] zeroinitializer, align 16)",
      R"(@h = internal global \[10 x \[10 x float\]\] zeroinitializer)"},
     {"store"}},
    {"SparseGlobalKeepsItsZerosInZeroinitializerPieces",
     "int g[100000000] = {1, 2}; int m[3][1000] = {{1}, {}, {0, 0, 5}}; int main() { return g[1] + m[2][2]; }",
     {R"(@g = internal global <\{ \[2 x i32\], \[99999998 x i32\] \}> <\{ \[2 x i32\] \[i32 1, i32 2\], \[99999998 x i32\] zeroinitializer \}>)",
      R"(\[1000 x i32\] zeroinitializer, <\{ \[3 x i32\], \[997 x i32\] \}> <\{ \[3 x i32\] \[i32 0, i32 0, i32 5\])"},
     {R"((i32 0, ){16})"}},
    {"GlobalScalarsAndFloatsKeepTheirValues",
     "int a = 3; float b = 2; const float c[2] = {1.5, -0.0}; int main() { return a; }",
     {"@a = internal global i32 3", "@b = internal global float 2.000000e\\+00",
      R"(@c = internal constant \[2 x float\] \[float 1.500000e\+00, float -0.000000e\+00\])"},
     {}},
    {"LocalArrayIsClearedThenItsNonZeroElementsStored",
     "int main() { int x = 7; int a[100] = {1, 0, x, 0}; return a[2]; }",
     {R"(call void @llvm.memset.p0.i64\(ptr align 16 %a, i8 0, i64 400, i1 false\))",
      R"(store i32 1, ptr %arrayinit)", R"(getelementptr inbounds i32, ptr %a, i64 2)"},
     {R"(store i32 0, ptr %arrayinit)"}},
    {"LocalArrayStoredWholeIsNotCleared",
     "int main() { int a[2][2] = {1, 2, 3, 4}; return a[1][1]; }",
     {R"(store i32 4, ptr %arrayinit)"},
     {"memset"}},
    {"LocalArrayWithoutInitialiserIsLeftAsCLeavesIt",
     "int main() { int a[10]; a[1] = 2; return a[1]; }",
     {R"(%a = alloca \[10 x i32\], align 16)"},
     {"memset"}},
    {"AndShortCircuitsIntoItsOwnBlock",
     "int f(int x) { return x; } int main() { int a = getint(); if (a > 0 && f(a)) putint(1); return 0; }",
     {R"(br i1 %cmp, label %land.lhs.true, label %if.end)"},
     {},
     {{"call i32 @f", "land.lhs.true"}, {"call void @putint", "if.then"}}},
    {"OrShortCircuitsIntoItsOwnBlock",
     "int f(int x) { return x; } int main() { int a = getint(); while (a == 1 || f(a)) a = a - 1; return 0; }",
     {R"(br i1 %cmp, label %while.body, label %lor.lhs.false)"},
     {},
     {{"call i32 @f", "lor.lhs.false"}}},
    {"NotInAConditionSwapsTheBranches",
     "int main() { int a = getint(); if (!a) return 1; return 0; }",
     {R"(%tobool = icmp ne i32 %a1, 0\n  br i1 %tobool, label %if.end, label %if.then)"},
     {"xor"}},
    {"FloatTruthIsUnorderedNotEqualToZero",
     "int main() { float x = getfloat(); if (x) putint(1); putint(!x); return 0; }",
     {R"(fcmp une float %x1, 0.000000e\+00)", R"(%lnot = xor i1 %tobool\d*, true)", "zext i1 %lnot to i32"},
     {}},
    {"PutfPassesFloatsAsDoubles",
     "int main() { float x = 1.5; int n = 2; putf(\"%f %d\\n\", x, n); return 0; }",
     {R"(@.str = private unnamed_addr constant \[7 x i8\] c"%f %d\\0A\\00", align 1)",
      R"(%conv = fpext float %x1 to double)",
      R"(call void \(ptr, ...\) @putf\(ptr @.str, double %conv, i32 %n2\))"},
     {}},
    {"PartialSubscriptPassesAnAddress",
     "int f(int r[]) { return r[1]; } int g(int m[][4]) { return m[2][3]; }\n"
     "int main() { int a[3][4]; return f(a[1]) + g(a); }",
     {R"(%arrayidx = getelementptr inbounds \[3 x \[4 x i32\]\], ptr %a, i64 0, i64 1\n  %\d+ = call i32 @f\(ptr %arrayidx\))",
      R"(call i32 @g\(ptr %a\))", R"(getelementptr inbounds \[4 x i32\], ptr %m\d*, i64 2, i64 3)",
      R"(getelementptr inbounds i32, ptr %r\d*, i64 1)"},
     {}},
    {"IntegerArithmeticWrapsAndTruncates",
     "int main() { int a = getint(); int b = getint(); return a * b + a / b - a % b - -a; }",
     {"mul i32", "sdiv i32", "srem i32", R"(sub i32 0, %a)"},
     {"nsw", "nuw", "udiv", "urem"}},
    {"FloatArithmeticStaysSingle",
     "int main() { float a = getfloat(); int i = 3; float b = a * i / 2; return b; }",
     {"fmul float", "fdiv float %mul, 2.000000e\\+00", R"(sitofp i32 %i\d* to float)", "fptosi float %b\\d* to i32"},
     {"double", "fpext"}},
    {"ConstantsFoldWhereTheModelFolds",
     "const int N = 4; const int t[2] = {N * 2, 3};\n"
     "int main() { int a[N * 2]; if (0) putint(1); return t[0] + a[N]; }",
     {R"(alloca \[8 x i32\])", "add i32 8, %a"},
     {"putint"}},
    {"RuntimeFunctionsAreDeclaredOnlyWhenCalled",
     "int main() { putint(1); return 0; }",
     {R"(declare void @putint\(i32\))"},
     {"getint", "putf", "starttime"}},
    {"TimingCallsTakeTheirLine",
     "int main() {\n  starttime();\n  putint(1);\n  stoptime();\n  return 0;\n}",
     {R"(call void @_sysy_starttime\(i32 2\))", R"(call void @_sysy_stoptime\(i32 4\))"},
     {}},
    {"NamesOfTheCLibraryAreRenamed",
     "int memset(int x) { return x; } int abs; int main() { int a[10] = {1}; abs = memset(a[0]); return abs; }",
     {R"(define internal i32 @sysy.memset\(i32 %x\))", "@sysy.abs = internal global i32 0",
      R"(call void @llvm.memset)", R"(call i32 @sysy.memset\()"},
     {R"(@memset\b)", R"(@abs\b)"}},
    {"MainFallingOffItsEndReturnsZero",
     "float f() { if (getint()) return 1.0; } void g() {} int main() { putint(f()); }",
     {"ret float 0.000000e\\+00", "ret void", "ret i32 0"},
     {"unreachable"}},
    {"ReturnsAndBreaksEndTheirBlocks",
     "int main() { int i = 0; while (1) { if (i > 3) break; i = i + 1; continue; i = 9; } return i; putint(i); }",
     {R"(br label %while.body)"},
     {"store i32 9", "putint", R"(br i1 true)"}},
    {"DebugInfoGivesTheLinesOfTheFile",
     "int main() {\n  int x = getint();\n  putint(x);\n  return 0;\n}",
     {R"(!DISubprogram\(name: "main", scope: ![0-9]+, file: ![0-9]+, line: 1)",
      R"(call void @putint\(i32 %x1\), !dbg ![0-9]+)", R"(!DILocation\(line: 3, column: 3)",
      R"(!DILocalVariable\(name: "x", scope: ![0-9]+, file: ![0-9]+, line: 2, type: ![0-9]+\))",
      R"(!DIFile\(filename: "test.sy")", R"("Debug Info Version", i32 3)"},
     {},
     {},
     true},
    {"DebugInfoLeavesTheParametersStoresToThePrologue",
     "int twice(int x) {\n  return x + x;\n}\nint main() { return twice(2); }",
     {R"(store i32 %x, ptr %x.addr, align 4\n)", R"(!DILocalVariable\(name: "x", arg: 1)",
      R"(ret i32 %add, !dbg ![0-9]+)"},
     {R"(store i32 %x, ptr %x.addr, align 4, !dbg)"},
     {},
     true},
};

// GoogleTest finds this through the argument's namespace, so it must stay beside Case. Without it
// a failure would print the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Holds no state. The instantiation's prefix puts its tests in Programs/Lowering, apart from the
// plain Lowering tests below.
class Lowering : public testing::TestWithParam<Case> {};

TEST_P(Lowering, GivesTheIrThatMatters) {
    const Case& c = GetParam();
    auto lowered = lower_text(c.program, c.debug_info);
    // This has to stop the test: a rejected program has empty IR, in which every absent pattern
    // would pass.
    ASSERT_EQ(lowered.rejected, "");
    // The IR is printed even when the verifier objects, so the message can show it.
    ASSERT_EQ(lowered.broken, "") << lowered.ir;
    // From here on failures do not stop the test, so one run reports every pattern that is wrong.
    for (const char* pattern : c.present)
        EXPECT_NE(count_of(lowered.ir, pattern), 0u) << "no match for " << pattern << "\n" << lowered.ir;
    // The search covers declarations as well as calls: "putint" here means that the module does
    // not even declare it, and "starttime" also rules out _sysy_starttime.
    for (const char* pattern : c.absent)
        EXPECT_EQ(count_of(lowered.ir, pattern), 0u) << "a match for " << pattern << "\n" << lowered.ir;
    // A pattern without a match gives "", which differs from every block named in the table, so a
    // missing line fails too.
    for (const auto& [pattern, block] : c.blocks)
        EXPECT_EQ(block_of(lowered.ir, pattern), block) << pattern << "\n" << lowered.ir;
}

// The last argument names each test after its case instead of its index, so a filter can pick one
// by name.
INSTANTIATE_TEST_SUITE_P(Programs, Lowering, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A local scalar's store and a local array's element stores come in the
// order of the text, after the clearing.
TEST(Lowering, InitialisersRunInTheOrderOfTheText) {
    // Elements 0 and 2 come from calls; element 1 is a written zero and element 3 is not given, so
    // both are left to the clearing.
    auto lowered = lower_text("int main() { int a[4] = {getint(), 0, getch()}; return a[0]; }");
    ASSERT_EQ(lowered.broken, "");
    size_t memset = lowered.ir.find("@llvm.memset.p0.i64(ptr");
    size_t first = lowered.ir.find("call i32 @getint()");
    size_t second = lowered.ir.find("call i32 @getch()");
    // A rejected program would get past the check above with empty IR, and stops here. Positions
    // in the text stand for the order of execution, since this main has no branches. A clearing
    // placed after a store would wipe out the element.
    ASSERT_NE(memset, std::string::npos);
    EXPECT_LT(memset, first);
    EXPECT_LT(first, second);
    // Two stores for four elements: the zeros get none of their own. The calls' results have no
    // names, hence the digits.
    EXPECT_EQ(count_of(lowered.ir, R"(store i32 %\d+, ptr %arrayinit)"), 2u);
}

}  // namespace

namespace {

// A triple in the options becomes the module's; with -g, a 32-bit one
// gives 32-bit pointers in the debug information.
TEST(Lowering, ATargetTripleReachesTheModuleAndItsPointers) {
    // Built by hand because lower_text can only switch debug information on or off.
    sysy::codegen::ModuleOptions options;
    options.debug_info = true;
    options.target_triple = "arm-linux-gnueabihf";
    // The parameter a[] is what brings a pointer type into the debug information.
    auto lowered = codegen_testing::lower_parsed(
        sysy::parse_text("int f(int a[]) { return a[0]; } int main() { int a[2] = {}; return f(a); }", "t.sy"),
        options, true);
    ASSERT_EQ(lowered.broken, "");
    EXPECT_NE(lowered.ir.find("target triple = \"arm-linux-gnueabihf\""), std::string::npos) << lowered.ir;
    EXPECT_NE(lowered.ir.find("DW_TAG_pointer_type, baseType: !"), std::string::npos) << lowered.ir;
    // The class [^\n] keeps the match on one metadata line, so the size found belongs to that same
    // pointer type.
    EXPECT_EQ(count_of(lowered.ir, R"(DW_TAG_pointer_type[^\n]*size: 64)"), 0u) << lowered.ir;
    EXPECT_NE(count_of(lowered.ir, R"(DW_TAG_pointer_type[^\n]*size: 32)"), 0u) << lowered.ir;
}

// starttime() where the rewrite leaves it (not a whole piece of its line):
// where the model takes it as the runtime's, the call passes its own line.
TEST(Lowering, AStarttimeCallOfItsOwnPassesItsLine) {
    auto lowered = lower_text("int main() {\n  putint(1);starttime();\n  putint(2);stoptime();\n  return 0;\n}");
    // Rejection is an accepted outcome here, unlike in the tests above, and ends the test as
    // skipped.
    if (!lowered.rejected.empty()) GTEST_SKIP() << "the model does not take starttime() as the runtime's: " << lowered.rejected;
    ASSERT_EQ(lowered.broken, "");
    EXPECT_NE(lowered.ir.find("call void @_sysy_starttime(i32 2)"), std::string::npos) << lowered.ir;
    EXPECT_NE(lowered.ir.find("call void @_sysy_stoptime(i32 3)"), std::string::npos) << lowered.ir;
    // The runtime's name does not match this, because an underscore follows its @ sign; only a
    // function called plainly starttime would.
    EXPECT_EQ(lowered.ir.find("@starttime"), std::string::npos) << lowered.ir;
}

}  // namespace
