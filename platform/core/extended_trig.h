// Sine and cosine of extended (x87 80-bit) values, correctly rounded: the value before the
// final rounding is within about 2^-125 of the exact one, relative, for every finite
// argument. sinl, cosl and sincosl are these on every build (the linker's --wrap,
// CMakeLists.txt).
#pragma once

long double ExtendedSin(long double x);
long double ExtendedCos(long double x);
// The sine and the cosine of one argument: the same bits as ExtendedSin and ExtendedCos.
void ExtendedSinCos(long double x, long double& s, long double& c);
