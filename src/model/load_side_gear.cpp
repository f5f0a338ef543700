#include "load_side_gear.h"

#include <climits>
#include <cmath>
#include <stdexcept>

namespace {

constexpr double kNumerator = 200.0;
constexpr double kDenominatorBound = 65536.0;

} // namespace

LoadSideGear load_side_gear(double gain) {
    if (gain == 0.0)
        throw std::runtime_error(
            "load_div_servo_gain is 0: the axis gear gives no load-side ratio");
    LoadSideGear g;
    g.first_denominator = kNumerator / gain;
    g.denominator = g.first_denominator;
    // A NaN fails the comparison and leaves at once. An infinite denominator
    // (a subnormal gain) would never come under the bound: the multiplier's
    // range ends the loop.
    while (g.denominator > kDenominatorBound) {
        if (g.multiplier > INT_MAX / 2)
            throw std::runtime_error("load_div_servo_gain too small: the load-side gear multiplier "
                                     "leaves the 32-bit range");
        g.multiplier *= 2;
        g.denominator /= 2;
    }
    g.pe05 = QString::number(std::round(g.denominator), 'g', 6);
    g.pe35 = QString::number(static_cast<double>(g.multiplier), 'g', 6);
    return g;
}
