// The meaning of every status code of the library, as one table.
#include <velt/status.h>

#include <cstddef>
#include <cstdint>

namespace {

// One row of the lookup: a code and the string literal that describes it.
struct StatusText {
    std::uint32_t status;
    // Points at static storage, so callers may keep the pointer and must not free it.
    const char *text;
};

// The lookup does not depend on row order, but each code should appear once, because a later
// duplicate would win. A status added to the library needs a row here, or it will be described as
// a host status.
constexpr StatusText kStatusTexts[] = {
    {QV_CSL_OK, "success"},
    {QV_CSL_ERR_NULL_POINTER, "a needed record or out-pointer is null"},
    {QV_CSL_ERR_NOT_OPEN, "the side's context is not open, or the handle is null"},
    {QV_CSL_ERR_NOT_SUPPORTED, "operation, selector or record type not supported by this function"},
    {QV_CSL_ERR_GPIO_PIN, "GPIO pin above 6"},
    {QV_CSL_ENC_ERR_SIZE, "encoder record size (or type) does not match the record type"},
    {QV_CSL_ENC_ERR_RANGE, "encoder record field out of range"},
    {QV_CSL_ENC_ERR_STREAM, "encoder stream number above 31"},
    {QV_CSL_ENC_ERR_MOTION_BUSY, "motion detection asked for while another stream has it on"},
    {QV_CSL_DEC_ERR_SIZE, "decoder record size does not match"},
    {QV_CSL_DEC_ERR_STREAM, "decoder stream number above 31"},
    {QV_CSL_DEC_ERR_DPB_BUSY, "decoded-picture-buffer memory still busy after 2000 polls"},
    {QV_CSL_ENC_VP_ERR_PORT, "encoder side: port number above 7"},
    {QV_CSL_ENC_VP_ERR_LAYER, "encoder side: layer number above 3"},
    {QV_CSL_ENC_VP_ERR_RANGE, "encoder side: port or layer record field out of range"},
    {QV_CSL_VP_ERR_PORT_TYPE, "the port's type does not allow the operation"},
    {QV_CSL_DEC_VP_ERR_PORT, "decoder side: port number above 7"},
    {QV_CSL_DEC_VP_ERR_LAYER, "decoder side: layer number above 3"},
    {QV_CSL_DEC_VP_ERR_RANGE, "decoder side: port or layer record field out of range"},
    {QV_CSL_OSD_STRING_SHORTENED, "OSD string shortened to fit the line (also when it fits exactly)"},
    {QV_CSL_OSD_ERR_POSITION, "OSD row or column out of range"},
    {QV_CSL_OSD_ERR_STREAM, "OSD stream number above 31"},
    {QV_CSL_OSD_ERR_LINE_ATTR, "OSD line above 3 or text attribute above 7"},
};

// The answer for any code without a row.
constexpr const char *kHostStatus = "not a library status: a host platform status passed through";

}  // namespace

// Looks up the text for a status. An unknown code still returns QV_CSL_OK, with the fallback text,
// so the return value only tells whether text was null.
uint32_t QV_CSL_statusText(uint32_t status, const char **text)
{
    if (!text) return QV_CSL_ERR_NULL_POINTER;
    *text = kHostStatus;
    // The fallback is stored beforehand and a matching row replaces it, so *text is set whether or
    // not a row matches. The scan runs through the whole table even after a match.
    for (const StatusText &entry : kStatusTexts)
        if (entry.status == status) *text = entry.text;
    return QV_CSL_OK;
}
