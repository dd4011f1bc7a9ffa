/*
 * Seeds a generator by XORing the steady clock's nanosecond count with a fixed product that wraps
 * modulo 2^64.
 */
#include "engine/render/RandomGenerator.h"

#include <chrono>

RandomGenerator::RandomGenerator()
{
    constexpr quint64 uniquifier = quint64(8682522807148012) * quint64(181783497276652981);
    const std::chrono::nanoseconds now = std::chrono::steady_clock::now().time_since_epoch();
    setSeed(qint64(uniquifier ^ quint64(now.count())));
}
