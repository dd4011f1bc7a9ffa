#pragma once

#include <vector>

/// Least-squares polynomials over evenly spaced samples.
namespace PolynomialFit {

/// The Savitzky-Golay filter: each sample becomes the value of the polynomial fitted to the 2 * halfWidth + 1 samples
/// around it. Gives zeros for a half-width below 1, a negative degree or too few samples.
std::vector<double> smooth(const std::vector<double> &samples, int halfWidth, int degree);

/// The polynomial fitted to all samples, evaluated at each of them. For a unit vector these are the filter weights of
/// that position.
std::vector<double> coefficients(const std::vector<double> &samples, int degree);

} // namespace PolynomialFit
