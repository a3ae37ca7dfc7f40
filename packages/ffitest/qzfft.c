/* The foreign-call test library: one function or more per C type the
 * foreign-call package passes by value, by pointer and as a result. */
#include <ctype.h>
#include <stddef.h>
#include <string.h>

int add(int a, int b) { return a + b; }
char ft_char_next(char c) { return (char)(c + 1); }
short ft_short_echo(short s) { return s; }
long ft_long_mul(long a, long b) { return a * b; }
/* A float argument arrives as a float: half of 5 is 2.5. */
float ft_float_half(float f) { return f / 2.0f; }
double ft_double_scale(double d, double k) { return d * k; }
void* ft_ptr_echo(void* p) { return p; }
void* ft_ptr_null(void) { return NULL; }

/* Texts: upper-cased in place; a fill longer than the text passed; a
 * static result and a null one. */
char* ft_upper(char* s) {
  for (char* p = s; *p; ++p) *p = (char)toupper((unsigned char)*p);
  return s;
}
void ft_fill(char* buf) { strcpy(buf, "filled by the library, longer than the text passed"); }
char* ft_text_static(void) { static char t[] = "static text"; return t; }
char* ft_text_null(void) { return NULL; }

/* By reference: each changes the value it is given. */
void ft_short_neg(short* p) { *p = (short)-*p; }
void ft_int_inc(int* p) { ++*p; }
void ft_long_twice(long* p) { *p *= 2; }
void ft_float_twice(float* p) { *p *= 2.0f; }
void ft_double_add(double* p, double d) { *p += d; }
void ft_short_keep(short* p) { (void)p; }

/* Pointer results: static cells, and null addresses. */
short* ft_short_ptr(void) { static short v = -7; return &v; }
int* ft_int_ptr(void) { static int v = 77; return &v; }
long* ft_long_ptr(void) { static long v = 5000000000L; return &v; }
float* ft_float_ptr(void) { static float v = 1.5f; return &v; }
double* ft_double_ptr(void) { static double v = 2.25; return &v; }
int* ft_int_ptr_null(void) { return NULL; }

/* Sixty ints and thirty doubles: the most the argument bytes allow. */
int ft_sum60(int a0, int a1, int a2, int a3, int a4, int a5, int a6, int a7, int a8, int a9, int a10, int a11, int a12, int a13, int a14, int a15, int a16, int a17, int a18, int a19, int a20, int a21, int a22, int a23, int a24, int a25, int a26, int a27, int a28, int a29, int a30, int a31, int a32, int a33, int a34, int a35, int a36, int a37, int a38, int a39, int a40, int a41, int a42, int a43, int a44, int a45, int a46, int a47, int a48, int a49, int a50, int a51, int a52, int a53, int a54, int a55, int a56, int a57, int a58, int a59) { return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16 + a17 + a18 + a19 + a20 + a21 + a22 + a23 + a24 + a25 + a26 + a27 + a28 + a29 + a30 + a31 + a32 + a33 + a34 + a35 + a36 + a37 + a38 + a39 + a40 + a41 + a42 + a43 + a44 + a45 + a46 + a47 + a48 + a49 + a50 + a51 + a52 + a53 + a54 + a55 + a56 + a57 + a58 + a59; }
double ft_dsum30(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8, double a9, double a10, double a11, double a12, double a13, double a14, double a15, double a16, double a17, double a18, double a19, double a20, double a21, double a22, double a23, double a24, double a25, double a26, double a27, double a28, double a29) { return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15 + a16 + a17 + a18 + a19 + a20 + a21 + a22 + a23 + a24 + a25 + a26 + a27 + a28 + a29; }

/* Exported only with a leading underscore. */
int _ft_underscored(void) { return 42; }
