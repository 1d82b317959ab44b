"""Library functions with the handle passed first, records from their C types, failures as velt.Error."""

import pytest

import velt

RC = 6  # the rate-control group of setStreamParams / getStreamParams


def cbr(**fields):
    return velt.record("QV_CSL_ENC_H264ENCODER_RC_CBR", **fields)


def test_records_carry_their_size_and_type_words():
    assert (cbr().size, cbr().type) == (24, 1)
    assert velt.record("QV_CSL_ENC_H264ENCODER_VIDEOIN_FRAMESIZE").type == 2
    assert velt.record("QV_CSL_ENC_H264ENCODER_NAL", gopSize=30).gopSize == 30
    with pytest.raises(TypeError, match="no field bitrate"):
        cbr(bitrate=1)
    with pytest.raises(TypeError, match="no record type"):
        velt.record("QV_CSL_NO_SUCH_RECORD")


def test_a_cbr_stream_reads_back_as_the_library_computed_it(chip):
    chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(0, cbr(bitRate=4000, bufferSize=4000000, maxDelay=1000,
                                                           tuningLevel=2), RC)
    back = cbr()
    chip.lib.QV_CSL_ENC_H264ENCODER_getStreamParams(0, back, RC)
    assert (back.bitRate, back.bufferSize, back.tuningLevel) == (3999, 4000000, 2)
    assert chip.status()["streams"][0]["rateControl"]["mode"] == "CBR"


def test_a_non_zero_status_raises_with_code_function_and_text(chip):
    with chip.trace() as t, pytest.raises(velt.Error) as e:
        chip.lib.QV_CSL_ENC_H264ENCODER_setStreamParams(32, cbr(bitRate=4000), RC)
    assert (e.value.code, e.value.function) == (0x264E0003, "QV_CSL_ENC_H264ENCODER_setStreamParams")
    assert "above 31" in e.value.text
    assert len(t) == 0


def test_functions_without_a_handle_are_called_without_one(chip):
    text = velt.native.ffi.new("const char **")
    chip.lib.QV_CSL_statusText(0x264E0003, text)
    assert "above 31" in velt.native.text(text[0])


def test_strings_and_presets_pass_straight_to_the_library(chip):
    chip.lib.QV_CSL_ENC_OSD_enable(0, 2, 1)
    chip.lib.QV_CSL_ENC_OSD_writeString(2, 1, 0, 0x0F, "BENCH 7")
    assert chip.osd(2).splitlines()[1] == "BENCH 7"
    timing = velt.presets.timing("1080p60")
    timing.horRes = 1280  # a copy: the library's preset stays as it is
    assert velt.presets.timing("1080p60").horRes == 1920
    with pytest.raises(ValueError, match="no chip preset"):
        chip.up(preset="4k")
