/* A C11 program against the installed headers: one call of each add-in, each
   result printed as `kedo call` prints it (numbers in their shortest form that
   reads back to the same double, arrays as right-aligned columns). */
#include <kedo/kedgarch.h>
#include <kedo/kedoconv.h>
#include <kedo/kedoexot.h>
#include <kedo/kedoint.h>
#include <kedo/kedoopt.h>
#include <kedo/kedoswap.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The shortest digits that read back to x, laid out fixed or in exponent form,
   whichever is shorter (fixed on a tie). */
static void shortest(double x, char* out, size_t size) {
    char sci[40];
    int precision = 0;
    /* Infinities and NaN have no digits to lay out, and a NaN would never equal itself in the loop
       below. */
    if (!isfinite(x)) {
        snprintf(out, size, "#NUM!");
        return;
    }
    /* Precision p gives p + 1 significant digits. Seventeen are enough for any double, so the loop
       finds a match by p = 16 at the latest; 0.045 stops at p = 1 with "4.5e-02". */
    for (precision = 0; precision < 17; ++precision) {
        snprintf(sci, sizeof sci, "%.*e", precision, x);
        if (strtod(sci, NULL) == x) break;
    }
    {
        char digits[24];
        size_t n = 0;
        const char* p = sci;
        const char* e = strchr(sci, 'e');
        const int exponent = atoi(e + 1);
        const int negative = *p == '-';
        /* Room for the longest fixed forms: the largest doubles have 309 digits before the point,
           and the smallest have over 300 zeros after it. */
        char fixed[400];
        size_t f = 0;
        int i;
        if (negative) ++p;
        /* Drops the point and keeps the digits: "1.25e+02" gives "125" with exponent 2. */
        for (; p < e; ++p)
            if (*p != '.') digits[n++] = *p;
        digits[n] = '\0';
        if (negative) fixed[f++] = '-';
        if (exponent < 0) {
            fixed[f++] = '0';
            fixed[f++] = '.';
            /* The first digit belongs at place -exponent after the point, so 0.045, with exponent
               -2, gets one zero and then "45". */
            for (i = 0; i < -exponent - 1; ++i) fixed[f++] = '0';
            for (i = 0; i < (int)n; ++i) fixed[f++] = digits[i];
        } else {
            /* Runs until both the whole part and the digits are used up. "125" with exponent 1
               becomes "12.5", while "1" with exponent 2 is padded to "100". */
            for (i = 0; i <= exponent || i < (int)n; ++i) {
                if (i == exponent + 1) fixed[f++] = '.';
                fixed[f++] = i < (int)n ? digits[i] : '0';
            }
        }
        fixed[f] = '\0';
        snprintf(sci, sizeof sci, "%s%c%s%se%c%02d", negative ? "-" : "", digits[0], n > 1 ? "." : "",
                 digits + 1, exponent < 0 ? '-' : '+', abs(exponent));
        /* 100 stays "100" because "1e+02" is longer, but 100000 becomes "1e+05", which is one
           character shorter. */
        snprintf(out, size, "%s", strlen(fixed) <= strlen(sci) ? fixed : sci);
    }
}

static void print_number(double x) {
    char text[400];
    shortest(x, text, sizeof text);
    printf("%s\n\n", text);
}

static void print_array(const NumArray* a) {
    size_t r, c, width[64] = {0};
    char text[400];
    /* The limit of 64 columns is the size of `width`. */
    if (!a || a->rows == 0 || a->columns == 0 || a->columns > 64) {
        printf("#NUM!\n\n");
        return;
    }
    /* A first pass finds the widest text in each column, since no row can be aligned before all
       are measured. Values lie row after row. */
    for (r = 0; r < a->rows; ++r)
        for (c = 0; c < a->columns; ++c) {
            shortest(a->values[r * a->columns + c], text, sizeof text);
            if (strlen(text) > width[c]) width[c] = strlen(text);
        }
    for (r = 0; r < a->rows; ++r) {
        for (c = 0; c < a->columns; ++c) {
            shortest(a->values[r * a->columns + c], text, sizeof text);
            printf("%s%*s", c ? "  " : "", (int)width[c], text);
        }
        printf("\n");
    }
    printf("\n");
}

/* A caller-owned array of rows x columns values. */
static NumArray* make_array(uint16_t rows, uint16_t columns, const double* values) {
    /* The header and its values share one block, so a single free releases both. The cast to
       size_t comes first because the product of two uint16_t values can overflow an int. */
    NumArray* a = malloc(sizeof(NumArray) + (size_t)rows * columns * sizeof(double));
    if (!a) exit(1);
    a->rows = rows;
    a->columns = columns;
    a->reserved = 0;
    memcpy(a->values, values, (size_t)rows * columns * sizeof(double));
    return a;
}

int main(void) {
    static const double points[] = {0.5, 1.5, 3.0}, times[] = {0.25, 1.0, 2.0}, rates[] = {0.045, 0.05, 0.055};
    static const double barrier[] = {4, 90, 1};
    static const double estimator[] = {1, 252, 0.18, 2e-6, 0, 0.08, 0.9, 0.05};
    static const double flat[] = {0.05}, coupon[] = {4}, ratio[] = {2}, share_vol[] = {0.3}, zero[] = {0};
    NumArray* p = make_array(3, 1, points);
    NumArray* t = make_array(3, 1, times);
    NumArray* y = make_array(3, 1, rates);
    NumArray* e = make_array(1, 3, barrier);
    NumArray* g = make_array(8, 1, estimator);
    NumArray* curve = make_array(1, 1, flat);
    NumArray* cpn = make_array(1, 1, coupon);
    NumArray* conv = make_array(1, 1, ratio);
    NumArray* vol = make_array(1, 1, share_vol);
    NumArray* corr = make_array(1, 1, zero);

    /* Each result is printed before the next call is made, and none is freed here; the program
       frees only the ten arrays it made itself. */
    print_array(QPR_DARRAY(0.05, 100, 100, 0.2, 1, 0, 1, 0, NULL, NULL));
    print_array(QLR_LOOKUP(p, t, y, 1));
    print_number(QWR_JUMPDAYS(45000, 10, 1, 0, NULL, NULL, NULL));
    print_array(QVR_CONVERTIBLE_OPTION("PTmH", 45397, 0.1, 0.1, 40, NULL, curve, 2, 1, 2, cpn, 47133, 100, 4, NULL,
                                       45, conv, vol, 0.01, 1, 0, 0, corr, 30, NULL, NULL));
    print_number(QXR_CALC_PRICE(0.05, 100, 100, 0.2, 1, 0, 1, 0, e, 0, 0, NULL, NULL));
    print_number(QHR_VOL(g, 0, 1));
    /* A NULL array gets the in-band error. */
    print_number(QPR_KEDOAPTOD(NULL, 1));
    printf("%d\n", kedo_is_error(QPR_KEDOAPTOD(NULL, 1)));

    free(p), free(t), free(y), free(e), free(g), free(curve), free(cpn), free(conv), free(vol), free(corr);
    return 0;
}
