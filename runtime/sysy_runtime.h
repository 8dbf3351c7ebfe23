/* The SysY runtime library: the input, output and timing functions every
 * SysY program may call without declaring them. Written in C11; a C or C++
 * program (or generated code) links libsysyruntime.a and includes this.
 *
 * Input is read from standard input as scanf reads it (blanks skipped before
 * a number); output goes to standard output through stdio, buffered, and is
 * flushed when the process exits. Formats: docs/codegen.md, "The runtime". */
#ifndef SYSY_RUNTIME_H
#define SYSY_RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

#define SYSY_RUNTIME_VERSION_MAJOR 1
#define SYSY_RUNTIME_VERSION_MINOR 0

/* A decimal integer after any blanks, optionally signed ("%d"); 0 when the
 * input holds none there (at its end too). Digits past 32 bits wrap. */
int getint(void);
/* The next byte, or -1 (EOF) at the end. */
int getch(void);
/* A float as "%f" reads it (decimal, hexadecimal, inf, nan); 0 when none. */
float getfloat(void);
/* A count n, then n integers into a[0..n-1]; returns n. */
int getarray(int a[]);
/* A count n, then n floats into a[0..n-1]; returns n. */
int getfarray(float a[]);

void putint(int a);   /* "%d" */
void putch(int a);    /* the byte a */
void putfloat(float a); /* "%a" of the value */
/* "n:" then " e" for each element, then a newline: "3: 1 2 3\n". */
void putarray(int n, int a[]);
void putfarray(int n, float a[]);
/* printf's format with int and float arguments (a float as a double, as C
 * passes it): %d %i %u %x %X %o %c, %f %F %e %E %g %G %a %A, %%, with flags,
 * width and precision. Other conversions are written as they stand. */
void putf(char fmt[], ...);

/* The timing pair: starttime(); on line L is _sysy_starttime(L). The timed
 * sections are reported on standard error when the process exits. */
void _sysy_starttime(int line);
void _sysy_stoptime(int line);

#ifdef __cplusplus
}
#endif

#endif /* SYSY_RUNTIME_H */
