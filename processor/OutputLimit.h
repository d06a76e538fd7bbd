#pragma once

#include <cmath>

/** Limits an engine output to [-1, 1]: (|x + 1| - |x - 1|) / 2 within full scale, full scale of its
    sign beyond it (where the formula's rounding would give anything from 0 to 2), and 0 for NaN.
*/
inline float limitOutput (float x) noexcept
{
    if (std::abs (x) > 1.0f)
        return std::copysign (1.0f, x);

    return std::isnan (x) ? 0.0f : (std::abs (x + 1.0f) - std::abs (x - 1.0f)) * 0.5f;
}
