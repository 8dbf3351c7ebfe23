/* The output half of the runtime: everything through stdio's buffer on
 * standard output, which exit() flushes. */
#include "sysy_runtime.h"

#include <stdio.h>

void putint(int a) {
    printf("%d", a);
}

void putch(int a) {
    putchar(a);
}

/* The promotion to double is exact, so "%a" shows the float's own bits:
 * 0x1.8p+1 for 3, 0x1p-149 for the smallest denormal. */
void putfloat(float a) {
    printf("%a", (double)a);
}

void putarray(int n, int a[]) {
    printf("%d:", n);
    for (int i = 0; i < n; ++i)
        printf(" %d", a[i]);
    putchar('\n');
}

void putfarray(int n, float a[]) {
    printf("%d:", n);
    for (int i = 0; i < n; ++i)
        printf(" %a", (double)a[i]);
    putchar('\n');
}
