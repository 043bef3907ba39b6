"""Numbers in messages, written as linex-util writes them."""

import numpy as np


def shortest(value):
    """The shortest text that reads back to the same value of its type (np.float32, or a
    float64): plain decimals for magnitudes from 1e-4 to 1e15 and for zero, an exponent
    otherwise, as linex-util's messages and dump --csv write values."""
    kind = np.float32 if isinstance(value, np.float32) else np.float64
    value = kind(value)
    if not np.isfinite(value):
        return str(float(value))
    magnitude = abs(value)
    if magnitude == 0 or kind(1e-4) <= magnitude < kind(1e15):
        return np.format_float_positional(value, unique=True, trim="-")
    return np.format_float_scientific(value, unique=True, trim="-", exp_digits=2)
