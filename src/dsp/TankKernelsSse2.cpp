/*
 * Supplies SSE2 vector operations for the tank kernels, with each eight-float vector held as two
 * four-float registers, and hands out the kernel table that instantiates them. The file is built
 * for x86-64 only.
 */
#if defined (__x86_64__)

#include "TankKernelTemplate.h"

#include <emmintrin.h>

namespace
{
    /** Eight floats as two SSE2 registers. */
    struct Sse2
    {
        struct Vector
        {
            // low holds lanes 0 to 3 and high holds lanes 4 to 7. Each operator works on the two
            // halves separately.
            __m128 low, high;

            friend Vector operator+ (Vector a, Vector b) noexcept  { return { _mm_add_ps (a.low, b.low), _mm_add_ps (a.high, b.high) }; }
            friend Vector operator- (Vector a, Vector b) noexcept  { return { _mm_sub_ps (a.low, b.low), _mm_sub_ps (a.high, b.high) }; }
            friend Vector operator* (Vector a, Vector b) noexcept  { return { _mm_mul_ps (a.low, b.low), _mm_mul_ps (a.high, b.high) }; }
        };

        static Vector load (const float* source) noexcept          { return { _mm_loadu_ps (source), _mm_loadu_ps (source + 4) }; }
        static void store (float* destination, Vector v) noexcept  { _mm_storeu_ps (destination, v.low); _mm_storeu_ps (destination + 4, v.high); }
        static Vector broadcast (float value) noexcept             { const auto v = _mm_set1_ps (value); return { v, v }; }

        /** The four 4 x 4 blocks transposed in place, the two off the diagonal swapped. */
        static void transpose (Vector (&rows)[8]) noexcept
        {
            // Read as an 8 x 8 matrix, the low halves of rows 0 to 3 form the top-left block and
            // the high halves of rows 4 to 7 the bottom-right. The macro transposes each set of
            // four registers in place.
            _MM_TRANSPOSE4_PS (rows[0].low,  rows[1].low,  rows[2].low,  rows[3].low);
            _MM_TRANSPOSE4_PS (rows[4].high, rows[5].high, rows[6].high, rows[7].high);
            _MM_TRANSPOSE4_PS (rows[0].high, rows[1].high, rows[2].high, rows[3].high);
            _MM_TRANSPOSE4_PS (rows[4].low,  rows[5].low,  rows[6].low,  rows[7].low);

            // The off-diagonal blocks, now transposed, trade places: the high half of row i swaps
            // with the low half of row i + 4.
            for (int i = 0; i < 4; ++i)
            {
                const auto upperRight = rows[i].high;
                rows[i].high = rows[i + 4].low;
                rows[i + 4].low = upperRight;
            }
        }
    };
}

const torvalune::tank::Kernels& torvalune::tank::sse2Kernels() noexcept
{
    return detail::Kernel<Sse2>::kernels();
}

#endif
