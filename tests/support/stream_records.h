// A stream's ALL record over group records the caller keeps, for the tests
// that set or read a whole stream at once.
#ifndef VELT_TESTS_STREAM_RECORDS_H
#define VELT_TESTS_STREAM_RECORDS_H

#include <cstdint>

#include <velt/csl.h>

namespace velt::test {

// The frame rate and frame size as the two VIDEOIN groups, the NAL and the
// rate-control records; advanced when given; start as the stream's running state.
inline QV_CSL_ENC_H264ENCODER_ALL allGroups(QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMERATE &rate,
                                            QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE &frame,
                                            QV_CSL_ENC_H264ENCODER_NAL &nal, void *rc,
                                            QV_CSL_ENC_H264ENCODER_ADVANCED *advanced = nullptr,
                                            std::uint8_t start = 0)
{
    QV_CSL_ENC_H264ENCODER_ALL all{};
    all.size = sizeof all;
    all.videoIn[0] = &rate;
    all.videoIn[1] = &frame;
    all.nal = &nal;
    all.rc = rc;
    all.advanced = advanced;
    all.start = start;
    return all;
}

}  // namespace velt::test

#endif
