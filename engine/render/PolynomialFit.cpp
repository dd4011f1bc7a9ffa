#include "engine/render/PolynomialFit.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

using Vector = std::vector<double>;

double dot(const Vector &weights, Vector::const_iterator values)
{
    return std::inner_product(weights.begin(), weights.end(), values, 0.0);
}

void addScaled(Vector &sum, const Vector &values, double factor)
{
    for (size_t i = 0; i < sum.size(); ++i)
        sum[i] += factor * values[i];
}

/// Orthonormal polynomials up to `degree`, sampled at `size` even steps. The normal equations of the plain powers
/// would lose every digit at the stabiliser's higher levels.
std::vector<Vector> orthonormalBasis(int size, int degree)
{
    std::vector<Vector> basis;
    Vector next(size, 1.0);
    for (int power = 0; power <= std::min(degree, size - 1); ++power) {
        for (const Vector &lower : basis)
            addScaled(next, lower, -dot(lower, next.begin()));
        const double length = std::sqrt(dot(next, next.begin()));
        for (double &value : next)
            value /= length;
        basis.push_back(next);
        for (int i = 0; i < size; ++i)
            next[i] *= i - (size - 1) / 2.0;
    }
    return basis;
}

double mean(Vector::const_iterator first, int count)
{
    return std::accumulate(first, first + count, 0.0) / count;
}

} // namespace

std::vector<double> PolynomialFit::smooth(const std::vector<double> &samples, int halfWidth, int degree)
{
    const int size = int(samples.size());
    Vector result(size, 0.0);
    if (halfWidth < 1 || degree < 0 || halfWidth > (size - 1) / 2)
        return result;

    const int window = 2 * halfWidth + 1;
    Vector centre(window, 0.0);
    centre[halfWidth] = 1;
    const Vector weights = coefficients(centre, degree);
    for (int start = 0; start + window <= size; ++start)
        result[start + halfWidth] = dot(weights, samples.begin() + start);

    // The ends have no window around them: they lie on the first and the last window's curve, or for plain averages
    // take the mean of what lies further out.
    const Vector head = coefficients({samples.begin(), samples.begin() + window}, degree);
    const Vector tail = coefficients({samples.end() - window, samples.end()}, degree);
    for (int i = 0; i < halfWidth; ++i) {
        result[i] = degree > 0 ? head[i] : mean(samples.begin(), i + 1);
        result[size - 1 - i] = degree > 0 ? tail[window - 1 - i] : mean(samples.end() - i - 1, i + 1);
    }
    return result;
}

std::vector<double> PolynomialFit::coefficients(const std::vector<double> &samples, int degree)
{
    Vector fitted(samples.size(), 0.0);
    for (const Vector &polynomial : orthonormalBasis(int(samples.size()), degree))
        addScaled(fitted, polynomial, dot(polynomial, samples.begin()));
    return fitted;
}
