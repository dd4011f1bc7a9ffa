/*
 * Fits a least-squares line through the logarithms of size and cost; its slope is the exponent.
 */
#include "bench/Benchmark.h"

#include <cmath>

double costExponent(const std::vector<std::pair<double, double>> &points)
{
    double sumX = 0, sumY = 0, sumXX = 0, sumXY = 0;
    for (const auto &[size, cost] : points) {
        const double x = std::log(size);
        const double y = std::log(cost);
        sumX += x;
        sumY += y;
        sumXX += x * x;
        sumXY += x * y;
    }
    const double n = double(points.size());
    const double spread = n * sumXX - sumX * sumX;
    // Without points the spread is 0 and so is the result; (1, 1) and (2, 4) give 2.
    return spread > 0 ? (n * sumXY - sumX * sumY) / spread : 0;
}
