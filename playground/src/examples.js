// Programs to start from, the first shown when no link gives one.
export const examples = [
  {
    name: 'Sum of an array',
    text: `// The sum of the numbers read, and their largest.
const int N = 8;
int a[N];

int sum(int v[], int n) {
  int i = 0, s = 0;
  while (i < n) {
    s = s + v[i];
    i = i + 1;
  }
  return s;
}

int main() {
  int n = getarray(a);
  if (n > N) n = N;
  int best = a[0], i = 1;
  while (i < n) {
    if (a[i] > best) best = a[i];
    i = i + 1;
  }
  putint(sum(a, n));
  putch(10);
  putint(best);
  putch(10);
  return 0;
}
`,
  },
  {
    name: 'Mistakes to fix',
    text: `// Each mistake is marked; a fix-it is a click in the list.
int square(int x) {
  return x * x
}

int main() {
  int total = 0;
  int k = 0;
  while (k < 10) {
    total = total + square(k);
    k = k + 1;
  }
  putint(totl);
  return 0;
}
`,
  },
  {
    name: 'Constants and floats',
    text: `// Constant expressions are folded; hover a name to see its value.
const int W = 4, H = W * 3;
const float PI = 3.14159;
float grid[H][W];

float area(float r) {
  return PI * r * r;
}

int main() {
  int i = 0;
  while (i < H) {
    grid[i][i % W] = area(i);
    i = i + 1;
  }
  putfloat(grid[H - 1][(H - 1) % W]);
  putch(10);
  return 0;
}
`,
  },
  {
    name: 'Recursion',
    text: `int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}

int main() {
  starttime();
  int r = fib(getint());
  stoptime();
  putint(r);
  return 0;
}
`,
  },
];
