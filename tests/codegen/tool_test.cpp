// Code through the program: what each --emit writes and for which machine,
// runs and their statuses, traps said as a shell says them, executables,
// the command lines and outputs it refuses, and the first way left alone.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_support.h"

using testing_support::Outcome;
using testing_support::read_file;
using testing_support::run_frontend;
using testing_support::RunOptions;
using testing_support::temp_file;

namespace {

const std::string prints = "int main() {\n  putint(42);\n  putch(10);\n  return 3;\n}\n";

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// A path in the temporary folder that nothing holds yet.
std::string fresh_path(const std::string& suffix) {
    std::string path = temp_file("", suffix);
    std::remove(path.c_str());
    return path;
}

RunOptions with_input(const std::string& text) {
    RunOptions options;
    options.stdin_path = temp_file(text, ".in");
    return options;
}

uint32_t little_endian(const std::string& bytes, size_t at, size_t size) {
    uint32_t value = 0;
    for (size_t i = 0; i < size; ++i) value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

TEST(CodegenTool, EachEmitWritesItsKindToStandardOutputOrToTheFile) {
    std::string file = temp_file(prints);
    struct Case {
        const char* emit;
        std::string begins;    // the file's first bytes
        const char* contains;  // and somewhere in it
    };
    for (const Case& c : {Case{"llvm", "; ModuleID", "define"}, Case{"bc", "BC\xC0\xDE", "main"},
                          Case{"asm", "\t.text", "main:"}, Case{"obj", "\177ELF", "main"}}) {
        SCOPED_TRACE(c.emit);
        Outcome piped = run_frontend({std::string("--emit=") + c.emit, file});
        EXPECT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err, "");
        EXPECT_EQ(piped.out.rfind(c.begins, 0), 0u) << piped.out.substr(0, 40);
        EXPECT_NE(piped.out.find(c.contains), std::string::npos);
        std::string output = fresh_path(std::string(".") + c.emit);
        Outcome written = run_frontend({std::string("--emit=") + c.emit, "-o", output, file});
        EXPECT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(written.out, "");
        EXPECT_EQ(read_file(output), piped.out);
        std::remove(output.c_str());
    }
}

// The object's ELF header says the machine, its word size and its ABI, and
// the assembly the processor: objects that the target's own GCC links
// (RISC-V as rv64gc with double-precision floats in registers, 32-bit ARM
// with hard floats).
TEST(CodegenTool, EachTargetWritesAnObjectOfItsMachineAndAbi) {
    std::string file = temp_file(prints);
    struct Case {
        const char* triple;
        int elf_class;  // 1: 32-bit, 2: 64-bit
        uint32_t machine;
        uint32_t flags_mask, flags;  // e_flags & mask == flags
        const char* in_assembly;
    };
    for (const Case& c :
         {Case{"x86_64-linux-gnu", 2, 62, 0, 0, "main:"},
          // RVC and the double-float ABI; rv64gc's extensions
          Case{"riscv64-linux-gnu", 2, 243, 0x7, 0x5, "rv64i2p0_m2p0_a2p0_f2p0_d2p0_c2p0"},
          // EABI 5; floating-point arguments in VFP registers (Tag_ABI_VFP_args)
          Case{"arm-linux-gnueabihf", 1, 40, 0xff000000u, 0x05000000u, ".eabi_attribute\t28, 1"},
          Case{"aarch64-linux-gnu", 2, 183, 0, 0, "main:"}}) {
        SCOPED_TRACE(c.triple);
        Outcome object = run_frontend({"--emit=obj", "-O2", std::string("--target=") + c.triple, file});
        ASSERT_EQ(object.status, 0) << object.err;
        ASSERT_GT(object.out.size(), 52u);
        ASSERT_EQ(object.out.rfind("\177ELF", 0), 0u);
        EXPECT_EQ(object.out[4], c.elf_class);
        EXPECT_EQ(little_endian(object.out, 18, 2), c.machine);
        EXPECT_EQ(little_endian(object.out, c.elf_class == 2 ? 48 : 36, 4) & c.flags_mask, c.flags);
        Outcome assembly = run_frontend({"--emit=asm", std::string("--target=") + c.triple, file});
        EXPECT_EQ(assembly.status, 0) << assembly.err;
        EXPECT_NE(assembly.out.find(c.in_assembly), std::string::npos);
    }
}

TEST(CodegenTool, DebugInformationNamesTheFilesLines) {
    std::string file = temp_file(prints);
    Outcome plain = run_frontend({"--emit=llvm", file});
    Outcome debug = run_frontend({"--emit=llvm", "-g", file});
    EXPECT_EQ(debug.status, 0) << debug.err;
    EXPECT_EQ(plain.out.find("!DICompileUnit"), std::string::npos);
    EXPECT_NE(debug.out.find("!DICompileUnit"), std::string::npos);
    EXPECT_NE(debug.out.find("!DILocation(line: 3"), std::string::npos);
}

// The module is made for the target from the start: its triple and data
// layout, and with -g pointers of the target's size (an array parameter is
// a pointer to its rows).
TEST(CodegenTool, TheModuleIsTheTargetsFromTheStart) {
    std::string file = temp_file("int f(int a[]) { return a[0]; }\nint main() { int b[2] = {3, 4}; return f(b); }\n");
    struct Case {
        const char* triple;
        const char* pointer;
    };
    for (const Case& c : {Case{"riscv64-linux-gnu", "size: 64"}, Case{"arm-linux-gnueabihf", "size: 32"}}) {
        SCOPED_TRACE(c.triple);
        Outcome ir = run_frontend({"--emit=llvm", "-g", std::string("--target=") + c.triple, file});
        ASSERT_EQ(ir.status, 0) << ir.err;
        EXPECT_NE(ir.out.find("target triple = \"" + std::string(c.triple).substr(0, 3)), std::string::npos);
        size_t pointer = ir.out.find("tag: DW_TAG_pointer_type");
        ASSERT_NE(pointer, std::string::npos);
        EXPECT_NE(ir.out.substr(pointer, ir.out.find('\n', pointer) - pointer).find(c.pointer), std::string::npos)
            << ir.out.substr(pointer, 200);
    }
}

// A run: the program's output on standard output, nothing of the tool's
// own, main's value as the status; the same at every level, from standard
// input too, and as an executable made with -o.
TEST(CodegenTool, ARunAndAnExecutableGiveTheProgramsOutputAndStatus) {
    struct Case {
        std::string source, input, out;
        int status;
    };
    const Case cases[] = {
        {prints, "", "42\n", 3},
        {"int main() { return 256 + 7; }\n", "", "", 7},  // a process's status is the low byte
        {"int main() { int n = getint(); int s = 0; while (n > 0) { s = s + getint(); n = n - 1; }\n"
         "  putint(s); return 0; }\n",
         "3 10 20 12\n", "42", 0},
        {"int main() { putf(\"%d %f\\n\", 7, 0.5); starttime(); stoptime(); return 0; }\n", "",
         "7 0.500000\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::string file = temp_file(c.source);
        for (const char* level : {"-O0", "-O1", "-O2", "-O3"}) {
            Outcome ran = run_frontend({"--run", level, file}, with_input(c.input));
            EXPECT_EQ(ran.out, c.out) << level;
            EXPECT_EQ(ran.status, c.status) << level << ran.err;
        }
        std::string program = fresh_path("");
        Outcome linked = run_frontend({"-O2", "-o", program, file});
        ASSERT_EQ(linked.status, 0) << linked.err;
        EXPECT_EQ(linked.out, "");
        RunOptions options = with_input(c.input);
        options.program = program;
        Outcome executed = run_frontend({}, options);
        EXPECT_EQ(executed.out, c.out);
        EXPECT_EQ(executed.status, c.status);
        std::remove(program.c_str());
    }
}

// The timing pair's report is the runtime's, on standard error at the exit
// of the run, as of an executable's.
TEST(CodegenTool, ARunWritesTheTimingReportAtItsExit) {
    std::string file =
        temp_file("int main() {\n  starttime();\n  putint(1);\n  stoptime();\n  return 0;\n}\n");
    Outcome ran = run_frontend({"--run", file});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "1");
    EXPECT_NE(ran.err.find("timer: lines 2-4: "), std::string::npos) << ran.err;
}

// A trap ends the program, not the tool: one line as a shell says it, and
// the status of a process the signal killed; what the program wrote before
// it, through the runtime's buffer, is lost as it is for an executable.
TEST(CodegenTool, ATrapIsOneLineAndTheStatusOfItsSignal) {
    struct Case {
        const char* what;
        std::string source, input, line;
        int status;
    };
    const Case cases[] = {
        // Both operands unknown: a known dividend lets the optimiser answer
        // without dividing (1 / d is 0 unless d is 1 or -1), as clang's does.
        {"division by zero", "int main() { int n = getint(); int d = getint(); putint(n / d); return 0; }\n",
         "7 0", "Floating point exception\n", 128 + 8},
        {"remainder by zero", "int main() { int n = getint(); int d = getint(); putint(n % d); return 0; }\n",
         "7 0", "Floating point exception\n", 128 + 8},
        // The array is read afterwards as a whole: the store stays.
        {"a wild subscript",
         "int a[10];\nint main() { int i = getint(); a[i] = 1; putarray(10, a); return 0; }\n", "100000000",
         "Segmentation fault\n", 128 + 11},
        {"runaway recursion",
         "int f(int n) { if (n == 0) return 0; return f(n + 1) + f(n + 2); }\n"
         "int main() { putint(f(getint())); return 0; }\n",
         "1", "Segmentation fault\n", 128 + 11},
    };
    for (const Case& c : cases) {
        std::string file = temp_file(c.source);
        for (const char* level : {"-O0", "-O2"}) {
            SCOPED_TRACE(std::string(c.what) + " " + level);
            Outcome ran = run_frontend({"--run", level, file}, with_input(c.input));
            EXPECT_FALSE(ran.hung);
            EXPECT_EQ(ran.status, c.status);
            EXPECT_EQ(ran.err, c.line);
            EXPECT_EQ(ran.out, "");
        }
    }
}

// Errors in the program: the messages --check gives, status 1, and no code
// anywhere: nothing on standard output, no file.
TEST(CodegenTool, AProgramWithErrorsGivesItsMessagesAndNoCode) {
    for (const std::string& source :
         {std::string("int main() { return 0 }\n"), std::string("int main() { return x; }\n"),
          std::string("int main() { int a = 1 @ 2; return a; }\n")}) {
        SCOPED_TRACE(source);
        std::string file = temp_file(source);
        Outcome checked = run_frontend({"--check", file});
        ASSERT_EQ(checked.status, 1);
        ASSERT_NE(checked.err, "");
        std::string output = fresh_path(".out");
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--emit=llvm", "-o", output, file},
                 {"--emit=obj", "--target=riscv64-linux-gnu", "-o", output, file},
                 {"-o", output, file},
                 {"--run", file},
                 {"--emit=asm", file}}) {
            SCOPED_TRACE(args[0]);
            Outcome outcome = run_frontend(args);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err, checked.err);
            EXPECT_FALSE(exists(output));
        }
        Outcome json = run_frontend({"--run", "--diagnostics=json", file});
        EXPECT_EQ(json.status, 1);
        EXPECT_EQ(json.err, run_frontend({"--check", "--diagnostics=json", file}).err);
    }
}

