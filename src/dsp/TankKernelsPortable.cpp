/*
 * Supplies plain-loop vector operations over eight floats for the tank kernels and hands out the
 * kernel table that instantiates them, for builds on any processor.
 */
#include "TankKernelTemplate.h"

namespace
{
    /** Eight floats in plain loops, which compilers turn into whatever vectors the processor has. */
    struct Portable
    {
        struct Vector
        {
            float lanes[8];

            // Applies the operation to each pair of lanes. Every lane of result is written, so it
            // needs no initial value.
            template <typename Operation>
            static Vector combine (const Vector& a, const Vector& b, Operation operation) noexcept
            {
                Vector result;

                for (int i = 0; i < 8; ++i)
                    result.lanes[i] = operation (a.lanes[i], b.lanes[i]);

                return result;
            }

            friend Vector operator+ (const Vector& a, const Vector& b) noexcept  { return combine (a, b, [] (float x, float y) { return x + y; }); }
            friend Vector operator- (const Vector& a, const Vector& b) noexcept  { return combine (a, b, [] (float x, float y) { return x - y; }); }
            friend Vector operator* (const Vector& a, const Vector& b) noexcept  { return combine (a, b, [] (float x, float y) { return x * y; }); }
        };

        // Reads eight consecutive floats, so source must have eight valid values from that point
        // on.
        static Vector load (const float* source) noexcept
        {
            Vector v;

            for (int i = 0; i < 8; ++i)
                v.lanes[i] = source[i];

            return v;
        }

        static void store (float* destination, const Vector& v) noexcept
        {
            for (int i = 0; i < 8; ++i)
                destination[i] = v.lanes[i];
        }

        static Vector broadcast (float value) noexcept
        {
            Vector v;

            for (auto& lane : v.lanes)
                lane = value;

            return v;
        }

        // Swaps each element above the diagonal with its mirror below. j starts past i so that
        // each pair is swapped exactly once, since swapping both ways would undo it. For example,
        // row 2, lane 5 trades places with row 5, lane 2.
        static void transpose (Vector (&rows)[8]) noexcept
        {
            for (int i = 0; i < 8; ++i)
            {
                for (int j = i + 1; j < 8; ++j)
                {
                    const auto upper = rows[i].lanes[j];
                    rows[i].lanes[j] = rows[j].lanes[i];
                    rows[j].lanes[i] = upper;
                }
            }
        }
    };
}

const torvalune::tank::Kernels& torvalune::tank::portableKernels() noexcept
{
    return detail::Kernel<Portable>::kernels();
}
