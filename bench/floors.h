// Hand-written floors: for some rows of bench/operations.h, the least an
// implementation must execute to make that row's host calls and do its work.
// Each floor is straight-line code for the row's one starting state: the
// same host calls as the library's run, in the same order and with the same
// arguments, each field taken out of a read word or packed into a written one
// by a shift and a mask, the computations the chip needs made as the library
// must make them, and no checks at all (handle, record, size, range, status).
// It is a lower bound, generous to itself: what no implementation can undercut.
// tests/floors_test.cpp checks that each floor makes the library's trace and
// leaves the same record or registers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <velt/types.h>

namespace velt::bench {

// A part of a getter's record that the row fills.
struct Bytes {
    void *at;
    std::size_t size;
};

struct Floor {
    std::uint32_t (*run)(QV_CSL_HANDLE *);
    // What a getter row fills of the record it reads into, the same record
    // for the library's run and the floor (its size and type words left out);
    // empty for a setter, whose result is the chip's registers and shared state.
    std::vector<Bytes> filled;
};

namespace floors {

std::uint32_t fifoInfo(QV_CSL_HANDLE *h);
std::uint32_t encoderSetAll(QV_CSL_HANDLE *h);
std::uint32_t encoderGetAll(QV_CSL_HANDLE *h);
std::uint32_t encoderAllRoundTrip(QV_CSL_HANDLE *h);
std::uint32_t rcAll(QV_CSL_HANDLE *h);
std::uint32_t rcCbr(QV_CSL_HANDLE *h);
std::uint32_t rcVbr(QV_CSL_HANDLE *h);
std::uint32_t rcAllBack(QV_CSL_HANDLE *h);
std::uint32_t rcCbrBack(QV_CSL_HANDLE *h);
std::uint32_t encoderLayer(QV_CSL_HANDLE *h);
std::uint32_t encoderInputPort(QV_CSL_HANDLE *h);
std::uint32_t wholePort(QV_CSL_HANDLE *h);

}  // namespace floors
}  // namespace velt::bench
