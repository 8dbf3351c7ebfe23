/* The runtime library's formats, by tables: what each input function reads
 * from a given standard input (odd blanks, signs, the end of the input),
 * what each output function writes, putf's conversions, and the timing
 * report's lines. Standard input and output are files for each case; the
 * findings go to standard error, and the status is 1 when any case fails. */
#define _POSIX_C_SOURCE 200809L
#include "sysy_runtime.h"

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

static int failures;
static char in_path[64], out_path[64];

static void check(const char *what, const char *got, const char *want) {
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "FAIL %s:\n  got  \"%s\"\n  want \"%s\"\n", what, got, want);
        failures++;
    }
}

/* Standard input holds `input`; standard output goes to a fresh file. */
static void begin(const char *input) {
    FILE *f = fopen(in_path, "wb");
    fputs(input, f);
    fclose(f);
    if (!freopen(in_path, "rb", stdin) || !freopen(out_path, "wb", stdout)) {
        perror("freopen");
        exit(2);
    }
}

/* What was written to standard output since begin(). */
static const char *written(void) {
    static char text[16384];
    fflush(stdout);
    FILE *f = fopen(out_path, "rb");
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = '\0';
    return text;
}

/* Each letter of `reads` is one call, its result written with putint or
 * putfloat and a comma: i getint, c getch, f getfloat, a getarray and
 * putarray, A getfarray and putfarray. */
struct read_case {
    const char *input, *reads, *want;
};

static const struct read_case read_cases[] = {
    {"  12\n\t-34 +5\r\n\v\f7", "iiii", "12,-34,5,7,"},
    {"", "i", "0,"},
    {"7", "ii", "7,0,"},
    {"-2147483648 2147483647 4294967297 -0", "iiii", "-2147483648,2147483647,1,0,"},
    {"12abc", "ic", "12,97,"},             /* the byte after a number stays */
    {"- 5", "ii", "0,5,"},                 /* a lone sign reads no number */
    {"x9", "ici", "0,120,9,"},             /* nor does a letter, left unread */
    {"a\nb", "cccc", "97,10,98,-1,"},
    {"5\nx", "icc", "5,10,120,"},
    {"\xff", "c", "255,"},                 /* a byte, not a signed char */
    {"3\n1 2\n3 9", "ai", "3: 1 2 3\n9,"},
    {"0 4", "ai", "0:\n4,"},
    {"1.5 -0.25 0x1p3 inf 1e-45 3", "ffffff", "0x1.8p+0,-0x1p-2,0x1p+3,inf,0x1p-149,0x1.8p+1,"},
    {"2 1 2.5", "A", "2: 0x1p+0 0x1.4p+1\n"},
    {"", "f", "0x0p+0,"},
    {"  42 1.5", "if", "42,0x1.8p+0,"},
};

static void run_read_case(const struct read_case *c) {
    begin(c->input);
    int ints[8];
    float floats[8];
    for (const char *r = c->reads; *r; ++r) {
        switch (*r) {
        case 'i': putint(getint()); putch(','); break;
        case 'c': putint(getch()); putch(','); break;
        case 'f': putfloat(getfloat()); putch(','); break;
        case 'a': putarray(getarray(ints), ints); break;
        case 'A': putfarray(getfarray(floats), floats); break;
        }
    }
    char what[96];
    snprintf(what, sizeof what, "reads \"%s\" of \"%s\"", c->reads, c->input);
    check(what, written(), c->want);
}

struct float_case {
    float value;
    const char *want;
};

static void put_floats(void) {
    const struct float_case cases[] = {
        {0.0f, "0x0p+0"},          {-0.0f, "-0x0p+0"},       {1.0f, "0x1p+0"},
        {3.0f, "0x1.8p+1"},        {0.1f, "0x1.99999ap-4"},  {-2.5f, "-0x1.4p+1"},
        {INFINITY, "inf"},         {-INFINITY, "-inf"},      {NAN, "nan"},
        {FLT_MAX, "0x1.fffffep+127"}, {FLT_MIN, "0x1p-126"}, {FLT_TRUE_MIN, "0x1p-149"},
        {FLT_MIN - FLT_TRUE_MIN, "0x1.fffffcp-127"},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        begin("");
        putfloat(cases[i].value);
        char what[64], reference[64];
        snprintf(what, sizeof what, "putfloat(%a)", (double)cases[i].value);
        const char *got = written();
        check(what, got, cases[i].want);
        /* printf's own "%a" of the value as a double says the same. */
        snprintf(reference, sizeof reference, "%a", (double)cases[i].value);
        check(what, got, reference);
    }
}

static void put_ints_and_arrays(void) {
    begin("");
    putint(0); putch(' '); putint(-1); putch(' '); putint(-2147483647 - 1); putch(' '); putint(2147483647);
    putch('\n'); putch('A');
    check("putint and putch", written(), "0 -1 -2147483648 2147483647\nA");

    int a[] = {1, -2, 3};
    float f[] = {0.5f, -0.0f};
    begin("");
    putarray(3, a); putarray(0, a); putarray(-1, a); putfarray(2, f); putfarray(0, f);
    check("putarray and putfarray", written(), "3: 1 -2 3\n0:\n-1:\n2: 0x1p-1 -0x0p+0\n0:\n");
}

