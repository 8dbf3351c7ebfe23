/* The timing pair. starttime(); and stoptime(); become calls with their
 * line; each stop closes the latest open start, and the sections are summed
 * by their pair of lines, so that a timed loop costs a fixed table, not a
 * record per pass. The report goes to standard error when the process
 * exits (docs/codegen.md, "The timing report"):
 *
 *     timer: lines 12-30: 0.001234 s, 3 runs
 *     timer: total: 0.001234 s
 *
 * The total adds up the outermost sections only, so that a nested section
 * is not counted twice. A start still open at the exit is measured to the
 * exit ("lines 12-exit"); a stop without a start is left out. */
#define _POSIX_C_SOURCE 200809L /* clock_gettime */
#include "sysy_runtime.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>

enum { MAX_OPEN = 64, MAX_SECTIONS = 256, EXIT_LINE = -1 };

struct section {
    int start_line, stop_line;
    long long runs, nanoseconds;
};

static struct {
    int registered;
    int open, deeper; /* starts on the stack; starts past its depth, ignored */
    int open_line[MAX_OPEN];
    long long open_time[MAX_OPEN];
    struct section sections[MAX_SECTIONS];
    int count;
    struct section others; /* pairs of lines past the table's room */
    long long total;
} timer;

static long long now(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

static void add(int start_line, int stop_line, long long nanoseconds) {
    struct section *s = NULL;
    for (int i = 0; i < timer.count && !s; ++i)
        if (timer.sections[i].start_line == start_line && timer.sections[i].stop_line == stop_line)
            s = &timer.sections[i];
    if (!s && timer.count < MAX_SECTIONS) {
        s = &timer.sections[timer.count++];
        s->start_line = start_line;
        s->stop_line = stop_line;
    }
    if (!s)
        s = &timer.others;
    s->runs++;
    s->nanoseconds += nanoseconds;
    if (timer.open == 0)
        timer.total += nanoseconds;
}

static void print_line(const char *what, long long nanoseconds, long long runs) {
    fprintf(stderr, "timer: %s: %lld.%06lld s", what, nanoseconds / 1000000000LL,
            nanoseconds % 1000000000LL / 1000LL);
    if (runs)
        fprintf(stderr, ", %lld run%s", runs, runs == 1 ? "" : "s");
    fputc('\n', stderr);
}

static void report(void) {
    long long end = now();
    while (timer.open > 0) {
        --timer.open;
        add(timer.open_line[timer.open], EXIT_LINE, end - timer.open_time[timer.open]);
    }
    char what[64];
    for (int i = 0; i < timer.count; ++i) {
        const struct section *s = &timer.sections[i];
        if (s->stop_line == EXIT_LINE)
            snprintf(what, sizeof what, "lines %d-exit", s->start_line);
        else
            snprintf(what, sizeof what, "lines %d-%d", s->start_line, s->stop_line);
        print_line(what, s->nanoseconds, s->runs);
    }
    if (timer.others.runs)
        print_line("other lines", timer.others.nanoseconds, timer.others.runs);
    print_line("total", timer.total, 0);
}

static void register_report(void) {
    if (!timer.registered) {
        timer.registered = 1;
        atexit(report);
    }
}

void _sysy_starttime(int line) {
    register_report();
    if (timer.open == MAX_OPEN) {
        timer.deeper++;
        return;
    }
    timer.open_line[timer.open] = line;
    timer.open_time[timer.open] = now();
    timer.open++;
}

void _sysy_stoptime(int line) {
    long long end = now();
    register_report();
    if (timer.deeper > 0) {
        timer.deeper--;
        return;
    }
    if (timer.open == 0)
        return;
    --timer.open;
    add(timer.open_line[timer.open], line, end - timer.open_time[timer.open]);
}
