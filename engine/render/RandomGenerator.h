#pragma once

#include <QtGlobal>

/// The 48-bit linear congruential generator behind a stroke's jitter. Stored works hold only the seed, so the
/// sequence must never change.
class RandomGenerator
{
public:
    /// Seeds from the clock.
    RandomGenerator();

    void setSeed(qint64 seed) { m_state = (quint64(seed) ^ Multiplier) & Mask; }

    /// Advances the state and returns its top `bits` bits, 1 to 32.
    qint32 next(int bits)
    {
        m_state = (m_state * Multiplier + Addend) & Mask;
        return qint32(quint32(m_state >> (StateBits - bits)));
    }

    /// From 0 up to, but never, 1.
    float nextFloat() { return float(next(24)) / float(1 << 24); }

private:
    static constexpr int StateBits = 48;
    static constexpr quint64 Multiplier = 0x5DEECE66D;
    static constexpr quint64 Addend = 11;
    static constexpr quint64 Mask = (quint64(1) << StateBits) - 1;

    quint64 m_state = 0;
};
