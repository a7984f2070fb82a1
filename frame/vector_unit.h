// Which vector unit the lattice kernels use. The add-ins ship as one binary
// for any x86-64: kernels carry an AVX2 form next to the scalar one and pick
// it at run time. Both forms give the same bits (same operations in the same
// order, no fused multiply-add), so the choice changes speed only.
#pragma once

namespace kedo::frame {

// True when the processor has AVX2 and the scalar path is not forced. The
// environment variable KEDO_VECTOR_UNIT=scalar, read once at first use,
// forces the scalar path for the whole process.
bool wide_lattice() noexcept;

// Forces the scalar path on (true) or gives the choice back to the processor
// (false): tests and benchmarks that compile the kernels in run both paths in
// one process with it.
void force_scalar_lattice(bool scalar) noexcept;

}  // namespace kedo::frame
