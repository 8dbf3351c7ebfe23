/* The input half of the runtime: numbers as scanf reads them, bytes as
 * getchar does, arrays as a count followed by that many elements. */
#define _POSIX_C_SOURCE 200809L /* getc_unlocked: a program reads on one thread */
#include "sysy_runtime.h"

#include <stdio.h>

/* isspace() of the C locale, without the locale's table lookup. */
static int is_blank(int c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int getint(void) {
    int c;
    do
        c = getc_unlocked(stdin);
    while (is_blank(c));
    int negative = 0;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = getc_unlocked(stdin);
    }
    /* Unsigned, so that a number past 32 bits wraps as the machine's int
     * conversion does, instead of overflowing. */
    unsigned value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10u + (unsigned)(c - '0');
        c = getc_unlocked(stdin);
    }
    /* As scanf: the byte after the number stays for the next read (a sign
     * without digits is consumed, as scanf consumes it). */
    if (c != EOF)
        ungetc(c, stdin);
    if (negative)
        value = 0u - value;
    return (int)value;
}

int getch(void) {
    return getc_unlocked(stdin);
}

float getfloat(void) {
    float value;
    if (scanf("%f", &value) != 1)
        return 0.0f;
    return value;
}

int getarray(int a[]) {
    int n = getint();
    for (int i = 0; i < n; ++i)
        a[i] = getint();
    return n;
}

int getfarray(float a[]) {
    int n = getint();
    for (int i = 0; i < n; ++i)
        a[i] = getfloat();
    return n;
}
