/*
 * Supplies the AVX2 vector operations that the tank kernels are written over, eight floats in one
 * 256-bit register, and hands out the kernel table that instantiates them. The file exists only in
 * the x86-64 build. avx2Kernels is itself compiled for AVX2, so it may be called only on
 * processors that have it.
 */
#if defined (__x86_64__)

// Headers from outside first, so that none of their code is compiled for AVX2.
#include <cstddef>
#include <cstring>
#include <immintrin.h>

// Everything below is compiled for AVX2, and runs only where ReverbTank has found it. Fused
// multiply-adds are a separate feature and stay off: they would round differently.
#if defined (__clang__)
 #pragma clang attribute push (__attribute__ ((target ("avx2"))), apply_to = function)
#else
 #pragma GCC push_options
 #pragma GCC target ("avx2")
#endif

#include "TankKernelTemplate.h"

namespace
{
    struct Avx2
    {
        using Vector = __m256;

        // The loads and stores are unaligned, since the kernels address delay lines at any
        // position.
        static Vector load (const float* source) noexcept          { return _mm256_loadu_ps (source); }
        static void store (float* destination, Vector v) noexcept  { _mm256_storeu_ps (destination, v); }
        static Vector broadcast (float value) noexcept             { return _mm256_set1_ps (value); }

        // The transpose takes three steps: unpack interleaves pairs of rows within each 128-bit
        // half, shuffle gathers four rows of a column in each half, and permute2f128 joins the
        // halves.
        static void transpose (Vector (&rows)[8]) noexcept
        {
            const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]), t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
            const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]), t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
            const auto t4 = _mm256_unpacklo_ps (rows[4], rows[5]), t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
            const auto t6 = _mm256_unpacklo_ps (rows[6], rows[7]), t7 = _mm256_unpackhi_ps (rows[6], rows[7]);

            // 0x44 takes elements 0 and 1 of each half from both operands, and 0xee takes elements
            // 2 and 3. So s0 holds column 0 of rows 0 to 3 in its low half and column 4 in its
            // high half.
            const auto s0 = _mm256_shuffle_ps (t0, t2, 0x44), s1 = _mm256_shuffle_ps (t0, t2, 0xee);
            const auto s2 = _mm256_shuffle_ps (t1, t3, 0x44), s3 = _mm256_shuffle_ps (t1, t3, 0xee);
            const auto s4 = _mm256_shuffle_ps (t4, t6, 0x44), s5 = _mm256_shuffle_ps (t4, t6, 0xee);
            const auto s6 = _mm256_shuffle_ps (t5, t7, 0x44), s7 = _mm256_shuffle_ps (t5, t7, 0xee);

            // 0x20 joins the two low halves and 0x31 the two high ones, giving rows 0 to 3 of a
            // column from the first operand and rows 4 to 7 from the second.
            rows[0] = _mm256_permute2f128_ps (s0, s4, 0x20);
            rows[1] = _mm256_permute2f128_ps (s1, s5, 0x20);
            rows[2] = _mm256_permute2f128_ps (s2, s6, 0x20);
            rows[3] = _mm256_permute2f128_ps (s3, s7, 0x20);
            rows[4] = _mm256_permute2f128_ps (s0, s4, 0x31);
            rows[5] = _mm256_permute2f128_ps (s1, s5, 0x31);
            rows[6] = _mm256_permute2f128_ps (s2, s6, 0x31);
            rows[7] = _mm256_permute2f128_ps (s3, s7, 0x31);
        }
    };
}

const torvalune::tank::Kernels& torvalune::tank::avx2Kernels() noexcept
{
    return detail::Kernel<Avx2>::kernels();
}

#if defined (__clang__)
 #pragma clang attribute pop
#else
 #pragma GCC pop_options
#endif

#endif
