/* putf: printf for SysY's two value types. Each conversion is handed to
 * printf on its own with an argument of the type the conversion names, so
 * that no format a program writes makes printf read a pointer or a type
 * its caller did not pass. */
#include "sysy_runtime.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

enum { DIRECTIVE_MAX = 96 };

/* Appends text to a conversion being rebuilt; 0 when it would not fit. */
static int append(char *directive, size_t *length, const char *text, size_t count) {
    if (*length + count >= DIRECTIVE_MAX)
        return 0;
    memcpy(directive + *length, text, count);
    *length += count;
    directive[*length] = '\0';
    return 1;
}

/* A width or precision: digits as written, or '*' taken from the arguments
 * (a negative '*' width is the '-' flag, a negative precision none). */
static int number(const char **p, char *directive, size_t *length, va_list *args, int is_precision) {
    if (**p == '*') {
        ++*p;
        int value = va_arg(*args, int);
        if (value < 0 && is_precision)
            return 1;
        char digits[24];
        int count;
        if (value < 0)
            count = snprintf(digits, sizeof digits, "-%u", 0u - (unsigned)value);
        else
            count = snprintf(digits, sizeof digits, "%d", value);
        if (is_precision && !append(directive, length, ".", 1))
            return 0;
        return append(directive, length, digits, (size_t)count);
    }
    const char *start = *p;
    while (**p >= '0' && **p <= '9')
        ++*p;
    if (is_precision && !append(directive, length, ".", 1))
        return 0;
    return append(directive, length, start, (size_t)(*p - start));
}

/* Writes one conversion starting at the '%' *p points to and moves past it. */
static void convert(const char **p, va_list *args) {
    const char *start = *p;
    char directive[DIRECTIVE_MAX] = "%";
    size_t length = 1;
    const char *q = start + 1;
    int ok = 1;
    while (ok && *q && strchr("-+ #0", *q))
        ok = append(directive, &length, q++, 1);
    ok = ok && number(&q, directive, &length, args, 0);
    if (ok && *q == '.') {
        ++q;
        ok = number(&q, directive, &length, args, 1);
    }
    /* Length modifiers are dropped: a SysY argument is an int or a float. */
    while (*q && strchr("hlLqjzt", *q))
        ++q;
    char conversion = *q;
    if (conversion)
        ++q;
    *p = q;
    if (ok && conversion && strchr("diuxXoc", conversion)) {
        append(directive, &length, &conversion, 1);
        int value = va_arg(*args, int);
        if (conversion == 'd' || conversion == 'i' || conversion == 'c')
            printf(directive, value);
        else
            printf(directive, (unsigned)value);
    } else if (ok && conversion && strchr("fFeEgGaA", conversion)) {
        append(directive, &length, &conversion, 1);
        printf(directive, va_arg(*args, double));
    } else if (conversion == '%') {
        putchar('%');
    } else {
        /* %s, %p, %n or no conversion at all: there is no such argument in
         * SysY, so the text stands as written. */
        fwrite(start, 1, (size_t)(q - start), stdout);
    }
}

void putf(char fmt[], ...) {
    va_list args;
    va_start(args, fmt);
    const char *p = fmt;
    while (*p) {
        const char *percent = strchr(p, '%');
        if (!percent) {
            fputs(p, stdout);
            break;
        }
        fwrite(p, 1, (size_t)(percent - p), stdout);
        p = percent;
        convert(&p, &args);
    }
    va_end(args);
}
