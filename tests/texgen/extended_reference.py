#!/usr/bin/env python3
"""Prints the reference rows of tests/texgen/extended_test.cpp: sin, cos,
exp, pow and atan2 of a few arguments (doubles), correctly rounded to the
extended format, from 450-digit decimal arithmetic."""
from decimal import Decimal as D, getcontext, ROUND_HALF_EVEN

getcontext().prec = 450


def pi():
    # Machin's formula
    def atan_inv(n):
        x = D(1) / n
        total, term, k, n2 = D(0), x, 1, n * n
        while True:
            t = term / k
            if abs(t) < D(10) ** -440:
                return total
            total += t if (k // 2) % 2 == 0 else -t
            term /= n2
            k += 2
    return 16 * atan_inv(5) - 4 * atan_inv(239)


PI = pi()


def reduce(x):
    k = (x / (PI / 2)).to_integral_value(ROUND_HALF_EVEN)
    return x - k * PI / 2, int(k) % 4


def sin_series(r):
    total, term, n = D(0), r, 1
    while abs(term) > D(10) ** -128:
        total += term
        term = -term * r * r / ((n + 1) * (n + 2))
        n += 2
    return total


def cos_series(r):
    total, term, n = D(0), D(1), 0
    while abs(term) > D(10) ** -128:
        total += term
        term = -term * r * r / ((n + 1) * (n + 2))
        n += 2
    return total


def sin(x):
    r, q = reduce(x)
    return [sin_series(r), cos_series(r), -sin_series(r), -cos_series(r)][q]


def cos(x):
    r, q = reduce(x)
    return [cos_series(r), -sin_series(r), -cos_series(r), sin_series(r)][q]


def atan(t):
    # atan t = 2 atan(t / (1 + sqrt(1 + t^2))) until small, then the series
    halvings = 0
    while abs(t) > D("0.01"):
        t = t / (1 + (1 + t * t).sqrt())
        halvings += 1
    total, term, k = D(0), t, 1
    while abs(term) > abs(t) * D(10) ** -128:
        total += term / k if (k // 2) % 2 == 0 else -term / k
        term *= t * t
        k += 2
    return total * (2 ** halvings)


def atan2(y, x):
    if x > 0:
        return atan(y / x)
    a = atan(y / x)
    return a + PI if y >= 0 else a - PI


def extended(v):
    """(significand, stored exponent with sign) of v rounded to 64 bits."""
    negative = v < 0
    v = abs(v)
    e = 0
    while v >= 2 ** 64:
        v /= 2
        e += 1
    while v < 2 ** 63:
        v *= 2
        e -= 1
    if e + 63 + 16383 < 1:  # denormal
        shift = 1 - (e + 63 + 16383)
        v /= D(2) ** shift
        e += shift
    m = int(v.to_integral_value(ROUND_HALF_EVEN))
    if m == 2 ** 64:
        m //= 2
        e += 1
    stored = e + 63 + 16383 if m >= 2 ** 63 else 0
    return m, stored | (0x8000 if negative else 0)


def row(name, args, value):
    m, se = extended(value)
    print('    {%s, %s, 0x%016xu, 0x%04x},' % (name, ", ".join(a for a in args), m, se))


cases = [
    ("sin", "1.0"), ("sin", "0.5"), ("sin", "10.0"), ("sin", "-3.0"), ("sin", "1e22"), ("sin", "1e300"),
    ("sin", "6.283185307179586"), ("cos", "1.0"), ("cos", "2.5"), ("cos", "1e22"), ("cos", "1.5707963267948966"),
    ("cos", "0.001"),
]
for f, a in cases:
    x = D(float(a))
    row("fnSin" if f == "sin" else "fnCos", [a, "0"], sin(x) if f == "sin" else cos(x))
for a in ["1.0", "-10.5", "0.001", "11000.0", "-11390.0", "0.6931471805599453"]:
    row("fnExp", [a, "0"], D(float(a)).exp())
for x, y in [("0.5", "0.64"), ("10.0", "-3.3"), ("0.5", "-2.5"), ("3.0", "0.5"), ("1.5", "100.0")]:
    row("fnPow", [x, y], (D(float(y)) * D(float(x)).ln()).exp())
for y, x in [("1.0", "1.0"), ("-3.0", "-4.0"), ("1.0", "1e-30"), ("5.0", "-2.0"), ("-1e-300", "7.0"), ("0.75", "1.0")]:
    row("fnAtan2", [y, x], atan2(D(float(y)), D(float(x))))
