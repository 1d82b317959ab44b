// What every subcommand shares: the chip it runs on, its output (text or one
// JSON document) and the way a failing library call ends it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "veltctl/host.h"
#include "veltctl/output.h"

namespace veltctl {

// A library call that returned a non-zero status.
struct LibraryError : std::runtime_error {
    LibraryError(std::string fn, std::uint32_t code)
        : std::runtime_error(fn + " failed: " + statusText(code)), function(std::move(fn)), status(code)
    {
    }
    std::string function;
    std::uint32_t status;
};

// What the tool knows of rate control from the records' documentation: the
// bit rates the CBR and VBR records take, and the drop threshold the CBR
// computation gives (all ones in the 24-bit register field: no frame is
// dropped for a full buffer), by which a read-back tells CBR from VBR.
inline constexpr std::uint32_t kMaxBitRate = 200000;  // kbit/s
inline constexpr std::uint32_t kCbrDropThreshold = 0xFFFFFF;

inline void check(const char *function, std::uint32_t status)
{
    if (status) throw LibraryError(function, status);
}

// The report of up and status. The traffic
// counted so far is part of it, so the host stops recording here (after
// putting back the stream selection it found, when restoreSelection).
void report(Host &host, Output &out, bool restoreSelection);

// A stream's parameter group through the library's stream dispatchers, which
// select the stream's register bank before the group runs. (A group function
// called directly works on whichever bank the host selected last.)
void encoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel);
void encoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel);
void decoderGet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel);
void decoderSet(Host &host, std::uint32_t stream, void *rec, std::int32_t sel);

// One encoder stream read back, at the output's current place (the text:
// one line, not ended), and the decoder's chip-wide error statuses. The
// form that returns the JSON (and appends the text line, ended) serves the
// commands that still build their JSON by hand.
void streamReport(Host &host, Output &out, std::uint32_t stream);
nlohmann::json streamReport(Host &host, std::uint32_t stream, std::string *text);
void errorReport(Host &host, Output &out);

// For the commands that change the chip: attaches to both sides as bring-up
// left them, and opens (without a reset) a side that was never brought up.
void openContexts(Host &host);

// Attaches to the shared blocks of the chip's sides as bring-up left them,
// without a register access: for the commands that only show. A side that
// was never brought up ends the command with a ToolError saying so.
enum class Sides { Encoder, Decoder, Both };
void attachContexts(Host &host, Sides sides);

}  // namespace veltctl
