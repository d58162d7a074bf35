/*
 * Wraps the inline ZT_sine in an ordinary function with identical results.
 */
#include "Sine.h"

double ZT_sin(double x) {
    return ZT_sine(x);
}