TEST(CodegenTool, AnUnusableCommandLineIsOneLineAndStatus2) {
    std::string file = temp_file(prints);
    struct Case {
        std::vector<std::string> args;
        std::string named;
    };
    const Case cases[] = {
        {{"--run", file, file}, "one file (2 given)"},
        {{"-o", "x", file, file}, "one file"},
        {{"--run", "--emit=llvm", file}, "exclude"},
        {{"--run", "-o", "x", file}, "-o"},
        {{"--run", "--target=riscv64-linux-gnu", file}, "--target"},
        {{"--emit=json", "-o", "x", file}, "-o"},
        {{"-O2", file}, "-O"},
        {{"-g", file}, "-g"},
        {{"--run", "-O4", file}, "-O"},
        {{"--check", "--run", file}, "--check"},
        {{"--diagnostics=bison", "--emit=llvm", file}, "bison"},
        {{"--target=riscv64-linux-gnu", "-o", "x", file}, "--emit=obj"},
        {{"--emit=obj", "--target=no-such-machine", file}, "no-such-machine"},
        {{"--emit=xml", file}, "xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Outcome outcome = run_frontend(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        EXPECT_NE(outcome.err.find(c.named), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
    }
    EXPECT_FALSE(exists("x"));
}

// An output that cannot be written: one line that names it, status 1, no
// file left behind.
TEST(CodegenTool, AnOutputThatCannotBeWrittenIsOneLine) {
    std::string file = temp_file(prints);
    std::string not_a_folder = temp_file("", ".txt");
    for (const std::string& output : {std::string("/nonexistent-folder/out"), not_a_folder + "/out"}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"--emit=llvm", "-o", output, file}, {"-o", output, file}}) {
            SCOPED_TRACE(args[0] + " " + output);
            Outcome outcome = run_frontend(args);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.out, "");
            EXPECT_EQ(outcome.err.rfind("sysy-frontend: cannot write '" + output + "': ", 0), 0u)
                << outcome.err;
            EXPECT_EQ(outcome.err.find('\n'), outcome.err.size() - 1) << outcome.err;
        }
    }
    RunOptions full;
    full.out_file = "/dev/full";
    Outcome outcome = run_frontend({"--emit=llvm", file}, full);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "sysy-frontend: cannot write standard output: No space left on device\n");
}

// The first way, and every mode without code, never load the module (and
// with it LLVM): their start-up stays what it was.
TEST(CodegenTool, OnlyTheCodeModesLoadTheModule) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
    std::string file = temp_file(prints);
    struct Case {
        std::string args;
        bool loads;
    };
    for (const Case& c : {Case{file, false}, Case{"--check " + file, false},
                          Case{"--emit=json " + file, false}, Case{"--emit=llvm " + file, true}}) {
        SCOPED_TRACE(c.args);
        std::string trace = temp_file("", ".trace");
        // LeakSanitizer cannot run under ptrace: the sanitizer builds leave it out here.
        std::string command =
            "ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" strace -f -e trace=openat -o " + trace + " " +
            testing_support::frontend_path() + " " + c.args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::string opened = read_file(trace);
        EXPECT_EQ(opened.find("sysy-frontend-codegen.so") != std::string::npos, c.loads);
        EXPECT_EQ(opened.find("libLLVM") != std::string::npos, c.loads);
    }
}

}  // namespace