static void put_formats(void) {
    struct {
        const char *what, *want;
    } cases[] = {
        {"%d|%5d|%-3d|%05d|%+d|% d", "1|    2|3  |-0004|+5| 6"},
        {"%c%c", "Hi"},
        {"%f %.2f %e %g", "1.500000 3.14 1.000000e+02 0.25"},
        {"%a %A", "0x1.99999ap-4 0X1P+0"},
        {"%x %X %o %u %#x %i", "ff FF 10 4294967295 0x1f 9"},
        {"%*d|%-*d|%.*f|%*d", "   7|9  |3.14|8  "},
        {"100%% %s %n %p %ld %lld %hd", "100% %s %n %p 5 6 7"},
        {"tail %", "tail %"},
        {"%.0f %.3d %08.3f", "2 042 0003.500"},
        {"no conversion\n", "no conversion\n"},
    };
    size_t n = sizeof cases / sizeof cases[0];
    for (size_t i = 0; i < n; ++i) {
        begin("");
        /* The arguments as a SysY call passes them: ints, and floats made doubles. */
        switch (i) {
        case 0: putf((char *)cases[i].what, 1, 2, 3, -4, 5, 6); break;
        case 1: putf((char *)cases[i].what, 72, 105); break;
        case 2: putf((char *)cases[i].what, (double)1.5f, (double)3.14159f, (double)100.0f, (double)0.25f); break;
        case 3: putf((char *)cases[i].what, (double)0.1f, (double)1.0f); break;
        case 4: putf((char *)cases[i].what, 255, 255, 8, -1, 31, 9); break;
        case 5: putf((char *)cases[i].what, 4, 7, 3, 9, 2, (double)3.14159f, -3, 8); break;
        case 6: putf((char *)cases[i].what, 5, 6, 7); break;
        case 8: putf((char *)cases[i].what, (double)1.75f, 42, (double)3.5f); break;
        default: putf((char *)cases[i].what); break;
        }
        char what[96];
        snprintf(what, sizeof what, "putf(\"%s\")", cases[i].what);
        check(what, written(), cases[i].want);
    }
}

/* The timing report of a child that makes the given calls, with every
 * time (a number with a point) written as T. */
static const char *timing_report(void (*calls)(void)) {
    static char report[65536];
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    fflush(NULL);
    pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 2);
        close(fds[0]);
        calls();
        exit(0);
    }
    close(fds[1]);
    size_t n = 0;
    ssize_t got;
    while (n < sizeof report - 1 && (got = read(fds[0], report + n, sizeof report - 1 - n)) > 0)
        n += (size_t)got;
    close(fds[0]);
    waitpid(child, NULL, 0);
    report[n] = '\0';
    char *w = report;
    for (const char *r = report; *r;) {
        size_t digits = strspn(r, "0123456789.");
        if (digits && memchr(r, '.', digits)) {
            *w++ = 'T';
            r += digits;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
    return report;
}

static void sections(void) {
    _sysy_starttime(3); _sysy_stoptime(7);
    _sysy_starttime(3); _sysy_starttime(4); _sysy_stoptime(5); _sysy_stoptime(7);
    _sysy_stoptime(9); /* no start: left out */
    _sysy_starttime(10);
}

static void many_pairs(void) {
    for (int i = 0; i < 300; ++i) {
        _sysy_starttime(i);
        _sysy_stoptime(1000 + i);
    }
}

static void deep_nesting(void) {
    for (int i = 1; i <= 70; ++i)
        _sysy_starttime(i);
    for (int i = 200; i > 130; --i)
        _sysy_stoptime(i);
}

static int count_lines(const char *text, const char *start) {
    int count = 0;
    for (const char *line = text; *line; line = strchr(line, '\n') + 1) {
        count += strncmp(line, start, strlen(start)) == 0;
        if (!strchr(line, '\n'))
            break;
    }
    return count;
}

static void timing(void) {
    check("timing report", timing_report(sections),
          "timer: lines 3-7: T s, 2 runs\n"
          "timer: lines 4-5: T s, 1 run\n"
          "timer: lines 10-exit: T s, 1 run\n"
          "timer: total: T s\n");
    check("no timing, no report", timing_report(put_ints_and_arrays), "");

    /* The table holds 256 pairs of lines; the rest are summed as one. */
    const char *report = timing_report(many_pairs);
    char count[32];
    snprintf(count, sizeof count, "%d", count_lines(report, "timer: lines "));
    check("pairs of lines in the table", count, "256");
    check("the pairs past the table", strstr(report, "timer: other lines") ? strstr(report, "timer: other lines") : "",
          "timer: other lines: T s, 44 runs\ntimer: total: T s\n");

    /* 64 sections may be open at once; the starts past them and their
     * stops are left out, and the other stops still find their starts. */
    report = timing_report(deep_nesting);
    snprintf(count, sizeof count, "%d", count_lines(report, "timer: lines "));
    check("nested sections", count, "64");
    check("the innermost kept section", strncmp(report, "timer: lines 64-194: T s, 1 run\n", 32) == 0 ? "yes" : report, "yes");
}

int main(void) {
    snprintf(in_path, sizeof in_path, "/tmp/sysy-runtime-in-%ld", (long)getpid());
    snprintf(out_path, sizeof out_path, "/tmp/sysy-runtime-out-%ld", (long)getpid());
    for (size_t i = 0; i < sizeof read_cases / sizeof read_cases[0]; ++i)
        run_read_case(&read_cases[i]);
    put_floats();
    put_ints_and_arrays();
    put_formats();
    timing();
    remove(in_path);
    remove(out_path);
    fprintf(stderr, "%d failed\n", failures);
    return failures != 0;
}
